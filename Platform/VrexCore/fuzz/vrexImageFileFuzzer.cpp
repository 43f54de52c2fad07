// Fuzz entry point: the bytes as an image file of each format the platform's
// ITK image IO reads by extension. vrexImageFileFuzzer reads it in this
// process as the reader process reads it (checks, header, pixels): an input
// that ends or stalls this process passes a check it should not, even though
// the workbench would only lose that read. vrexImageReaderHelperFuzzer
// (VREX_FUZZ_THROUGH_HELPER) reads it through the reader process, as the
// product does, which fuzzes the hand-over itself: no input may end this
// process there.

#include "vrexException.h"
#include "vrexItkImageIO.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  for (const char* extension :
       { ".mha", ".png", ".nrrd", ".nii", ".nii.gz", ".hdr", ".vtk", ".gipl", ".gipl.gz", ".bmp", ".jpg", ".tif" })
  {
    const std::string path = std::string("input") + extension;
    std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    try
    {
#ifdef VREX_FUZZ_THROUGH_HELPER
      vrex::ItkImageIO::ReadImageFile(path);
#else
      vrex::ItkImageIO::ReadImageFileInThisProcess(path);
#endif
    }
    catch (const vrex::Exception&)
    {
    }
  }
  return 0;
}
