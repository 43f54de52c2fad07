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
  state.sink = sink ? std::make_shared<Sink>(std::move(sink)) : nullptr;
}

void Diagnostics::Write(Level level, const std::string& text)
{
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
