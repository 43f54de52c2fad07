#ifndef VREXREADERPROCESSPOOL_H
#define VREXREADERPROCESSPOOL_H

#include <functional>
#include <string>

#include <sys/types.h>

namespace vrex
{
namespace detail
{
// A running helper program (see vrexReaderProcess.h) as its parent holds
// it: its process (the leader of a process group of its own), a pidfd of
// it, the parent's end of its request socket and of its answer pipe (all
// close-on-exec).
struct HelperProcess
{
  pid_t pid = -1;
  int pidFd = -1;
  int requestFd = -1;
  int answerFd = -1;
};

// The helpers that finished a batch cleanly and wait for the next one, per
// program: a helper serves one batch at a time, so a caller takes one here
// (or starts one) and gives it back when its batch went well. Thread-safe.
// Threads of the pool, which live as long as the program, start every
// helper (a helper's parent-death signal follows the thread that started
// it, so no helper dies with a worker thread that ends; a start that hangs
// holds up its own thread alone). The pool's thread ends idle helpers: one
// that waited IdleSeconds, and at once one that ended or wrote anything
// while idle, so that none lingers as a zombie; and it reaps helpers that
// were killed and ended late. No thread of the pool waits for a helper.
class HelperPool
{
public:
  // An idle helper is ended by the pool after this long without a batch.
  static constexpr int IdleSeconds = 60;
  // An idle helper of program; one with pid -1 when there is none.
  static HelperProcess Take(const std::string& program);
  // Keeps helper for a later batch of program (ends it when enough wait).
  static void Give(const std::string& program, const HelperProcess& helper);
  // Closes helper's descriptors, ends it and its process group (SIGKILL;
  // when kill, at once) and returns its wait status. Without kill it waits
  // for the helper to end by itself for at most graceSeconds, then kills
  // it; exitedByItself tells which. A helper that does not end within
  // ReapSeconds of its SIGKILL (stuck in the kernel on a hung mount, say) is
  // left to the pool's thread to reap when it ends; its status is then that
  // of a SIGKILL.
  static int End(HelperProcess& helper, bool kill, double graceSeconds = 2, bool* exitedByItself = nullptr);
  static constexpr double ReapSeconds = 2;
  // The longest a caller waits for a helper to start.
  static constexpr double StartSeconds = 10;
  // Runs start (which starts a helper) in a start thread of the pool and
  // returns true when it has run; false when it has not within
  // StartSeconds: it may still run, and then abandoned runs after it in
  // that thread. Both own what they use.
  static bool RunInPoolThread(const std::function<void()>& start, const std::function<void()>& abandoned);
  // Has the pool's thread call read each time fd is readable (or ended),
  // until read returns false; fd is closed then. Taken over either way:
  // false (fd closed) when the pool's thread does not run. The pool's
  // thread does it rather than a thread of its own, whose stack and heap
  // would count in this program's memory.
  static bool WatchInPoolThread(int fd, const std::function<bool(int fd)>& read);
};
} // namespace detail
} // namespace vrex

#endif
