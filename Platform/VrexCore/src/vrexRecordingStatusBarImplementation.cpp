/*
 * Keeps the status bar calls as a list of entries that can be read back in call order. The display
 * methods and Clear all go through Record, which appends under the same mutex that the getters and
 * ClearEntries take.
 */
#include "vrexRecordingStatusBarImplementation.h"

namespace vrex
{
RecordingStatusBarImplementation::RecordingStatusBarImplementation() = default;
RecordingStatusBarImplementation::~RecordingStatusBarImplementation() = default;

void RecordingStatusBarImplementation::Record(Kind kind, const char* text, int milliseconds)
{
  std::lock_guard<std::mutex> lock(m_Mutex);
  // A null text is kept as an empty one, since a std::string must not be built from null.
  m_Entries.push_back({ kind, text ? text : "", milliseconds });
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
  // Adds an entry of its own and leaves the earlier ones; ClearEntries empties the list.
  Record(Kind::Clear, "", 0);
}

std::vector<RecordingStatusBarImplementation::Entry> RecordingStatusBarImplementation::GetEntries() const
{
  std::lock_guard<std::mutex> lock(m_Mutex);
  // Copied under the lock, so later calls don't change the caller's list.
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
