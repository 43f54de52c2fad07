// The helper program of the isolation tests: each request says what to do
// ("abort", "phase abort", "segfault", "shared <n>", "throw", "sleep", "allocate", "descriptors", "record <i>",
// "bytes <n>", "pid", "limit", "wait <gate file>", "hold <pid file>", "ends with parent",
// "data files <path>...", "shared <n>, written later", "grandchild <abort|hold> <pid file>"), or how to
// misbehave as a reader that breaks the rules of the hand-over (those of Misbehave); anything else is
// echoed. Started as "<program> parent <pid file> [grandchild]", it is a program that reads through a
// helper of its own kind which holds its item (see "hold"; with grandchild, a grandchild of the program
// holds it as well).
#include "vrexHideLandlock.h"
#include "vrexReaderProcess.h"

#include <sys/prctl.h>

#include <chrono>
#include <csignal>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
std::string Answer(const std::string& request);

constexpr int AnswerFd = 3;
constexpr int RequestFd = 0;

// A message of the hand-over as the helper writes it: item index, kind,
// payload length (the payload follows or not).
void WriteHead(std::uint64_t index, unsigned char kind, std::uint64_t length)
{
  char head[17];
  std::memcpy(head, &index, 8);
  head[8] = static_cast<char>(kind);
  std::memcpy(head + 9, &length, 8);
  if (::write(AnswerFd, head, sizeof head) != static_cast<ssize_t>(sizeof head))
    std::exit(4);
}

// Sends fds on the request socket, as shared memory goes ahead of its
// answer.
void SendDescriptors(const std::vector<int>& fds)
{
  char byte = 'm';
  iovec data{ &byte, 1 };
  std::vector<char> control(CMSG_SPACE(sizeof(int) * fds.size()));
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control.data();
  message.msg_controllen = control.size();
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
  std::memcpy(CMSG_DATA(header), fds.data(), sizeof(int) * fds.size());
  ::sendmsg(RequestFd, &message, MSG_NOSIGNAL);
}

// A memfd of bytes bytes, sealed or not.
int Memfd(std::uint64_t bytes, bool sealed)
{
  const int fd = ::memfd_create("stand-in", MFD_ALLOW_SEALING);
  if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(bytes)) != 0)
    std::exit(4);
  if (sealed)
    ::fcntl(fd, F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK);
  return fd;
}

// The misbehaviours of a reader on its item (the first of its batch): each
// breaks the rules of the hand-over, and none returns by itself.
bool Misbehave(const std::string& request)
{
  const std::uint64_t item = 0;
  if (request == "close answers")
  {
    // Closes its answer channel and goes on running.
    ::close(AnswerFd);
    for (;;)
      ::pause();
  }
  else if (request == "endless phases")
  {
    for (;;)
      vrex::detail::ReportIsolatedPhase("reading its header");
  }
  else if (request == "trickle")
  {
    // An answer of 1000 bytes, a byte each 100 ms.
    WriteHead(item, 1, 1000);
    for (int i = 0; i < 1000; ++i)
    {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (::write(AnswerFd, "x", 1) != 1)
        std::exit(4);
    }
  }
  else if (request == "huge payload")
  {
    WriteHead(item, 1, std::uint64_t(1) << 62);
    const std::string chunk(65536, 'x');
    for (;;)
      if (::write(AnswerFd, chunk.data(), chunk.size()) <= 0)
        std::exit(4);
  }
  else if (request == "unknown kind")
    WriteHead(item, 77, 0);
  else if (request == "out of turn")
    WriteHead(item + 1, 1, 0);
  else if (request == "unsealed memory")
  {
    SendDescriptors({ Memfd(4096, false) });
    WriteHead(item, 5, 0);
  }
  else if (request == "memory beyond the budget")
  {
    // Sparse: no page of it is ever taken.
    SendDescriptors({ Memfd(std::uint64_t(1) << 40, true) });
    WriteHead(item, 5, 0);
  }
  else if (request == "two memories")
  {
    SendDescriptors({ Memfd(4096, true), Memfd(4096, true) });
    WriteHead(item, 5, 0);
  }
  else if (request == "a file for memory")
  {
    SendDescriptors({ ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC) });
    WriteHead(item, 5, 0);
  }
  else if (request == "memory without descriptor")
    WriteHead(item, 5, 0);
  else if (request == "writable memory")
  {
    // Sealed against resizing but not writing, and written by its child
    // after the hand-over.
    const int fd = Memfd(4096, true);
    auto* data = static_cast<char*>(::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    if (data == MAP_FAILED)
      std::exit(4);
    if (::fork() == 0)
    {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      std::memset(data, 0xff, 4096);
      std::_Exit(0);
    }
    SendDescriptors({ fd });
    WriteHead(item, 5, 0);
  }
  else
    return false;
  for (;;)
    ::pause();
}

