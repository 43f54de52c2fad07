// Fuzz entry point: the bytes as an image file of each format the platform's
// ITK image IO reads by extension (a ".hdr" split into a pair: its first 348
// bytes, the rest as the ".img"), opened as the workbench opens a file
// (IOUtil::Load: the reader chosen by the file's type, its confidence, the
// read) and, where that opens it, its header read alone
// (ItkImageIO::ReadImageHeader). In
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
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
#ifndef VREX_FUZZ_THROUGH_HELPER
  static const bool inThisProcess = (vrex::detail::AnswerImageReadsInThisProcess(), true);
  (void)inThisProcess;
#endif
  const auto write = [](const std::string& path, const std::uint8_t* bytes, std::size_t count) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count));
  };
  // A detached header (".mhd", ".nhdr") finds the same bytes as "input.raw".
  write("input.raw", data, size);
  for (const char* extension : { ".mha", ".mhd", ".png", ".nrrd", ".nhdr", ".nii", ".nii.gz", ".hdr", ".vtk", ".gipl",
                                 ".gipl.gz", ".bmp", ".jpg", ".tif" })
  {
    const std::string path = std::string("input") + extension;
    // An Analyze or NIfTI pair: the first 348 bytes are the header, the
    // rest its ".img".
    const bool pair = path == "input.hdr";
    write(path, data, pair ? std::min<std::size_t>(size, 348) : size);
    if (pair)
      write("input.img", data + std::min<std::size_t>(size, 348), size - std::min<std::size_t>(size, 348));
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
