#include "vrexDICOMIsolation.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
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
  Threw = 2
};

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

// One message of the child: item index, kind, payload.
bool Send(int fd, std::uint64_t index, MessageKind kind, const std::string& payload)
{
  std::string message(17, '\0');
  const std::uint64_t length = payload.size();
  std::memcpy(&message[0], &index, 8);
  message[8] = static_cast<char>(kind);
  std::memcpy(&message[9], &length, 8);
  message += payload;
  return WriteAll(fd, message.data(), message.size());
}

// The helper's address space limit: what it has now plus the budget, never
// above a limit it inherited.
void LimitMemory(std::uint64_t budget)
{
  std::uint64_t pages = 0;
  std::ifstream statm("/proc/self/statm");
  if (!(statm >> pages))
    return;
  const std::uint64_t current = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0)
    return;
  const std::uint64_t wanted = current + budget;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= wanted)
    return;
  limit.rlim_cur = static_cast<rlim_t>(wanted);
  ::setrlimit(RLIMIT_AS, &limit);
}

std::string DescribeStatus(int status)
{
  char text[96];
  if (WIFSIGNALED(status))
  {
    const int signal = WTERMSIG(status);
    std::snprintf(text, sizeof text, "the DICOM library stopped on it (%s)",
                  signal == SIGABRT  ? "an internal check failed"
                  : signal == SIGSEGV ? "invalid memory access"
                                      : "a fatal signal");
  }
  else if (WIFEXITED(status))
    std::snprintf(text, sizeof text, "the DICOM library stopped on it (exit code %d)", WEXITSTATUS(status));
  else
    std::snprintf(text, sizeof text, "the DICOM library stopped on it");
  return text;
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
// The helper's request on its standard input, its answers on this one.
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

// Starts program with the items from first on as its request (a memory
// file: writing it never waits for the helper) and the write end of a new
// pipe as its answer descriptor; the read end goes to answer. The helper
// gets the signal dispositions and mask of a new program, whatever this
// program's threads have set. -1, with the problem set, when it cannot be
// started.
pid_t StartHelper(const std::string& program, const std::vector<std::string>& items, std::size_t first,
                  std::uint64_t memoryBudget, int& answer, std::string& problem)
{
  RecordWriter request;
  request.Integer(memoryBudget);
  request.Integer(first);
  request.Integer(items.size() - first);
  for (std::size_t i = first; i < items.size(); ++i)
    request.Text(items[i]);
  int requestFd = ::memfd_create("vrex-dicom-request", MFD_CLOEXEC);
  if (requestFd < 0 || !MoveAboveHelperDescriptors(requestFd) ||
      !WriteAll(requestFd, request.Bytes().data(), request.Bytes().size()) || ::lseek(requestFd, 0, SEEK_SET) != 0)
  {
    problem = ErrorText(errno);
    if (requestFd >= 0)
      ::close(requestFd);
    return -1;
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
  {
    problem = ErrorText(errno);
    ::close(requestFd);
    return -1;
  }
  if (!MoveAboveHelperDescriptors(fds[0]) || !MoveAboveHelperDescriptors(fds[1]))
  {
    problem = ErrorText(errno);
    for (int fd : { requestFd, fds[0], fds[1] })
      if (fd >= 0)
        ::close(fd);
    return -1;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, requestFd, RequestDescriptor);
  posix_spawn_file_actions_adddup2(&actions, fds[1], AnswerDescriptor);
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
  ::close(requestFd);
  ::close(fds[1]);
  if (error != 0)
  {
    problem = "\"" + program + "\": " + ErrorText(error);
    ::close(fds[0]);
    return -1;
  }
  answer = fds[0];
  return pid;
}
} // namespace

std::vector<IsolatedResult> RunIsolated(const std::string& program, const std::vector<std::string>& items,
                                        const IsolationLimits& limits, const IsolatedResultPlace& place)
{
  const std::size_t count = items.size();
  std::vector<IsolatedResult> results(count);
  std::size_t next = 0;
  // The first item's time counts from the request, so that nothing before
  // the helper runs can hold a read up unseen.
  auto lastProgress = std::chrono::steady_clock::now();
  while (next < count)
  {
    int answer = -1;
    std::string problem;
    const pid_t pid = StartHelper(program, items, next, limits.memoryBudget, answer, problem);
    if (pid < 0)
    {
      results[next] = { IsolatedResult::Stopped, "no process could be started to read it (" + problem + ")" };
      return results;
    }

    bool current = false; // an item has started and not ended
    std::size_t currentIndex = next;
    bool timedOut = false;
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
    const auto complete = [&]() {
      headBytes = 0;
      if (index >= count)
        return;
      if (kind == Started)
      {
        current = true;
        currentIndex = index;
        return;
      }
      results[index] = { kind == Finished ? IsolatedResult::Done : IsolatedResult::Failed,
                         target ? std::string() : std::move(value) };
      value.clear();
      current = false;
      next = index + 1;
    };
    for (;;)
    {
      const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - lastProgress).count();
      const double left = limits.secondsPerItem - waited;
      if (left <= 0)
      {
        timedOut = true;
        break;
      }
      pollfd p{ answer, POLLIN, 0 };
      const int ready = ::poll(&p, 1, static_cast<int>(std::min(left * 1000.0 + 1, 1e9)));
      if (ready < 0 && errno == EINTR)
        continue;
      if (ready == 0)
        continue;
      char chunk[65536];
      const ssize_t got = ready > 0 ? ::read(answer, chunk, sizeof chunk) : -1;
      if (got < 0 && errno == EINTR)
        continue;
      if (got <= 0)
        break;
      lastProgress = std::chrono::steady_clock::now();
      const char* data = chunk;
      std::size_t bytes = static_cast<std::size_t>(got);
      while (bytes > 0)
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
          received = 0;
          target = kind == Finished && place && index < count ? place(index, length) : nullptr;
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
    ::close(answer);
    if (timedOut)
      ::kill(pid, SIGKILL);
    const int status = WaitFor(pid);
    if (next >= count)
      break;
    // The helper ended inside an item (or before its first one).
    const std::size_t culprit = current ? currentIndex : next;
    char seconds[64];
    std::snprintf(seconds, sizeof seconds, "reading it took longer than %g s", limits.secondsPerItem);
    results[culprit] = { IsolatedResult::Stopped, timedOut ? std::string(seconds) : DescribeStatus(status) };
    next = culprit + 1;
    lastProgress = std::chrono::steady_clock::now();
    if (!limits.continueAfterStop)
      break;
  }
  return results;
}

int ServeIsolatedRequests(const std::function<std::string(const std::string&)>& work)
{
  std::signal(SIGPIPE, SIG_IGN);
  std::string request;
  {
    char chunk[65536];
    for (;;)
    {
      const ssize_t got = ::read(RequestDescriptor, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR)
        continue;
      if (got < 0)
        return 3;
      if (got == 0)
        break;
      request.append(chunk, static_cast<std::size_t>(got));
    }
  }
  std::uint64_t first = 0;
  std::vector<std::string> items;
  try
  {
    RecordReader reader(request);
    LimitMemory(reader.Integer());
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
  for (std::size_t i = 0; i < items.size(); ++i)
  {
    const std::uint64_t index = first + i;
    if (!Send(AnswerDescriptor, index, Started, std::string()))
      return 3;
    bool sent = false;
    try
    {
      const std::string value = work(items[i]);
      sent = Send(AnswerDescriptor, index, Finished, value);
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
    if (!sent)
      return 3;
  }
  return 0;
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
    throw std::runtime_error("a damaged record of the DICOM reader");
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
    throw std::runtime_error("a damaged record of the DICOM reader");
  std::string text = m_Bytes.substr(m_Position, length);
  m_Position += length;
  return text;
}
} // namespace detail
} // namespace vrex
