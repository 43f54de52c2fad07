#include "vrexLogMessage.h"

namespace vrex
{
  LogMessage::LogMessage(LogLevel level, const char* filePath, std::int32_t lineNumber,
                         const char* functionName)
    : level(level),
      filePath(filePath != nullptr ? filePath : ""),
      lineNumber(lineNumber),
      functionName(functionName != nullptr ? functionName : "")
  {
  }
}
