#include "vrexDICOMIsolation.h"

#include "vrexDICOMHelperPool.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <new>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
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
  BatchEnded = 3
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
        return;
      }
      failed = failed || kind != Finished;
      results[index] = { kind == Finished ? IsolatedResult::Done : IsolatedResult::Failed,
                         target ? std::string() : std::move(value) };
      value.clear();
      current = false;
      next = index + 1;
    };
    while (!batchEnded && !placeError)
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
      char chunk[65536];
      const ssize_t got = ready > 0 ? ::read(helper.answerFd, chunk, sizeof chunk) : -1;
      if (got < 0 && errno == EINTR)
        continue;
      if (got <= 0)
        break;
      lastProgress = std::chrono::steady_clock::now();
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
    const int status = HelperPool::End(helper, timedOut || batchEnded);
    if (next >= count)
      break;
    // A helper kept from an earlier batch that ended before it took this
    // one (its idle time ran out) has read nothing of it: a new one does.
    if (reused && !heard && !timedOut)
      continue;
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
    for (std::size_t i = 0; i < items.size(); ++i)
    {
      const std::uint64_t index = first + i;
      if (!Send(AnswerDescriptor, index, Started, std::string()))
        return 3;
      bool sent = false;
      try
      {
        const IsolatedAnswer answer = work(items[i]);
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
      if (!sent)
        return 3;
    }
    items.clear();
    items.shrink_to_fit();
    // What the batch freed goes back to the system, not into the next
    // batch's measure of what the helper holds.
    ::malloc_trim(0);
    if (!Send(AnswerDescriptor, first + items.size(), BatchEnded, std::string()))
      return 3;
  }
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
