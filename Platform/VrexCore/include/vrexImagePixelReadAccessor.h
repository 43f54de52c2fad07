#ifndef VREXIMAGEPIXELREADACCESSOR_H
#define VREXIMAGEPIXELREADACCESSOR_H

#include "vrexImage.h"

#include <itkIndex.h>

#include <string>
#include <vector>

namespace vrex
{
// Typed reads of single pixels of a one-component scalar image whose
// component type is TPixel. VDimension is the image's spatial dimension (one
// volume: item, or time step 0 of channel 0) or its dimension with time (all
// steps of channel 0, index[sd] being the time step). Throws vrex::Exception
// on a type or dimension mismatch and for indices outside the image.
template <class TPixel, unsigned int VDimension = 3>
class ImagePixelReadAccessor
{
public:
  using IndexType = itk::Index<VDimension>;

  explicit ImagePixelReadAccessor(const Image* image, const ImageDataItem* item = nullptr)
    : m_Image(image)
  {
    if (!image || !image->IsInitialized())
      vrexThrow() << "Cannot read pixels of a null or uninitialised image.";
    const PixelType expected = MakePixelTypeOfPixel<TPixel>();
    if (image->GetPixelType(0) != expected)
      vrexThrow() << "Cannot read pixels of type " << expected.GetTypeAsString() << " from an image of type "
                  << image->GetPixelType(0).GetTypeAsString() << " with "
                  << image->GetPixelType(0).GetNumberOfComponents() << " component(s).";
    const unsigned int spatial = image->GetSpatialDimension();
    if (VDimension != spatial && VDimension != image->GetDimension())
      vrexThrow() << "Cannot read pixels of a " << image->GetDimension() << "-dimensional image with a "
                  << VDimension << "-dimensional index.";
    if (item)
      m_Item = item;
    else if (VDimension == spatial)
      m_Item = image->GetVolumeData(0, 0);
    else
      m_Item = image->GetChannelData(0);
    if (m_Item.IsNull())
      vrexThrow() << "The time steps of the image do not lie in one pixel buffer.";
    for (unsigned int i = 0; i < VDimension; ++i)
      m_Size[i] = image->GetDimension(static_cast<int>(i));
    std::size_t count = 1;
    for (unsigned int i = 0; i < VDimension; ++i)
      count *= m_Size[i];
    if (count != m_Item->GetNumberOfPixels())
      vrexThrow() << "The given pixel item does not match the image's size.";
  }

  TPixel GetPixelByIndex(const IndexType& index) const { return Data()[Offset(index, 1)]; }

  // n pixels starting at index, running along x (and on into the next rows).
  std::vector<TPixel> GetConsecutivePixelsAsVector(const IndexType& index, std::size_t n) const
  {
    const std::size_t offset = Offset(index, n);
    return std::vector<TPixel>(Data() + offset, Data() + offset + n);
  }

  const TPixel* GetData() const { return Data(); }

private:
  const TPixel* Data() const { return static_cast<const TPixel*>(m_Item->GetData()); }

  std::size_t Offset(const IndexType& index, std::size_t count) const
  {
    std::size_t offset = 0;
    std::size_t stride = 1;
    for (unsigned int i = 0; i < VDimension; ++i)
    {
      if (index[i] < 0 || static_cast<std::size_t>(index[i]) >= m_Size[i])
        vrexThrow() << "The index " << index << " lies outside the image.";
      offset += static_cast<std::size_t>(index[i]) * stride;
      stride *= m_Size[i];
    }
    if (offset + count > m_Item->GetNumberOfPixels())
      vrexThrow() << count << " pixels from index " << index << " run past the end of the image.";
    return offset;
  }

  Image::ConstPointer m_Image;
  ImageDataItem::ConstPointer m_Item;
  std::size_t m_Size[VDimension];
};

// The components of the pixel at index (time step 0, channel 0) as
// "(c0, c1, c2[, c3])" in the default stream notation; throws
// vrex::Exception for an index outside the image.
VREXCORE_EXPORT std::string ConvertCompositePixelValueToString(const Image* image, const itk::Index<3>& index);

// One component of the voxel at index of volume (one time step of channel
// 0; a 2D image is one slice), as double: element components ×
// (x + nx·(y + ny·z)) + component of the volume's buffer. Unlike
// ImagePixelReadAccessor it reads pixels of any component count (vector,
// RGB, tensor). Throws vrex::Exception when TComponent is not the image's
// component type, when the volume is missing or does not hold nx·ny·nz
// pixels of the image's type, when the index lies outside the image or
// when component is not below the number of components. Instances: the
// integer types from char to unsigned long long, float, double and long
// double.
template <class TComponent>
double ReadPixelComponent(const Image* image,
                          const ImageDataItem* volume,
                          const itk::Index<3>& index,
                          unsigned int component);
} // namespace vrex

#endif
