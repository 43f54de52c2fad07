// Fuzz entry point: the bytes as an image file of the formats the platform's
// ITK image IO reads, opened as the workbench opens a file (IOUtil::Load:
// the reader chosen by the file's type, its confidence, the read) and, where
// that opens it, its header read alone (ItkImageIO::ReadImageHeader). An
// input is opened under the names of the formats it resembles (see
// NamesToOpen) and under one more name that its bytes choose, so that every
// mutant is tried as each format in turn without every input being read under
// every name: NRRD, PNG, JPEG, TIFF and BMP files are told by their first
// bytes whatever their name, which makes most names the same read. In
// vrexImageFileFuzzer the reader process's request handler answers the
// reads in this process (checks, header, pixels, the answer's encoding): an
// input that ends or stalls this process passes a check it should not, even
// though the workbench would only lose that read. vrexImageReaderHelperFuzzer
// (VREX_FUZZ_THROUGH_HELPER) reads through the reader process, as the product
// does, which fuzzes the hand-over itself: no input may end this process
// there.

#include "vrexException.h"
#include "vrexIOUtil.h"
#include "vrexItkImageIO.h"
#ifndef VREX_FUZZ_THROUGH_HELPER
#include "vrexImageReaderProcess.h"
#endif

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// Every name ending the platform reads an image file by. A ".hdr" is split
// into a pair (its first 348 bytes, the rest as the ".img"); a detached
// header (".mhd", ".nhdr") finds the same bytes as "input.raw".
const char* const Extensions[] = { ".mha", ".mhd", ".png", ".nrrd", ".nhdr", ".nii", ".nii.gz",
                                   ".hdr", ".vtk", ".gipl", ".gipl.gz", ".bmp", ".jpg", ".tif" };

bool StartsWith(const std::uint8_t* data, std::size_t size, const char* prefix, std::size_t length,
                std::size_t at = 0)
{
  return size >= at + length && std::memcmp(data + at, prefix, length) == 0;
}

bool Holds(const std::uint8_t* data, std::size_t size, const char* text)
{
  const std::size_t length = std::strlen(text);
  const std::uint8_t* end = data + std::min<std::size_t>(size, 4096);
  return std::search(data, end, text, text + length) != end;
}

std::int32_t Int32At(const std::uint8_t* data, bool swapped)
{
  std::uint8_t raw[4];
  std::memcpy(raw, data, 4);
  if (swapped)
    std::reverse(raw, raw + 4);
  std::int32_t value;
  std::memcpy(&value, raw, 4);
  return value;
}

// The names to open the bytes under: those of the formats whose files they
// resemble, and one chosen by a hash of the bytes.
std::vector<std::string> NamesToOpen(const std::uint8_t* data, std::size_t size)
{
  std::vector<std::string> extensions;
  // Formats whose files begin with free text or data: the name decides.
  if (size > 0 && std::isalpha(data[0]) && Holds(data, size, "="))
    extensions.push_back(Holds(data, size, "LOCAL") ? ".mha" : ".mhd");
  if (size >= 348)
  {
    const std::int32_t header = Int32At(data, false);
    const std::int32_t swapped = Int32At(data, true);
    const bool pairMagic = StartsWith(data, size, "ni1", 3, 344);
    if (header == 540 || swapped == 540 || ((header == 348 || swapped == 348) && !pairMagic))
      extensions.push_back(".nii");
    if ((header == 348 || swapped == 348) && !StartsWith(data, size, "n+1", 3, 344))
      extensions.push_back(".hdr");
  }
  if (StartsWith(data, size, "\x1f\x8b", 2))
  {
    extensions.push_back(".nii.gz");
    extensions.push_back(".gipl.gz");
  }
  if (StartsWith(data, size, "# vtk", 5))
    extensions.push_back(".vtk");
  if (StartsWith(data, size, "\xef\xff\xe9\xb0", 4, 252) || StartsWith(data, size, "\x2a\xe3\x89\xb8", 4, 252))
    extensions.push_back(".gipl");
  // Formats told by their first bytes: one name serves them all.
  if (StartsWith(data, size, "NRRD", 4))
    extensions.push_back(Holds(data, size, "data file:") || Holds(data, size, "datafile:") ? ".nhdr" : ".nrrd");
  else if (StartsWith(data, size, "\x89PNG", 4))
    extensions.push_back(".png");
  else if (StartsWith(data, size, "\xff\xd8", 2))
    extensions.push_back(".jpg");
  else if (StartsWith(data, size, "II", 2) || StartsWith(data, size, "MM", 2))
    extensions.push_back(".tif");
  else if (StartsWith(data, size, "BM", 2))
    extensions.push_back(".bmp");
  // FNV-1a of the bytes.
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < size; ++i)
    hash = (hash ^ data[i]) * 16777619u;
  extensions.push_back(Extensions[hash % (sizeof(Extensions) / sizeof(Extensions[0]))]);

  std::vector<std::string> names;
  for (const std::string& extension : extensions)
    if (std::find(names.begin(), names.end(), "input" + extension) == names.end())
      names.push_back("input" + extension);
  return names;
}

// A new file each time: truncating the last input's file would make the
// file system write it out when it is closed (ext4 does so for a file
// replaced by truncation), at a cost larger than the read's.
void Write(const std::string& path, const std::uint8_t* bytes, std::size_t count)
{
  std::remove(path.c_str());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
#ifndef VREX_FUZZ_THROUGH_HELPER
  static const bool inThisProcess = (vrex::detail::AnswerImageReadsInThisProcess(), true);
  (void)inThisProcess;
#endif
  for (const std::string& path : NamesToOpen(data, size))
  {
    const bool pair = path == "input.hdr";
    const bool detached = path == "input.mhd" || path == "input.nhdr";
    const std::size_t headerBytes = pair ? std::min<std::size_t>(size, 348) : size;
    Write(path, data, headerBytes);
    if (pair)
      Write("input.img", data + headerBytes, size - headerBytes);
    if (detached)
      Write("input.raw", data, size);
    try
    {
      vrex::IOUtil::Load(path);
    }
    catch (const vrex::Exception&)
    {
      continue;
    }
    vrex::ItkImageIO::MetaData header;
    vrex::ItkImageIO::ReadImageHeader(path, header);
  }
  return 0;
}
