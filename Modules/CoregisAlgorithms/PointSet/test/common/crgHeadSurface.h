#ifndef CRG_HEAD_SURFACE_H
#define CRG_HEAD_SURFACE_H

// Point samples of the skin of a real MR head (the Colin27 head of mricron-data).

#include "crgPointSetTestHelpers.h"

#include <itkImageFileReader.h>
#include <itkMinimumMaximumImageCalculator.h>
#include <itkShrinkImageFilter.h>

namespace crg
{
  namespace testing
  {
    inline const char* const headImagePath = "/usr/share/mricron/templates/ch2.nii.gz";

    /** Points on the skin of a real MR head: in the image shrunk to 2 mm voxels, the first and the
     * last voxel above a quarter of the maximum intensity on every row along x and along y. */
    inline PointListType headSurface()
    {
      using ImageType = itk::Image<float, 3>;
      auto spReader = itk::ImageFileReader<ImageType>::New();
      spReader->SetFileName(headImagePath);
      auto spShrink = itk::ShrinkImageFilter<ImageType, ImageType>::New();
      spShrink->SetInput(spReader->GetOutput());
      spShrink->SetShrinkFactors(2);
      spShrink->Update();
      const ImageType* pImage = spShrink->GetOutput();

      auto spRange = itk::MinimumMaximumImageCalculator<ImageType>::New();
      spRange->SetImage(pImage);
      spRange->Compute();
      const float threshold = 0.25f * spRange->GetMaximum();

      const auto region = pImage->GetLargestPossibleRegion();
      const auto size = region.GetSize();
      PointListType points;
      for (unsigned int axis = 0; axis < 2; ++axis)
      {
        const unsigned int other = 1 - axis;
        for (itk::IndexValueType z = 0; z < static_cast<itk::IndexValueType>(size[2]); ++z)
        {
          for (itk::IndexValueType r = 0; r < static_cast<itk::IndexValueType>(size[other]); ++r)
          {
            itk::Index<3> index;
            index[2] = z;
            index[other] = r;
            itk::IndexValueType first = -1;
            itk::IndexValueType last = -1;
            for (itk::IndexValueType a = 0; a < static_cast<itk::IndexValueType>(size[axis]); ++a)
            {
              index[axis] = a;
              if (pImage->GetPixel(index) > threshold)
              {
                first = first < 0 ? a : first;
                last = a;
              }
            }
            for (const auto a : {first, last})
            {
              if (a >= 0)
              {
                index[axis] = a;
                PointType p;
                pImage->TransformIndexToPhysicalPoint(index, p);
                points.push_back(p);
              }
            }
          }
        }
      }
      return points;
    }

    inline PointListType everyNth(const PointListType& points, std::size_t step, std::size_t offset)
    {
      PointListType result;
      for (std::size_t i = offset; i < points.size(); i += step)
      {
        result.push_back(points[i]);
      }
      return result;
    }
  } // namespace testing
} // namespace crg

#endif