// Writes this process's id to file (by a rename, whole).
void WritePid(const std::string& file)
{
  std::ofstream(file + ".part") << ::getpid();
  std::filesystem::rename(file + ".part", file);
}

// "shared <n>": n bytes of shared memory beside the text "filled <n>";
// "shared <n>, written later": the same, and a child that keeps its
// descriptor tries to write into it for two seconds after the hand-over.
vrex::detail::IsolatedAnswer Work(const std::string& request)
{
  Misbehave(request);
  if (request.rfind("shared ", 0) == 0)
  {
    const std::size_t n = std::stoul(request.substr(7));
    auto memory = vrex::detail::SharedMemory::Create(n);
    for (std::size_t i = 0; i < n; ++i)
      memory->Data()[i] = static_cast<char>(i * 13 + 1);
    int ready[2] = { -1, -1 };
    if (request.find("written later") != std::string::npos && ::pipe(ready) == 0 && ::fork() == 0)
    {
      // Without a view of its own at the hand-over (the seal waits for
      // none), then at it again and again.
      ::munmap(memory->Data(), n);
      if (::write(ready[1], "r", 1) != 1)
        std::_Exit(4);
      const int fd = memory->Descriptor();
      const std::string ones(n, '\xff');
      for (int i = 0; i < 20; ++i)
      {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        void* view = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (view != MAP_FAILED)
          std::memset(view, 0xff, n);
        if (::pwrite(fd, ones.data(), n, 0) < 0)
          continue;
      }
      std::_Exit(0);
    }
    char byte = 0;
    if (ready[0] >= 0 && ::read(ready[0], &byte, 1) != 1)
      std::exit(4);
    return vrex::detail::IsolatedAnswer::WithMemory("filled " + std::to_string(n), memory);
  }
  if (request.rfind("data files ", 0) == 0)
  {
    // Names each data file, then stalls.
    std::istringstream paths(request.substr(11));
    for (std::string path; paths >> path;)
      vrex::detail::ReportIsolatedDataFile(path);
    std::this_thread::sleep_for(std::chrono::seconds(30));
    return vrex::detail::IsolatedAnswer("late");
  }
  if (request.rfind("grandchild ", 0) == 0)
  {
    // A grandchild of the reader's program that keeps the channels and
    // writes its id to the file; then the helper aborts or holds the item.
    // With "session", the grandchild leads a session of its own.
    std::istringstream words(request.substr(11));
    std::string then, file, session;
    words >> then >> file >> session;
    const pid_t child = ::fork();
    if (child < 0)
      throw std::runtime_error("fork: " + std::string(std::strerror(errno)));
    if (child == 0)
    {
      if (session == "session")
        ::setsid();
      WritePid(file);
      std::this_thread::sleep_for(std::chrono::seconds(30));
      std::_Exit(0);
    }
    for (int i = 0; i < 2000 && !std::filesystem::exists(file); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (then == "abort")
      std::abort();
    std::this_thread::sleep_for(std::chrono::seconds(30));
    return vrex::detail::IsolatedAnswer("held");
  }
  return Answer(request);
}

std::string Answer(const std::string& request)
{
  if (request == "abort")
    std::abort();
  if (request.rfind("errors ", 0) == 0)
  {
    // "errors <n>": n lines of 100 bytes (an escape sequence among them) on
    // its standard error, and as many on its standard output.
    const std::string line = "\x1b[31m" + std::string(92, 'e') + "\n";
    for (unsigned long i = 0, n = std::stoul(request.substr(7)); i < n; ++i)
      if (::write(i % 2 == 0 ? 2 : 1, line.data(), line.size()) < 0)
        break;
    return "written";
  }
  if (request == "phase abort")
  {
    vrex::detail::ReportIsolatedPhase("reading its header");
    std::abort();
  }
  if (request == "segfault")
    std::raise(SIGSEGV);
  if (request == "throw")
    throw std::runtime_error("refused");
  if (request == "sleep")
  {
    std::this_thread::sleep_for(std::chrono::seconds(30));
    return "late";
  }
  if (request == "allocate")
  {
    // Far beyond the budget.
    std::vector<char> big(std::size_t(4) << 30, 1);
    return std::to_string(big.back());
  }
  if (request == "descriptors")
  {
    std::string open;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
      open += entry.path().filename().string() + " ";
    return open;
  }
  if (request == "pid")
    return std::to_string(::getpid());
  if (request == "ends with parent")
  {
    // "<soft core size limit> <parent-death signal>"
    rlimit core{};
    ::getrlimit(RLIMIT_CORE, &core);
    int signal = 0;
    ::prctl(PR_GET_PDEATHSIG, &signal);
    return std::to_string(core.rlim_cur) + " " + std::to_string(signal);
  }
  if (request.rfind("hold ", 0) == 0)
  {
    // Writes its process id to the file (by a rename, whole), then holds
    // the item for up to 30 s.
    WritePid(request.substr(5));
    std::this_thread::sleep_for(std::chrono::seconds(30));
    return "held";
  }
  if (request == "limit")
  {
    // "<soft address space limit> <address space held>"
    rlimit limit{};
    ::getrlimit(RLIMIT_AS, &limit);
    std::uint64_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    return std::to_string(limit.rlim_cur) + " " +
           std::to_string(pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)));
  }
  if (request.rfind("wait ", 0) == 0)
  {
    // Says it waits (<gate>.waiting), then waits up to 20 s for the gate.
    const std::string gate = request.substr(5);
    std::ofstream(gate + ".waiting") << "waiting";
    for (int i = 0; i < 2000 && !std::filesystem::exists(gate); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return "opened";
  }
  if (request.rfind("record ", 0) == 0)
  {
    const std::size_t i = std::stoul(request.substr(7));
    vrex::detail::RecordWriter writer;
    writer.Number(0.5 * static_cast<double>(i));
    writer.Integer(i);
    writer.Text(std::string(70000, 'x') + std::to_string(i));
    return writer.Bytes();
  }
  if (request.rfind("bytes ", 0) == 0)
  {
    const std::size_t n = std::stoul(request.substr(6));
    std::string bytes(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
      bytes[i] = static_cast<char>(i * 7 + n);
    return bytes;
  }
  return request;
}
} // namespace

