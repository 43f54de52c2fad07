/*
 * Derives a 0/1 mask from an image: voxels equal to the ignored value become 0, the rest 1. The
 * setters mark the generator modified only on a real change, and GetMTime adds the image's own
 * time, so the statistics calculator sees a new setting as well as edited pixels. GetMask builds a
 * new mask at each call.
 */
#include "vrexIgnorePixelMaskGenerator.h"

#include "vrexStatisticsImageHelpers.h"

namespace vrex
{
IgnorePixelMaskGenerator::IgnorePixelMaskGenerator() = default;
IgnorePixelMaskGenerator::~IgnorePixelMaskGenerator() = default;

void IgnorePixelMaskGenerator::SetInputImage(const Image* image)
{
  if (m_InputImage.GetPointer() == image)
    return;
  m_InputImage = image;
  Modified();
}

void IgnorePixelMaskGenerator::SetIgnoredPixelValue(double value)
{
  if (value == m_IgnoredValue)
    return;
  m_IgnoredValue = value;
  Modified();
}

MaskGenerator::MaskImageType::Pointer IgnorePixelMaskGenerator::GetMask(unsigned int timeStep)
{
  statistics::CheckScalarImage(m_InputImage, "input image of the ignore-pixel mask");
  const unsigned int step = statistics::MaskTimeStep(m_InputImage, timeStep);
  auto mask = statistics::NewMaskImage(m_InputImage);
  MaskPixelType* out = mask->GetBufferPointer();
  const std::size_t count = statistics::VoxelsPerStep(m_InputImage);
  // The smart pointer keeps the volume data alive while the loop reads its raw buffer.
  const ImageDataItem::Pointer item = m_InputImage->GetVolumeData(static_cast<int>(step));
  const double ignored = m_IgnoredValue;
  statistics::DispatchComponentType(m_InputImage->GetPixelType().GetComponentType(), [&](auto typeTag) {
    using T = std::remove_const_t<std::remove_pointer_t<decltype(typeTag)>>;
    const T* in = static_cast<const T*>(item->GetData());
    // The comparison runs in double: with an ignored value of 0.1, a float voxel of 0.1f widens to
    // about 0.1000000015 and stays 1. A NaN ignored value matches no voxel.
    for (std::size_t i = 0; i < count; ++i)
      out[i] = static_cast<double>(in[i]) == ignored ? 0 : 1;
  });
  return mask;
}

void IgnorePixelMaskGenerator::CheckMaskFitsImage(const Image* image) const
{
  statistics::CheckScalarImage(m_InputImage, "input image of the ignore-pixel mask");
  statistics::CheckSameGrid(image, m_InputImage, "input image of the ignore-pixel mask");
  statistics::CheckTimeSteps(image, m_InputImage, "input image of the ignore-pixel mask");
}

itk::ModifiedTimeType IgnorePixelMaskGenerator::GetMTime() const
{
  auto time = MaskGenerator::GetMTime();
  if (m_InputImage && m_InputImage->GetMTime() > time)
    time = m_InputImage->GetMTime();
  return time;
}
} // namespace vrex
