/*
 * Sends platform messages to one process-wide sink, or to standard error while no sink is set.
 * Write first hands a warning to the chain of captures found through the thread's read context,
 * then copies the sink pointer under the mutex and calls the sink with the lock released. A sink
 * can therefore call back into Diagnostics without deadlock.
 */
#include "vrexPlatformDiagnostics.h"

#include <iostream>
#include <memory>
#include <mutex>

namespace vrex
{
namespace platform
{
namespace
{
struct SinkState
{
  std::mutex mutex;
  std::shared_ptr<Diagnostics::Sink> sink;
};

// Leaked on purpose: modules report from their static destructors.
SinkState& State()
{
  static SinkState* state = new SinkState;
  return *state;
}

const char* LevelText(Diagnostics::Level level)
{
  switch (level)
  {
    case Diagnostics::Level::Info:
      return "Info";
    case Diagnostics::Level::Warning:
      return "Warning";
    case Diagnostics::Level::Error:
      return "Error";
    case Diagnostics::Level::Debug:
      return "Debug";
  }
  return "Info";
}
} // namespace

void Diagnostics::SetSink(Sink sink)
{
  auto& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  // An empty function is stored as null, which makes Write fall back to standard error.
  state.sink = sink ? std::make_shared<Sink>(std::move(sink)) : nullptr;
}

namespace
{
// The thread's read context with capture as its innermost capture.
ReadContext WithCapture(WarningCapture* capture)
{
  ReadContext context = ReadContext::Current();
  context.capture = capture;
  return context;
}
} // namespace

// Each capture links the one it nests in.
WarningCapture::WarningCapture()
  : m_Outer(ReadContext::Current().capture)
  , m_Scope(WithCapture(this))
{
}

WarningCapture::~WarningCapture() = default;

void Diagnostics::Write(Level level, const std::string& text)
{
  // A nested capture does not hide the outer ones: the warning is added to each, from the
  // innermost outwards.
  if (level == Level::Warning)
    for (WarningCapture* capture = ReadContext::Current().capture; capture != nullptr; capture = capture->m_Outer)
      capture->m_Texts.push_back(text);
  // This copy keeps the sink alive if another thread replaces it during the call.
  std::shared_ptr<Sink> sink;
  {
    auto& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    sink = state.sink;
  }
  if (sink)
    (*sink)(level, text);
  else if (level != Level::Debug)
    std::cerr << "[platform] " << LevelText(level) << ": " << text << std::endl;
}
} // namespace platform
} // namespace vrex
