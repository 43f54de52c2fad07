#ifndef VREXPLAINITKREADHERE_H
#define VREXPLAINITKREADHERE_H

// ITK 5.2's plain read of a file (vrex::testing::ReadWithPlainItk) in the
// fuzz program's own process, for the differential targets: ITK's reader
// must survive whatever the platform's reader accepted, so a crash of ITK's
// is a finding here too (libFuzzer keeps the input), without the start of a
// child program for every accepted input. What ITK's C libraries print on the
// standard error while they read (niftilib's "** ERROR ...") is caught into
// warnings, as the child program's standard error would be.

#include "vrexReferenceReaders.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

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
