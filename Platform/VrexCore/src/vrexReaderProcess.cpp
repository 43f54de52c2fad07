#include "vrexReaderProcess.h"

#include "vrexReaderProcessPool.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>
#include <utility>

#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vrex
{
namespace detail
{
namespace
{
enum MessageKind : unsigned char
{
  Started = 0,
  Finished = 1,
  Threw = 2,
  BatchEnded = 3,
  // What the work of the item is doing now (a text).
  Phase = 4,
  // Finished, with shared memory whose descriptor went ahead on the
  // request socket.
  FinishedWithMemory = 5
};

// An idle helper ends after this long without a batch.
constexpr int IdleSeconds = 60;

bool WriteAll(int fd, const char* data, std::size_t bytes)
{
  while (bytes > 0)
  {
    const ssize_t written = ::write(fd, data, bytes);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return false;
    data += written;
    bytes -= static_cast<std::size_t>(written);
  }
  return true;
}

// Reads exactly bytes bytes; 0 at the end of the stream before the first
// byte, -1 on an error or an end within them, 1 when they are read.
int ReadAll(int fd, char* data, std::size_t bytes)
{
  std::size_t done = 0;
  while (done < bytes)
  {
    const ssize_t got = ::read(fd, data + done, bytes - done);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return -1;
    if (got == 0)
      return done == 0 ? 0 : -1;
    done += static_cast<std::size_t>(got);
  }
  return 1;
}

// One message of the child: item index, kind, payload.
// The payload is written as it lies (a slice of pixels is not copied).
bool Send(int fd, std::uint64_t index, MessageKind kind, const char* payload, std::size_t bytes)
{
  char head[17];
  const std::uint64_t length = bytes;
  std::memcpy(head, &index, 8);
  head[8] = static_cast<char>(kind);
  std::memcpy(head + 9, &length, 8);
  return WriteAll(fd, head, sizeof head) && (bytes == 0 || WriteAll(fd, payload, bytes));
}

bool Send(int fd, std::uint64_t index, MessageKind kind, const std::string& payload)
{
  return Send(fd, index, kind, payload.data(), payload.size());
}

std::uint64_t AddressSpaceLimit()
{
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return UINT64_MAX;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

// The helper's address space limit for a batch: what it has now plus the
// budget, never above the limit its parent has at the batch (what a helper
// started for the batch would have inherited) nor its own hard limit. The
// soft limit may go up and down within the hard limit, so each batch gets
// its own.
void LimitMemory(std::uint64_t budget, std::uint64_t parentLimit)
{
  std::uint64_t pages = 0;
  std::ifstream statm("/proc/self/statm");
  if (!(statm >> pages))
    return;
  const std::uint64_t current = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0)
    return;
  std::uint64_t wanted = budget > UINT64_MAX - current ? UINT64_MAX : current + budget;
  wanted = std::min(wanted, parentLimit);
  if (limit.rlim_max != RLIM_INFINITY)
    wanted = std::min<std::uint64_t>(wanted, limit.rlim_max);
  limit.rlim_cur = wanted == UINT64_MAX ? RLIM_INFINITY : static_cast<rlim_t>(wanted);
  ::setrlimit(RLIMIT_AS, &limit);
}

std::string SignalName(int signal)
{
  switch (signal)
  {
    case SIGABRT:
      return "abort";
    case SIGSEGV:
      return "invalid memory access";
    case SIGBUS:
      return "bus error";
    case SIGFPE:
      return "arithmetic error";
    case SIGILL:
      return "illegal instruction";
    case SIGKILL:
      return "killed";
    case SIGTERM:
      return "terminated";
    default:
      return "fatal signal";
  }
}

// "the reader ended with signal 6 (abort) while reading its header"
std::string DescribeStatus(int status, const std::string& phase)
{
  std::string text;
  if (WIFSIGNALED(status))
    text = "the reader ended with signal " + std::to_string(WTERMSIG(status)) + " (" + SignalName(WTERMSIG(status)) + ")";
  else if (WIFEXITED(status))
    text = "the reader ended with exit code " + std::to_string(WEXITSTATUS(status));
  else
    text = "the reader ended";
  if (!phase.empty())
    text += " while " + phase;
  return text;
}

// The helper's requests on its standard input, its answers on this one.
constexpr int RequestDescriptor = 0;
constexpr int AnswerDescriptor = 3;

// A descriptor above those the helper's are moved to (close-on-exec), so
// that moving one into place never overwrites another.
bool MoveAboveHelperDescriptors(int& fd)
{
  if (fd > AnswerDescriptor)
    return true;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, AnswerDescriptor + 1);
  ::close(fd);
  fd = moved;
  return moved >= 0;
}

std::string ErrorText(int error)
{
  return std::strerror(error);
}

// Starts program with one end of a new socket as its request stream (a
// socket, so that writing to a helper that has ended never raises SIGPIPE
// in this program) and the write end of a new pipe as its answer
// descriptor; this program keeps the other ends, close-on-exec, in helper.
// The helper gets the signal dispositions and mask of a new program,
// whatever this program's threads have set. False, with the problem set,
// when it cannot be started.
bool StartHelper(const std::string& program, HelperProcess& helper, std::string& problem)
{
  int request[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, request) != 0)
  {
    problem = ErrorText(errno);
    return false;
  }
  int answer[2] = { -1, -1 };
  const bool made = ::pipe2(answer, O_CLOEXEC) == 0;
  int fds[4] = { request[0], request[1], answer[0], answer[1] };
  bool moved = made;
  for (int& fd : fds)
    if (moved && fd >= 0)
      moved = MoveAboveHelperDescriptors(fd);
  if (!moved)
  {
    problem = ErrorText(errno);
    for (int fd : fds)
      if (fd >= 0)
        ::close(fd);
    return false;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], RequestDescriptor);
  posix_spawn_file_actions_adddup2(&actions, fds[3], AnswerDescriptor);
  // Pipes of other runs (another thread's, a QProcess's) left open in the
  // helper would keep their readers waiting for it.
  posix_spawn_file_actions_addclosefrom_np(&actions, AnswerDescriptor + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::string name = program;
  char* arguments[] = { &name[0], nullptr };
  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, arguments, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  ::close(fds[3]);
  if (error != 0)
  {
    problem = "\"" + program + "\": " + ErrorText(error);
    ::close(fds[0]);
    ::close(fds[2]);
    return false;
  }
  helper.pid = pid;
  helper.requestFd = fds[0];
  helper.answerFd = fds[2];
  return true;
}

// One byte and room for one descriptor: the message that carries shared
// memory's descriptor from the helper to its parent.
struct DescriptorMessage
{
  DescriptorMessage()
  {
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
  }
  DescriptorMessage(const DescriptorMessage&) = delete;
  DescriptorMessage& operator=(const DescriptorMessage&) = delete;
  char byte = 'm';
  iovec data{ &byte, 1 };
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
};

// The shared memory whose descriptor the helper sent ahead of its answer;
// null when none arrives.
std::shared_ptr<SharedMemory> ReceiveMemory(int socket)
{
  pollfd p{ socket, POLLIN, 0 };
  int ready = 0;
  do
    ready = ::poll(&p, 1, 10000);
  while (ready < 0 && errno == EINTR);
  if (ready <= 0)
    return nullptr;
  DescriptorMessage carrier;
  msghdr& message = carrier.message;
  ssize_t got = 0;
  do
    got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
  while (got < 0 && errno == EINTR);
  if (got != 1)
    return nullptr;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header))
    if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS && header->cmsg_len >= CMSG_LEN(sizeof(int)))
    {
      int fd = -1;
      std::memcpy(&fd, CMSG_DATA(header), sizeof(int));
      return SharedMemory::Map(fd);
    }
  return nullptr;
}

