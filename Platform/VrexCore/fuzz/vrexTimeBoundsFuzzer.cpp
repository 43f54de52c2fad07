// Fuzz entry point: the bytes set the time axis of a small 4D image (origin,
// step duration and, where they fit, the bounds of every step), which is
// written as MetaImage and NRRD and read back. The bounds must come back as
// written, and the start of every step of the read image must map back to
// that step.

#include "vrexArbitraryTimeGeometry.h"
#include "vrexException.h"
#include "vrexImageCast.h"
#include "vrexItkImageIO.h"

#include <itkImage.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
double take(const std::uint8_t*& data, std::size_t& size)
{
  double value = 0.0;
  if (size >= sizeof(value))
  {
    std::memcpy(&value, data, sizeof(value));
    data += sizeof(value);
    size -= sizeof(value);
  }
  return value;
}

void check(bool condition)
{
  if (!condition)
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size < 1)
    return 0;
  const unsigned int steps = 1 + data[0] % 16;
  ++data;
  --size;
  using ImageType = itk::Image<short, 4>;
  auto itkImage = ImageType::New();
  itkImage->SetRegions(ImageType::SizeType{ { 2, 2, 1, steps } });
  itkImage->Allocate(true);
  auto origin = itkImage->GetOrigin();
  auto spacing = itkImage->GetSpacing();
  origin[3] = take(data, size);
  spacing[3] = take(data, size);
  // ITK ends the process on an image whose index-to-point matrix is not
  // finite; no image of the readers can hold such a time axis.
  if (!std::isfinite(origin[3]) || !std::isfinite(spacing[3]))
    return 0;
  vrex::Image::Pointer image;
  try
  {
    itkImage->SetOrigin(origin);
    itkImage->SetSpacing(spacing);
    vrex::CastToVrexImage(itkImage.GetPointer(), image);
  }
  catch (const std::exception&)
  {
    return 0; // a time axis the image refuses
  }
  if (size >= 2 * steps * sizeof(double))
  {
    std::vector<double> bounds;
    for (unsigned int i = 0; i < 2 * steps; ++i)
      bounds.push_back(take(data, size));
    auto timeGeometry = vrex::ArbitraryTimeGeometry::New();
    try
    {
      for (unsigned int t = 0; t < steps; ++t)
        timeGeometry->AppendNewTimeStepClone(image->GetGeometry(0), bounds[2 * t], bounds[2 * t + 1]);
      image->SetTimeGeometry(timeGeometry);
    }
    catch (const vrex::Exception&)
    {
    }
  }
  const std::string written = vrex::ItkImageIO::BoundsOfTimeGeometry(image->GetTimeGeometry());
  const bool boundsFit = vrex::ItkImageIO::TimeGeometryFromBounds(written, image->GetGeometry(0), steps).IsNotNull();
  for (const char* path : { "input.mha", "input.nrrd" })
  {
    vrex::Image::Pointer read;
    try
    {
      vrex::ItkImageIO::WriteImageFile(image, path);
      read = vrex::ItkImageIO::ReadImageFile(path);
    }
    catch (const vrex::Exception&)
    {
      continue; // a header the formats cannot hold
    }
    const vrex::TimeGeometry* time = read->GetTimeGeometry();
    check(time->CountTimeSteps() == steps);
    if (boundsFit)
      check(vrex::ItkImageIO::BoundsOfTimeGeometry(time) == written);
    for (vrex::TimeStepType s = 0; s < steps; ++s)
      check(time->TimePointToTimeStep(time->GetMinimumTimePoint(s)) == s);
  }
  return 0;
}
