#ifndef VREXPLAINITKREADHERE_H
#define VREXPLAINITKREADHERE_H

// ITK 5.2's plain read of a file (vrex::testing::ReadWithPlainItk) in the
// fuzz program's own process, for the differential targets: ITK's reader
// must survive whatever the platform's reader accepted, so a crash of ITK's
// is a finding here too (libFuzzer keeps the input), without the start of a
// child program for every accepted input. What ITK's C libraries print on the
// standard error while they read (niftilib's "** ERROR ...") is caught into
// warnings, as the child program's standard error would be; a sanitizer's
// report still goes to the program's own standard error.

#if defined(__SANITIZE_ADDRESS__)
#define VREX_FUZZ_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VREX_FUZZ_SANITIZED 1
#endif
#endif
#ifndef VREX_FUZZ_SANITIZED
#define VREX_FUZZ_SANITIZED 0
#endif

#include "vrexReferenceReaders.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#if VREX_FUZZ_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

#include <fcntl.h>
#include <unistd.h>

namespace vrex
{
namespace fuzz
{
inline vrex::testing::ReferenceImage ReadWithPlainItkHere(const std::string& path)
{
  const char* const printed = "itk-stderr.txt";
  std::fflush(stderr);
#if VREX_FUZZ_SANITIZED
  static const bool reportsToStderr = [] {
    const int reports = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (reports >= 0)
      __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(reports)));
    return true;
  }();
  (void)reportsToStderr;
#endif
  const int saved = ::dup(2);
  const int capture = ::open(printed, O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
  if (saved >= 0 && capture >= 0)
    ::dup2(capture, 2);
  vrex::testing::ReferenceImage itk = vrex::testing::ReadWithPlainItk(path);
  std::fflush(stderr);
  if (saved >= 0 && capture >= 0)
    ::dup2(saved, 2);
  if (capture >= 0)
    ::close(capture);
  if (saved >= 0)
    ::close(saved);
  std::ifstream in(printed, std::ios::binary);
  itk.warnings += std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return itk;
}
} // namespace fuzz
} // namespace vrex

#endif
