#ifndef VREXHIDELANDLOCK_H
#define VREXHIDELANDLOCK_H

// For tests of the helpers' sandbox: makes the calling process see a kernel
// without Landlock (its system calls answer ENOSYS), as the sandbox must
// expect. Header only; no library.

#include <cerrno>
#include <initializer_list>

#include <seccomp.h>
#include <sys/prctl.h>

namespace vrex::sandboxtest
{
inline void HideLandlock()
{
  ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
  scmp_filter_ctx filter = ::seccomp_init(SCMP_ACT_ALLOW);
  for (const char* name : { "landlock_create_ruleset", "landlock_add_rule", "landlock_restrict_self" })
    ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), ::seccomp_syscall_resolve_name(name), 0);
  ::seccomp_load(filter);
  ::seccomp_release(filter);
}
} // namespace vrex::sandboxtest

#endif
