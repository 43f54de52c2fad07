/*
 * Puts a cancellation into the calling thread's read context through a Scope, so that code deeper
 * in the read can poll it or throw without being handed it.
 */
#include "vrexReadCancellation.h"

namespace vrex
{
namespace
{
// The calling thread's read context with cancellation as its cancellation.
ReadContext WithCancellation(const ReadCancellation& cancellation)
{
  ReadContext context = ReadContext::Current();
  // Only the address is kept: the cancellation must outlive the use of this context.
  context.cancellation = &cancellation;
  return context;
}
} // namespace

ReadCancellation::Scope::Scope(const ReadCancellation& cancellation)
  : m_Scope(WithCancellation(cancellation))
{
}

ReadCancellation::Scope::~Scope() = default;

bool ReadCancellation::CurrentIsCancelled()
{
  const ReadCancellation* current = ReadContext::Current().cancellation;
  // A thread with no cancellation set counts as not cancelled.
  return current && current->IsCancelled();
}

const ReadCancellation* ReadCancellation::Current()
{
  return ReadContext::Current().cancellation;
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
