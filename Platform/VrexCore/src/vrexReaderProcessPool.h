#ifndef VREXREADERPROCESSPOOL_H
#define VREXREADERPROCESSPOOL_H

#include <string>

#include <sys/types.h>

namespace vrex
{
namespace detail
{
// A running helper program (see vrexReaderProcess.h) as its parent holds
// it: its process, the parent's end of its request socket and of its answer
// pipe (both close-on-exec).
struct HelperProcess
{
  pid_t pid = -1;
  int requestFd = -1;
  int answerFd = -1;
};

// The helpers that finished a batch cleanly and wait for the next one, per
// program: a helper serves one batch at a time, so a caller takes one here
// (or starts one) and gives it back when its batch went well. Thread-safe.
class HelperPool
{
public:
  // An idle helper of program; one with pid -1 when there is none.
  static HelperProcess Take(const std::string& program);
  // Keeps helper for a later batch of program (ends it when enough wait).
  static void Give(const std::string& program, const HelperProcess& helper);
  // Closes helper's descriptors, ends it (SIGKILL when kill) and returns its
  // wait status.
  static int End(HelperProcess& helper, bool kill);
};
} // namespace detail
} // namespace vrex

#endif
