#ifndef VREXIMAGEDATAITEM_H
#define VREXIMAGEDATAITEM_H

#include "vrexCoreExports.h"
#include "vrexPixelType.h"

#include <itkLightObject.h>
#include <itkObjectFactory.h>

#include <memory>
#include <mutex>

class vtkImageData;

namespace vrex
{
// One contiguous, reference-counted block of pixels (components interleaved,
// x running fastest). A sub-item views a part of its parent's block and keeps
// the parent alive. ITK and VTK views of an image share these blocks.
class VREXCORE_EXPORT ImageDataItem : public itk::LightObject
{
public:
  using Self = ImageDataItem;
  using Superclass = itk::LightObject;
  using Pointer = itk::SmartPointer<Self>;
  using ConstPointer = itk::SmartPointer<const Self>;
  const char* GetNameOfClass() const override { return "ImageDataItem"; }

  // numberOfPixels zero-initialised pixels, owned by the item.
  static Pointer New(const PixelType& pixelType, std::size_t numberOfPixels);
  // Wraps foreign memory. With takeOwnership the item releases it with
  // std::free (so it must come from std::malloc); otherwise the caller
  // keeps it alive for the life of the item.
  static Pointer Import(void* data, const PixelType& pixelType, std::size_t numberOfPixels, bool takeOwnership);
  // Wraps memory that keeper keeps alive (shared memory a reader process
  // decoded into): the item holds keeper for its life.
  static Pointer ImportShared(void* data, const PixelType& pixelType, std::size_t numberOfPixels,
                              std::shared_ptr<const void> keeper);
  // numberOfPixels pixels of parent starting at pixel firstPixel.
  static Pointer SubItem(ImageDataItem* parent, std::size_t firstPixel, std::size_t numberOfPixels);

  void* GetData() const { return m_Data; }
  // Size in bytes.
  std::size_t GetSize() const { return m_NumberOfPixels * m_PixelType.GetSize(); }
  std::size_t GetNumberOfPixels() const { return m_NumberOfPixels; }
  const PixelType& GetPixelType() const { return m_PixelType; }
  const ImageDataItem* GetParent() const { return m_Parent; }
  // First pixel within the parent (0 without a parent).
  std::size_t GetFirstPixel() const { return m_FirstPixel; }

  // A vtkImageData over this block (no copy), origin 0, with the given
  // dimensions and spacing; owned by the item. Throws vrex::Exception for
  // component types VTK cannot hold or dimensions that do not fit the block.
  vtkImageData* GetVtkImageData(const unsigned int dimensions[3], const double spacing[3]) const;

protected:
  ImageDataItem(const PixelType& pixelType, std::size_t numberOfPixels);
  ~ImageDataItem() override;

private:
  ImageDataItem(const ImageDataItem&) = delete;
  ImageDataItem& operator=(const ImageDataItem&) = delete;

  PixelType m_PixelType;
  std::size_t m_NumberOfPixels;
  void* m_Data = nullptr;
  bool m_OwnsData = false;
  bool m_Malloced = false;
  Pointer m_Parent;
  std::shared_ptr<const void> m_Keeper;
  std::size_t m_FirstPixel = 0;
  mutable std::mutex m_VtkMutex;
  mutable vtkImageData* m_VtkImageData = nullptr;
};
} // namespace vrex

#endif
