#ifndef VREXIMAGEREADACCESSOR_H
#define VREXIMAGEREADACCESSOR_H

#include "vrexImage.h"

namespace vrex
{
// Read access to one volume's pixels (by default time step 0, channel 0).
// Keeps the volume's memory alive while it exists; takes no lock (the
// system never writes an image while it is read).
class VREXCORE_EXPORT ImageReadAccessor
{
public:
  // item null: the image's volume (0, 0). Throws vrex::Exception for a null
  // or uninitialised image.
  explicit ImageReadAccessor(const Image* image, const ImageDataItem* item = nullptr);
  ~ImageReadAccessor();
  ImageReadAccessor(const ImageReadAccessor&) = delete;
  ImageReadAccessor& operator=(const ImageReadAccessor&) = delete;

  const void* GetData() const { return m_Item->GetData(); }
  // Bytes.
  std::size_t GetSize() const { return m_Item->GetSize(); }

private:
  Image::ConstPointer m_Image;
  ImageDataItem::ConstPointer m_Item;
};

// Write access to one volume's pixels; the image is marked modified when the
// accessor goes away.
class VREXCORE_EXPORT ImageWriteAccessor
{
public:
  explicit ImageWriteAccessor(Image* image, const ImageDataItem* item = nullptr);
  ~ImageWriteAccessor();
  ImageWriteAccessor(const ImageWriteAccessor&) = delete;
  ImageWriteAccessor& operator=(const ImageWriteAccessor&) = delete;

  void* GetData() const { return m_Item->GetData(); }
  std::size_t GetSize() const { return m_Item->GetSize(); }

private:
  Image::Pointer m_Image;
  ImageDataItem::ConstPointer m_Item;
};
} // namespace vrex

#endif
