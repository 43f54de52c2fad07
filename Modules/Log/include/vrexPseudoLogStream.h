#ifndef VREX_PSEUDO_LOG_STREAM_H
#define VREX_PSEUDO_LOG_STREAM_H

#include "vrexLogBackendRegistry.h"
#include "vrexLogExports.h"
#include "vrexLogMessage.h"

#include <locale>
#include <ostream>
#include <sstream>

// Every module that logs compiles this front end itself and names itself
// through VREX_LOG_MODULE_NAME. Linking the CMake target VrexLog defines it:
// the consuming target's property VREX_LOG_MODULE_NAME when set, "main" for
// programs, else the target's name.
#ifndef VREX_LOG_MODULE_NAME
#error "VREX_LOG_MODULE_NAME must name the module that logs (link the VrexLog target)."
#endif

namespace vrex
{
  /** Collects the text of one logging statement and, when the statement ends,
   *  hands the completed record to the log back ends. Lives for one statement in
   *  one thread; nothing escapes from it to the code that logs. */
  class VREXLOG_MODULE_LOCAL PseudoLogStream
  {
  public:
    PseudoLogStream(LogLevel level, const char* filePath, int lineNumber, const char* functionName)
      : message(level, filePath, lineNumber, functionName)
    {
      // Numbers are written as in the "C" locale (decimal point, no grouping),
      // whatever the process locale is.
      stream.imbue(std::locale::classic());
    }

    PseudoLogStream(const PseudoLogStream&) = delete;
    PseudoLogStream& operator=(const PseudoLogStream&) = delete;

    ~PseudoLogStream()
    {
      if (disabled)
      {
        return;
      }
      try
      {
        message.message = stream.str();
        message.moduleName = VREX_LOG_MODULE_NAME;
        DistributeToBackends(message);
      }
      catch (...)
      {
        // A logging statement never fails the code that logs.
      }
    }

    template <class T>
    PseudoLogStream& operator<<(const T& value)
    {
      if (!disabled)
      {
        try
        {
          stream << value;
        }
        catch (...)
        {
        }
      }
      return *this;
    }

    /** Manipulators such as std::endl. */
    PseudoLogStream& operator<<(std::ostream& (*manipulator)(std::ostream&))
    {
      if (!disabled)
      {
        try
        {
          manipulator(stream);
        }
        catch (...)
        {
        }
      }
      return *this;
    }

    /** A disabled stream collects and distributes nothing. */
    void SetDisabled(bool value) { disabled = value; }
    bool IsDisabled() const { return disabled; }

  private:
    bool disabled = false;
    LogMessage message;
    std::ostringstream stream;
  };
}

#define VREX_LOG_STATEMENT(level) ::vrex::PseudoLogStream(level, __FILE__, __LINE__, __func__)

#define VREX_INFO VREX_LOG_STATEMENT(::vrex::LogLevel::Info)
#define VREX_WARN VREX_LOG_STATEMENT(::vrex::LogLevel::Warn)
#define VREX_ERROR VREX_LOG_STATEMENT(::vrex::LogLevel::Error)
#define VREX_FATAL VREX_LOG_STATEMENT(::vrex::LogLevel::Fatal)
#define VREX_DEBUG VREX_LOG_STATEMENT(::vrex::LogLevel::Debug)

#endif
