// Fuzz entry point: the bytes as an image file of each format the framework
// reads by extension (ITK picks its reader by name and content).

#include "crgGenericImageReader.h"

#include "itkMacro.h"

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
      crg::io::GenericImageReader::Pointer reader = crg::io::GenericImageReader::New();
      reader->setFileName(path);
      unsigned int dimensions = 0;
      crg::io::GenericImageReader::IOPixelType pixelType;
      crg::io::GenericImageReader::IOComponentType componentType;
      reader->GetOutput(dimensions, pixelType, componentType);
    }
    catch (const itk::ExceptionObject&)
    {
    }
  }
  return 0;
}
