// NIfTI and Analyze files open with the values nibabel's get_fdata() gives
// (scl_slope·stored + scl_inter): nibabel's own test files (with their voxel
// sizes and time step too) and the scaled files nibabel writes; files ITK's
// reader cannot read are refused by name, but for NIfTI-2, read by the
// platform itself.

#include "vrexException.h"
#include "vrexImage.h"
#include "vrexItkImageIO.h"
#include "vrexNibabelReference.h"
#include "vrexReferenceReaders.h"
#include "vrexTestFiles.h"

#include <itkImageIOBase.h>
#include <itkImageIOFactory.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using vrex::testing::Absolute;

const char* const NibabelTestData = "/usr/lib/python3/dist-packages/nibabel/tests/data";

template <class T>
void AppendValues(const void* data, std::size_t count, std::vector<double>& values)
{
  const T* typed = static_cast<const T*>(data);
  values.insert(values.end(), typed, typed + count);
}

// The image's values in memory order (the first axis fastest).
std::vector<double> ValuesOf(const vrex::Image* image)
{
  std::vector<double> values;
  vrex::ImageDataItem::Pointer block = image->GetChannelData(0);
  const vrex::PixelType type = image->GetPixelType(0);
  const std::size_t count = block->GetSize() / (type.GetBpe() / 8);
  const void* data = block->GetData();
  switch (type.GetComponentType())
  {
    case itk::IOComponentEnum::UCHAR: AppendValues<unsigned char>(data, count, values); break;
    case itk::IOComponentEnum::CHAR: AppendValues<signed char>(data, count, values); break;
    case itk::IOComponentEnum::USHORT: AppendValues<unsigned short>(data, count, values); break;
    case itk::IOComponentEnum::SHORT: AppendValues<short>(data, count, values); break;
    case itk::IOComponentEnum::UINT: AppendValues<unsigned int>(data, count, values); break;
    case itk::IOComponentEnum::INT: AppendValues<int>(data, count, values); break;
    case itk::IOComponentEnum::ULONG: AppendValues<unsigned long>(data, count, values); break;
    case itk::IOComponentEnum::LONG: AppendValues<long>(data, count, values); break;
    case itk::IOComponentEnum::FLOAT: AppendValues<float>(data, count, values); break;
    case itk::IOComponentEnum::DOUBLE: AppendValues<double>(data, count, values); break;
    default: ADD_FAILURE() << "unexpected component type " << type.GetComponentTypeAsString();
  }
  return values;
}

// The axes' sizes without the trailing axes of size 1.
std::vector<std::size_t> Trimmed(std::vector<std::size_t> shape)
{
  while (shape.size() > 1 && shape.back() == 1)
    shape.pop_back();
  return shape;
}

// Whether ITK 5.2's own reader reads the file (header and data) as an image
// the platform holds: up to four axes beyond the trailing ones of size 1,
// one component.
bool ItkReads(const std::string& path)
{
  itk::ImageIOBase::Pointer io =
    itk::ImageIOFactory::CreateImageIO(path.c_str(), itk::ImageIOFactory::IOFileModeEnum::ReadMode);
  if (!io)
    return false;
  try
  {
    io->SetFileName(path);
    io->ReadImageInformation();
    std::vector<std::size_t> shape;
    for (unsigned int i = 0; i < io->GetNumberOfDimensions(); ++i)
      shape.push_back(io->GetDimensions(i));
    if (Trimmed(shape).size() > 4 || io->GetNumberOfComponents() != 1)
      return false;
    std::vector<char> buffer(io->GetImageSizeInBytes());
    io->Read(buffer.data());
    return true;
  }
  catch (const itk::ExceptionObject&)
  {
    return false;
  }
}

// The file opens with nibabel's shape and values (float precision).
void ExpectNibabelValues(const std::string& path, const vrex::testing::NibabelImage& reference)
{
  vrex::Image::Pointer image;
  try
  {
    image = vrex::ItkImageIO::ReadImageFile(path);
  }
  catch (const vrex::Exception& e)
  {
    FAIL() << e.what();
  }
  std::vector<std::size_t> shape;
  for (unsigned int i = 0; i < image->GetDimension(); ++i)
    shape.push_back(image->GetDimension(static_cast<int>(i)));
  EXPECT_EQ(Trimmed(reference.shape), Trimmed(shape));
  const std::vector<double> values = ValuesOf(image);
  ASSERT_EQ(reference.values.size(), values.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < values.size(); ++i)
  {
    const double want = reference.values[i];
    const bool equal = std::isnan(want) ? std::isnan(values[i])
                                        : std::abs(values[i] - want) <= 1e-5 * std::max(1.0, std::abs(want));
    if (!equal && differing++ < 3)
      ADD_FAILURE() << "value " << i << ": " << values[i] << " instead of " << want;
  }
  EXPECT_EQ(0u, differing) << "of " << values.size() << " values";
}

