/*
 * Routes status messages to a registered StatusBarImplementation, or to platform::Diagnostics when
 * none is set. Each Display method fetches the current implementation through GetImplementation
 * and then calls either it or the fallback. Clear has no fallback and does nothing without an
 * implementation.
 */
#include "vrexStatusBar.h"

#include "vrexPlatformDiagnostics.h"
#include "vrexStatusBarImplementation.h"

#include <string>

namespace vrex
{
namespace
{
const char* Text(const char* text)
{
  return text ? text : "";
}
} // namespace

StatusBar::StatusBar() = default;
StatusBar::~StatusBar() = default;

StatusBar* StatusBar::GetInstance()
{
  // Created on first use, with thread-safe initialisation by the language, and not deleted, so no
  // destructor runs at program exit.
  static StatusBar* instance = new StatusBar();
  return instance;
}

void StatusBar::SetImplementation(StatusBarImplementation* implementation)
{
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Implementation = implementation;
}

StatusBarImplementation* StatusBar::GetImplementation() const
{
  // The lock covers only the pointer read; the display calls run after it is released, so an
  // implementation may call back into the status bar without deadlocking.
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Implementation;
}

void StatusBar::DisplayText(const char* text, int milliseconds)
{
  if (StatusBarImplementation* implementation = GetImplementation())
    implementation->DisplayText(Text(text), milliseconds);
  else
    platform::Diagnostics::Info(Text(text));
}

void StatusBar::DisplayErrorText(const char* text)
{
  if (StatusBarImplementation* implementation = GetImplementation())
    implementation->DisplayErrorText(Text(text));
  else
    platform::Diagnostics::Error(Text(text));
}

void StatusBar::DisplayWarningText(const char* text, int milliseconds)
{
  if (StatusBarImplementation* implementation = GetImplementation())
    implementation->DisplayWarningText(Text(text), milliseconds);
  else
    platform::Diagnostics::Warning(Text(text));
}

void StatusBar::DisplayGreyValueText(const char* text)
{
  if (StatusBarImplementation* implementation = GetImplementation())
    implementation->DisplayGreyValueText(Text(text));
  else
    platform::Diagnostics::Info(Text(text));
}

void StatusBar::Clear()
{
  if (StatusBarImplementation* implementation = GetImplementation())
    implementation->Clear();
}

} // namespace vrex
