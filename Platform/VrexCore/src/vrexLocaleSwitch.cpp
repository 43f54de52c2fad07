/*
 * Puts the calling thread into another locale for the lifetime of an object and returns it to the
 * previous one on destruction.
 */
#include "vrexLocaleSwitch.h"

#include "vrexPlatformDiagnostics.h"

#include <clocale>
#include <locale.h>
#include <string>

namespace vrex
{
LocaleSwitch::LocaleSwitch(const char* locale)
{
  const char* name = locale ? locale : "C";
  locale_t created = ::newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
  if (!created)
  {
    vrex::platform::Diagnostics::Warning(std::string("Cannot switch to the locale \"") + name +
                                         "\"; the current locale stays in force.");
    return;
  }
  m_NewLocale = created;
  m_PreviousLocale = ::uselocale(created);
}

LocaleSwitch::~LocaleSwitch()
{
  // Unset after a failed newlocale, so there is nothing to undo. Otherwise the thread must leave
  // the new locale before it is freed.
  if (!m_NewLocale)
    return;
  ::uselocale(static_cast<locale_t>(m_PreviousLocale));
  ::freelocale(static_cast<locale_t>(m_NewLocale));
}
} // namespace vrex
