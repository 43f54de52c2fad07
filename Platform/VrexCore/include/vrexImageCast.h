#ifndef VREXIMAGECAST_H
#define VREXIMAGECAST_H

#include "vrexImageToItk.h"

#include <cstring>

namespace vrex
{
namespace detail
{
template <class TIn, class TOut>
void CastBuffer(const void* input, TOut* output, std::size_t count)
{
  const TIn* values = static_cast<const TIn*>(input);
  for (std::size_t i = 0; i < count; ++i)
    output[i] = static_cast<TOut>(values[i]);
}

template <class TOut>
void CastBufferByType(itk::IOComponentEnum type, const void* input, TOut* output, std::size_t count)
{
  switch (type)
  {
    case itk::IOComponentEnum::UCHAR:
      return CastBuffer<unsigned char>(input, output, count);
    case itk::IOComponentEnum::CHAR:
      return CastBuffer<signed char>(input, output, count);
    case itk::IOComponentEnum::USHORT:
      return CastBuffer<unsigned short>(input, output, count);
    case itk::IOComponentEnum::SHORT:
      return CastBuffer<short>(input, output, count);
    case itk::IOComponentEnum::UINT:
      return CastBuffer<unsigned int>(input, output, count);
    case itk::IOComponentEnum::INT:
      return CastBuffer<int>(input, output, count);
    case itk::IOComponentEnum::ULONG:
      return CastBuffer<unsigned long>(input, output, count);
    case itk::IOComponentEnum::LONG:
      return CastBuffer<long>(input, output, count);
    case itk::IOComponentEnum::ULONGLONG:
      return CastBuffer<unsigned long long>(input, output, count);
    case itk::IOComponentEnum::LONGLONG:
      return CastBuffer<long long>(input, output, count);
    case itk::IOComponentEnum::FLOAT:
      return CastBuffer<float>(input, output, count);
    case itk::IOComponentEnum::DOUBLE:
      return CastBuffer<double>(input, output, count);
    default:
      throw AccessByItkException("Cannot cast pixels of component type " + PixelType::ComponentTypeToString(type) +
                                 ".");
  }
}
} // namespace detail

// A new scalar ITK image of the image's size and geometry whose pixels are
// the image's (channel 0) cast to TItkImage's pixel type; any scalar
// component type is accepted. Throws AccessByItkException for another
// dimension or a multi-component image.
template <class TItkImage>
void CastToItkImage(const Image* image, itk::SmartPointer<TItkImage>& output)
{
  using TOut = typename TItkImage::PixelType;
  constexpr unsigned int D = TItkImage::ImageDimension;
  static_assert(detail::PixelTraits<TOut>::Kind == itk::IOPixelEnum::SCALAR, "CastToItkImage needs a scalar image");
  if (!image || !image->IsInitialized())
    throw AccessByItkException("Cannot cast a null or uninitialised image.");
  if (image->GetDimension() != D)
    throw AccessByItkException(detail::DimensionMismatchText(image->GetDimension(), D));
  const PixelType type = image->GetPixelType(0);
  if (type.GetNumberOfComponents() != 1)
    throw AccessByItkException("Cannot cast an image of pixel type " + type.GetTypeAsString() + " with " +
                               std::to_string(type.GetNumberOfComponents()) + " components to a scalar ITK image.");
  auto result = TItkImage::New();
  detail::SetItkGeometry(image, result.GetPointer());
  result->Allocate();
  TOut* out = result->GetBufferPointer();
  const unsigned int steps = D == image->GetSpatialDimension() ? 1 : image->GetDimension(image->GetSpatialDimension());
  for (unsigned int t = 0; t < steps; ++t)
  {
    auto item = image->GetVolumeData(static_cast<int>(t), 0);
    detail::CastBufferByType(type.GetComponentType(), item->GetData(), out, item->GetNumberOfPixels());
    out += item->GetNumberOfPixels();
  }
  output = result;
}

// A toolkit image (new when output is null) initialised from the ITK image's
// size, origin, spacing and direction with one channel, with a copy of its
// pixels. A 2D ITK image gives a dimension-2 image (z-bounds [0, 0]); a 4D
// one a 3D+t image whose fourth origin and spacing are the first time point
// and the step duration in ms.
template <class TItkImage>
void CastToVrexImage(const TItkImage* itkImage, itk::SmartPointer<Image>& output)
{
  if (!itkImage)
    vrexThrow() << "Cannot convert a null ITK image.";
  if (itkImage->GetBufferedRegion() != itkImage->GetLargestPossibleRegion() || !itkImage->GetBufferPointer())
    vrexThrow() << "Cannot convert an ITK image whose buffer does not hold its whole region.";
  if (output.IsNull())
    output = Image::New();
  output->InitializeByItk(itkImage);
  const auto* buffer = reinterpret_cast<const unsigned char*>(itkImage->GetBufferPointer());
  const unsigned int steps = TItkImage::ImageDimension == 4 ? output->GetDimension(3) : 1;
  for (unsigned int t = 0; t < steps; ++t)
  {
    auto item = output->GetVolumeData(static_cast<int>(t), 0);
    output->SetVolume(buffer + t * item->GetSize(), static_cast<int>(t), 0, item->GetSize());
  }
}

template <class TItkImage>
void CastToVrexImage(const itk::SmartPointer<TItkImage>& itkImage, itk::SmartPointer<Image>& output)
{
  CastToVrexImage(itkImage.GetPointer(), output);
}

// A new toolkit image with a copy of the ITK image.
template <class TItkImage>
Image::Pointer ImportItkImage(const TItkImage* itkImage)
{
  Image::Pointer image;
  CastToVrexImage(itkImage, image);
  return image;
}
} // namespace vrex

#endif
