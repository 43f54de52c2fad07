#include "vrexReaderProcessPool.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vrex
{
namespace detail
{
namespace
{
using Clock = std::chrono::steady_clock;

// More idle helpers than concurrent readers ever need hold memory only.
constexpr std::size_t MostIdlePerProgram = 4;

struct IdleHelper
{
  HelperProcess process;
  Clock::time_point since;
};

// A start of a helper that a caller waits for.
struct StartJob
{
  const std::function<void()>* start = nullptr;
  bool done = false;
};

struct Idle
{
  std::mutex mutex;
  std::condition_variable started;
  std::map<std::string, std::vector<IdleHelper>> helpers;
  std::vector<StartJob*> jobs;
  // Wakes the pool's thread (a new job, a new idle helper).
  int wake[2] = { -1, -1 };
  // Whether the pool's thread runs; false also when it could not be made
  // (helpers are then started by their callers).
  bool threadRuns = false;
  bool threadTried = false;
};

// Never destroyed: a reader may run while static objects are destroyed at
// exit, and the helpers end by themselves when the program's ends of their
// sockets close with it.
Idle& IdleHelpers()
{
  static Idle* idle = new Idle;
  return *idle;
}

// The wait status of pid once it has ended; 0 when it cannot be waited for.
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

// Whether pid ended within seconds (then reaped, its status in status).
bool EndsWithin(pid_t pid, double seconds, int& status)
{
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  for (;;)
  {
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid)
      break;
    if (got < 0 && errno != EINTR)
    {
      status = 0;
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
    {
      if (pidfd >= 0)
        ::close(pidfd);
      return false;
    }
    if (pidfd >= 0)
    {
      pollfd p{ pidfd, POLLIN, 0 };
      ::poll(&p, 1, static_cast<int>(left));
    }
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(left, 5)));
  }
  if (pidfd >= 0)
    ::close(pidfd);
  return true;
}

void CloseDescriptors(HelperProcess& helper)
{
  for (int* fd : { &helper.requestFd, &helper.answerFd })
    if (*fd >= 0)
    {
      ::close(*fd);
      *fd = -1;
    }
}

void Wake(Idle& idle)
{
  const char byte = 'w';
  if (idle.wake[1] >= 0)
    while (::write(idle.wake[1], &byte, 1) < 0 && errno == EINTR)
    {
    }
}

// The pool's thread: starts the helpers its callers ask for, and ends the
// idle helpers that waited long enough, ended or wrote while idle.
void ServePool(Idle& idle)
{
  for (;;)
  {
    std::vector<pollfd> watched{ { idle.wake[0], POLLIN, 0 } };
    struct Watched
    {
      pid_t pid;
      Clock::time_point since;
    };
    std::vector<Watched> helpers;
    int timeout = -1;
    {
      std::lock_guard<std::mutex> lock(idle.mutex);
      const auto now = Clock::now();
      for (const auto& program : idle.helpers)
        for (const IdleHelper& helper : program.second)
        {
          watched.push_back({ helper.process.answerFd, POLLIN, 0 });
          helpers.push_back({ helper.process.pid, helper.since });
          const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              helper.since + std::chrono::seconds(HelperPool::IdleSeconds) - now)
                              .count();
          const int wait = static_cast<int>(std::max<long long>(0, left) + 1);
          timeout = timeout < 0 ? wait : std::min(timeout, wait);
        }
    }
    if (::poll(watched.data(), watched.size(), timeout) < 0 && errno != EINTR)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    char drain[64];
    while (::read(idle.wake[0], drain, sizeof drain) > 0)
    {
    }

    std::vector<StartJob*> jobs;
    {
      std::lock_guard<std::mutex> lock(idle.mutex);
      jobs.swap(idle.jobs);
    }
    for (StartJob* job : jobs)
      (*job->start)();
    if (!jobs.empty())
    {
      std::lock_guard<std::mutex> lock(idle.mutex);
      for (StartJob* job : jobs)
        job->done = true;
    }
    idle.started.notify_all();

    std::vector<HelperProcess> ending;
    {
      std::lock_guard<std::mutex> lock(idle.mutex);
      const auto now = Clock::now();
      for (auto& program : idle.helpers)
      {
        auto& list = program.second;
        for (auto helper = list.begin(); helper != list.end();)
        {
          bool stirred = false;
          for (std::size_t i = 0; i < helpers.size(); ++i)
            stirred = stirred || (helpers[i].pid == helper->process.pid && helpers[i].since == helper->since &&
                                  watched[i + 1].revents != 0);
          if (stirred || now - helper->since >= std::chrono::seconds(HelperPool::IdleSeconds))
          {
            ending.push_back(helper->process);
            helper = list.erase(helper);
          }
          else
            ++helper;
        }
      }
    }
    for (HelperProcess& helper : ending)
      HelperPool::End(helper, true);
  }
}

// Starts the pool's thread once; false when it does not run.
bool PoolThreadRuns(Idle& idle)
{
  std::lock_guard<std::mutex> lock(idle.mutex);
  if (!idle.threadTried)
  {
    idle.threadTried = true;
    if (::pipe2(idle.wake, O_CLOEXEC | O_NONBLOCK) == 0)
    {
      try
      {
        std::thread(ServePool, std::ref(idle)).detach();
        idle.threadRuns = true;
      }
      catch (const std::exception&)
      {
        ::close(idle.wake[0]);
        ::close(idle.wake[1]);
        idle.wake[0] = idle.wake[1] = -1;
      }
    }
  }
  return idle.threadRuns;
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
      helper = found->second.back().process;
      found->second.pop_back();
    }
    // One that ended while idle (its own idle time ran out) is reaped here.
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
  const bool watched = PoolThreadRuns(idle);
  {
    std::lock_guard<std::mutex> lock(idle.mutex);
    std::vector<IdleHelper>& helpers = idle.helpers[program];
    if (helpers.size() < MostIdlePerProgram)
    {
      helpers.push_back({ helper, Clock::now() });
      if (watched)
        Wake(idle);
      return;
    }
  }
  HelperProcess extra = helper;
  End(extra, true);
}

int HelperPool::End(HelperProcess& helper, bool kill, double graceSeconds, bool* exitedByItself)
{
  CloseDescriptors(helper);
  int status = 0;
  bool exited = false;
  if (helper.pid > 0)
  {
    exited = !kill && EndsWithin(helper.pid, graceSeconds, status);
    if (!exited)
    {
      ::kill(helper.pid, SIGKILL);
      status = WaitFor(helper.pid);
    }
    helper.pid = -1;
  }
  if (exitedByItself)
    *exitedByItself = exited;
  return status;
}

void HelperPool::RunInPoolThread(const std::function<void()>& start)
{
  Idle& idle = IdleHelpers();
  if (!PoolThreadRuns(idle))
  {
    start();
    return;
  }
  StartJob job;
  job.start = &start;
  std::unique_lock<std::mutex> lock(idle.mutex);
  idle.jobs.push_back(&job);
  Wake(idle);
  idle.started.wait(lock, [&job] { return job.done; });
}
} // namespace detail
} // namespace vrex
