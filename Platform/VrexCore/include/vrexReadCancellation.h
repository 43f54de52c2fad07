#ifndef VREXREADCANCELLATION_H
#define VREXREADCANCELLATION_H

#include "vrexCoreExports.h"
#include "vrexReadContext.h"

#include <atomic>
#include <stdexcept>

namespace vrex
{
// The cancellation of the reads of one thread. The thread that reads (a
// worker of a program's window, say) puts a ReadCancellation in place with
// a ReadCancellation::Scope; any thread may then Cancel() it. The wait for a
// reader process (RunIsolated, see vrexReaderProcess.h: image files, DICOM
// files) checks the reading thread's cancellation several times a second:
// once it is cancelled, the reader process is ended (SIGKILL) and reaped and
// the read throws ReadCancelled; a read that starts after the cancellation
// throws at once. Work the reading program does itself is not interrupted,
// but for the scans of an image's values (Image::ScalarRange, the first
// level window of a node made in the reading thread), which throw too.
class VREXCORE_EXPORT ReadCancellation
{
public:
  // Thread-safe; stays cancelled.
  void Cancel() { m_Cancelled.store(true); }
  bool IsCancelled() const { return m_Cancelled.load(); }

  // Makes a cancellation the calling thread's (that of its read context,
  // see vrexReadContext.h) for the scope's lifetime; the one in place
  // before comes back after it.
  class VREXCORE_EXPORT Scope
  {
  public:
    explicit Scope(const ReadCancellation& cancellation);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

  private:
    const ReadContext::Scope m_Scope;
  };

  // Whether the calling thread's reads are cancelled (false without a
  // Scope); ThrowIfCancelled throws ReadCancelled when they are.
  static bool CurrentIsCancelled();
  static void ThrowIfCancelled();
  // The calling thread's cancellation; null without a Scope. Work of the
  // read that runs in threads of its own takes it there with the read's
  // context (ReadContext::ForThread).
  static const ReadCancellation* Current();

private:
  std::atomic<bool> m_Cancelled{ false };
};

// What a cancelled read throws.
class VREXCORE_EXPORT ReadCancelled : public std::runtime_error
{
public:
  ReadCancelled();
};
} // namespace vrex

#endif
