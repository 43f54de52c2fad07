#include "vrexReaderProcess.h"

#include "vrexReaderProcessPool.h"
#include "vrexReadCancellation.h"
#include "vrexReadableText.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <future>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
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
  FinishedWithMemory = 5,
  // A data file the item's file names (a path), see ReportIsolatedDataFile.
  DataFile = 6
};

// An idle helper ends after this long without a batch (the pool ends it
// then as well).
constexpr int IdleSeconds = HelperPool::IdleSeconds;

// The bounds of what a helper sends: the phases of one item, the bytes of
// a phase and of any text (an answer without a place of its own, an
// error), so that no helper can make this program wait or grow without end.
constexpr std::size_t MostPhasesPerItem = 256;
// The data files of one item that count in its time (the helper names no
// more of them: a pattern of a million files counts its first ones).
constexpr std::size_t MostDataFilesPerItem = 256;
constexpr std::uint64_t MostPhaseBytes = 4096;
constexpr std::uint64_t MostTextBytes = std::uint64_t(64) << 20;

// How long a helper whose answer channel closed may take to end by itself.
constexpr double ClosedChannelGraceSeconds = 2;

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

// The environment variable that tells a helper its parent's process id.
constexpr const char* ParentVariable = "VREX_READER_PARENT";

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

// What a start of a helper needs, owned by the start itself (the pool's
// thread may run it after its caller gave up waiting, see
// HelperPool::RunInPoolThread).
struct HelperStart
{
  std::string program;
  std::string name;
  std::string parent;
  std::vector<char*> environment;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  // This program's ends and the helper's (closed once it started).
  int fds[4] = { -1, -1, -1, -1 };
  pid_t pid = -1;
  int error = 0;

  HelperStart()
  {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~HelperStart()
  {
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    for (int fd : fds)
      if (fd >= 0)
        ::close(fd);
  }
  HelperStart(const HelperStart&) = delete;
  HelperStart& operator=(const HelperStart&) = delete;
};

// Starts program with one end of a new socket as its request stream (a
// socket, so that writing to a helper that has ended never raises SIGPIPE
// in this program) and the write end of a new pipe as its answer
// descriptor; this program keeps the other ends, close-on-exec, in helper.
// The helper gets the signal dispositions and mask of a new program,
// whatever this program's threads have set, and a process group of its
// own. False, with the problem set, when it cannot be started (or does not
// start within HelperPool::StartSeconds).
bool StartHelper(const std::string& program, HelperProcess& helper, std::string& problem)
{
  const auto start = std::make_shared<HelperStart>();
  int request[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, request) != 0)
  {
    problem = ErrorText(errno);
    return false;
  }
  int answer[2] = { -1, -1 };
  const bool made = ::pipe2(answer, O_CLOEXEC) == 0;
  int* fds = start->fds;
  fds[0] = request[0];
  fds[1] = request[1];
  fds[2] = answer[0];
  fds[3] = answer[1];
  bool moved = made;
  for (int i = 0; i < 4; ++i)
    if (moved && fds[i] >= 0)
      moved = MoveAboveHelperDescriptors(fds[i]);
  if (!moved)
  {
    problem = ErrorText(errno);
    return false;
  }

