#ifndef VREXPLATFORMDIAGNOSTICS_H
#define VREXPLATFORMDIAGNOSTICS_H

#include "pxPlexelExports.h"
#include "vrexReadContext.h"

#include <functional>
#include <string>
#include <vector>

namespace vrex
{
namespace platform
{
// The warnings written in the thread that made it, while it lives, beside
// the sink (which gets them as before): what one read warned of, say.
// Captures nest; each gets the warnings of its time. It is the capture of
// the thread's read context (vrexReadContext.h) while it lives. One thread.
class PLEXEL_EXPORT WarningCapture
{
public:
  WarningCapture();
  ~WarningCapture();
  WarningCapture(const WarningCapture&) = delete;
  WarningCapture& operator=(const WarningCapture&) = delete;
  const std::vector<std::string>& Texts() const { return m_Texts; }

private:
  friend class Diagnostics;
  WarningCapture* m_Outer;
  std::vector<std::string> m_Texts;
  const ReadContext::Scope m_Scope;
};

// Diagnostics sink of the platform layer. The layer never links the system's
// log library; it reports through this sink, which writes to std::cerr until
// a host installs its own (for example its log window).
// Thread-safe: Write may be called from any thread; the sink is called
// outside the internal lock.
class PLEXEL_EXPORT Diagnostics
{
public:
  enum class Level
  {
    Info,
    Warning,
    Error,
    // Details for developers (full exception texts with their source
    // locations); the default sink drops them.
    Debug
  };
  using Sink = std::function<void(Level, const std::string&)>;

  // An empty sink restores the default (std::cerr).
  static void SetSink(Sink sink);
  static void Write(Level level, const std::string& text);

  static void Info(const std::string& text) { Write(Level::Info, text); }
  static void Warning(const std::string& text) { Write(Level::Warning, text); }
  static void Error(const std::string& text) { Write(Level::Error, text); }
  static void Debug(const std::string& text) { Write(Level::Debug, text); }

  using WarningCapture = platform::WarningCapture;
};
} // namespace platform
} // namespace vrex

#endif
