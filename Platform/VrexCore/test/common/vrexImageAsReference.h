#ifndef VREXIMAGEASREFERENCE_H
#define VREXIMAGEASREFERENCE_H

// A read vrex::Image in the terms of the independent readers
// (vrexReferenceReaders.h), so that differential tests and fuzz targets
// compare the project's reader with them by FirstDifference.

#include "vrexImage.h"
#include "vrexReferenceReaders.h"

#include <cstdint>
#include <string>

namespace vrex
{
namespace testing
{
namespace detail
{
template <class T>
void AppendAsDoubles(const void* data, std::size_t bytes, std::vector<double>& values)
{
  const T* typed = static_cast<const T*>(data);
  values.insert(values.end(), typed, typed + bytes / sizeof(T));
}
} // namespace detail

// The image with axes axes (the reference's count): spacing, origin and
// direction of the spatial axes, the time axis as the fourth (its first
// step's duration as spacing, its start as origin), the values of all time
// steps with components innermost.
inline ReferenceImage AsReference(const vrex::Image* image, std::size_t axes, const std::string& reader)
{
  using C = itk::IOComponentEnum;
  ReferenceImage loaded;
  loaded.reader = reader;
  loaded.read = true;
  for (unsigned i = 0; i < image->GetDimension(); ++i)
    loaded.size.push_back(image->GetDimension(i));
  const vrex::PixelType type = image->GetPixelType(0);
  loaded.components = static_cast<unsigned>(type.GetNumberOfComponents());
  const vrex::BaseGeometry* geometry = image->GetGeometry(0);
  const auto spacing = geometry->GetSpacing();
  const auto origin = geometry->GetOrigin();
  const auto matrix = geometry->GetIndexToWorldTransform()->GetMatrix();
  for (std::size_t i = 0; i < axes && i < 3; ++i)
  {
    loaded.spacing.push_back(spacing[i]);
    loaded.origin.push_back(origin[i]);
  }
  if (axes == 4)
  {
    const vrex::TimeGeometry* time = image->GetTimeGeometry();
    loaded.spacing.push_back(time->GetMaximumTimePoint(0) - time->GetMinimumTimePoint(0));
    loaded.origin.push_back(time->GetMinimumTimePoint(0));
  }
  loaded.direction.assign(axes * axes, 0.0);
  for (std::size_t r = 0; r < axes; ++r)
    for (std::size_t c = 0; c < axes; ++c)
      loaded.direction[r * axes + c] = r < 3 && c < 3 ? matrix[r][c] / spacing[c] : (r == c ? 1.0 : 0.0);
  const vrex::ImageDataItem::Pointer block = image->GetChannelData(0);
  const void* values = block->GetData();
  const std::size_t bytes = block->GetSize();
  switch (type.GetComponentType())
  {
    case C::UCHAR: detail::AppendAsDoubles<std::uint8_t>(values, bytes, loaded.values); break;
    case C::CHAR: detail::AppendAsDoubles<std::int8_t>(values, bytes, loaded.values); break;
    case C::USHORT: detail::AppendAsDoubles<std::uint16_t>(values, bytes, loaded.values); break;
    case C::SHORT: detail::AppendAsDoubles<std::int16_t>(values, bytes, loaded.values); break;
    case C::UINT: detail::AppendAsDoubles<std::uint32_t>(values, bytes, loaded.values); break;
    case C::INT: detail::AppendAsDoubles<std::int32_t>(values, bytes, loaded.values); break;
    case C::ULONG:
    case C::ULONGLONG: detail::AppendAsDoubles<std::uint64_t>(values, bytes, loaded.values); break;
    case C::LONG:
    case C::LONGLONG: detail::AppendAsDoubles<std::int64_t>(values, bytes, loaded.values); break;
    case C::FLOAT: detail::AppendAsDoubles<float>(values, bytes, loaded.values); break;
    case C::DOUBLE: detail::AppendAsDoubles<double>(values, bytes, loaded.values); break;
    default:
      loaded.read = false;
      loaded.error = "unexpected component type " + type.GetComponentTypeAsString();
  }
  return loaded;
}
} // namespace testing
} // namespace vrex

#endif
