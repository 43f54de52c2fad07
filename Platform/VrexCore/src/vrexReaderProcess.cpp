#include "vrexReaderProcess.h"

#include "vrexHelperChannels.h"
#include "vrexHelperFrameReader.h"
#include "vrexReaderProcessChannel.h"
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

namespace vrex
{
namespace detail
{
namespace
{
// How long a helper whose answer channel closed may take to end by itself.
constexpr double ClosedChannelGraceSeconds = 2;

std::uint64_t AddressSpaceLimit()
{
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return UINT64_MAX;
  return static_cast<std::uint64_t>(limit.rlim_cur);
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
  std::vector<std::string> variables;
  std::vector<char*> environment;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  // This program's ends and the helper's (closed once it started): of the
  // request socket, the answer pipe and the pipe of its standard output
  // and error.
  int fds[6] = { -1, -1, -1, -1, -1, -1 };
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
// whatever this program's threads have set, a process group of its own,
// the environment HelperEnvironment keeps, and a pipe as its standard
// output and error, whose texts go to the log (ForwardHelperErrors), never
// to a terminal. False, with the problem set, when it cannot be started
// (or does not start within HelperPool::StartSeconds).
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
  int errors[2] = { -1, -1 };
  const bool made = ::pipe2(answer, O_CLOEXEC) == 0 && ::pipe2(errors, O_CLOEXEC) == 0;
  int* fds = start->fds;
  fds[0] = request[0];
  fds[1] = request[1];
  fds[2] = answer[0];
  fds[3] = answer[1];
  fds[4] = errors[0];
  fds[5] = errors[1];
  bool moved = made;
  for (int i = 0; i < 6; ++i)
    if (moved && fds[i] >= 0)
      moved = MoveAboveHelperDescriptors(fds[i]);
  if (!moved)
  {
    problem = ErrorText(errno);
    return false;
  }

  posix_spawn_file_actions_adddup2(&start->actions, fds[1], RequestDescriptor);
  posix_spawn_file_actions_adddup2(&start->actions, fds[3], AnswerDescriptor);
  posix_spawn_file_actions_adddup2(&start->actions, fds[5], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&start->actions, fds[5], STDERR_FILENO);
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
  start->variables = HelperEnvironment();
  for (std::string& variable : start->variables)
    if (variable.compare(0, std::strlen(ParentVariable) + 1, std::string(ParentVariable) + "=") != 0)
      start->environment.push_back(&variable[0]);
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
  ::close(fds[5]);
  ForwardHelperErrors(fds[4], program);
  helper.pid = start->pid;
  helper.pidFd = static_cast<int>(::syscall(SYS_pidfd_open, start->pid, 0));
  helper.requestFd = fds[0];
  helper.answerFd = fds[2];
  for (int i = 0; i < 6; ++i)
    fds[i] = -1;
  return true;
}

// The descriptors that came on socket ahead of an answer with shared
// memory (so that they are there when the answer is).
ReceivedDescriptors ReceiveDescriptors(int socket)
{
  DescriptorMessage carrier;
  msghdr& message = carrier.message;
  ssize_t got = 0;
  do
    got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
  while (got < 0 && errno == EINTR);
  ReceivedDescriptors received;
  received.truncated = (message.msg_flags & MSG_CTRUNC) != 0;
  if (got == 1)
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header))
      if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS)
        for (std::size_t i = 0; CMSG_LEN((i + 1) * sizeof(int)) <= header->cmsg_len; ++i)
        {
          int fd = -1;
          std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
          received.fds.push_back(fd);
        }
  return received;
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

// The bytes of the regular files at paths that their blocks hold (a
// sparse file counts what it holds, not its apparent size), each file
// counted once (by its device and inode, kept in counted); a file that is
// no regular file, or cannot be told, counts nothing. Each path is looked
// at within LookWithin's limit of secondsEach (a path on a mount that does
// not answer counts nothing).
std::uint64_t UncountedFileBytes(const std::vector<std::string>& paths,
                                 std::vector<std::pair<dev_t, ino_t>>& counted, double secondsEach = 1)
{
  std::uint64_t bytes = 0;
  for (const std::string& path : paths)
  {
    const auto status = std::make_shared<struct stat>();
    const auto found = std::make_shared<std::atomic<bool>>(false);
    bool looked = false;
    try
    {
      looked = LookWithin([path, status, found]() { found->store(::stat(path.c_str(), status.get()) == 0); },
                          secondsEach);
    }
    catch (const ReadCancelled&)
    {
      // The run that counts them ends its helper for the cancellation.
      return bytes;
    }
    if (!looked || !found->load() || !S_ISREG(status->st_mode) || status->st_size <= 0)
      continue;
    const std::pair<dev_t, ino_t> file{ status->st_dev, status->st_ino };
    if (std::find(counted.begin(), counted.end(), file) != counted.end())
      continue;
    counted.push_back(file);
    bytes += std::min<std::uint64_t>(static_cast<std::uint64_t>(status->st_size),
                                     static_cast<std::uint64_t>(status->st_blocks) * 512);
  }
  return bytes;
}

// The time of the item a helper works on and of the whole run. Each item's
// time counts from the end of the item before it, the first item's from the
// request, so that nothing before the helper runs can hold a read up unseen,
// and nothing the helper sends within an item (its phases, a payload that
// trickles) extends the item's time. The item's time is secondsPerItem and
// the time of the data files its helper named beyond the files counted in
// it (at most that of the memory budget in all).
class ItemDeadline
{
public:
  explicit ItemDeadline(const IsolationLimits& limits)
    : m_Limits(limits)
    , m_RunStart(std::chrono::steady_clock::now())
    , m_ItemStart(m_RunStart)
    , m_ItemSeconds(limits.secondsPerItem)
  {
    UncountedFileBytes(limits.countedFiles, m_Counted);
    m_CountedByCaller = m_Counted.size();
  }

