#include "vrexReaderProcess.h"

#include "vrexHelperChannels.h"
#include "vrexHelperFrameReader.h"
#include "vrexHelperSandbox.h"
#include "vrexReaderProcessChannel.h"
#include "vrexReaderProcessPool.h"

#include <crgSpecialFileKind.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <malloc.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

// The helper program's side of the reader processes (see
// vrexReaderProcess.h): serving the batches, the reports of the work.
namespace vrex
{
namespace detail
{
namespace
{
using MessageKind = HelperMessage::Kind;
constexpr MessageKind Started = HelperMessage::Started;
constexpr MessageKind Finished = HelperMessage::Finished;
constexpr MessageKind Threw = HelperMessage::Threw;
constexpr MessageKind BatchEnded = HelperMessage::BatchEnded;
constexpr MessageKind Phase = HelperMessage::Phase;
constexpr MessageKind FinishedWithMemory = HelperMessage::FinishedWithMemory;
constexpr MessageKind DataFile = HelperMessage::DataFile;

// An idle helper ends after this long without a batch (the pool ends it
// then as well).
constexpr int IdleSeconds = HelperPool::IdleSeconds;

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
  char head[HelperMessageHeadBytes];
  WriteHelperMessageHead(head, index, kind, bytes);
  return WriteAll(fd, head, sizeof head) && (bytes == 0 || WriteAll(fd, payload, bytes));
}

bool Send(int fd, std::uint64_t index, MessageKind kind, const std::string& payload)
{
  return Send(fd, index, kind, payload.data(), payload.size());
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

} // namespace

namespace
{
// The item a helper works on now, for ReportIsolatedPhase; -1 outside work.
std::int64_t CurrentItem = -1;
// The data files ReportIsolatedDataFile has named for it.
std::vector<std::string> ReportedDataFiles;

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

void ReportIsolatedPhase(const std::string& phase)
{
  if (CurrentItem >= 0)
    Send(AnswerDescriptor, static_cast<std::uint64_t>(CurrentItem), Phase, phase);
}

void RefuseSpecialFile(const std::string& path)
{
  const std::string kind = crg::imagefile::SpecialFileKind(path);
  if (!kind.empty())
    throw std::runtime_error("The file \"" + path + "\" is " + kind + ", not a regular file: it is not read.");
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

int ServeIsolatedRequests(const std::function<IsolatedAnswer(const std::string&)>& work, HelperConfinement confinement)
{
  // A helper ends with its program, however that ends (its work would go to
  // no one), by a signal that it cannot catch or ignore, also when the
  // program ended before the helper could ask for that; and it leaves no
  // core file of the data it decoded.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (const char* parent = std::getenv(ParentVariable))
    if (std::to_string(::getppid()) != parent)
      return 3;
  const rlimit noCore{ 0, 0 };
  ::setrlimit(RLIMIT_CORE, &noCore);
  std::signal(SIGPIPE, SIG_IGN);
  // Confined before it reads a request; what of that the system does not
  // offer is said (on the standard error, which goes to the program's log).
  if (confinement == HelperConfinement::Sandboxed)
  {
    const std::string missing = EnterHelperSandbox();
    if (!missing.empty())
    {
      const std::string note = HelperSandboxNote + missing + "\n";
      WriteAll(STDERR_FILENO, note.data(), note.size());
    }
  }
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

} // namespace detail
} // namespace vrex
