// Differential fuzz entry point: the bytes as an image file of the format
// (file name endings) this target is built for (VREX_FUZZ_EXTENSIONS).
// Wherever the platform's reader accepts the file, ITK 5.2's own image IO,
// run without our code (in this process: a crash of ITK's is a finding too),
// must read it without an error or
// a warning (MetaIO's "file stream is fail after read", a short read) and
// give the same values and geometry; otherwise the process stops, so that
// libFuzzer keeps the input.

#include "vrexException.h"
#include "vrexImageAsReference.h"
#include "vrexImageReaderProcess.h"
#include "vrexPlainItkReadHere.h"
#include "vrexItkImageIO.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  // The platform's reads are answered in this process, by the reader
  // process's own request handler; ITK's plain read runs here too
  // (vrexPlainItkReadHere.h).
  static const bool inThisProcess = (vrex::detail::AnswerImageReadsInThisProcess(), true);
  (void)inThisProcess;
  for (const char* extension : { VREX_FUZZ_EXTENSIONS })
  {
    const std::string path = std::string("input") + extension;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    vrex::Image::Pointer image;
    try
    {
      image = vrex::ItkImageIO::ReadImageFile(path);
    }
    catch (const vrex::Exception&)
    {
      continue; // refused: nothing to compare
    }
    const vrex::testing::ReferenceImage itk = vrex::fuzz::ReadWithPlainItkHere(path);
    std::string difference;
    if (!itk.read)
      difference = "ITK's own reader refuses a file ours accepts: " + itk.error;
    else if (!itk.warnings.empty())
      difference = "ITK's own reader warns on a file ours accepts: " + itk.warnings;
    else
      difference = vrex::testing::FirstDifference(vrex::testing::ImageAsReference(image, itk.size.size()), itk);
    if (!difference.empty())
    {
      std::cerr << path << ": " << difference << std::endl;
      std::abort();
    }
  }
  return 0;
}
