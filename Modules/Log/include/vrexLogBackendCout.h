#ifndef VREX_LOG_BACKEND_COUT_H
#define VREX_LOG_BACKEND_COUT_H

#include "vrexLogBackendText.h"
#include "vrexLogExports.h"

#include <atomic>

namespace vrex
{
  /** Console back end: writes smart lines (or, after SetFull(true), full lines
   *  with thread id 0) to standard output. Kind 0. */
  class VREXLOG_EXPORT LogBackendCout : public LogBackendText
  {
  public:
    LogBackendCout();
    ~LogBackendCout() override;

    void SetFull(bool full);

    void ProcessMessage(const LogMessage& message) override;
    OutputType GetOutputType() const override;

  private:
    std::atomic<bool> m_UseFullOutput;
  };
}

#endif