  double SecondsInAllLeft() const
  {
    return m_Limits.secondsInAll - std::chrono::duration<double>(std::chrono::steady_clock::now() - m_RunStart).count();
  }

  // What is left of the item's time (and of the run's, where it has one).
  double SecondsLeft() const
  {
    const double left =
      m_ItemSeconds - std::chrono::duration<double>(std::chrono::steady_clock::now() - m_ItemStart).count();
    return m_Limits.secondsInAll > 0 ? std::min(left, SecondsInAllLeft()) : left;
  }

  double ItemSeconds() const { return m_ItemSeconds; }
  bool RunTimedOut() const { return m_Limits.secondsInAll > 0 && SecondsInAllLeft() <= 0; }

  // The item ended: the next one's time starts.
  void NextItem()
  {
    m_ItemStart = std::chrono::steady_clock::now();
    m_ItemSeconds = m_Limits.secondsPerItem;
    m_Counted.resize(m_CountedByCaller);
    m_DataFileBytes = 0;
  }

  // The helper named a data file of its item.
  void CountDataFile(const std::string& path)
  {
    const double perByte = (ReadTimeLimitForBytes(std::uint64_t(8) << 20) - ReadTimeLimitForBytes(0)) /
                           static_cast<double>(std::uint64_t(8) << 20);
    const std::uint64_t before = m_DataFileBytes;
    m_DataFileBytes =
      std::min<std::uint64_t>(m_Limits.memoryBudget,
                              m_DataFileBytes +
                                UncountedFileBytes({ path }, m_Counted, std::max(0.0, std::min(1.0, SecondsLeft()))));
    m_ItemSeconds += perByte * static_cast<double>(m_DataFileBytes - before);
  }

private:
  const IsolationLimits& m_Limits;
  const std::chrono::steady_clock::time_point m_RunStart;
  std::chrono::steady_clock::time_point m_ItemStart;
  double m_ItemSeconds;
  std::vector<std::pair<dev_t, ino_t>> m_Counted;
  std::size_t m_CountedByCaller = 0;
  std::uint64_t m_DataFileBytes = 0;
};

// What a message of the helper means for the run: a data file counts in its
// item's time, an answer goes into results once check took it (an answer it
// refuses is refused through reader), and the next item's time starts.
void TakeMessage(HelperMessage& message, HelperFrameReader& reader, ItemDeadline& deadline,
                 std::vector<IsolatedResult>& results, const IsolatedAnswerCheck& check)
{
  if (message.kind == HelperMessage::DataFile)
    deadline.CountDataFile(message.text);
  if (message.kind != HelperMessage::Finished && message.kind != HelperMessage::FinishedWithMemory &&
      message.kind != HelperMessage::Threw)
    return;
  const bool done = message.kind != HelperMessage::Threw;
  IsolatedResult& result = results[message.index];
  result = { done ? IsolatedResult::Done : IsolatedResult::Failed, std::move(message.text),
             std::move(message.memory) };
  if (done && check)
  {
    std::string refused;
    try
    {
      check(message.index, result);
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
      result = IsolatedResult();
      reader.RefuseAnswer(refused);
      return;
    }
  }
  deadline.NextItem();
}

// Sends batch to helper and reads what it answers through reader (into
// results, see TakeMessage) until the batch ends, the reader refuses, the
// helper's answer channel ends, or the item's time runs out: false then.
// Ends the helper and throws when the calling thread's read is cancelled,
// or what place throws.
bool ServeBatch(HelperProcess& helper, const std::string& batch, HelperFrameReader& reader, ItemDeadline& deadline,
                std::vector<IsolatedResult>& results, const IsolatedAnswerCheck& check)
{
  std::size_t batchSent = 0;
  // Whether the helper itself has ended (its group is then ended, so that
  // nothing it left holds its answer pipe).
  bool helperEnded = false;
  HelperMessage message;
  while (!reader.BatchEnded() && !reader.Refused())
  {
    EndIfCancelled(helper);
    const double left = deadline.SecondsLeft();
    if (left <= 0)
      return false;
    pollfd p[3] = { { helper.answerFd, POLLIN, 0 },
                    { helperEnded ? -1 : helper.pidFd, POLLIN, 0 },
                    { helper.requestFd, POLLOUT, 0 } };
    const nfds_t watched = batchSent < batch.size() ? 3 : 2;
    const int ready = ::poll(p, watched, static_cast<int>(std::min(left * 1000.0 + 1, CancellationCheckMs)));
    if (ready < 0 && errno == EINTR)
      continue;
    // Once the helper has ended, what it wrote lies in the pipe: when
    // nothing more is there, its channel is over, whatever else holds it.
    if (ready == 0 && helperEnded)
      return true;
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
    try
    {
      // A payload that has its place is read straight into it: the pipe's
      // own copy is the only one.
      std::size_t room = 0;
      if (char* placed = ready > 0 ? reader.PlacedRoom(room) : nullptr)
      {
        const ssize_t got = ::read(helper.answerFd, placed, room);
        if (got < 0 && errno == EINTR)
          continue;
        if (got <= 0)
          return true;
        if (reader.ReadPlaced(static_cast<std::size_t>(got), message))
          TakeMessage(message, reader, deadline, results, check);
        continue;
      }
      char chunk[65536];
      const ssize_t got = ready > 0 ? ::read(helper.answerFd, chunk, sizeof chunk) : -1;
      if (got < 0 && errno == EINTR)
        continue;
      // The end of the answer channel (or its failure): the helper is done.
      if (got <= 0)
        return true;
      const char* data = chunk;
      std::size_t bytes = static_cast<std::size_t>(got);
      while (reader.Read(data, bytes, message))
        TakeMessage(message, reader, deadline, results, check);
    }
    catch (...)
    {
      // What place threw: the helper is ended and the exception goes on.
      HelperPool::End(helper, true);
      throw;
    }
  }
  return true;
}

// The base of every read's time limit, see ReadTimeLimitForBytes.
std::atomic<double> ReadTimeLimitBase{ 30.0 };
} // namespace

