#ifndef VREXSTATUSBAR_H
#define VREXSTATUSBAR_H

#include "vrexCoreExports.h"

#include <mutex>

namespace vrex
{
class StatusBarImplementation;

// The application's status bar (a process-wide instance, never destroyed).
// Texts go to the implementation the host sets; without one they go to the
// platform diagnostics sink (errors as errors, warnings as warnings, the
// rest as information). A null text counts as "". The implementation is
// called outside the status bar's lock; the caller of SetImplementation
// keeps it alive while it is set.
class VREXCORE_EXPORT StatusBar
{
public:
  static StatusBar* GetInstance();

  void SetImplementation(StatusBarImplementation* implementation);
  StatusBarImplementation* GetImplementation() const;

  void DisplayText(const char* text, int milliseconds = 0);
  void DisplayErrorText(const char* text);
  void DisplayWarningText(const char* text, int milliseconds = 0);
  void DisplayGreyValueText(const char* text);
  void Clear();

  StatusBar(const StatusBar&) = delete;
  StatusBar& operator=(const StatusBar&) = delete;

private:
  StatusBar();
  ~StatusBar();
  mutable std::mutex m_Mutex;
  StatusBarImplementation* m_Implementation = nullptr;
};
} // namespace vrex

#endif
