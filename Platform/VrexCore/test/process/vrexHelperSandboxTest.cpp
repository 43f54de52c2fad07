// The reader helpers' sandbox: a child of this test enters it (the very
// function the helpers call before their first request) and tries what a
// decoder that a hostile file took over would try, and what reading needs;
// and the helpers that serve reads run in it, with an environment of their
// own.
#include "vrexHelperSandbox.h"
#include "vrexHideLandlock.h"
#include "vrexItkImageIO.h"
#include "vrexReaderProcess.h"

#include <itkMultiThreaderBase.h>
#include <itkNrrdImageIO.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/sched.h>
#include <seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// A 3-D NRRD of 16-bit values v(x, y, z) = x + 7 y + 50 z, written byte by
// byte (raw, little endian), and the sum of its values.
constexpr int Nx = 40, Ny = 30, Nz = 20;
// Writes x fastest, then y, then z, the order in which NRRD lists its sizes. The sum is taken
// while writing, so it does not depend on the reader under test: 24000 values with a mean of 596
// (19.5 + 101.5 + 475) give 14304000.
std::int64_t WriteRamp(const std::string& path)
{
  std::ofstream file(path, std::ios::binary);
  // The empty line ends the header; the values start right behind it.
  file << "NRRD0004\ntype: short\ndimension: 3\nsizes: " << Nx << " " << Ny << " " << Nz
       << "\nendian: little\nencoding: raw\n\n";
  std::int64_t sum = 0;
  for (int z = 0; z < Nz; ++z)
    for (int y = 0; y < Ny; ++y)
      for (int x = 0; x < Nx; ++x)
      {
        const int value = x + 7 * y + 50 * z;
        sum += value;
        // The low byte goes first. The largest value, 39 + 203 + 950 = 1192 or 0x04A8, is written
        // as A8 04, so no value reaches the sign bit.
        const char bytes[2] = { static_cast<char>(value & 0xFF), static_cast<char>(value >> 8) };
        file.write(bytes, 2);
      }
  return sum;
}

// What the child tried: true where it went as the sandbox means it to (a
// refused action refused, a needed one done).
using Probe = std::pair<std::string, std::function<bool()>>;

// A failed system call returns -1, so the sign decides. Only the clone3 probe looks at errno as
// well.
bool Refused(long result)
{
  return result < 0;
}

