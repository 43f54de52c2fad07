#include "vrexReaderProcessPool.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <csignal>
#include <map>
#include <memory>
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

// A start of a helper that a caller waits for (or gave up waiting for).
struct StartJob
{
  std::function<void()> start;
  std::function<void()> abandoned;
  bool done = false;
  bool givenUp = false;
};

struct Idle
{
  std::mutex mutex;
  std::condition_variable started;
  std::map<std::string, std::vector<IdleHelper>> helpers;
  // The starts to run, the threads that run them (see StartHelpers) and
  // how many of those wait for one.
  std::deque<std::shared_ptr<StartJob>> jobs;
  std::condition_variable jobsWaiting;
  std::size_t starters = 0;
  std::size_t freeStarters = 0;
  // Helpers killed that had not ended within ReapSeconds: reaped by the
  // pool's thread when they end.
  std::vector<HelperProcess> reaping;
  // Descriptors the pool's thread reads for others (WatchInPoolThread).
  std::map<int, std::function<bool(int)>> readers;
  // Wakes the pool's thread (a new job, a new idle helper, a new reader).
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

// Whether the helper has ended (it is not reaped: its process id, and so
// its process group's, stays its own until then).
bool HasEnded(const HelperProcess& helper)
{
  siginfo_t info{};
  for (;;)
  {
    if (::waitid(P_PID, static_cast<id_t>(helper.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
      return info.si_pid == helper.pid;
    if (errno != EINTR)
      return true; // not this program's child any more
  }
}

// Whether the helper ends within seconds (not reaped).
bool EndsWithin(const HelperProcess& helper, double seconds)
{
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  for (;;)
  {
    if (HasEnded(helper))
      return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
      return false;
    if (helper.pidFd >= 0)
    {
      pollfd p{ helper.pidFd, POLLIN, 0 };
      ::poll(&p, 1, static_cast<int>(left));
    }
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(left, 5)));
  }
}

// The wait status of the helper, which has ended; 0 when it cannot be
// waited for.
int Reap(const HelperProcess& helper)
{
  int status = 0;
  for (;;)
  {
    if (::waitpid(helper.pid, &status, WNOHANG) == helper.pid)
      return status;
    if (errno != EINTR)
      return 0;
  }
}

void ClosePidFd(HelperProcess& helper)
{
  if (helper.pidFd >= 0)
    ::close(helper.pidFd);
  helper.pidFd = -1;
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

// A thread that starts the helpers callers ask for, one after another; it
// lives as long as the program (a helper's parent-death signal follows the
// thread that started it). A start that hangs (a helper on a hung mount)
// holds up its thread alone: the next start goes to another.
void StartHelpers(Idle& idle)
{
  std::unique_lock<std::mutex> lock(idle.mutex);
  for (;;)
  {
    ++idle.freeStarters;
    idle.jobsWaiting.wait(lock, [&idle] { return !idle.jobs.empty(); });
    --idle.freeStarters;
    const std::shared_ptr<StartJob> job = idle.jobs.front();
    idle.jobs.pop_front();
    lock.unlock();
    job->start();
    lock.lock();
    job->done = true;
    idle.started.notify_all();
    if (job->givenUp && job->abandoned)
    {
      lock.unlock();
      job->abandoned();
      lock.lock();
    }
  }
}

// The pool's thread: ends the idle helpers that waited long enough, ended
// or wrote while idle, and reaps the killed helpers that had not ended yet.
// Nothing in it waits for a helper.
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
          // Its answer pipe (written to or closed) and its end (which a
          // descendant that holds the pipe would hide).
          watched.push_back({ helper.process.answerFd, POLLIN, 0 });
          watched.push_back({ helper.process.pidFd, POLLIN, 0 });
          helpers.push_back({ helper.process.pid, helper.since });
          const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              helper.since + std::chrono::seconds(HelperPool::IdleSeconds) - now)
                              .count();
          const int wait = static_cast<int>(std::max<long long>(0, left) + 1);
          timeout = timeout < 0 ? wait : std::min(timeout, wait);
        }
      for (const HelperProcess& helper : idle.reaping)
        watched.push_back({ helper.pidFd, POLLIN, 0 });
      for (const auto& reader : idle.readers)
        watched.push_back({ reader.first, POLLIN, 0 });
      // A killed helper without a pidfd is looked at now and then.
      if (std::any_of(idle.reaping.begin(), idle.reaping.end(), [](const HelperProcess& h) { return h.pidFd < 0; }))
        timeout = timeout < 0 ? 1000 : std::min(timeout, 1000);
    }
    if (::poll(watched.data(), watched.size(), timeout) < 0 && errno != EINTR)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    char drain[64];
    while (::read(idle.wake[0], drain, sizeof drain) > 0)
    {
    }
    // The descriptors read for others, outside the lock.
    for (const pollfd& p : watched)
    {
      if (p.revents == 0)
        continue;
      std::function<bool(int)> read;
      {
        std::lock_guard<std::mutex> lock(idle.mutex);
        const auto reader = idle.readers.find(p.fd);
        if (reader == idle.readers.end())
          continue;
        read = reader->second;
      }
      if (read(p.fd))
        continue;
      std::lock_guard<std::mutex> lock(idle.mutex);
      idle.readers.erase(p.fd);
      ::close(p.fd);
    }

    std::vector<HelperProcess> ending;
    std::vector<HelperProcess> ended;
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
                                  (watched[2 * i + 1].revents != 0 || watched[2 * i + 2].revents != 0));
          if (stirred || now - helper->since >= std::chrono::seconds(HelperPool::IdleSeconds))
          {
            ending.push_back(helper->process);
            helper = list.erase(helper);
          }
          else
            ++helper;
        }
      }
      for (auto helper = idle.reaping.begin(); helper != idle.reaping.end();)
        if (HasEnded(*helper))
        {
          ended.push_back(*helper);
          helper = idle.reaping.erase(helper);
        }
        else
          ++helper;
    }
    // Killed here, reaped once they have ended (the next round looks).
    for (HelperProcess& helper : ending)
    {
      CloseDescriptors(helper);
      ::kill(-helper.pid, SIGKILL);
      ::kill(helper.pid, SIGKILL);
    }
    if (!ending.empty())
    {
      std::lock_guard<std::mutex> lock(idle.mutex);
      idle.reaping.insert(idle.reaping.end(), ending.begin(), ending.end());
    }
    for (HelperProcess& helper : ended)
    {
      Reap(helper);
      ClosePidFd(helper);
    }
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
    // One that ended while idle (its own idle time ran out) is reaped here,
    // with what it left.
    if (!HasEnded(helper))
      return helper;
    End(helper, true);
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
    exited = !kill && EndsWithin(helper, graceSeconds);
    // The group goes (what the helper started, and the helper itself unless
    // it has ended) while the helper's process id is still its own; the
    // helper once more in case its work left the group.
    ::kill(-helper.pid, SIGKILL);
    if (!exited)
      ::kill(helper.pid, SIGKILL);
    if (exited || EndsWithin(helper, ReapSeconds))
    {
      status = Reap(helper);
      ClosePidFd(helper);
    }
    else
    {
      status = SIGKILL; // the wait status of a process killed by SIGKILL
      Idle& idle = IdleHelpers();
      const bool watched = PoolThreadRuns(idle);
      std::lock_guard<std::mutex> lock(idle.mutex);
      idle.reaping.push_back(helper);
      if (watched)
        Wake(idle);
    }
    helper.pid = -1;
    helper.pidFd = -1;
  }
  if (exitedByItself)
    *exitedByItself = exited;
  return status;
}

