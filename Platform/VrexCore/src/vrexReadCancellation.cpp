#include "vrexReadCancellation.h"

namespace vrex
{
namespace
{
thread_local const ReadCancellation* CurrentCancellation = nullptr;
} // namespace

ReadCancellation::Scope::Scope(const ReadCancellation& cancellation)
  : m_Previous(CurrentCancellation)
{
  CurrentCancellation = &cancellation;
}

ReadCancellation::Scope::~Scope()
{
  CurrentCancellation = m_Previous;
}

bool ReadCancellation::CurrentIsCancelled()
{
  return CurrentCancellation && CurrentCancellation->IsCancelled();
}

const ReadCancellation* ReadCancellation::Current()
{
  return CurrentCancellation;
}

void ReadCancellation::ThrowIfCancelled()
{
  if (CurrentIsCancelled())
    throw ReadCancelled();
}

ReadCancelled::ReadCancelled()
  : std::runtime_error("the read was cancelled")
{
}
} // namespace vrex
