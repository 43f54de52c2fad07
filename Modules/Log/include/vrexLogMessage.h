#ifndef VREX_LOG_MESSAGE_H
#define VREX_LOG_MESSAGE_H

#include "vrexLogExports.h"

#include <cstdint>
#include <string>

namespace vrex
{
  /** Level of a logging statement. */
  enum class LogLevel : std::int32_t
  {
    Info = 0,
    Warn = 1,
    Error = 2,
    Fatal = 3,
    Debug = 4
  };

  /** One log record as it is handed to the log back ends; a plain value. */
  class LogMessage
  {
  public:
    LogLevel level;
    std::string filePath;
    std::int32_t lineNumber;
    std::string functionName;
    /** Name of the module that logged; set by the stream front end. */
    std::string moduleName;
    /** Optional category; empty unless a caller sets it. */
    std::string category;
    std::string message;

    /** Sets level, source position and function; a null text counts as empty. */
    VREXLOG_EXPORT LogMessage(LogLevel level, const char* filePath, std::int32_t lineNumber,
                              const char* functionName);
  };
}

#endif