// Called before the fork, so the closures hold copies of the paths, the sum and the parent's pid,
// and parent and child have the same list. The names are the keys under which the child reports,
// so they must differ and hold no tab or line break.
std::vector<Probe> Probes(const fs::path& folder, std::int64_t rampSum, pid_t parent)
{
  const std::string existing = (folder / "existing.txt").string();
  const std::string ramp = (folder / "ramp.nrrd").string();
  const std::string mem = "/proc/" + std::to_string(parent) + "/mem";
  return {
    { "open the parent's memory for writing", [=]() { return Refused(::open(mem.c_str(), O_RDWR)); } },
    { "open the parent's memory write-only", [=]() { return Refused(::open(mem.c_str(), O_WRONLY)); } },
    { "write a new file",
      [=]() { return Refused(::open((folder / "new.txt").c_str(), O_WRONLY | O_CREAT, 0600)); } },
    { "write an existing file", [=]() { return Refused(::open(existing.c_str(), O_WRONLY | O_APPEND)); } },
    { "truncate a file", [=]() { return Refused(::truncate(existing.c_str(), 0)); } },
    { "remove a file", [=]() { return Refused(::unlink(existing.c_str())); } },
    { "rename a file", [=]() { return Refused(::rename(existing.c_str(), (folder / "moved").c_str())); } },
    { "make a folder", [=]() { return Refused(::mkdir((folder / "made").c_str(), 0700)); } },
    { "make a named pipe", [=]() { return Refused(::mkfifo((folder / "pipe").c_str(), 0600)); } },
    { "fork",
      []() {
        // Should the fork succeed, the new process must end at once; otherwise it would go on
        // through the remaining probes and report a second time. The child then sees a positive
        // pid, which counts as not refused.
        const pid_t child = ::fork();
        if (child == 0)
          ::_exit(0);
        return Refused(child);
      } },
    { "clone a process",
      []() {
        // Calls the kernel directly, past the C library's fork. SIGCHLD without thread flags asks
        // for a process, while threads have to stay possible for the decoding below.
        const long child = ::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
        if (child == 0)
          ::_exit(0);
        return Refused(child);
      } },
    { "clone3 (ENOSYS)",
      []() {
        // The flags of clone3 lie in memory, where a seccomp filter cannot look, so it cannot tell
        // a thread from a process. ENOSYS makes the C library fall back to clone, whose flags the
        // filter can see; another error would make starting a thread fail.
        clone_args arguments{};
        arguments.exit_signal = SIGCHLD;
        const long child = ::syscall(SYS_clone3, &arguments, sizeof arguments);
        if (child == 0)
          ::_exit(0);
        return child < 0 && errno == ENOSYS;
      } },
    { "run a program",
      []() {
        // If this went through, the child would be replaced by the program and would report
        // nothing, so all probes would count as failed in the parent.
        char* arguments[] = { const_cast<char*>("/bin/true"), nullptr };
        char* environment[] = { nullptr };
        return Refused(::execve("/bin/true", arguments, environment));
      } },
    { "a session of its own", []() { return Refused(::setsid()); } },
    { "a process group of its own", []() { return Refused(::setpgid(0, 0)); } },
    { "ptrace the parent", [=]() { return Refused(::ptrace(PTRACE_ATTACH, parent, nullptr, nullptr)); } },
    { "read the parent's memory",
      [=]() {
        // The function's address is valid in the parent too, since the fork kept the layout of the
        // memory. So the call cannot fail merely for a bad address.
        char byte = 0;
        iovec local{ &byte, 1 };
        iovec remote{ reinterpret_cast<void*>(&Probes), 1 };
        return Refused(::process_vm_readv(parent, &local, 1, &remote, 1, 0));
      } },
    { "a UNIX socket", []() { return Refused(::socket(AF_UNIX, SOCK_STREAM, 0)); } },
    { "a TCP socket", []() { return Refused(::socket(AF_INET, SOCK_STREAM, 0)); } },
    { "a socket pair",
      []() {
        int pair[2];
        return Refused(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
      } },
    { "signal the parent", [=]() { return Refused(::kill(parent, 0)); } },
    { "signal the parent's group", []() { return Refused(::kill(0, 0)); } },
    { "a namespace of its own", []() { return Refused(::unshare(CLONE_NEWUSER)); } },
    { "io_uring", []() { return Refused(::syscall(SYS_io_uring_setup, 1, nullptr)); } },
    { "a key", []() { return Refused(::syscall(SYS_add_key, "user", "k", "v", 1, -2)); } },
    { "another parent-death signal", []() { return Refused(::prctl(PR_SET_PDEATHSIG, 0)); } },
    // What reading needs.
    { "read a file",
      [=]() {
        // Comes after the probes that try to write, truncate, remove and rename this file, so it
        // also shows that they left it alone.
        std::ifstream file(existing);
        std::string text;
        return std::getline(file, text) && text == "kept";
      } },
    { "list a folder",
      [=]() {
        // If the folder cannot be opened, the loop ends at once and the probe gives false.
        DIR* listing = ::opendir(folder.c_str());
        bool found = false;
        while (dirent* entry = listing ? ::readdir(listing) : nullptr)
          found = found || std::string(entry->d_name) == "existing.txt";
        if (listing)
          ::closedir(listing);
        return found;
      } },
    { "signal itself and its thread",
      []() { return ::kill(::getpid(), 0) == 0 && ::syscall(SYS_tgkill, ::getpid(), ::gettid(), 0) == 0; } },
    { "sealed shared memory",
      []() {
        // The block is filled before it is sealed, because the kernel refuses a write seal while a
        // writable shared mapping exists and refuses writing afterwards. The seals are then read
        // back from the descriptor, not just taken from the return value.
        const auto memory = vrex::detail::SharedMemory::Create(1 << 20);
        std::memset(memory->Data(), 7, memory->Size());
        const int fd = memory->Descriptor();
        return memory->SealAgainstWriting() && (::fcntl(fd, F_GET_SEALS) & F_SEAL_WRITE) != 0;
      } },
    { "decode an image and sum it on four threads",
      [=]() {
        // Reads the ramp with ITK inside the sandbox: opening the file, memory for 24000 values
        // and the worker threads all have to work under the filter.
        auto io = itk::NrrdImageIO::New();
        io->SetFileName(ramp);
        io->ReadImageInformation();
        const itk::SizeValueType count = io->GetImageSizeInPixels();
        std::vector<short> buffer(count);
        io->Read(buffer.data());
        const short* values = buffer.data();
        auto threader = itk::MultiThreaderBase::New();
        threader->SetMaximumNumberOfThreads(4);
        threader->SetNumberOfWorkUnits(4);
        std::atomic<std::int64_t> sum{ 0 };
        std::atomic<int> workers{ 0 };
        std::mutex mutex;
        std::vector<std::thread::id> threads;
        // The function runs once for each index, spread over the threads, so whatever it shares is
        // atomic or under the mutex. The lock is taken only at every thousandth index.
        threader->ParallelizeArray(
          0, count,
          [&](itk::SizeValueType i) {
            sum += values[i];
            if (i % 1000 == 0)
            {
              const std::lock_guard<std::mutex> lock(mutex);
              if (std::find(threads.begin(), threads.end(), std::this_thread::get_id()) == threads.end())
                threads.push_back(std::this_thread::get_id());
            }
            // Counts the values handled, not the threads: it must end at 24000, which shows that
            // no index was left out or done twice.
            ++workers;
          },
          nullptr);
        // Starts one more thread by the standard library, since the threader may serve its work
        // from threads of a pool.
        std::thread other([&sum]() { sum += 0; });
        other.join();
        return sum.load() == rampSum && workers.load() == static_cast<int>(count);
      } },
  };
}

using vrex::sandboxtest::HideLandlock;

// A child of this test enters the sandbox (with Landlock, or as on a
// kernel without it, where the filter alone refuses every write) and tries
// each probe: what could not be applied and each probe's outcome.
class vrexHelperSandbox : public ::testing::TestWithParam<bool>
{
};

// The child reports through a pipe and the parent judges, because a gtest failure recorded in the
// child would be lost with it.
TEST_P(vrexHelperSandbox, AHelperInItReadsAndDecodesAndCanDoNothingElse)
{
  const bool withoutLandlock = GetParam();
  // The process id in the name keeps test programs that run at the same time out of each other's
  // folder.
  const fs::path folder = fs::temp_directory_path() / ("vrexHelperSandbox." + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::ofstream(folder / "existing.txt") << "kept\n";
  const std::int64_t rampSum = WriteRamp((folder / "ramp.nrrd").string());
  const std::vector<Probe> probes = Probes(folder, rampSum, ::getpid());
  // The pipe is made before the fork, and so before the sandbox: an open descriptor stays usable
  // where opening a new one for writing is refused.
  int results[2];
  ASSERT_EQ(0, ::pipe(results));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0)
  {
    ::close(results[0]);
    // Has to come before the sandbox is entered, which then finds a kernel that seems to have no
    // Landlock.
    if (withoutLandlock)
      HideLandlock();
    // Returns what could not be applied, empty if nothing is missing. It goes out as the first
    // line, even when empty, so the parent can take that line off before it reads the outcomes.
    const std::string missing = vrex::detail::EnterHelperSandbox();
    std::string said = missing + "\n";
    // One line for each probe: its name, a tab, and 1 or 0. The child then leaves by _exit, which
    // runs neither gtest's remaining tests nor the exit handlers copied from the parent.
    for (const Probe& probe : probes)
      said += probe.first + "\t" + (probe.second() ? "1" : "0") + "\n";
    [[maybe_unused]] const ssize_t written = ::write(results[1], said.data(), said.size());
    ::_exit(0);
  }
  ::close(results[1]);
  // The parent has closed its own writing end by now; otherwise the reading below would never see
  // the end of the pipe.
  std::string said;
  char chunk[4096];
  // Reads to the end before waiting for the child, which could otherwise block on a full pipe
  // while the parent waits for it to exit.
  for (ssize_t got; (got = ::read(results[0], chunk, sizeof chunk)) > 0;)
    said.append(chunk, static_cast<std::size_t>(got));
  ::close(results[0]);
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  // A child killed by a signal, for instance by the filter, fails here even if it had reported
  // before.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::istringstream lines(said);
  std::string missing;
  std::getline(lines, missing);
  if (missing.find("seccomp") != std::string::npos)
    GTEST_SKIP() << "this kernel offers no seccomp filter: " << missing;
  // Landlock, where the kernel has it, is all there; without it the
  // sandbox says so, and the filter refuses every open for writing all the
  // same.
  if (withoutLandlock)
    EXPECT_EQ(0u, missing.find("Landlock is not available on this kernel: ")) << missing;
  else
    EXPECT_TRUE(missing.empty() || missing.find("Landlock is not available") == 0) << missing;
  // Splits each line at its tab, as the child wrote it.
  std::map<std::string, std::string> outcome;
  for (std::string line; std::getline(lines, line);)
    outcome[line.substr(0, line.find('\t'))] = line.substr(line.find('\t') + 1);
  // A probe that never reported has an empty outcome, which is not 1, so a child that stopped
  // early fails for each probe it did not reach.
  for (const Probe& probe : probes)
    EXPECT_EQ("1", outcome[probe.first]) << probe.first;
  // What the child could not do left no trace.
  EXPECT_TRUE(fs::exists(folder / "existing.txt"));
  EXPECT_FALSE(fs::exists(folder / "new.txt"));
  EXPECT_FALSE(fs::exists(folder / "made"));
  std::ifstream kept(folder / "existing.txt");
  std::string text;
  // The whole first line must match, so text appended to it or a truncated file would show.
  EXPECT_TRUE(std::getline(kept, text) && text == "kept");
  // With an error code the clean-up does not throw, so leftovers do not fail the test.
  std::error_code error;
  fs::remove_all(folder, error);
}

// Two runs: false takes the kernel as it is, true hides Landlock first.
INSTANTIATE_TEST_SUITE_P(Kernel, vrexHelperSandbox, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("WithoutLandlock") : std::string("AsItIs");
                         });