// The framed request of the items from first on: its length, then the
// memory budget, this program's address space limit, the first item's
// index, the item count and the items.
std::string BatchRequest(const std::vector<std::string>& items, std::size_t first, std::uint64_t memoryBudget)
{
  RecordWriter batch;
  batch.Integer(memoryBudget);
  batch.Integer(AddressSpaceLimit());
  batch.Integer(first);
  batch.Integer(items.size() - first);
  for (std::size_t i = first; i < items.size(); ++i)
    batch.Text(items[i]);
  RecordWriter framed;
  framed.Text(batch.Bytes());
  return framed.Bytes();
}

// The checks of what a helper says, before this program acts on it: a
// helper whose library went wrong (or that is not the product's) may send
// anything.

// What an item may say beside its answer (phase reports), and the longest
// phase and the longest message of work that threw.
constexpr std::size_t MostMessagesPerItem = 64;
constexpr std::uint64_t MostPhaseBytes = 4096;
constexpr std::uint64_t MostThrownBytes = std::uint64_t(1) << 20;

// Where the exchange of a batch stands, for MessageHeadProblem.
struct ExchangeState
{
  std::size_t next;         // the item due to start
  std::size_t count;        // the items of the run
  bool current;             // an item has started and not ended
  std::size_t currentIndex; // that item
  std::size_t messages;     // the messages of that item so far
};

