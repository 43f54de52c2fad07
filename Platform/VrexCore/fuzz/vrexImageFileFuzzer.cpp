// Fuzz entry point: the bytes as an image file of each format the platform's
// ITK image IO reads by extension, opened as the workbench opens a file
// (IOUtil::Load: the reader chosen by the file's type, its confidence, the
// read) and its header read alone (ItkImageIO::ReadImageHeader). In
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
  for (const char* extension :
       { ".mha", ".png", ".nrrd", ".nii", ".nii.gz", ".hdr", ".vtk", ".gipl", ".gipl.gz", ".bmp", ".jpg", ".tif" })
  {
    const std::string path = std::string("input") + extension;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    vrex::ItkImageIO::MetaData header;
    vrex::ItkImageIO::ReadImageHeader(path, header);
    try
    {
      vrex::IOUtil::Load(path);
    }
    catch (const vrex::Exception&)
    {
    }
  }
  return 0;
}
