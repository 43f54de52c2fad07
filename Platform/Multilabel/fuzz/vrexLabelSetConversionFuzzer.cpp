// Fuzz entry point: the bytes as a NRRD and as a MetaImage file, each image
// read made a segmentation as the workbench's "--segmentation" does. Reading
// and converting either work or refuse with a vrex::Exception naming the
// image. The process may take 2 GB of address space beyond what it holds at
// its start, so that the conversion's memory check is what refuses images
// too large to convert, wherever the test runs (not under the sanitizers,
// whose shadow memory is address space).

#include <crgAddressSpaceLimit.h>
#include <vrexException.h>
#include <vrexItkImageIO.h>
#include <vrexLabelSetImageHelper.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  crg::testing::limitAddressSpaceOnce(std::uint64_t(2) << 30);
  for (const char* extension : { ".nrrd", ".mha" })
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
      continue;
    }
    try
    {
      vrex::ConvertImageToLabelSetImage(image, path);
    }
    catch (const vrex::Exception& e)
    {
      if (std::string(e.GetDescription()).find("\"" + path + "\" cannot become a segmentation") == std::string::npos)
        std::abort();
    }
  }
  return 0;
}