  posix_spawn_file_actions_adddup2(&start->actions, fds[1], RequestDescriptor);
  posix_spawn_file_actions_adddup2(&start->actions, fds[3], AnswerDescriptor);
  // Pipes of other runs (another thread's, a QProcess's) left open in the
  // helper would keep their readers waiting for it.
  posix_spawn_file_actions_addclosefrom_np(&start->actions, AnswerDescriptor + 1);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&start->attributes, &none);
  posix_spawnattr_setsigdefault(&start->attributes, &all);
  // The helper leads a group of its own, which ends with it.
  posix_spawnattr_setpgroup(&start->attributes, 0);
  posix_spawnattr_setflags(&start->attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  start->program = program;
  start->name = program;
  // The helper is told its parent, so that it ends at once when the parent
  // ended before the helper could ask for its parent-death signal.
  start->parent = std::string(ParentVariable) + "=" + std::to_string(::getpid());
  start->environment.push_back(&start->parent[0]);
  for (char** variable = environ; variable && *variable; ++variable)
    if (std::strncmp(*variable, ParentVariable, std::strlen(ParentVariable)) != 0 ||
        (*variable)[std::strlen(ParentVariable)] != '=')
      start->environment.push_back(*variable);
  start->environment.push_back(nullptr);
  // Started by the pool's thread, which lives as long as this program: the
  // helper's parent-death signal is sent when the thread that started it
  // ends, which would otherwise be any worker thread that reads a file.
  const bool started = HelperPool::RunInPoolThread(
    [start]() {
      char* arguments[] = { &start->name[0], nullptr };
      start->error = ::posix_spawn(&start->pid, start->program.c_str(), &start->actions, &start->attributes,
                                   arguments, start->environment.data());
    },
    [start]() {
      // Started after its caller gave up: ended at once.
      if (start->error == 0 && start->pid > 0)
      {
        HelperProcess late;
        late.pid = start->pid;
        late.pidFd = static_cast<int>(::syscall(SYS_pidfd_open, start->pid, 0));
        HelperPool::End(late, true);
      }
    });
  if (!started)
  {
    problem = "it did not start within " + std::to_string(static_cast<int>(HelperPool::StartSeconds)) + " s";
    return false;
  }
  if (start->error != 0)
  {
    problem = "\"" + program + "\": " + ErrorText(start->error);
    return false;
  }
  ::close(fds[1]);
  ::close(fds[3]);
  helper.pid = start->pid;
  helper.pidFd = static_cast<int>(::syscall(SYS_pidfd_open, start->pid, 0));
  helper.requestFd = fds[0];
  helper.answerFd = fds[2];
  for (int i = 0; i < 4; ++i)
    fds[i] = -1;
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

// What is wrong with fd as the shared memory of an answer: empty when it
// is a memfd of 1 to mostBytes bytes, sealed against growing and
// shrinking (so that no page of it can go away under this program's
// mapping, which would end the program with SIGBUS) and against writing
// (so that no process can change what this program checked and uses).
std::string SharedMemoryProblem(int fd, std::uint64_t mostBytes)
{
  struct stat status{};
  if (::fstat(fd, &status) != 0 || status.st_size <= 0)
    return "its shared memory is empty";
  if (static_cast<std::uint64_t>(status.st_size) > mostBytes)
    return "its shared memory of " + std::to_string(status.st_size) + " bytes is more than the " +
           std::to_string(mostBytes) + " bytes it may take";
  const int seals = ::fcntl(fd, F_GET_SEALS);
  if (seals < 0 || (seals & F_SEAL_GROW) == 0 || (seals & F_SEAL_SHRINK) == 0)
    return "its shared memory is not sealed against growing and shrinking";
  if ((seals & F_SEAL_WRITE) == 0)
    return "its shared memory is not sealed against writing";
  return std::string();
}

// The shared memory whose descriptor the helper sent ahead of its answer
// (so that it is there when the answer is); null, with what is wrong in
// problem, when none came or it is not memory this program takes.
std::shared_ptr<SharedMemory> ReceiveMemory(int socket, std::uint64_t mostBytes, std::string& problem)
{
  DescriptorMessage carrier;
  msghdr& message = carrier.message;
  ssize_t got = 0;
  do
    got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
  while (got < 0 && errno == EINTR);
  // Every descriptor that came is this program's to close; the first is
  // the answer's.
  int fd = -1;
  bool more = (message.msg_flags & MSG_CTRUNC) != 0;
  if (got == 1)
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header))
      if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS)
        for (std::size_t i = 0; CMSG_LEN((i + 1) * sizeof(int)) <= header->cmsg_len; ++i)
        {
          int received = -1;
          std::memcpy(&received, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
          if (fd < 0)
            fd = received;
          else
          {
            ::close(received);
            more = true;
          }
        }
  if (fd < 0)
  {
    problem = "no shared memory came with it";
    return nullptr;
  }
  problem = more ? std::string("it sent more than one block of shared memory") : SharedMemoryProblem(fd, mostBytes);
  if (!problem.empty())
  {
    ::close(fd);
    return nullptr;
  }
  std::shared_ptr<SharedMemory> memory = SharedMemory::Map(fd);
  if (!memory)
    problem = "its shared memory cannot be mapped";
  return memory;
}

