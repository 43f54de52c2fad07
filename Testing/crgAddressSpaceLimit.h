#ifndef CRG_ADDRESS_SPACE_LIMIT_H
#define CRG_ADDRESS_SPACE_LIMIT_H

// An address-space limit for fuzz entry points and test processes, so that
// what an input claims is refused by the same limit on every machine (the
// memory checks of the readers take the process's limit where it is below
// the machine's memory).

#include <cstdint>
#include <cstdlib>
#include <fstream>

#include <sys/resource.h>
#include <unistd.h>

namespace crg
{
  namespace testing
  {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr bool underSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
    constexpr bool underSanitizer = true;
#else
    constexpr bool underSanitizer = false;
#endif
#else
    constexpr bool underSanitizer = false;
#endif

    /** Limits the address space of the process to what it holds now plus
     * extraBytes; false when that cannot be done. Not for the sanitizers,
     * whose shadow memory is address space. */
    inline bool limitAddressSpace(std::uint64_t extraBytes)
    {
      std::ifstream statm("/proc/self/statm");
      std::uint64_t pages = 0;
      statm >> pages;
      const long pageSize = sysconf(_SC_PAGESIZE);
      const rlimit limit{ static_cast<rlim_t>(pages * static_cast<std::uint64_t>(pageSize > 0 ? pageSize : 4096) +
                                              extraBytes),
                          static_cast<rlim_t>(RLIM_INFINITY) };
      return static_cast<bool>(statm) && setrlimit(RLIMIT_AS, &limit) == 0;
    }

    /** limitAddressSpace at the first call (nothing under the sanitizers);
     * aborts when the limit cannot be set. */
    inline void limitAddressSpaceOnce(std::uint64_t extraBytes)
    {
      static const bool limited = underSanitizer || limitAddressSpace(extraBytes);
      if (!limited)
      {
        std::abort();
      }
    }
  } // namespace testing
} // namespace crg

#endif