// Why the message whose head is kind, index and length cannot come now
// from a helper that answers by ServeIsolatedRequests; empty when it can.
std::string MessageHeadProblem(unsigned char kind, std::uint64_t index, std::uint64_t length,
                               const ExchangeState& state, const IsolationLimits& limits)
{
  const auto bytes = [](std::uint64_t n) { return std::to_string(n) + " bytes"; };
  switch (kind)
  {
    case Started:
      if (state.current || index != state.next || length != 0)
        return "an item started out of order";
      return std::string();
    case BatchEnded:
      if (state.current || index != state.count || length != 0)
        return "its batch ended out of order";
      return std::string();
    case Phase:
    case Finished:
    case FinishedWithMemory:
    case Threw:
      break;
    default:
      return "a message of an unknown kind";
  }
  if (!state.current || index != state.currentIndex)
    return "a message on an item it was not working on";
  if (state.messages >= MostMessagesPerItem)
    return "more than " + std::to_string(MostMessagesPerItem) + " messages on one item";
  if (kind == Phase && length > MostPhaseBytes)
    return "a phase of " + bytes(length);
  if (kind == Threw && length > MostThrownBytes)
    return "a message of " + bytes(length);
  if ((kind == Finished || kind == FinishedWithMemory) && length > limits.answerBytes)
    return "an answer of " + bytes(length) + ", more than the " + bytes(limits.answerBytes) + " an answer may have";
  return std::string();
}

// Whether the helper of pid ends within a moment by itself: one that dies
// closes its answer pipe as it ends, one that closed it and runs on is
// ended.
bool EndsByItself(pid_t pid)
{
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0)
    return errno == ENOSYS; // a kernel without pidfd: waited for as it is
  pollfd p{ fd, POLLIN, 0 };
  int ready = 0;
  do
    ready = ::poll(&p, 1, 2000);
  while (ready < 0 && errno == EINTR);
  ::close(fd);
  return ready > 0;
}

// Whether the shared memory of fd is sealed against growing and shrinking.
bool SealedAgainstResizing(int fd)
{
  const int seals = ::fcntl(fd, F_GET_SEALS);
  return seals >= 0 && (seals & F_SEAL_GROW) && (seals & F_SEAL_SHRINK);
}
} // namespace

double ReadTimeLimitForBytes(std::uint64_t bytes)
{
  return 30.0 + static_cast<double>(bytes) / (8.0 * 1024 * 1024);
}

std::string UnusableAnswer(const std::string& detail)
{
  return "the reader sent an answer this program cannot use (" + detail + ")";
}