int main(int argc, char** argv)
{
  if ((argc == 3 || argc == 4) && std::string(argv[1]) == "parent")
  {
    vrex::detail::IsolationLimits limits;
    limits.secondsPerItem = 60;
    const std::string request = (argc == 4 ? "grandchild hold " : "hold ") + std::string(argv[2]);
    const auto results = vrex::detail::RunIsolated(argv[0], { request }, limits);
    return results[0].state == vrex::detail::IsolatedResult::Done ? 0 : 1;
  }
  // A decoder gone wrong: it forks and writes files, which the product's
  // helpers, in their sandbox, cannot.
  // With VREX_READER_TEST_SANDBOXED, it is in the product's sandbox; with
  // VREX_READER_TEST_WITHOUT_LANDLOCK as well, on a kernel as one without
  // Landlock has it (its system calls answer ENOSYS).
  const bool withoutLandlock = std::getenv("VREX_READER_TEST_WITHOUT_LANDLOCK") != nullptr;
  if (withoutLandlock)
    vrex::sandboxtest::HideLandlock();
  return vrex::detail::ServeIsolatedRequests(Work, withoutLandlock || std::getenv("VREX_READER_TEST_SANDBOXED")
                                                     ? vrex::detail::HelperConfinement::Sandboxed
                                                     : vrex::detail::HelperConfinement::Unconfined);
}