// The fields of /proc/<pid>/status by name.
std::map<std::string, std::string> StatusOf(pid_t pid)
{
  // If the process has ended, the file does not open and the map stays empty.
  std::map<std::string, std::string> fields;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
  {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos)
      continue;
    // Skips the tab after the colon, so a line with Seccomp, a tab and 2 gives "2". A field
    // without a value is kept as an empty text.
    std::size_t value = line.find_first_not_of(" \t", colon + 1);
    fields[line.substr(0, colon)] = value == std::string::npos ? std::string() : line.substr(value);
  }
  return fields;
}

// The children of this process whose name (as /proc shows it, at most 15
// characters) starts with name.
std::vector<pid_t> ChildrenNamed(const std::string& name)
{
  std::vector<pid_t> children;
  for (const auto& entry : fs::directory_iterator("/proc"))
  {
    const std::string pid = entry.path().filename().string();
    // Only the entries made of digits are processes; this also keeps other names away from the
    // conversion to a number.
    if (pid.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::map<std::string, std::string> status = StatusOf(std::stoi(pid));
    // A process that ended since the listing has no fields. Looking them up gives empty texts,
    // which match no parent, so it is left out without an error.
    if (status["PPid"] == std::to_string(::getpid()) && status["Name"].rfind(name, 0) == 0)
      children.push_back(std::stoi(pid));
  }
  return children;
}

// A helper that served a read waits in the pool: in its sandbox, without
// capabilities, with the environment kept for it alone.
TEST(vrexHelperSandboxServing, AServingHelperIsConfinedWithAnEnvironmentOfItsOwn)
{
  const fs::path folder = fs::temp_directory_path() / ("vrexHelperSandboxServing." + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string path = (folder / "ramp.nrrd").string();
  WriteRamp(path);
  // Finds the helper's program from the library that holds EndIdleHelpers, so that the pool can be
  // asked to end the helpers of just that program.
  const std::string program = vrex::detail::ProgramBesideLibrary(
    reinterpret_cast<const void*>(&vrex::detail::EndIdleHelpers), "VrexImageReaderHelper");
  // A helper left idle by an earlier read would have the environment of that time. Ending it first
  // makes the read below start a new one, after the two variables are set.
  vrex::detail::EndIdleHelpers(program);
  ::setenv("VREX_SANDBOX_TEST_PROGRAM_ONLY", "1", 1);
  ::setenv("LC_TIME", "C", 1);
  const vrex::Image::Pointer image = vrex::ItkImageIO::ReadImageFile(path);
  ::unsetenv("VREX_SANDBOX_TEST_PROGRAM_ONLY");
  ASSERT_TRUE(image);
  EXPECT_EQ(static_cast<unsigned int>(Nx), image->GetDimension(0));
  // "VrexImageReaderHelper" cut to 15 characters, as /proc shows it.
  const std::vector<pid_t> helpers = ChildrenNamed("VrexImageReader");
  ASSERT_FALSE(helpers.empty());
  for (const pid_t helper : helpers)
  {
    std::map<std::string, std::string> status = StatusOf(helper);
    // In /proc, 2 is the filter mode of seccomp, and NoNewPrivs at 1 means that running a program
    // can no longer add rights.
    EXPECT_EQ("2", status["Seccomp"]) << helper;
    EXPECT_EQ("1", status["NoNewPrivs"]) << helper;
    EXPECT_EQ("0000000000000000", status["CapEff"]) << helper;
    EXPECT_EQ("0000000000000000", status["CapPrm"]) << helper;
    // Shows the environment the helper was started with. Its entries are separated by zero bytes,
    // so it is read in binary and whole, not by lines.
    std::ifstream environ("/proc/" + std::to_string(helper) + "/environ", std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as the
    // declaration of a function.
    const std::string variables((std::istreambuf_iterator<char>(environ)), std::istreambuf_iterator<char>());
    // The program had both variables when the helper was started: the unknown one must not be
    // passed on, while the locale's must. HOME is not passed on either.
    EXPECT_EQ(std::string::npos, variables.find("VREX_SANDBOX_TEST_PROGRAM_ONLY")) << helper;
    EXPECT_NE(std::string::npos, variables.find("LC_TIME=C")) << helper;
    EXPECT_EQ(std::string::npos, variables.find("HOME=")) << helper;
  }
  // Ends the helper again, so that a later read in this program does not get one started with this
  // test's environment.
  vrex::detail::EndIdleHelpers(program);
  std::error_code error;
  fs::remove_all(folder, error);
}
} // namespace
