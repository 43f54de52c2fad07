#ifndef VREXIMAGEASREFERENCE_H
#define VREXIMAGEASREFERENCE_H

// A platform image in the form of the reference readers
// (vrex::testing::ReferenceImage), so that differential tests compare it with
// ITK's plain read, nibabel and the others by FirstDifference.

#include "vrexImage.h"
#include "vrexReferenceReaders.h"

#include <algorithm>
#include <cstddef>

namespace vrex::testing
{
  /** The image with as many axes as the reference has (and a direction of
   *  that size): x, y, z in millimetres, the time axis in milliseconds (the
   *  first step's start and length); axes beyond the image's of size 1. */
  inline ReferenceImage ImageAsReference(const vrex::Image* image, std::size_t axes)
  {
    ReferenceImage read;
    read.read = true;
    read.reader = "vrex";
    const unsigned int spatial = image->GetSpatialDimension();
    const vrex::BaseGeometry* geometry = image->GetGeometry(0);
    const vrex::TimeGeometry* time = image->GetTimeGeometry();
    const auto& matrix = geometry->GetIndexToWorldTransform()->GetMatrix();
    const vrex::Vector3D spacing = geometry->GetSpacing();
    for (std::size_t axis = 0; axis < axes; ++axis)
    {
      read.size.push_back(image->GetDimension(static_cast<int>(axis)));
      const bool isTime = axis >= 3;
      read.spacing.push_back(isTime ? time->GetMaximumTimePoint(0) - time->GetMinimumTimePoint(0) : spacing[axis]);
      read.origin.push_back(isTime ? time->GetMinimumTimePoint(0) : geometry->GetOrigin()[axis]);
    }
    for (std::size_t r = 0; r < axes; ++r)
      for (std::size_t c = 0; c < axes; ++c)
        read.direction.push_back(r < spatial && c < spatial ? matrix[r][c] / spacing[c] : (r == c ? 1.0 : 0.0));
    const vrex::PixelType type = image->GetPixelType(0);
    read.components = static_cast<unsigned>(type.GetNumberOfComponents());
    vrex::ImageDataItem::Pointer block = image->GetChannelData(0);
    if (!AppendAsDoubles(type.GetComponentType(), block->GetData(), block->GetSize() / (type.GetBpe() / 8),
                         read.values))
    {
      read.read = false;
      read.error = "component type " + type.GetComponentTypeAsString() + " has no double form here";
    }
    return read;
  }
}

#endif
