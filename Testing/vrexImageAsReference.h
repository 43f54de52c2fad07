#ifndef VREXIMAGEASREFERENCE_H
#define VREXIMAGEASREFERENCE_H

// A vrex::Image in the form of the reference readers (vrexReferenceReaders.h),
// so that a differential test or fuzz target compares what the platform's
// reader gives with ITK's plain read, nibabel, pydicom or PIL in one way.
// Header only: for programs that link Platform::VrexCore and
// VrexReferenceReaders.

#include "vrexImage.h"
#include "vrexReferenceReaders.h"

namespace vrex::testing
{
  namespace detail
  {
    template <class T>
    void AppendAsDoubles(const void* data, std::size_t count, std::vector<double>& values)
    {
      const T* typed = static_cast<const T*>(data);
      values.insert(values.end(), typed, typed + count);
    }
  }

  /** The image's sizes, spacing and origin (3 axes) and values (components
   *  innermost, the first axis fastest); read is false, with error, for a
   *  component type it does not know. */
  inline ReferenceImage ImageAsReference(const vrex::Image* image)
  {
    ReferenceImage result;
    result.reader = "vrex";
    result.read = true;
    for (unsigned i = 0; i < image->GetDimension(); ++i)
      result.size.push_back(image->GetDimension(static_cast<int>(i)));
    const vrex::BaseGeometry* geometry = image->GetGeometry(0);
    for (unsigned i = 0; i < 3; ++i)
    {
      result.spacing.push_back(geometry->GetSpacing()[i]);
      result.origin.push_back(geometry->GetOrigin()[i]);
    }
    const vrex::PixelType type = image->GetPixelType(0);
    result.components = static_cast<unsigned>(type.GetNumberOfComponents());
    vrex::ImageDataItem::Pointer block = image->GetChannelData(0);
    const std::size_t count = block->GetSize() / (type.GetBpe() / 8); // values, components included
    const void* values = block->GetData();
    switch (type.GetComponentType())
    {
      case itk::IOComponentEnum::UCHAR: detail::AppendAsDoubles<unsigned char>(values, count, result.values); break;
      case itk::IOComponentEnum::CHAR: detail::AppendAsDoubles<signed char>(values, count, result.values); break;
      case itk::IOComponentEnum::USHORT: detail::AppendAsDoubles<unsigned short>(values, count, result.values); break;
      case itk::IOComponentEnum::SHORT: detail::AppendAsDoubles<short>(values, count, result.values); break;
      case itk::IOComponentEnum::UINT: detail::AppendAsDoubles<unsigned int>(values, count, result.values); break;
      case itk::IOComponentEnum::INT: detail::AppendAsDoubles<int>(values, count, result.values); break;
      case itk::IOComponentEnum::ULONG: detail::AppendAsDoubles<unsigned long>(values, count, result.values); break;
      case itk::IOComponentEnum::LONG: detail::AppendAsDoubles<long>(values, count, result.values); break;
      case itk::IOComponentEnum::FLOAT: detail::AppendAsDoubles<float>(values, count, result.values); break;
      case itk::IOComponentEnum::DOUBLE: detail::AppendAsDoubles<double>(values, count, result.values); break;
      default:
        result.read = false;
        result.error = "component type " + type.GetComponentTypeAsString();
    }
    return result;
  }
}

#endif