std::vector<IsolatedResult> RunIsolated(const std::string& program, const std::vector<std::string>& items,
                                        const IsolationLimits& limits, const IsolatedResultPlace& place)
{
  const std::size_t count = items.size();
  std::vector<IsolatedResult> results(count);
  std::size_t next = 0;
  // The first item's time counts from the request, so that nothing before
  // the helper runs can hold a read up unseen; each other's from the end of
  // the item before.
  auto lastProgress = std::chrono::steady_clock::now();
  while (next < count)
  {
    HelperProcess helper = limits.reuseHelper ? HelperPool::Take(program) : HelperProcess();
    const bool reused = helper.pid > 0;
    std::string problem;
    if (!reused && !StartHelper(program, helper, problem))
    {
      results[next] = { IsolatedResult::Stopped, "no process could be started to read it (" + problem + ")" };
      return results;
    }

    const std::string batch = BatchRequest(items, next, limits.memoryBudget);
    std::size_t batchSent = 0;
    bool heard = false;       // a message of this batch arrived
    bool batchEnded = false;  // its end-of-batch mark arrived
    bool failed = false;      // an item threw
    bool current = false;     // an item has started and not ended
    std::size_t currentIndex = next;
    std::string phase;        // what the current item's work reported doing
    std::size_t messages = 0; // the messages of the current item so far
    bool timedOut = false;
    // Why the helper's last message cannot be used (MessageHeadProblem): the
    // helper is ended and its item refused.
    std::string unusable;
    // The message being received: its head, then its payload, which goes
    // where place puts it or into value.
    char head[17];
    std::size_t headBytes = 0;
    std::uint64_t index = 0;
    std::uint64_t length = 0;
    std::uint64_t received = 0;
    MessageKind kind = Started;
    char* target = nullptr;
    std::string value;
    // What place threw: the helper is ended and the exception goes on.
    std::exception_ptr placeError;
    const auto complete = [&]() {
      headBytes = 0;
      heard = true;
      if (kind == BatchEnded)
      {
        batchEnded = true;
        return;
      }
      if (index >= count)
        return;
      if (kind == Started)
      {
        current = true;
        currentIndex = index;
        messages = 0;
        phase.clear();
        return;
      }
      if (kind == Phase)
      {
        phase = std::move(value);
        value.clear();
        return;
      }
      const bool done = kind == Finished || kind == FinishedWithMemory;
      failed = failed || !done;
      results[index] = { done ? IsolatedResult::Done : IsolatedResult::Failed,
                         target ? std::string() : std::move(value), nullptr };
      value.clear();
      if (kind == FinishedWithMemory)
      {
        results[index].memory = ReceiveMemory(helper.requestFd);
        if (!results[index].memory)
        {
          results[index] = { IsolatedResult::Failed,
                             UnusableAnswer("its shared memory did not arrive, or is not sealed against resizing"),
                             nullptr };
          failed = true;
        }
      }
      current = false;
      next = index + 1;
      lastProgress = std::chrono::steady_clock::now();
    };
    while (!batchEnded && !placeError && unusable.empty())
    {
      const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - lastProgress).count();
      const double left = limits.secondsPerItem - waited;
      if (left <= 0)
      {
        timedOut = true;
        break;
      }
      pollfd p[2] = { { helper.answerFd, POLLIN, 0 }, { helper.requestFd, POLLOUT, 0 } };
      const nfds_t watched = batchSent < batch.size() ? 2 : 1;
      const int ready = ::poll(p, watched, static_cast<int>(std::min(left * 1000.0 + 1, 1e9)));
      if (ready < 0 && errno == EINTR)
        continue;
      if (ready == 0)
        continue;
      if (ready > 0 && watched == 2 && p[1].revents != 0)
      {
        const ssize_t put = ::send(helper.requestFd, batch.data() + batchSent, batch.size() - batchSent,
                                   MSG_NOSIGNAL | MSG_DONTWAIT);
        if (put > 0)
          batchSent += static_cast<std::size_t>(put);
        else if (put < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
          batchSent = batch.size(); // the helper has gone: its answer pipe tells how
      }
      if (ready > 0 && p[0].revents == 0)
        continue;
      // A payload that has its place is read straight into it: the pipe's
      // own copy is the only one.
      if (ready > 0 && target && headBytes == sizeof head && received < length)
      {
        const ssize_t got = ::read(helper.answerFd, target + received,
                                   static_cast<std::size_t>(std::min<std::uint64_t>(length - received, 1u << 30)));
        if (got < 0 && errno == EINTR)
          continue;
        if (got <= 0)
          break;
        received += static_cast<std::uint64_t>(got);
        if (received == length)
          complete();
        continue;
      }
      char chunk[65536];
      const ssize_t got = ready > 0 ? ::read(helper.answerFd, chunk, sizeof chunk) : -1;
      if (got < 0 && errno == EINTR)
        continue;
      if (got <= 0)
        break;
      const char* data = chunk;
      std::size_t bytes = static_cast<std::size_t>(got);
      while (bytes > 0 && !batchEnded)
      {
        if (headBytes < sizeof head)
        {
          const std::size_t take = std::min(sizeof head - headBytes, bytes);
          std::memcpy(head + headBytes, data, take);
          headBytes += take;
          data += take;
          bytes -= take;
          if (headBytes < sizeof head)
            break;
          std::memcpy(&index, head, 8);
          kind = static_cast<MessageKind>(head[8]);
          std::memcpy(&length, head + 9, 8);
          unusable = MessageHeadProblem(static_cast<unsigned char>(head[8]), index, length,
                                        { next, count, current, currentIndex, messages }, limits);
          if (!unusable.empty())
            break;
          ++messages;
          received = 0;
          target = nullptr;
          if (kind == Finished && place && index < count)
          {
            try
            {
              target = place(index, length);
            }
            catch (...)
            {
              placeError = std::current_exception();
              break;
            }
          }
          if (length == 0)
            complete();
          continue;
        }
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(length - received, bytes));
        if (target)
          std::memcpy(target + received, data, take);
        else
          value.append(data, take);
        received += take;
        data += take;
        bytes -= take;
        if (received == length)
          complete();
      }
    }
    if (placeError)
    {
      HelperPool::End(helper, true);
      std::rethrow_exception(placeError);
    }
    // Only a helper that answered the whole batch and never threw serves
    // another; one that stopped, or whose work threw (which may have left
    // the library in any state), ends here.
    if (batchEnded && !failed && limits.reuseHelper)
    {
      HelperPool::Give(program, helper);
      break;
    }
    // Its answer pipe closed before the batch's end: it has ended, or is
    // ended.
    if (!batchEnded && !timedOut && unusable.empty() && !EndsByItself(helper.pid))
      unusable = "it closed its answer channel and went on running";
    const int status = HelperPool::End(helper, timedOut || batchEnded || !unusable.empty());
    if (next >= count)
      break;
    // A helper kept from an earlier batch that ended before it took this
    // one (its idle time ran out) has read nothing of it: a new one does.
    if (reused && !heard && !timedOut && unusable.empty())
      continue;
    // The helper ended inside an item (or before its first one).
    const std::size_t culprit = current ? currentIndex : next;
    char seconds[96];
    std::snprintf(seconds, sizeof seconds, "the reader did not finish within %.0f s", limits.secondsPerItem);
    std::string stopped = timedOut            ? std::string(seconds)
                          : !unusable.empty() ? UnusableAnswer(unusable)
                                              : DescribeStatus(status, phase);
    if (timedOut && !phase.empty())
      stopped += " (it was " + phase + ")";
    results[culprit] = { IsolatedResult::Stopped, stopped, nullptr };
    next = culprit + 1;
    lastProgress = std::chrono::steady_clock::now();
    if (!limits.continueAfterStop)
      break;
  }
  return results;
}

