#ifndef VREXHELPERSANDBOX_H
#define VREXHELPERSANDBOX_H

#include "vrexCoreExports.h"

#include <string>

namespace vrex
{
namespace detail
{
// The confinement a reader helper enters before it reads its first request,
// so that a decoder that a hostile file takes over can do no more than read
// files and answer on the descriptors the helper already holds:
// - no new privileges (PR_SET_NO_NEW_PRIVS) and no capability;
// - Landlock: files and folders may be read, nothing else (no write,
//   create, remove, rename, execute; this also keeps /proc/<pid>/mem of any
//   process from being opened for writing); TCP and signals to processes
//   outside the helper are refused where the kernel's Landlock handles them;
// - seccomp: what decoding never needs is refused with an error (EPERM;
//   ENOSYS for clone3, so that glibc falls back to clone): ptrace and the
//   access to other processes' memory, new processes and programs (clone
//   without CLONE_THREAD, fork, vfork, execve), a new session or process
//   group, new sockets, signals to other processes, mounts, namespaces,
//   bpf, perf events, io_uring, userfaultfd, the key ring, changes of the
//   parent-death signal, and opening files for writing. Threads,
//   memfd_create, ftruncate, mmap and fcntl's seals stay allowed.
// Called by the helper's own code (ServeIsolatedRequests) with no thread
// started yet. Returns what could not be applied ("Landlock is not
// available on this kernel (...)"), empty when all was; the helper reads on
// either way and reports it once.
VREXCORE_EXPORT std::string EnterHelperSandbox();
} // namespace detail
} // namespace vrex

#endif