// The file opens with nibabel's voxel sizes and, for a series, its time step
// in milliseconds by the file's time unit (an unknown unit taken as seconds).
void ExpectNibabelGeometry(const std::string& path, const vrex::testing::ReferenceImage& reference)
{
  ASSERT_TRUE(reference.read) << reference.error;
  const vrex::Image::Pointer image = vrex::ItkImageIO::ReadImageFile(path);
  const vrex::Vector3D spacing = image->GetGeometry(0)->GetSpacing();
  for (unsigned int axis = 0; axis < image->GetSpatialDimension() && axis < reference.spacing.size(); ++axis)
    EXPECT_NEAR(reference.spacing[axis], spacing[axis], 1e-6 * reference.spacing[axis]) << "axis " << axis;
  const vrex::TimeGeometry* time = image->GetTimeGeometry();
  if (time->CountTimeSteps() < 2)
    return;
  ASSERT_GE(reference.spacing.size(), 4u);
  const double milliseconds =
    reference.timeUnit == "msec" ? 1.0 : reference.timeUnit == "usec" ? 0.001 : 1000.0;
  EXPECT_DOUBLE_EQ(static_cast<double>(static_cast<float>(reference.spacing[3])) * milliseconds,
                   time->GetMaximumTimePoint(0) - time->GetMinimumTimePoint(0))
    << "time unit " << reference.timeUnit;
}

bool HasSuffix(const std::string& text, const std::string& suffix)
{
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

TEST(vrexItkImageIOTrueValues, NibabelsTestFilesOpenWithNibabelsValuesOrAreRefusedByName)
{
  std::vector<std::string> paths;
  for (const auto& entry : fs::directory_iterator(NibabelTestData))
  {
    const std::string path = entry.path().string();
    // The platform's NIfTI and Analyze extensions; a pair by its header.
    if (HasSuffix(path, ".nii") || HasSuffix(path, ".nii.gz") || HasSuffix(path, ".hdr"))
      paths.push_back(path);
  }
  std::sort(paths.begin(), paths.end());
  ASSERT_FALSE(paths.empty()) << "python3-nibabel is not installed";
  std::size_t compared = 0;
  std::string comparedNames;
  bool functionalCompared = false;
  const std::vector<vrex::testing::ReferenceImage> geometries = vrex::testing::ReadWithNibabelReference(paths);
  for (std::size_t i = 0; i < paths.size(); ++i)
  {
    const std::string& path = paths[i];
    SCOPED_TRACE(path);
    const bool itkReads = ItkReads(path);
    const vrex::testing::NibabelImage reference = vrex::testing::ReadWithNibabel(path);
    // NIfTI-2 is beyond ITK 5.2: the platform decodes it itself, and reads
    // it with nibabel's values or refuses it by name (CIFTI-2's six axes).
    std::string refusal;
    bool opens = itkReads;
    if (!itkReads)
    {
      try
      {
        vrex::ItkImageIO::ReadImageFile(path);
        opens = true;
      }
      catch (const vrex::Exception& e)
      {
        refusal = e.what();
      }
    }
    if (opens && reference.read)
    {
      ExpectNibabelValues(path, reference);
      ExpectNibabelGeometry(path, geometries[i]);
      ++compared;
      comparedNames += " " + fs::path(path).filename().string();
      functionalCompared = functionalCompared || HasSuffix(path, "/functional.nii");
    }
    else if (opens && !itkReads)
      ADD_FAILURE() << "a file neither ITK's reader nor nibabel reads opened";
    else if (!opens)
      EXPECT_NE(std::string::npos, refusal.find(path)) << refusal;
  }
  EXPECT_GE(compared, 7u) << comparedNames;
  EXPECT_NE(std::string::npos, comparedNames.find(" example_nifti2.nii.gz")) << comparedNames;
  EXPECT_TRUE(functionalCompared);
}

TEST(vrexItkImageIOTrueValues, ScaledFilesNibabelWritesOpenWithNibabelsValues)
{
  const std::vector<vrex::testing::ScaledNiftiFile> files = vrex::testing::WriteScaledNiftiWithNibabel(Absolute(""));
  ASSERT_EQ(12u, files.size());
  for (const vrex::testing::ScaledNiftiFile& file : files)
  {
    SCOPED_TRACE(file.storedType + " " + file.form);
    const vrex::testing::NibabelImage reference = vrex::testing::ReadWithNibabel(file.path);
    ASSERT_TRUE(reference.read);
    ExpectNibabelValues(file.path, reference);
  }
}
} // namespace