namespace
{
// The item a helper works on now, for ReportIsolatedPhase; -1 outside work.
std::int64_t CurrentItem = -1;

// Sends fd over the request socket, ahead of the message that names it.
bool SendDescriptor(int socket, int fd)
{
  DescriptorMessage carrier;
  msghdr& message = carrier.message;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &fd, sizeof(int));
  for (;;)
  {
    const ssize_t sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
    if (sent == 1)
      return true;
    if (sent < 0 && errno == EINTR)
      continue;
    return false;
  }
}
} // namespace

std::string ProgramBesideLibrary(const void* address, const std::string& name)
{
  Dl_info info{};
  if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr)
    return name;
  std::error_code error;
  std::filesystem::path library = std::filesystem::canonical(info.dli_fname, error);
  if (error)
    library = info.dli_fname;
  return (library.parent_path() / name).string();
}

void ReportIsolatedPhase(const std::string& phase)
{
  if (CurrentItem >= 0)
    Send(AnswerDescriptor, static_cast<std::uint64_t>(CurrentItem), Phase, phase);
}

int ServeIsolatedRequests(const std::function<IsolatedAnswer(const std::string&)>& work)
{
  std::signal(SIGPIPE, SIG_IGN);
  for (;;)
  {
    // Between batches: the end of the request stream (the program ended or
    // let this helper go) or a long idle time ends the helper.
    pollfd p{ RequestDescriptor, POLLIN, 0 };
    int ready = 0;
    do
      ready = ::poll(&p, 1, IdleSeconds * 1000);
    while (ready < 0 && errno == EINTR);
    if (ready == 0)
      return 0;
    std::uint64_t length = 0;
    const int head = ReadAll(RequestDescriptor, reinterpret_cast<char*>(&length), sizeof length);
    if (head == 0)
      return 0;
    if (head < 0 || length > (std::uint64_t(1) << 32))
      return 3;
    std::string request(static_cast<std::size_t>(length), '\0');
    if (length > 0 && ReadAll(RequestDescriptor, &request[0], request.size()) != 1)
      return 3;
    std::uint64_t first = 0;
    std::vector<std::string> items;
    try
    {
      RecordReader reader(request);
      const std::uint64_t budget = reader.Integer();
      LimitMemory(budget, reader.Integer());
      first = reader.Integer();
      const std::uint64_t count = reader.Integer();
      while (items.size() < count)
        items.push_back(reader.Text());
    }
    catch (const std::exception&)
    {
      return 3;
    }
    request.clear();
    request.shrink_to_fit();
    // Shared memory the parent has been sent is let go only after the
    // batch's end is reported: unmapping a large block takes a while, and
    // the parent need not wait for it.
    std::vector<std::shared_ptr<SharedMemory>> sentMemory;
    for (std::size_t i = 0; i < items.size(); ++i)
    {
      const std::uint64_t index = first + i;
      if (!Send(AnswerDescriptor, index, Started, std::string()))
        return 3;
      bool sent = false;
      CurrentItem = static_cast<std::int64_t>(index);
      try
      {
        const IsolatedAnswer answer = work(items[i]);
        CurrentItem = -1;
        if (answer.Shared())
        {
          sent = SendDescriptor(RequestDescriptor, answer.Shared()->Descriptor()) &&
                 Send(AnswerDescriptor, index, FinishedWithMemory, answer.Data(), answer.Size());
          sentMemory.push_back(answer.Shared());
        }
        else
          sent = Send(AnswerDescriptor, index, Finished, answer.Data(), answer.Size());
      }
      catch (const std::bad_alloc&)
      {
        sent = Send(AnswerDescriptor, index, Threw, "it needs more memory than it may take");
      }
      catch (const std::exception& e)
      {
        sent = Send(AnswerDescriptor, index, Threw, e.what());
      }
      catch (...)
      {
        sent = Send(AnswerDescriptor, index, Threw, "the reading failed");
      }
      CurrentItem = -1;
      if (!sent)
        return 3;
    }
    const std::size_t batchEnd = first + items.size();
    items.clear();
    items.shrink_to_fit();
    if (!Send(AnswerDescriptor, batchEnd, BatchEnded, std::string()))
      return 3;
    sentMemory.clear();
    // What the batch freed goes back to the system, not into the next
    // batch's measure of what the helper holds.
    ::malloc_trim(0);
  }
}

