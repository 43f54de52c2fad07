/*
 * Fills a log record with its statement's level and source position, storing an empty string where
 * the file or function pointer is null.
 */
#include "vrexLogMessage.h"

namespace vrex
{
  LogMessage::LogMessage(LogLevel statementLevel, const char* statementFile, std::int32_t statementLine,
                         const char* statementFunction)
    : level(statementLevel),
      filePath(statementFile != nullptr ? statementFile : ""),
      lineNumber(statementLine),
      functionName(statementFunction != nullptr ? statementFunction : "")
  {
  }
}
