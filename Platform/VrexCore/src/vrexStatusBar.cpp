#include "vrexStatusBar.h"

#include "vrexPlatformDiagnostics.h"
#include "vrexRecordingStatusBarImplementation.h"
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

StatusBarImplementation::~StatusBarImplementation() = default;

StatusBar::StatusBar() = default;
StatusBar::~StatusBar() = default;

StatusBar* StatusBar::GetInstance()
{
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

RecordingStatusBarImplementation::RecordingStatusBarImplementation() = default;
RecordingStatusBarImplementation::~RecordingStatusBarImplementation() = default;

void RecordingStatusBarImplementation::Record(Kind kind, const char* text, int milliseconds)
{
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Entries.push_back({ kind, Text(text), milliseconds });
}

void RecordingStatusBarImplementation::DisplayText(const char* text, int milliseconds)
{
  Record(Kind::Text, text, milliseconds);
}

void RecordingStatusBarImplementation::DisplayErrorText(const char* text)
{
  Record(Kind::Error, text, 0);
}

void RecordingStatusBarImplementation::DisplayWarningText(const char* text, int milliseconds)
{
  Record(Kind::Warning, text, milliseconds);
}

void RecordingStatusBarImplementation::DisplayGreyValueText(const char* text)
{
  Record(Kind::GreyValue, text, 0);
}

void RecordingStatusBarImplementation::Clear()
{
  Record(Kind::Clear, "", 0);
}

std::vector<RecordingStatusBarImplementation::Entry> RecordingStatusBarImplementation::GetEntries() const
{
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Entries;
}

std::vector<std::string> RecordingStatusBarImplementation::GetTexts(Kind kind) const
{
  std::lock_guard<std::mutex> lock(m_Mutex);
  std::vector<std::string> texts;
  for (const auto& entry : m_Entries)
    if (entry.kind == kind)
      texts.push_back(entry.text);
  return texts;
}

void RecordingStatusBarImplementation::ClearEntries()
{
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Entries.clear();
}
} // namespace vrex
