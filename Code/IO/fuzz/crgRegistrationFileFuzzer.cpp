// Fuzz entry point: a registration file, read eagerly and lazily. The field
// file "field3D_D_field.nrrd" that corpus entries name (a small 3D field of
// the fixtures' grid) lies beside the input, so that their kernels are built
// for real. The process may take 4 GB of address space beyond what it holds
// at its start, so that what a file claims is refused by that limit wherever
// the test runs (under the sanitizers, whose shadow memory is address space,
// no limit can be set: there the kernels are read lazily only, which
// computes nothing).

#include "crgAddressSpaceLimit.h"
#include "crgRegistrationFileReader.h"

#include "itkImage.h"
#include "itkImageFileWriter.h"
#include "itkMacro.h"
#include "itkVector.h"

#include <cstddef>
#include <cstdint>
#include <fstream>

namespace
{
  // The field, once per process.
  void writeFieldOnce()
  {
    static const bool written = []() {
      using FieldType = itk::Image<itk::Vector<double, 3>, 3>;
      FieldType::Pointer field = FieldType::New();
      field->SetRegions(FieldType::SizeType{ { 4, 4, 4 } });
      const double origin[3] = { -4.0, -3.0, -2.0 };
      const double spacing[3] = { 2.0, 1.5, 1.0 };
      field->SetOrigin(origin);
      field->SetSpacing(spacing);
      field->Allocate();
      field->FillBuffer(itk::Vector<double, 3>(0.5));
      using WriterType = itk::ImageFileWriter<FieldType>;
      WriterType::Pointer writer = WriterType::New();
      writer->SetInput(field);
      writer->SetFileName("field3D_D_field.nrrd");
      writer->Update();
      return true;
    }();
    static_cast<void>(written);
  }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  crg::testing::limitAddressSpaceOnce(std::uint64_t(4) << 30);
  writeFieldOnce();
  const char* path = "input.crgr";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  for (const bool lazy : { false, true })
  {
    if (crg::testing::underSanitizer && !lazy)
    {
      continue;
    }
    try
    {
      crg::io::RegistrationFileReader::Pointer reader = crg::io::RegistrationFileReader::New();
      reader->setPreferLazyLoading(lazy);
      reader->read(path);
    }
    catch (const itk::ExceptionObject&)
    {
    }
  }
  return 0;
}