std::shared_ptr<SharedMemory> SharedMemory::Create(std::size_t bytes, bool populate)
{
  const int fd = ::memfd_create("vrex-reader-data", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0)
    throw std::bad_alloc();
  const std::size_t mapped = bytes > 0 ? bytes : 1;
  if (::ftruncate(fd, static_cast<off_t>(mapped)) != 0 ||
      ::fcntl(fd, F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0)
  {
    ::close(fd);
    throw std::bad_alloc();
  }
  void* data = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_SHARED | (populate ? MAP_POPULATE : 0), fd, 0);
  if (data == MAP_FAILED)
  {
    ::close(fd);
    throw std::bad_alloc();
  }
  return std::shared_ptr<SharedMemory>(new SharedMemory(fd, static_cast<char*>(data), bytes));
}

std::shared_ptr<SharedMemory> SharedMemory::Map(int fd)
{
  struct stat status{};
  if (fd < 0 || ::fstat(fd, &status) != 0 || status.st_size <= 0 || !SealedAgainstResizing(fd))
  {
    if (fd >= 0)
      ::close(fd);
    return nullptr;
  }
  const std::size_t bytes = static_cast<std::size_t>(status.st_size);
  void* data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED)
  {
    ::close(fd);
    return nullptr;
  }
  return std::shared_ptr<SharedMemory>(new SharedMemory(fd, static_cast<char*>(data), bytes));
}

