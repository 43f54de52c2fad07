// Loading libCRGIO registers ITK's image formats. This test's own code
// registers none (the folder builds without ITK's registration manager), so
// what it finds comes from the library.
#include "crgGenericImageReader.h"

#include "itkImageIOFactory.h"
#include "itkObjectFactoryBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
  // Filters the registered factory names down to the expected ones and compares the result as an
  // ordered list, so a missing format, a format registered twice or two swapped formats fail,
  // while factories outside the list are ignored.
  TEST(IOFactoryRegistration, LibraryRegistersTheImageFormatsInOrder)
  {
#ifdef ITK_IO_FACTORY_REGISTER_MANAGER
    // FAIL() returns from the test body, so nothing below it runs in such a build.
    FAIL() << "built with ITK's registration manager; the test cannot tell who registered the formats";
#endif
    // Use the library so that it is certainly loaded.
    ASSERT_NE(crg::io::GenericImageReader::New(), nullptr);

    const std::vector<std::string> expected = {
      "BMPImageIOFactory",   "BioRadImageIOFactory", "Bruker2dseqImageIOFactory", "GDCMImageIOFactory",
      "GE4ImageIOFactory",   "GE5ImageIOFactory",    "GiplImageIOFactory",        "HDF5ImageIOFactory",
      "JPEGImageIOFactory",  "JPEG2000ImageIOFactory", "LSMImageIOFactory",       "MINCImageIOFactory",
      "MRCImageIOFactory",   "MetaImageIOFactory",   "NiftiImageIOFactory",       "NrrdImageIOFactory",
      "PNGImageIOFactory",   "StimulateImageIOFactory", "TIFFImageIOFactory",     "VTKImageIOFactory"};

    std::vector<std::string> registered;
    for (auto* factory : itk::ObjectFactoryBase::GetRegisteredFactories())
    {
      registered.emplace_back(factory->GetNameOfClass());
    }
    // Each format once, in the library's order.
    std::vector<std::string> imageFactories;
    // copy_if keeps registration order and repeats: a second PNG factory would give 21 names
    // against the 20 expected.
    std::copy_if(registered.begin(), registered.end(), std::back_inserter(imageFactories),
                 [&](const std::string& name) {
                   return std::find(expected.begin(), expected.end(), name) != expected.end();
                 });
    EXPECT_EQ(imageFactories, expected);
  }

  TEST(IOFactoryRegistration, FormatsAreFoundByName)
  {
    ASSERT_NE(crg::io::GenericImageReader::New(), nullptr);
    // The files need not exist. x.nii.gz covers a name with two extensions.
    const std::pair<const char*, const char*> cases[] = {
      {"x.png", "PNGImageIO"},   {"x.nrrd", "NrrdImageIO"}, {"x.mha", "MetaImageIO"},
      {"x.nii.gz", "NiftiImageIO"}, {"x.dcm", "GDCMImageIO"}, {"x.tif", "TIFFImageIO"},
      {"x.vtk", "VTKImageIO"},   {"x.bmp", "BMPImageIO"},   {"x.jpg", "JPEGImageIO"}};
    for (const auto& [fileName, ioName] : cases)
    {
      SCOPED_TRACE(fileName);
      // Write mode lets each format judge by the file name; read mode would have to open the file.
      auto io = itk::ImageIOFactory::CreateImageIO(fileName, itk::ImageIOFactory::WriteMode);
      // Fatal, because the next line dereferences io; the names after a failing one are then not
      // tried.
      ASSERT_NE(io, nullptr);
      EXPECT_STREQ(io->GetNameOfClass(), ioName);
    }
  }
} // namespace
