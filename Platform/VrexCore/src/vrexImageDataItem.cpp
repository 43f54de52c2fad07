/*
 * Manages blocks of raw pixels and presents them to VTK without copying. Four factories create the
 * items: one allocates zeroed memory, two wrap memory handed in, and one points into a parent
 * block. They differ in who releases the memory, which the destructor decides from the flags they
 * set. The VTK view is built on first request, kept in the item and adjusted on later requests
 * under a mutex.
 */
#include "vrexImageDataItem.h"

#include "vrexException.h"

#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace vrex
{
namespace
{
// Gives the VTK scalar type of the same C++ type, or -1 where the switch has no counterpart, which
// GetVtkImageData turns into an exception. CHAR maps to VTK_SIGNED_CHAR because the signedness of
// plain VTK_CHAR depends on the platform.
int VtkTypeOf(itk::IOComponentEnum type)
{
  switch (type)
  {
    case itk::IOComponentEnum::UCHAR:
      return VTK_UNSIGNED_CHAR;
    case itk::IOComponentEnum::CHAR:
      return VTK_SIGNED_CHAR;
    case itk::IOComponentEnum::USHORT:
      return VTK_UNSIGNED_SHORT;
    case itk::IOComponentEnum::SHORT:
      return VTK_SHORT;
    case itk::IOComponentEnum::UINT:
      return VTK_UNSIGNED_INT;
    case itk::IOComponentEnum::INT:
      return VTK_INT;
    case itk::IOComponentEnum::ULONG:
      return VTK_UNSIGNED_LONG;
    case itk::IOComponentEnum::LONG:
      return VTK_LONG;
    case itk::IOComponentEnum::ULONGLONG:
      return VTK_UNSIGNED_LONG_LONG;
    case itk::IOComponentEnum::LONGLONG:
      return VTK_LONG_LONG;
    case itk::IOComponentEnum::FLOAT:
      return VTK_FLOAT;
    case itk::IOComponentEnum::DOUBLE:
      return VTK_DOUBLE;
    default:
      return -1;
  }
}
} // namespace

ImageDataItem::ImageDataItem(const PixelType& pixelType, std::size_t numberOfPixels)
  : m_PixelType(pixelType)
  , m_NumberOfPixels(numberOfPixels)
{
}

ImageDataItem::~ImageDataItem()
{
  // The view's scalars point into m_Data, so this item's reference to the view goes before the
  // memory does.
  if (m_VtkImageData)
    m_VtkImageData->Delete();
  if (m_OwnsData)
  {
    // The release must match the allocation: Import marks its buffers as malloced, whereas New
    // allocates with new[].
    if (m_Malloced)
      std::free(m_Data);
    else
      delete[] static_cast<unsigned char*>(m_Data);
  }
}

ImageDataItem::Pointer ImageDataItem::New(const PixelType& pixelType, std::size_t numberOfPixels)
{
  // A pixel size of 0 marks a type whose bytes cannot be counted, so nothing could be allocated
  // for it.
  if (pixelType.GetSize() == 0)
    vrexThrow() << "Cannot allocate pixels of the unknown pixel type " << pixelType.GetTypeAsString() << ".";
  Pointer item = new ImageDataItem(pixelType, numberOfPixels);
  // A new ITK object starts with one reference and the smart pointer adds a second; this drops the
  // first so that the pointer alone holds the item. The other factories do the same.
  item->UnRegister();
  const std::size_t bytes = numberOfPixels * pixelType.GetSize();
  // The trailing parentheses zero the memory. An item of no pixels still gets one byte.
  item->m_Data = new unsigned char[bytes > 0 ? bytes : 1]();
  item->m_OwnsData = true;
  return item;
}

ImageDataItem::Pointer ImageDataItem::Import(void* data,
                                             const PixelType& pixelType,
                                             std::size_t numberOfPixels,
                                             bool takeOwnership)
{
  if (!data)
    vrexThrow() << "Cannot import a null pixel buffer.";
  Pointer item = new ImageDataItem(pixelType, numberOfPixels);
  item->UnRegister();
  item->m_Data = data;
  item->m_OwnsData = takeOwnership;
  // With takeOwnership the destructor calls std::free, so such a buffer must come from malloc and
  // not from new[]. Without it the caller must keep the buffer alive and free it.
  item->m_Malloced = true;
  return item;
}

ImageDataItem::Pointer ImageDataItem::ImportShared(void* data,
                                                   const PixelType& pixelType,
                                                   std::size_t numberOfPixels,
                                                   std::shared_ptr<const void> keeper)
{
  if (!data)
    vrexThrow() << "Cannot import a null pixel buffer.";
  Pointer item = new ImageDataItem(pixelType, numberOfPixels);
  item->UnRegister();
  item->m_Data = data;
  // The item frees nothing itself; holding keeper is what ties the lifetime of the buffer to the
  // item.
  item->m_Keeper = std::move(keeper);
  return item;
}

ImageDataItem::Pointer ImageDataItem::SubItem(ImageDataItem* parent, std::size_t firstPixel, std::size_t numberOfPixels)
{
  if (!parent)
    vrexThrow() << "Cannot make a part of a null pixel block.";
  // The end is exclusive: in a block of 100 pixels, 10 pixels from pixel 90 pass, and 11 throw.
  if (firstPixel + numberOfPixels > parent->m_NumberOfPixels)
    vrexThrow() << "Pixels " << firstPixel << " to " << firstPixel + numberOfPixels << " exceed the block of "
                << parent->m_NumberOfPixels << " pixels.";
  Pointer item = new ImageDataItem(parent->m_PixelType, numberOfPixels);
  item->UnRegister();
  // The offset is in bytes, hence the cast: for pixels of 6 bytes, firstPixel 10 starts 60 bytes
  // into the parent's block. No pixels are copied, so writes through the part show in the parent.
  item->m_Data = static_cast<unsigned char*>(parent->m_Data) + firstPixel * parent->m_PixelType.GetSize();
  item->m_Parent = parent;
  item->m_FirstPixel = firstPixel;
  return item;
}

// Returns a view that the item goes on owning; a caller that needs it longer must take its own
// reference and keep the pixels alive as well. All calls share the one view, so the latest
// dimensions and spacing also show through pointers returned earlier.
vtkImageData* ImageDataItem::GetVtkImageData(const unsigned int dimensions[3], const double spacing[3]) const
{
  // Widening the first factor makes the whole product std::size_t instead of unsigned int.
  const std::size_t count = static_cast<std::size_t>(dimensions[0]) * dimensions[1] * dimensions[2];
  if (count != m_NumberOfPixels)
    vrexThrow() << "A VTK view of " << dimensions[0] << "x" << dimensions[1] << "x" << dimensions[2]
                << " pixels does not fit a block of " << m_NumberOfPixels << " pixels.";
  const int vtkType = VtkTypeOf(m_PixelType.GetComponentType());
  if (vtkType < 0)
    vrexThrow() << "VTK cannot hold pixels of component type " << m_PixelType.GetComponentTypeAsString() << ".";

  // The method is const yet fills the cached view, so two threads asking at once must not both
  // create it.
  std::lock_guard<std::mutex> lock(m_VtkMutex);
  if (!m_VtkImageData)
  {
    m_VtkImageData = vtkImageData::New();
    vtkSmartPointer<vtkDataArray> scalars;
    // CreateDataArray returns a reference the caller owns; TakeReference adopts it without adding
    // another, so the array does not leak.
    scalars.TakeReference(vtkDataArray::CreateDataArray(vtkType));
    scalars->SetNumberOfComponents(static_cast<int>(m_PixelType.GetNumberOfComponents()));
    // save = 1: the block stays ours; VTK never frees it.
    scalars->SetVoidArray(m_Data, static_cast<vtkIdType>(count * m_PixelType.GetNumberOfComponents()), 1);
    scalars->SetName("scalars");
    m_VtkImageData->GetPointData()->SetScalars(scalars);
  }
  int currentDimensions[3];
  m_VtkImageData->GetDimensions(currentDimensions);
  if (currentDimensions[0] != static_cast<int>(dimensions[0]) || currentDimensions[1] != static_cast<int>(dimensions[1]) ||
      currentDimensions[2] != static_cast<int>(dimensions[2]))
    m_VtkImageData->SetDimensions(static_cast<int>(dimensions[0]), static_cast<int>(dimensions[1]),
                                  static_cast<int>(dimensions[2]));
  // The view carries spacing only; it does not place the image in space.
  m_VtkImageData->SetOrigin(0, 0, 0);
  m_VtkImageData->SetSpacing(spacing[0], spacing[1], spacing[2]);
  return m_VtkImageData;
}
} // namespace vrex