// The longest the wait for a helper goes without looking whether the
// calling thread's read was cancelled.
constexpr double CancellationCheckMs = 100;

// Ends helper (SIGKILL, reaped) and throws ReadCancelled when the calling
// thread's read is cancelled.
void EndIfCancelled(HelperProcess& helper)
{
  if (!ReadCancellation::CurrentIsCancelled())
    return;
  HelperPool::End(helper, true);
  throw ReadCancelled();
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

// The bytes of the regular files at paths, each file counted once (by its
// device and inode, kept in counted); a file that is no regular file, or
// cannot be told, counts nothing.
std::uint64_t UncountedFileBytes(const std::vector<std::string>& paths,
                                 std::vector<std::pair<dev_t, ino_t>>& counted)
{
  std::uint64_t bytes = 0;
  for (const std::string& path : paths)
  {
    struct stat status{};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0)
      continue;
    const std::pair<dev_t, ino_t> file{ status.st_dev, status.st_ino };
    if (std::find(counted.begin(), counted.end(), file) != counted.end())
      continue;
    counted.push_back(file);
    bytes += static_cast<std::uint64_t>(status.st_size);
  }
  return bytes;
}

// The base of every read's time limit, see ReadTimeLimitForBytes.
std::atomic<double> ReadTimeLimitBase{ 30.0 };
} // namespace

namespace
{
// The clock of the calling thread's runs (see IsolatedRunClock::Scope).
thread_local IsolatedRunClock* CurrentRunClock = nullptr;

std::int64_t SteadyNanoseconds()
{
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
    .count();
}
} // namespace

double IsolatedRunClock::Seconds() const
{
  const std::int64_t start = m_RunStart.load();
  const std::int64_t going = start > 0 ? SteadyNanoseconds() - start : 0;
  return static_cast<double>(m_DoneNanoseconds.load() + going) * 1e-9;
}

IsolatedRunClock::Scope::Scope(IsolatedRunClock& clock)
  : m_Outer(CurrentRunClock)
{
  CurrentRunClock = &clock;
}

IsolatedRunClock::Scope::~Scope()
{
  CurrentRunClock = m_Outer;
}

IsolatedRunClock::Run::Run()
  : m_Clock(CurrentRunClock && CurrentRunClock->m_RunStart.load() == 0 ? CurrentRunClock : nullptr)
{
  if (m_Clock)
    m_Clock->m_RunStart = SteadyNanoseconds();
}

IsolatedRunClock::Run::~Run()
{
  if (!m_Clock)
    return;
  m_Clock->m_DoneNanoseconds += SteadyNanoseconds() - m_Clock->m_RunStart.load();
  m_Clock->m_RunStart = 0;
}

