/*
 * Reduces a mask image to a 0/1 mask for one time step. The latest result is cached under its mask
 * step and the mask image's modified time, so repeated calls for one step cost nothing until the
 * mask is edited or replaced.
 */
#include "vrexImageMaskGenerator.h"

#include "vrexStatisticsImageHelpers.h"

namespace vrex
{
ImageMaskGenerator::ImageMaskGenerator() = default;
ImageMaskGenerator::~ImageMaskGenerator() = default;

void ImageMaskGenerator::SetInputImage(const Image* image)
{
  if (m_InputImage.GetPointer() == image)
    return;
  m_InputImage = image;
  Modified();
}

void ImageMaskGenerator::SetImageMask(const Image* mask)
{
  if (m_Mask.GetPointer() == mask)
    return;
  // The checks run before the member is assigned, so one that throws leaves the previous mask in
  // place. The grid is compared here only if the input image was set first; CheckMaskFitsImage
  // compares it again with the image it is given.
  if (mask)
  {
    statistics::CheckScalarImage(mask, "mask image");
    if (m_InputImage)
    {
      statistics::CheckSameGrid(m_InputImage, mask, "mask image");
      statistics::CheckTimeSteps(m_InputImage, mask, "mask image");
    }
  }
  m_Mask = mask;
  // The cache key holds only step and time, not which mask image they came from, so a new mask
  // must drop the old result.
  m_Cached = nullptr;
  Modified();
}

MaskGenerator::MaskImageType::Pointer ImageMaskGenerator::GetMask(unsigned int timeStep)
{
  if (!m_Mask)
    vrexThrow() << "The image mask generator has no mask image.";
  const unsigned int step = statistics::MaskTimeStep(m_Mask, timeStep);
  // Callers get the cached image itself, so writing to it would change what later calls return.
  if (m_Cached && m_CachedStep == step && m_CachedTime == m_Mask->GetMTime())
    return m_Cached;
  auto mask = statistics::NewMaskImage(m_Mask);
  MaskPixelType* out = mask->GetBufferPointer();
  const std::size_t count = statistics::VoxelsPerStep(m_Mask);
  const ImageDataItem::Pointer item = m_Mask->GetVolumeData(static_cast<int>(step));
  statistics::DispatchComponentType(m_Mask->GetPixelType().GetComponentType(), [&](auto typeTag) {
    using T = std::remove_const_t<std::remove_pointer_t<decltype(typeTag)>>;
    const T* in = static_cast<const T*>(item->GetData());
    // Labels merge here: voxels of 3 and 7 both become 1, and only 0 stays outside.
    for (std::size_t i = 0; i < count; ++i)
      out[i] = in[i] != T(0) ? 1 : 0;
  });
  m_Cached = mask;
  m_CachedStep = step;
  m_CachedTime = m_Mask->GetMTime();
  return mask;
}

void ImageMaskGenerator::CheckMaskFitsImage(const Image* image) const
{
  if (!m_Mask)
    vrexThrow() << "The image mask generator has no mask image.";
  statistics::CheckScalarImage(m_Mask, "mask image");
  statistics::CheckSameGrid(image, m_Mask, "mask image");
  statistics::CheckTimeSteps(image, m_Mask, "mask image");
}

itk::ModifiedTimeType ImageMaskGenerator::GetMTime() const
{
  auto time = MaskGenerator::GetMTime();
  if (m_InputImage && m_InputImage->GetMTime() > time)
    time = m_InputImage->GetMTime();
  if (m_Mask && m_Mask->GetMTime() > time)
    time = m_Mask->GetMTime();
  return time;
}
} // namespace vrex
