/*
 * Supplies helpers for the log tests: filtered views of recorded texts, and scope guards that undo
 * a registration or a global locale change in their destructors.
 */
#include "vrexLogTestBackends.h"

#include "vrexLogBackendRegistry.h"

#include <locale>

namespace vrex::testing
{
  std::vector<std::string> RecordingBackend::Texts() const
  {
    std::vector<std::string> texts;
    // Messages() returns a copy made under the mutex, so the loop runs unlocked while other
    // threads may still record.
    for (const LogMessage& message : Messages())
    {
      texts.push_back(message.message);
    }
    return texts;
  }

  std::vector<std::string> RecordingBackend::Texts(LogLevel level) const
  {
    std::vector<std::string> texts;
    for (const LogMessage& message : Messages())
    {
      if (message.level == level)
        texts.push_back(message.message);
    }
    return texts;
  }

  ScopedRegistration::ScopedRegistration(LogBackendBase* backend) : m_Backend(backend)
  {
    RegisterBackend(m_Backend);
  }

  ScopedRegistration::~ScopedRegistration()
  {
    UnregisterBackend(m_Backend);
  }

  namespace
  {
    class CommaNumpunct : public std::numpunct<char>
    {
    protected:
      char do_decimal_point() const override { return ','; }
      char do_thousands_sep() const override { return '.'; }
      // A character of value 3 groups digits in threes: 1234567 prints as 1.234.567.
      std::string do_grouping() const override { return "\3"; }
    };
  }

  // The new locale takes ownership of the facet, so nothing deletes it here; global() returns the
  // locale it replaces, which the destructor reinstalls.
  CommaLocaleScope::CommaLocaleScope()
    : m_Previous(std::locale::global(std::locale(std::locale::classic(), new CommaNumpunct)))
  {
  }

  CommaLocaleScope::~CommaLocaleScope()
  {
    std::locale::global(m_Previous);
  }
}
