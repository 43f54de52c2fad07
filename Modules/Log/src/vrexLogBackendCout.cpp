/*
 * Prints each log record to standard output through the inherited text formatters, choosing the
 * layout from an atomic flag that may change while other threads log.
 */
#include "vrexLogBackendCout.h"

#include <iostream>

namespace vrex
{
  LogBackendCout::LogBackendCout() : m_UseFullOutput(false) {}

  LogBackendCout::~LogBackendCout() = default;

  void LogBackendCout::SetFull(bool full)
  {
    m_UseFullOutput = full;
  }

  void LogBackendCout::ProcessMessage(const LogMessage& message)
  {
    try
    {
      if (m_UseFullOutput)
      {
        FormatFull(std::cout, message, 0);
      }
      else
      {
        FormatSmart(std::cout, message, 0);
      }
    }
    catch (...)
    {
      // A failing standard output must not reach the code that logs.
    }
  }

  LogBackendBase::OutputType LogBackendCout::GetOutputType() const
  {
    // The registry checks this kind against its disabled ones before each call.
    return Console;
  }
}