SharedMemory::SharedMemory(int fd, char* data, std::size_t bytes)
  : m_Fd(fd)
  , m_Data(data)
  , m_Bytes(bytes)
{
}

SharedMemory::~SharedMemory()
{
  ::munmap(m_Data, m_Bytes > 0 ? m_Bytes : 1);
  ::close(m_Fd);
}

IsolatedAnswer IsolatedAnswer::WithMemory(std::string text, std::shared_ptr<SharedMemory> memory)
{
  IsolatedAnswer answer(std::move(text));
  answer.m_Shared = std::move(memory);
  return answer;
}

IsolatedAnswer::IsolatedAnswer(std::string text)
  : m_Text(std::move(text))
{
}

IsolatedAnswer IsolatedAnswer::Uninitialized(std::size_t bytes)
{
  IsolatedAnswer answer;
  answer.m_Memory.reset(new char[bytes > 0 ? bytes : 1]);
  answer.m_Bytes = bytes;
  return answer;
}

void RecordWriter::Number(double value)
{
  m_Bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void RecordWriter::Integer(std::uint64_t value)
{
  m_Bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void RecordWriter::Text(const std::string& text)
{
  Integer(text.size());
  m_Bytes += text;
}

RecordReader::RecordReader(const std::string& bytes)
  : m_Bytes(bytes)
{
}

void RecordReader::Take(void* out, std::size_t bytes)
{
  if (m_Bytes.size() - m_Position < bytes)
    throw std::runtime_error("a damaged record of the reader process");
  std::memcpy(out, m_Bytes.data() + m_Position, bytes);
  m_Position += bytes;
}

double RecordReader::Number()
{
  double value = 0;
  Take(&value, sizeof value);
  return value;
}

std::uint64_t RecordReader::Integer()
{
  std::uint64_t value = 0;
  Take(&value, sizeof value);
  return value;
}

std::string RecordReader::Text()
{
  const std::uint64_t length = Integer();
  if (m_Bytes.size() - m_Position < length)
    throw std::runtime_error("a damaged record of the reader process");
  std::string text = m_Bytes.substr(m_Position, length);
  m_Position += length;
  return text;
}
} // namespace detail
} // namespace vrex
