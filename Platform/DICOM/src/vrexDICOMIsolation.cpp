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

#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The child's address space limit: what it has now plus the budget, never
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

[[noreturn]] void RunChild(int fd, std::size_t first, std::size_t count,
                           const std::function<std::string(std::size_t)>& work, const IsolationLimits& limits)
{
  std::signal(SIGPIPE, SIG_IGN);
  // A fatal signal ends the child at once: handlers the program installed
  // (crash reports) are meant for the program, not for its reading child.
  for (int signal : { SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL })
    std::signal(signal, SIG_DFL);
  LimitMemory(limits.memoryBudget);
  for (std::size_t i = first; i < count; ++i)
  {
    if (!Send(fd, i, Started, std::string()))
      ::_exit(3);
    bool sent = false;
    try
    {
      const std::string value = work(i);
      sent = Send(fd, i, Finished, value);
    }
    catch (const std::bad_alloc&)
    {
      sent = Send(fd, i, Threw, "it needs more memory than it may take");
    }
    catch (const std::exception& e)
    {
      sent = Send(fd, i, Threw, e.what());
    }
    catch (...)
    {
      sent = Send(fd, i, Threw, "the reading failed");
    }
    if (!sent)
      ::_exit(3);
  }
  ::_exit(0);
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
} // namespace

std::vector<IsolatedResult> RunIsolated(std::size_t count, const std::function<std::string(std::size_t)>& work,
                                        const IsolationLimits& limits)
{
  std::vector<IsolatedResult> results(count);
  std::size_t next = 0;
  while (next < count)
  {
    int fds[2];
    if (::pipe(fds) != 0)
    {
      results[next] = { IsolatedResult::Stopped, "no process could be started to read it" };
      return results;
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
    {
      ::close(fds[0]);
      ::close(fds[1]);
      results[next] = { IsolatedResult::Stopped, "no process could be started to read it" };
      return results;
    }
    if (pid == 0)
    {
      // The child keeps its pipe and the standard streams only: a pipe of
      // another run (another thread's, a QProcess's) left open here would
      // keep its reader waiting for this child.
      int out = fds[1];
      if (out != 3)
      {
        out = ::dup2(fds[1], 3);
        if (out < 0)
          ::_exit(3);
      }
      ::close_range(4, ~0u, 0);
      RunChild(out, next, count, work, limits);
    }
    ::close(fds[1]);

    std::string buffer;
    bool current = false; // an item has started and not ended
    std::size_t currentIndex = next;
    bool timedOut = false;
    auto lastProgress = std::chrono::steady_clock::now();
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
      pollfd p{ fds[0], POLLIN, 0 };
      const int ready = ::poll(&p, 1, static_cast<int>(std::min(left * 1000.0 + 1, 1e9)));
      if (ready < 0 && errno == EINTR)
        continue;
      if (ready == 0)
        continue;
      char chunk[65536];
      const ssize_t got = ready > 0 ? ::read(fds[0], chunk, sizeof chunk) : -1;
      if (got < 0 && errno == EINTR)
        continue;
      if (got <= 0)
        break;
      buffer.append(chunk, static_cast<std::size_t>(got));
      lastProgress = std::chrono::steady_clock::now();
      // Whole messages.
      std::size_t offset = 0;
      while (buffer.size() - offset >= 17)
      {
        std::uint64_t index = 0;
        std::uint64_t length = 0;
        std::memcpy(&index, buffer.data() + offset, 8);
        std::memcpy(&length, buffer.data() + offset + 9, 8);
        const auto kind = static_cast<MessageKind>(buffer[offset + 8]);
        if (buffer.size() - offset - 17 < length)
          break;
        if (index < count)
        {
          if (kind == Started)
          {
            current = true;
            currentIndex = index;
          }
          else
          {
            results[index] = { kind == Finished ? IsolatedResult::Done : IsolatedResult::Failed,
                               buffer.substr(offset + 17, length) };
            current = false;
            next = index + 1;
          }
        }
        offset += 17 + length;
      }
      buffer.erase(0, offset);
    }
    ::close(fds[0]);
    if (timedOut)
      ::kill(pid, SIGKILL);
    const int status = WaitFor(pid);
    if (next >= count)
      break;
    // The child ended inside an item (or before its first one).
    const std::size_t culprit = current ? currentIndex : next;
    char seconds[64];
    std::snprintf(seconds, sizeof seconds, "reading it took longer than %g s", limits.secondsPerItem);
    results[culprit] = { IsolatedResult::Stopped, timedOut ? std::string(seconds) : DescribeStatus(status) };
    next = culprit + 1;
    if (!limits.continueAfterStop)
      break;
  }
  return results;
}

SharedBuffer::SharedBuffer(std::size_t bytes)
  : m_Size(bytes)
{
  void* data = ::mmap(nullptr, std::max<std::size_t>(bytes, 1), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (data == MAP_FAILED)
    throw std::bad_alloc();
  m_Data = static_cast<char*>(data);
}

SharedBuffer::~SharedBuffer()
{
  ::munmap(m_Data, std::max<std::size_t>(m_Size, 1));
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
