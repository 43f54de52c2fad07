#ifndef VREXRECORDINGSTATUSBARIMPLEMENTATION_H
#define VREXRECORDINGSTATUSBARIMPLEMENTATION_H

#include "vrexStatusBarImplementation.h"

#include <mutex>
#include <string>
#include <vector>

namespace vrex
{
// A status bar implementation that records every call, for tests.
// Thread-safe.
class VREXCORE_EXPORT RecordingStatusBarImplementation : public StatusBarImplementation
{
public:
  enum class Kind
  {
    Text,
    Error,
    Warning,
    GreyValue,
    Clear
  };
  struct Entry
  {
    Kind kind;
    std::string text;
    int milliseconds;
  };

  RecordingStatusBarImplementation();
  ~RecordingStatusBarImplementation() override;

  void DisplayText(const char* text, int milliseconds) override;
  void DisplayErrorText(const char* text) override;
  void DisplayWarningText(const char* text, int milliseconds) override;
  void DisplayGreyValueText(const char* text) override;
  void Clear() override;

  std::vector<Entry> GetEntries() const;
  // The texts of the entries of one kind, in order.
  std::vector<std::string> GetTexts(Kind kind) const;
  void ClearEntries();

private:
  void Record(Kind kind, const char* text, int milliseconds);
  mutable std::mutex m_Mutex;
  std::vector<Entry> m_Entries;
};
} // namespace vrex

#endif