namespace
{
// The calling thread's read context with clock as the clock of its runs.
ReadContext WithRunClock(IsolatedRunClock& clock)
{
  ReadContext context = ReadContext::Current();
  context.runClock = &clock;
  return context;
}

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
  : m_Scope(WithRunClock(clock))
{
}

IsolatedRunClock::Scope::~Scope() = default;

IsolatedRunClock::Run::Run()
  : m_Clock(ReadContext::Current().runClock)
{
  if (m_Clock && m_Clock->m_RunStart.load() != 0)
    m_Clock = nullptr;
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
    // The look may be left behind: the parts of its context are its own.
    ReadContext context = ReadContext::ForThread();
    context.runClock = inHelpers.get();
    context.cancellation = abandoned.get();
    std::thread(ReadContext::Within(context, [done, inHelpers, abandoned, look]() {
      try
      {
        look();
        done->set_value();
      }
      catch (...)
      {
        done->set_exception(std::current_exception());
      }
    })).detach();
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
  ItemDeadline deadline(limits);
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
    const int requestFd = helper.requestFd;
    HelperFrameReader reader(next, count, limits.memoryBudget, place,
                             [requestFd]() { return ReceiveDescriptors(requestFd); });
    const bool timedOut =
      !ServeBatch(helper, BatchRequest(items, next, limits.memoryBudget), reader, deadline, results, check);
    next = reader.Next();
    // Only a helper that answered the whole batch and never threw serves
    // another; one that stopped, or whose work threw (which may have left
    // the library in any state), ends here.
    if (reader.BatchEnded() && !reader.Failed() && limits.reuseHelper)
    {
      HelperPool::Give(program, helper);
      break;
    }
    // A helper whose answer channel ended is done: it is given a moment to
    // end by itself (so that its signal or exit code tells what happened)
    // within the item's time, and then ended.
    bool exited = false;
    const int status = HelperPool::End(helper, timedOut || reader.BatchEnded() || reader.Refused(),
                                       std::max(0.0, std::min(ClosedChannelGraceSeconds, deadline.SecondsLeft())),
                                       &exited);
    if (next >= count)
      break;
    // A helper kept from an earlier batch that ended before it took this
    // one (its idle time ran out) has read nothing of it: a new one does.
    if (reused && !reader.Heard() && !timedOut && !reader.Refused())
      continue;
    // The helper ended inside an item (or before its first one).
    const std::size_t culprit = reader.InItem() ? reader.Item() : next;
    const std::string& phase = reader.PhaseText();
    const std::string doing = phase.empty() ? std::string() : " (it was " + phase + ")";
    // The run's own time ran out: the read of all its files is over.
    const bool runTimedOut = timedOut && deadline.RunTimedOut();
    std::string stopped;
    if (reader.Refused())
      stopped = reader.Refusal();
    else if (timedOut)
    {
      char seconds[96];
      std::snprintf(seconds, sizeof seconds, "the reader did not finish within %.0f s",
                    runTimedOut ? limits.secondsInAll : deadline.ItemSeconds());
      stopped = seconds + doing;
    }
    else if (!exited)
      stopped = "the reader closed its answer channel before it finished" + doing + " and was ended";
    else
      stopped = DescribeStatus(status, phase);
    results[culprit] = { IsolatedResult::Stopped, stopped, nullptr, runTimedOut };
    next = culprit + 1;
    deadline.NextItem();
    if (!limits.continueAfterStop || runTimedOut)
      break;
  }
  return results;
}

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

} // namespace detail
} // namespace vrex
