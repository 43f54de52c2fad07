#ifndef VREXDICOMREFERENCEIMAGE_H
#define VREXDICOMREFERENCEIMAGE_H

// The DICOM reader's image in the form of the reference readers
// (Testing/vrexReferenceReaders.h), for differential tests and the
// differential fuzz target. Header only.

#include <vrexImage.h>
#include <vrexReferenceReaders.h>

#include <stdexcept>
#include <vector>

namespace vrex::dicomtest
{
template <class T>
void AppendValues(const void* data, std::size_t count, std::vector<double>& values)
{
  const T* typed = static_cast<const T*>(data);
  values.insert(values.end(), typed, typed + count);
}

// Size, spacing, origin, direction (row by row), components and values
// (components innermost, then the first axis; every time step, as one
// block); throws on a component type without a double form.
inline vrex::testing::ReferenceImage AsReference(const vrex::Image* image)
{
  vrex::testing::ReferenceImage reference;
  reference.read = true;
  reference.reader = "VrexDICOM";
  for (unsigned int i = 0; i < image->GetDimension(); ++i)
    reference.size.push_back(image->GetDimension(i));
  const vrex::BaseGeometry* geometry = image->GetGeometry(0);
  const auto spacing = geometry->GetSpacing();
  const auto origin = geometry->GetOrigin();
  const auto matrix = geometry->GetIndexToWorldTransform()->GetMatrix();
  for (unsigned int r = 0; r < 3; ++r)
  {
    reference.spacing.push_back(spacing[r]);
    reference.origin.push_back(origin[r]);
    for (unsigned int c = 0; c < 3; ++c)
      reference.direction.push_back(matrix[r][c] / spacing[c]);
  }
  const vrex::PixelType type = image->GetPixelType(0);
  reference.components = static_cast<unsigned>(type.GetNumberOfComponents());
  vrex::ImageDataItem::Pointer block = image->GetChannelData(0);
  const std::size_t count = block->GetSize() / (type.GetBpe() / 8);
  const void* data = block->GetData();
  using C = itk::IOComponentEnum;
  switch (type.GetComponentType())
  {
    case C::UCHAR: AppendValues<unsigned char>(data, count, reference.values); break;
    case C::CHAR: AppendValues<signed char>(data, count, reference.values); break;
    case C::USHORT: AppendValues<unsigned short>(data, count, reference.values); break;
    case C::SHORT: AppendValues<short>(data, count, reference.values); break;
    case C::UINT: AppendValues<unsigned int>(data, count, reference.values); break;
    case C::INT: AppendValues<int>(data, count, reference.values); break;
    case C::FLOAT: AppendValues<float>(data, count, reference.values); break;
    case C::DOUBLE: AppendValues<double>(data, count, reference.values); break;
    default: throw std::runtime_error("component type " + type.GetComponentTypeAsString() + " has no double form");
  }
  return reference;
}
} // namespace vrex::dicomtest

#endif
