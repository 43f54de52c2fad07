#ifndef VREX_LOG_TEST_BACKENDS_H
#define VREX_LOG_TEST_BACKENDS_H

#include "vrexLogBackendBase.h"
#include "vrexLogBackendText.h"

#include <locale>
#include <mutex>
#include <string>
#include <vector>

namespace vrex::testing
{
  /** Keeps a copy of every record it receives; usable from several threads. */
  class RecordingBackend : public LogBackendBase
  {
  public:
    explicit RecordingBackend(OutputType type = static_cast<OutputType>(17)) : m_Type(type) {}

    void ProcessMessage(const LogMessage& message) override
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      m_Messages.push_back(message);
    }

    OutputType GetOutputType() const override { return m_Type; }

    std::vector<LogMessage> Messages() const
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      return m_Messages;
    }

    std::vector<std::string> Texts() const;

    /** The texts of the records at that level. */
    std::vector<std::string> Texts(LogLevel level) const;

    std::size_t Count() const
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      return m_Messages.size();
    }

    /** Forgets the records received so far. */
    void Clear()
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      m_Messages.clear();
    }

  private:
    OutputType m_Type;
    mutable std::mutex m_Mutex;
    std::vector<LogMessage> m_Messages;
  };

  /** Registers a back end for the life of the object. */
  class ScopedRegistration
  {
  public:
    explicit ScopedRegistration(LogBackendBase* backend);
    ~ScopedRegistration();
    ScopedRegistration(const ScopedRegistration&) = delete;
    ScopedRegistration& operator=(const ScopedRegistration&) = delete;

  private:
    LogBackendBase* m_Backend;
  };

  /** Text back end that only formats; ProcessMessage does nothing. */
  class FormattingBackend : public LogBackendText
  {
  public:
    void ProcessMessage(const LogMessage&) override {}
    OutputType GetOutputType() const override { return static_cast<OutputType>(23); }
  };

  /** A locale whose numbers use a decimal comma and digit grouping, as many
   *  national locales do; installed as the global locale for the life of the
   *  object. */
  class CommaLocaleScope
  {
  public:
    CommaLocaleScope();
    ~CommaLocaleScope();
    CommaLocaleScope(const CommaLocaleScope&) = delete;
    CommaLocaleScope& operator=(const CommaLocaleScope&) = delete;

  private:
    std::locale m_Previous;
  };
}

#endif
