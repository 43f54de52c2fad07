#include "vrexHelperSandbox.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/landlock.h>
#include <linux/sched.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vrex
{
namespace detail
{
namespace
{
// Landlock's system calls and rights by number: the C library has no
// wrappers, and a header of an older kernel may lack the later rights.
#ifndef SYS_landlock_create_ruleset
#define SYS_landlock_create_ruleset 444
#define SYS_landlock_add_rule 445
#define SYS_landlock_restrict_self 446
#endif
constexpr std::uint32_t CreateRulesetVersion = 1u << 0;
constexpr int RulePathBeneath = 1;

// The rights of the file system that each version of Landlock's ABI
// handles: 1 the first thirteen, 2 linking and renaming across folders, 3
// truncation, 5 device ioctls.
constexpr std::uint64_t FsExecute = 1ull << 0;
constexpr std::uint64_t FsReadFile = 1ull << 2;
constexpr std::uint64_t FsReadDir = 1ull << 3;
constexpr std::uint64_t FsRightsOfVersion1 = (1ull << 13) - 1;
constexpr std::uint64_t FsRefer = 1ull << 13;
constexpr std::uint64_t FsTruncate = 1ull << 14;
constexpr std::uint64_t FsIoctlDev = 1ull << 15;
// TCP binding and connecting (version 4); the scopes of abstract UNIX
// sockets and of signals to processes outside the helper (version 6).
constexpr std::uint64_t NetBindAndConnectTcp = (1ull << 0) | (1ull << 1);
constexpr std::uint64_t ScopeAbstractSocketsAndSignals = (1ull << 0) | (1ull << 1);

// The ruleset's attributes as the latest ABI this code knows has them; the
// kernel is given the prefix its own version reads.
struct RulesetAttributes
{
  std::uint64_t handledAccessFs;
  std::uint64_t handledAccessNet;
  std::uint64_t scoped;
};

struct PathBeneath
{
  std::uint64_t allowedAccess;
  std::int32_t parentFd;
} __attribute__((packed));

std::string ErrnoText(const char* what)
{
  return std::string(what) + ": " + std::strerror(errno);
}

// Every capability goes: effective, permitted, inheritable, ambient and
// (where the helper may drop them) the bounding set.
std::string DropCapabilities()
{
  ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  for (int capability = 0; capability <= 63; ++capability)
    if (::prctl(PR_CAPBSET_READ, capability, 0, 0, 0) == 1)
      ::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
  __user_cap_header_struct header{ _LINUX_CAPABILITY_VERSION_3, 0 };
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capset, &header, data) != 0)
    return ErrnoText("its capabilities could not be dropped");
  return std::string();
}

// Reading of every file and folder, and nothing else the ABI handles.
std::string RestrictFileSystem()
{
  const long version = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, CreateRulesetVersion);
  if (version < 0)
    return ErrnoText("Landlock is not available on this kernel");
  RulesetAttributes attributes{ FsRightsOfVersion1, 0, 0 };
  std::size_t attributesSize = sizeof(std::uint64_t);
  if (version >= 2)
    attributes.handledAccessFs |= FsRefer;
  if (version >= 3)
    attributes.handledAccessFs |= FsTruncate;
  if (version >= 5)
    attributes.handledAccessFs |= FsIoctlDev;
  if (version >= 4)
  {
    attributes.handledAccessNet = NetBindAndConnectTcp;
    attributesSize = 2 * sizeof(std::uint64_t);
  }
  if (version >= 6)
  {
    attributes.scoped = ScopeAbstractSocketsAndSignals;
    attributesSize = sizeof attributes;
  }
  const int ruleset = static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attributes, attributesSize, 0));
  if (ruleset < 0)
    return ErrnoText("its Landlock ruleset could not be made");
  std::string problem;
  PathBeneath root{ FsReadFile | FsReadDir, ::open("/", O_PATH | O_CLOEXEC | O_DIRECTORY) };
  if (root.parentFd < 0)
    problem = ErrnoText("the root folder could not be opened for its Landlock rule");
  else if (::syscall(SYS_landlock_add_rule, ruleset, RulePathBeneath, &root, 0) != 0)
    problem = ErrnoText("its Landlock rule could not be added");
  else if (::syscall(SYS_landlock_restrict_self, ruleset, 0) != 0)
    problem = ErrnoText("its Landlock ruleset could not be entered");
  if (root.parentFd >= 0)
    ::close(root.parentFd);
  ::close(ruleset);
  (void)FsExecute;
  return problem;
}

