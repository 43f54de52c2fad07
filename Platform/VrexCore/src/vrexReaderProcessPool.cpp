#include "vrexReaderProcessPool.h"

#include <cerrno>
#include <csignal>
#include <map>
#include <mutex>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace vrex
{
namespace detail
{
namespace
{
// More idle helpers than concurrent readers ever need hold memory only.
constexpr std::size_t MostIdlePerProgram = 4;

struct Idle
{
  std::mutex mutex;
  std::map<std::string, std::vector<HelperProcess>> helpers;
};

// Never destroyed: a reader may run while static objects are destroyed at
// exit, and the helpers end by themselves when the program's ends of their
// sockets close with it.
Idle& IdleHelpers()
{
  static Idle* idle = new Idle;
  return *idle;
}

int WaitFor(pid_t pid)
{
  int status = 0;
  for (;;)
  {
    if (::waitpid(pid, &status, 0) == pid)
      return status;
    if (errno != EINTR)
      return 0;
  }
}
} // namespace

HelperProcess HelperPool::Take(const std::string& program)
{
  Idle& idle = IdleHelpers();
  for (;;)
  {
    HelperProcess helper;
    {
      std::lock_guard<std::mutex> lock(idle.mutex);
      auto found = idle.helpers.find(program);
      if (found == idle.helpers.end() || found->second.empty())
        return helper;
      helper = found->second.back();
      found->second.pop_back();
    }
    // One that ended while idle (its idle time ran out) is reaped here.
    int status = 0;
    if (::waitpid(helper.pid, &status, WNOHANG) == 0)
      return helper;
    helper.pid = -1;
    End(helper, false);
  }
}

void HelperPool::Give(const std::string& program, const HelperProcess& helper)
{
  Idle& idle = IdleHelpers();
  {
    std::lock_guard<std::mutex> lock(idle.mutex);
    std::vector<HelperProcess>& helpers = idle.helpers[program];
    if (helpers.size() < MostIdlePerProgram)
    {
      helpers.push_back(helper);
      return;
    }
  }
  HelperProcess extra = helper;
  End(extra, true);
}

int HelperPool::End(HelperProcess& helper, bool kill)
{
  for (int* fd : { &helper.requestFd, &helper.answerFd })
    if (*fd >= 0)
    {
      ::close(*fd);
      *fd = -1;
    }
  int status = 0;
  if (helper.pid > 0)
  {
    if (kill)
      ::kill(helper.pid, SIGKILL);
    status = WaitFor(helper.pid);
    helper.pid = -1;
  }
  return status;
}
} // namespace detail
} // namespace vrex
