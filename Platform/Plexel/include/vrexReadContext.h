#ifndef VREXREADCONTEXT_H
#define VREXREADCONTEXT_H

#include "pxPlexelExports.h"

#include <utility>

namespace vrex
{
class ReadCancellation;
namespace detail
{
class IsolatedRunClock;
}
namespace platform
{
class WarningCapture;
}
class ReadContextScope;

// What one read carries wherever it runs: its cancellation (see
// vrexReadCancellation.h), the clock of the time it spends in reader
// processes (IsolatedRunClock, vrexReaderProcess.h) and the innermost
// capture of its warnings (vrexPlatformDiagnostics.h); null where the read
// has none. Each thread has one ambient context, that of the read it works
// for (an empty one outside a read), set by a Scope where the read starts;
// the scopes of the parts (ReadCancellation::Scope, IsolatedRunClock::Scope,
// WarningCapture) each put in place a copy of the thread's context with
// their own part. Work that a read runs in threads of its own takes the
// context with them through ForThread, and nowhere else.
class PLEXEL_EXPORT ReadContext
{
public:
  const ReadCancellation* cancellation = nullptr;
  detail::IsolatedRunClock* runClock = nullptr;
  platform::WarningCapture* capture = nullptr;

  // The calling thread's context.
  static const ReadContext& Current();

  // Makes (a copy of) a context the calling thread's, see ReadContextScope.
  using Scope = ReadContextScope;

  // What a thread started for the calling thread's read runs under: its
  // context but its capture (a capture collects the warnings of its own
  // thread, which it is read in). What it names must outlive the thread,
  // else the caller puts parts of the thread's own in their place.
  static ReadContext ForThread() { return ForThread(Current()); }
  static ReadContext ForThread(ReadContext context)
  {
    context.capture = nullptr;
    return context;
  }
  // work, to be run in a thread of its own under context (see ForThread):
  // std::thread(ReadContext::Within(ReadContext::ForThread(), work)).
  template <class Work>
  static auto Within(const ReadContext& context, Work work);
};

// Makes (a copy of) context the calling thread's for the scope's lifetime;
// the one in place before comes back after it. Scopes of one thread end in
// the reverse order of their start.
class PLEXEL_EXPORT ReadContextScope
{
public:
  explicit ReadContextScope(const ReadContext& context);
  ~ReadContextScope();
  ReadContextScope(const ReadContextScope&) = delete;
  ReadContextScope& operator=(const ReadContextScope&) = delete;

private:
  const ReadContext m_Context;
  const ReadContext* m_Previous;
};

// Defined where the scope is a complete type.
template <class Work>
auto ReadContext::Within(const ReadContext& context, Work work)
{
  return [context, work = std::move(work)]() mutable {
    const Scope scope(context);
    return work();
  };
}
} // namespace vrex

#endif