bool LookWithin(const std::function<void()>& look, double seconds)
{
  auto done = std::make_shared<std::promise<void>>();
  auto inHelpers = std::make_shared<IsolatedRunClock>();
  auto abandoned = std::make_shared<ReadCancellation>();
  std::future<void> answer = done->get_future();
  try
  {
    std::thread([done, inHelpers, abandoned, look]() {
      const IsolatedRunClock::Scope scope(*inHelpers);
      const ReadCancellation::Scope cancellation(*abandoned);
      try
      {
        look();
        done->set_value();
      }
      catch (...)
      {
        done->set_exception(std::current_exception());
      }
    }).detach();
  }
  catch (const std::system_error&)
  {
    look();
    return true;
  }
  const auto start = std::chrono::steady_clock::now();
  while (answer.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
  {
    if (ReadCancellation::CurrentIsCancelled())
    {
      abandoned->Cancel();
      throw ReadCancelled();
    }
    const double own =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() - inHelpers->Seconds();
    if (own >= seconds)
    {
      abandoned->Cancel();
      return false;
    }
  }
  answer.get();
  return true;
}

namespace
{
using IsolatedWork = std::function<IsolatedAnswer(const std::string&)>;

// The helpers whose work a fuzz program does in its own process (see
// AnswerRequestsInThisProcess), by the helper program's file name. Set
// before any read, then only read.
std::vector<std::pair<std::string, IsolatedWork>>& InProcessWork()
{
  static std::vector<std::pair<std::string, IsolatedWork>> work;
  return work;
}

const IsolatedWork* InProcessWorkOf(const std::string& program)
{
  const std::string name = std::filesystem::path(program).filename().string();
  for (const auto& entry : InProcessWork())
    if (entry.first == name)
      return &entry.second;
  return nullptr;
}

// RunIsolated's results with each item answered by work in this process,
// as the helper answers it (a thrown exception's message: Failed) and as
// RunIsolated takes the answer (its place, its shared memory sealed and
// mapped, its check: Stopped with what the check threw).
std::vector<IsolatedResult> RunInThisProcess(const IsolatedWork& work, const std::vector<std::string>& items,
                                             const IsolatedResultPlace& place, const IsolatedAnswerCheck& check)
{
  std::vector<IsolatedResult> results(items.size());
  for (std::size_t index = 0; index < items.size(); ++index)
  {
    ReadCancellation::ThrowIfCancelled();
    IsolatedResult& result = results[index];
    try
    {
      const IsolatedAnswer answer = work(items[index]);
      result.state = IsolatedResult::Done;
      if (answer.Shared())
      {
        const int fd = ::dup(answer.Shared()->Descriptor());
        if (fd < 0 || !answer.Shared()->SealAgainstWriting())
        {
          if (fd >= 0)
            ::close(fd);
          result = { IsolatedResult::Failed, "its memory cannot be sealed against writing", nullptr };
          continue;
        }
        result.memory = SharedMemory::Map(fd);
        if (!result.memory)
        {
          result = { IsolatedResult::Stopped, UnusableAnswerText("shared memory it cannot map"), nullptr };
          continue;
        }
        result.value.assign(answer.Data(), answer.Size());
      }
      else if (char* target = place ? place(index, answer.Size()) : nullptr)
        std::memcpy(target, answer.Data(), answer.Size());
      else
        result.value.assign(answer.Data(), answer.Size());
    }
    catch (const std::bad_alloc&)
    {
      result = { IsolatedResult::Failed, "it needs more memory than it may take", nullptr };
      continue;
    }
    catch (const std::exception& e)
    {
      result = { IsolatedResult::Failed, ReadableText(e.what()), nullptr };
      continue;
    }
    if (check)
    {
      try
      {
        check(index, result);
      }
      catch (const std::exception& e)
      {
        result = { IsolatedResult::Stopped, e.what(), nullptr };
      }
    }
  }
  return results;
}
} // namespace

void AnswerRequestsInThisProcess(const std::string& helperName,
                                 const std::function<IsolatedAnswer(const std::string&)>& work)
{
  InProcessWork().emplace_back(helperName, work);
}

std::vector<IsolatedResult> RunIsolated(const std::string& program, const std::vector<std::string>& items,
                                        const IsolationLimits& limits, const IsolatedResultPlace& place,
                                        const IsolatedAnswerCheck& check)
{
  const IsolatedRunClock::Run run;
  if (const IsolatedWork* work = InProcessWorkOf(program))
    return RunInThisProcess(*work, items, place, check);
  const std::size_t count = items.size();
  std::vector<IsolatedResult> results(count);
  std::size_t next = 0;
  // Each item's time counts from the end of the item before it, the first
  // item's from the request, so that nothing before the helper runs can
  // hold a read up unseen, and nothing the helper sends within an item (its
  // phases, a payload that trickles) extends the item's time.
  const auto runStart = std::chrono::steady_clock::now();
  auto itemStart = runStart;
  // The item's time: secondsPerItem, and the time of the data files its
  // helper named beyond the files counted in it (at most that of the
  // memory budget in all).
  double itemSeconds = limits.secondsPerItem;
  std::vector<std::pair<dev_t, ino_t>> counted;
  UncountedFileBytes(limits.countedFiles, counted);
  const std::size_t countedByCaller = counted.size();
  std::uint64_t dataFileBytes = 0;
  const auto secondsInAllLeft = [&]() {
    return limits.secondsInAll - std::chrono::duration<double>(std::chrono::steady_clock::now() - runStart).count();
  };
  const auto secondsLeft = [&]() {
    const double left =
      itemSeconds - std::chrono::duration<double>(std::chrono::steady_clock::now() - itemStart).count();
    return limits.secondsInAll > 0 ? std::min(left, secondsInAllLeft()) : left;
  };
  const auto nextItem = [&]() {
    itemStart = std::chrono::steady_clock::now();
    itemSeconds = limits.secondsPerItem;
    counted.resize(countedByCaller);
    dataFileBytes = 0;
  };
  while (next < count)
  {
    ReadCancellation::ThrowIfCancelled();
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
    std::size_t phases = 0;   // the phase messages of the current item
    std::size_t dataFiles = 0; // the data file messages of the current item
    bool timedOut = false;
    // What in the helper's answers breaks the rules of the hand-over: the
    // helper is ended, and the item refused with it.
    std::string unusable;
    // What check threw for an answer: the helper is ended, and the item
    // refused with it.
    std::string refused;
    // Whether the helper itself has ended (its group is then ended, so
    // that nothing it left holds its answer pipe).
    bool helperEnded = false;
    // The message being received: its head, then its payload, which goes
    // where place puts it or into value.
    char head[17];
    std::size_t headBytes = 0;
    std::uint64_t index = 0;
    std::uint64_t length = 0;
    std::uint64_t received = 0;
    unsigned char kind = Started;
    char* target = nullptr;
    std::string value;
    // What place threw: the helper is ended and the exception goes on.
    std::exception_ptr placeError;
    // What is wrong with the head just read, before anything is taken from
    // it or allocated for it; empty when it keeps to the rules: an item's
    // messages in order (its start, its phases, its end), the batch's end
    // after its last item, each of the length its kind allows.
    const auto headProblem = [&]() -> std::string {
      switch (kind)
      {
        case Started:
          if (current || index != next)
            return "it started an item out of turn";
          return length == 0 ? std::string() : "a start with a payload";
        case DataFile:
          if (!current || index != currentIndex)
            return "a data file outside the item it works on";
          if (++dataFiles > MostDataFilesPerItem)
            return "more than " + std::to_string(MostDataFilesPerItem) + " data files for one item";
          return length <= MostPhaseBytes ? std::string() : "a data file name of " + std::to_string(length) + " bytes";
        case Phase:
          if (!current || index != currentIndex)
            return "a phase outside the item it works on";
          if (++phases > MostPhasesPerItem)
            return "more than " + std::to_string(MostPhasesPerItem) + " phases for one item";
          return length <= MostPhaseBytes ? std::string() : "a phase of " + std::to_string(length) + " bytes";
        case Finished:
        case FinishedWithMemory:
        case Threw:
          if (!current || index != currentIndex)
            return "an answer outside the item it works on";
          return std::string();
        case BatchEnded:
          if (current || index != count || next != count)
            return "the end of its batch before the end of its items";
          return length == 0 ? std::string() : "an end of its batch with a payload";
        default:
          return "a message of the unknown kind " + std::to_string(kind);
      }
    };
    const auto complete = [&]() {
      headBytes = 0;
      heard = true;
      if (kind == BatchEnded)
      {
        batchEnded = true;
        return;
      }
      if (kind == Started)
      {
        current = true;
        currentIndex = index;
        phase.clear();
        phases = 0;
        dataFiles = 0;
        return;
      }
      if (kind == Phase)
      {
        phase = std::move(value);
        value.clear();
        return;
      }
      if (kind == DataFile)
      {
        const double perByte = (ReadTimeLimitForBytes(std::uint64_t(8) << 20) - ReadTimeLimitForBytes(0)) /
                               static_cast<double>(std::uint64_t(8) << 20);
        const std::uint64_t before = dataFileBytes;
        dataFileBytes = std::min<std::uint64_t>(limits.memoryBudget,
                                                dataFileBytes + UncountedFileBytes({ value }, counted));
        itemSeconds += perByte * static_cast<double>(dataFileBytes - before);
        value.clear();
        return;
      }
      const bool done = kind == Finished || kind == FinishedWithMemory;
      failed = failed || !done;
      // An error's text is cut to what a person reads as it arrives.
      results[index] = { done ? IsolatedResult::Done : IsolatedResult::Failed,
                         target ? std::string() : done ? std::move(value) : ReadableText(std::move(value)), nullptr };
      value.clear();
      if (kind == FinishedWithMemory)
      {
        results[index].memory = ReceiveMemory(helper.requestFd, limits.memoryBudget, unusable);
        if (!results[index].memory)
        {
          results[index] = IsolatedResult();
          return;
        }
      }
      if (done && check)
      {
        try
        {
          check(index, results[index]);
        }
        catch (const std::exception& e)
        {
          refused = e.what();
        }
        catch (...)
        {
          refused = UnusableAnswerText("an answer its check refused");
        }
        if (!refused.empty())
        {
          results[index] = IsolatedResult();
          return;
        }
      }
      current = false;
      next = index + 1;
      nextItem();
    };
    while (!batchEnded && !placeError && unusable.empty() && refused.empty())
    {
      EndIfCancelled(helper);
      const double left = secondsLeft();
      if (left <= 0)
      {
        timedOut = true;
        break;
      }
      pollfd p[3] = { { helper.answerFd, POLLIN, 0 },
                      { helperEnded ? -1 : helper.pidFd, POLLIN, 0 },
                      { helper.requestFd, POLLOUT, 0 } };
      const nfds_t watched = batchSent < batch.size() ? 3 : 2;
      const int ready = ::poll(p, watched, static_cast<int>(std::min(left * 1000.0 + 1, CancellationCheckMs)));
      if (ready < 0 && errno == EINTR)
        continue;
      if (ready == 0)
        continue;
      if (ready > 0 && p[1].revents != 0)
      {
        // The helper ended: what it started goes too, and with it any hold
        // on the answer pipe, whose end then comes after what it holds.
        helperEnded = true;
        ::kill(-helper.pid, SIGKILL);
      }
      if (ready > 0 && watched == 3 && p[2].revents != 0)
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
      // The end of the answer channel (or its failure): the helper is done.
      if (got <= 0)
        break;
      const char* data = chunk;
      std::size_t bytes = static_cast<std::size_t>(got);
      while (bytes > 0 && !batchEnded && unusable.empty() && refused.empty())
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
          kind = static_cast<unsigned char>(head[8]);
          std::memcpy(&length, head + 9, 8);
          received = 0;
          target = nullptr;
          unusable = headProblem();
          if (!unusable.empty())
            break;
          if (kind == Finished && place)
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
          // A text is kept in this program's memory: it has a bound of its
          // own (a payload with its place has the place's).
          if (!target && length > MostTextBytes)
          {
            unusable = "a message of " + std::to_string(length) + " bytes, more than the " +
                       std::to_string(MostTextBytes) + " a message may have";
            break;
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
    // A helper whose answer channel ended is done: it is given a moment to
    // end by itself (so that its signal or exit code tells what happened)
    // within the item's time, and then ended.
    bool exited = false;
    const int status = HelperPool::End(helper, timedOut || batchEnded || !unusable.empty() || !refused.empty(),
                                       std::max(0.0, std::min(ClosedChannelGraceSeconds, secondsLeft())), &exited);
    if (next >= count)
      break;
    // A helper kept from an earlier batch that ended before it took this
    // one (its idle time ran out) has read nothing of it: a new one does.
    if (reused && !heard && !timedOut && unusable.empty() && refused.empty())
      continue;
    // The helper ended inside an item (or before its first one).
    const std::size_t culprit = current ? currentIndex : next;
    const std::string doing = phase.empty() ? std::string() : " (it was " + phase + ")";
    // The run's own time ran out: the read of all its files is over.
    const bool runTimedOut = timedOut && limits.secondsInAll > 0 && secondsInAllLeft() <= 0;
    std::string stopped;
    if (!refused.empty())
      stopped = refused;
    else if (!unusable.empty())
      stopped = UnusableAnswerText(unusable);
    else if (timedOut)
    {
      char seconds[96];
      std::snprintf(seconds, sizeof seconds, "the reader did not finish within %.0f s",
                    runTimedOut ? limits.secondsInAll : itemSeconds);
      stopped = seconds + doing;
    }
    else if (!exited)
      stopped = "the reader closed its answer channel before it finished" + doing + " and was ended";
    else
      stopped = DescribeStatus(status, phase);
    results[culprit] = { IsolatedResult::Stopped, stopped, nullptr, runTimedOut };
    next = culprit + 1;
    nextItem();
    if (!limits.continueAfterStop || runTimedOut)
      break;
  }
  return results;
}

namespace
{
// The item a helper works on now, for ReportIsolatedPhase; -1 outside work.
std::int64_t CurrentItem = -1;
// The data files ReportIsolatedDataFile has named for it.
std::vector<std::string> ReportedDataFiles;

// The parent-death signal of a helper that leads its process group: it
// ends the group, the helper included.
constexpr int ParentDeathSignal = SIGHUP;

void EndGroup(int)
{
  ::kill(0, SIGKILL);
}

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

double ReadTimeLimitForBytes(std::uint64_t bytes)
{
  return ReadTimeLimitBase.load() + static_cast<double>(bytes) / (8.0 * 1024 * 1024);
}

void SetReadTimeLimitBaseSeconds(double seconds)
{
  ReadTimeLimitBase.store(seconds);
}

void EndIdleHelpers(const std::string& program)
{
  for (HelperProcess idle = HelperPool::Take(program); idle.pid > 0; idle = HelperPool::Take(program))
    HelperPool::End(idle, true);
}

std::string UnusableAnswerText(const std::string& why)
{
  return "the reader sent an answer this program cannot use (" + why + ")";
}

std::uint64_t AnswerPixelBytes(const std::vector<std::uint64_t>& sizes, std::uint64_t bytesPerPixel)
{
  std::uint64_t bytes = bytesPerPixel;
  std::string product = std::to_string(bytesPerPixel) + " bytes per pixel";
  bool overflows = false;
  for (const std::uint64_t size : sizes)
  {
    product += " x " + std::to_string(size);
    if (size == 0 || bytesPerPixel == 0)
      throw std::runtime_error(UnusableAnswerText("an image of no pixels: " + product));
    overflows = overflows || bytes > UINT64_MAX / size;
    if (!overflows)
      bytes *= size;
  }
  if (overflows)
    throw std::runtime_error(UnusableAnswerText(product + " is beyond any memory"));
  return bytes;
}

void CheckAnswerMemory(const SharedMemory* memory, std::uint64_t bytes)
{
  if (!memory)
    throw std::runtime_error(UnusableAnswerText("no shared memory came with its pixels"));
  if (memory->Size() < bytes)
    throw std::runtime_error(UnusableAnswerText("its " + std::to_string(bytes) + " bytes of pixels are more than the " +
                                                std::to_string(memory->Size()) + " bytes of shared memory it sent"));
}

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

void ReportIsolatedDataFile(const std::string& path)
{
  // Each file once, within the bounds the parent holds to.
  std::vector<std::string>& reported = ReportedDataFiles;
  if (CurrentItem < 0 || path.size() > MostPhaseBytes || reported.size() >= MostDataFilesPerItem ||
      std::find(reported.begin(), reported.end(), path) != reported.end())
    return;
  reported.push_back(path);
  Send(AnswerDescriptor, static_cast<std::uint64_t>(CurrentItem), DataFile, path);
}

int ServeIsolatedRequests(const std::function<IsolatedAnswer(const std::string&)>& work)
{
  // A helper ends with its program, however that ends (its work would go to
  // no one), also when the program ended before the helper could ask for
  // that, and with it its process group (what its work started, which
  // inherits no parent-death signal); and it leaves no core file of the
  // data it decoded.
  if (::getpgrp() == ::getpid())
  {
    std::signal(ParentDeathSignal, EndGroup);
    ::prctl(PR_SET_PDEATHSIG, ParentDeathSignal);
  }
  else
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (const char* parent = std::getenv(ParentVariable))
    if (std::to_string(::getppid()) != parent)
      return 3;
  const rlimit noCore{ 0, 0 };
  ::setrlimit(RLIMIT_CORE, &noCore);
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
      ReportedDataFiles.clear();
      try
      {
        const IsolatedAnswer answer = work(items[i]);
        CurrentItem = -1;
        // The memory goes sealed against writing: nothing can change it
        // once the parent has checked it.
        if (answer.Shared() && !answer.Shared()->SealAgainstWriting())
          sent = Send(AnswerDescriptor, index, Threw, "its memory cannot be sealed against writing");
        else if (answer.Shared())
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
  // Its size is sealed at once: the program that maps it relies on it (and
  // on its content, sealed when it is handed over).
  if (::ftruncate(fd, static_cast<off_t>(mapped)) != 0 ||
      ::fcntl(fd, F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK) != 0)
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
  if (fd < 0)
    return nullptr;
  struct stat status{};
  void* data = MAP_FAILED;
  if (SharedMemoryProblem(fd, UINT64_MAX).empty() && ::fstat(fd, &status) == 0)
    data = ::mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
  // The mapping holds the memory: a loaded image keeps no descriptor.
  ::close(fd);
  if (data == MAP_FAILED)
    return nullptr;
  return std::shared_ptr<SharedMemory>(
    new SharedMemory(-1, static_cast<char*>(data), static_cast<std::size_t>(status.st_size)));
}

SharedMemory::SharedMemory(int fd, char* data, std::size_t bytes)
  : m_Fd(fd)
  , m_Data(data)
  , m_Bytes(bytes)
{
}

SharedMemory::~SharedMemory()
{
  if (m_Data)
    ::munmap(m_Data, m_Bytes > 0 ? m_Bytes : 1);
  if (m_Fd >= 0)
    ::close(m_Fd);
}

bool SharedMemory::SealAgainstWriting()
{
  if (m_Fd < 0)
    return false;
  if (m_Data)
    ::munmap(m_Data, m_Bytes > 0 ? m_Bytes : 1);
  m_Data = nullptr;
  return ::fcntl(m_Fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SEAL) == 0;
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