bool HelperPool::WatchInPoolThread(int fd, const std::function<bool(int fd)>& read)
{
  Idle& idle = IdleHelpers();
  if (!PoolThreadRuns(idle))
  {
    ::close(fd);
    return false;
  }
  std::lock_guard<std::mutex> lock(idle.mutex);
  idle.readers[fd] = read;
  Wake(idle);
  return true;
}

bool HelperPool::RunInPoolThread(const std::function<void()>& start, const std::function<void()>& abandoned)
{
  Idle& idle = IdleHelpers();
  auto job = std::make_shared<StartJob>();
  job->start = start;
  job->abandoned = abandoned;
  std::unique_lock<std::mutex> lock(idle.mutex);
  // A thread more where every one is busy (or hangs), a few at most.
  constexpr std::size_t MostStarters = 8;
  if (idle.freeStarters <= idle.jobs.size() && idle.starters < MostStarters)
    try
    {
      std::thread(StartHelpers, std::ref(idle)).detach();
      ++idle.starters;
    }
    catch (const std::exception&)
    {
      if (idle.starters == 0)
      {
        lock.unlock();
        start();
        return true;
      }
    }
  idle.jobs.push_back(job);
  idle.jobsWaiting.notify_one();
  if (idle.started.wait_for(lock, std::chrono::duration<double>(StartSeconds), [&job] { return job->done; }))
    return true;
  job->givenUp = true;
  return false;
}
} // namespace detail
} // namespace vrex
