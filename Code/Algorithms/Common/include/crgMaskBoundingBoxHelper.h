#ifndef CRG_MASK_BOUNDING_BOX_HELPER_H
#define CRG_MASK_BOUNDING_BOX_HELPER_H

#include "crgExceptionObject.h"

#include <itkImageBase.h>
#include <itkImageRegion.h>
#include <itkSpatialObject.h>

#include <algorithm>
#include <limits>

namespace crg
{
  namespace algorithm
  {
    /** Computes the region of an image's index grid that a mask (a spatial object in world
     * coordinates) covers, from the mask's bounding box. Only computes: cropping the result to the
     * image is the caller's step. Stateless. */
    class MaskBoundingBoxHelper
    {
    public:
      /** Maps the eight corners of the mask's world bounding box into the image's index grid
       * (nearest index, halves upward) and sets region to the index-aligned box enclosing them;
       * corners outside the image are kept as computed. Returns true. Throws for a null mask (tested
       * first) or a null image, leaving region untouched. The mask is brought up to date first. */
      template <unsigned int VDimension>
      static bool computeMaskBoundingRegion(const ::itk::SpatialObject<VDimension>* pMask,
                                            const ::itk::ImageBase<VDimension>* pImage,
                                            ::itk::ImageRegion<VDimension>& region)
      {
        if (pMask == nullptr)
        {
          crgGenericDefaultExceptionMacro(<< "Cannot compute bounding box. Mask pointer is Null.");
        }
        if (pImage == nullptr)
        {
          crgGenericDefaultExceptionMacro(<< "Cannot compute bounding box. Reference image pointer is Null.");
        }

        // The spatial object computes its world box in Update(); masks are handed in as const
        // inputs, the update only refreshes derived data.
        const_cast<::itk::SpatialObject<VDimension>*>(pMask)->Update();
        const auto* pBox = pMask->GetMyBoundingBoxInWorldSpace();
        pBox->ComputeBoundingBox();
        const auto minimum = pBox->GetMinimum();
        const auto maximum = pBox->GetMaximum();

        using IndexType = typename ::itk::ImageRegion<VDimension>::IndexType;
        using IndexValueType = typename IndexType::IndexValueType;
        using PointType = ::itk::Point<double, VDimension>;

        PointType center;
        PointType halfExtent;
        for (unsigned int d = 0; d < VDimension; ++d)
        {
          center[d] = (minimum[d] + maximum[d]) / 2.0;
          halfExtent[d] = (maximum[d] - minimum[d]) / 2.0;
        }

        IndexType lower;
        IndexType upper;
        lower.Fill(std::numeric_limits<IndexValueType>::max());
        upper.Fill(std::numeric_limits<IndexValueType>::lowest());

        constexpr unsigned int cornerCount = 1u << VDimension;
        for (unsigned int corner = 0; corner < cornerCount; ++corner)
        {
          PointType point;
          for (unsigned int d = 0; d < VDimension; ++d)
          {
            const double sign = ((corner >> d) & 1u) ? 1.0 : -1.0;
            point[d] = center[d] + sign * halfExtent[d];
          }
          const IndexType index = pImage->TransformPhysicalPointToIndex(point);
          for (unsigned int d = 0; d < VDimension; ++d)
          {
            lower[d] = std::min(lower[d], index[d]);
            upper[d] = std::max(upper[d], index[d]);
          }
        }

        typename ::itk::ImageRegion<VDimension>::SizeType size;
        for (unsigned int d = 0; d < VDimension; ++d)
        {
          size[d] = static_cast<typename ::itk::ImageRegion<VDimension>::SizeValueType>(upper[d] - lower[d] + 1);
        }
        region.SetIndex(lower);
        region.SetSize(size);
        return true;
      }

      MaskBoundingBoxHelper() = delete;
    };
  } // namespace algorithm
} // namespace crg

#endif