// The system calls that decoding never needs, refused with EPERM (clone3
// with ENOSYS), and the rest allowed.
std::string FilterSystemCalls()
{
  scmp_filter_ctx filter = ::seccomp_init(SCMP_ACT_ALLOW);
  if (!filter)
    return "its seccomp filter could not be made";
  const std::uint32_t refuse = SCMP_ACT_ERRNO(EPERM);
  int failed = 0;
  const auto add = [&](std::uint32_t action, int call, std::vector<scmp_arg_cmp> arguments = {}) {
    // A call this system does not know (__NR_SCMP_ERROR) is left out.
    if (call < 0)
      return;
    if (::seccomp_rule_add_array(filter, action, call, static_cast<unsigned>(arguments.size()),
                                 arguments.empty() ? nullptr : arguments.data()) != 0)
      ++failed;
  };
  for (const char* name :
       { "ptrace", "process_vm_readv", "process_vm_writev", "process_madvise", "pidfd_getfd", "pidfd_send_signal",
         "kcmp", "fork", "vfork", "execve", "execveat", "setsid", "setpgid", "socket", "socketpair", "connect",
         "bind", "listen", "accept", "accept4", "tkill", "mount", "umount2", "pivot_root", "chroot", "fsopen",
         "fsconfig", "fsmount", "fspick", "move_mount", "open_tree", "mount_setattr", "unshare", "setns", "bpf",
         "perf_event_open", "io_uring_setup", "io_uring_enter", "io_uring_register", "userfaultfd", "keyctl",
         "add_key", "request_key", "kexec_load", "kexec_file_load", "init_module", "finit_module",
         "delete_module", "creat", "open_by_handle_at", "rename", "renameat", "renameat2", "unlink", "unlinkat",
         "rmdir", "mkdir", "mkdirat", "link", "linkat", "symlink", "symlinkat", "mknod", "mknodat", "truncate",
         "chmod", "fchmodat", "chown", "lchown", "fchownat" })
    add(refuse, ::seccomp_syscall_resolve_name(name));
  // glibc's clone3 falls back to clone on ENOSYS, whose flags tell a
  // thread from a process.
  add(SCMP_ACT_ERRNO(ENOSYS), ::seccomp_syscall_resolve_name("clone3"));
  add(SCMP_ACT_ERRNO(ENOSYS), ::seccomp_syscall_resolve_name("openat2"));
  add(refuse, SCMP_SYS(clone), { SCMP_A0_64(SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0) });
  // Signals to itself (raise, abort, a thread's pthread_kill) only.
  const auto self = static_cast<scmp_datum_t>(::getpid());
  for (const int call : { SCMP_SYS(kill), SCMP_SYS(tgkill), SCMP_SYS(rt_sigqueueinfo), SCMP_SYS(rt_tgsigqueueinfo) })
    add(refuse, call, { SCMP_A0_32(SCMP_CMP_NE, self) });
  // The parent-death signal stays what the helper set.
  add(refuse, SCMP_SYS(prctl), { SCMP_A0_32(SCMP_CMP_EQ, PR_SET_PDEATHSIG) });
  // Files open for reading alone.
  for (const scmp_datum_t flag : { scmp_datum_t(O_WRONLY), scmp_datum_t(O_RDWR), scmp_datum_t(O_CREAT),
                                   scmp_datum_t(O_TRUNC) })
  {
    add(SCMP_ACT_ERRNO(EACCES), SCMP_SYS(open), { SCMP_A1_32(SCMP_CMP_MASKED_EQ, flag, flag) });
    add(SCMP_ACT_ERRNO(EACCES), SCMP_SYS(openat), { SCMP_A2_32(SCMP_CMP_MASKED_EQ, flag, flag) });
  }
  std::string problem;
  if (failed > 0)
    problem = std::to_string(failed) + " rules of its seccomp filter could not be made";
  // The filter holds every thread of the helper, should one have started.
  ::seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1);
  const int loaded = ::seccomp_load(filter);
  if (loaded != 0)
    problem = "its seccomp filter could not be entered: " + std::string(std::strerror(-loaded));
  ::seccomp_release(filter);
  return problem;
}

// The helper's threads (Landlock holds the thread that enters it and the
// threads it starts after).
int ThreadCount()
{
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, 8, "Threads:") == 0)
      return std::atoi(line.c_str() + 8);
  return 1;
}
} // namespace

std::string EnterHelperSandbox()
{
  std::vector<std::string> problems;
  const int threads = ThreadCount();
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
    problems.push_back(ErrnoText("no new privileges could not be set"));
  for (const std::string& problem : { DropCapabilities(), RestrictFileSystem(), FilterSystemCalls() })
    if (!problem.empty())
      problems.push_back(problem);
  if (threads > 1)
    problems.push_back("it had " + std::to_string(threads) + " threads before Landlock, which holds only the first");
  std::string text;
  for (const std::string& problem : problems)
    text += (text.empty() ? "" : "; ") + problem;
  return text;
}
} // namespace detail
} // namespace vrex
