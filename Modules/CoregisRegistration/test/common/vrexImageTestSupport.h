/*
 * Builds the inputs and the expected results for image mapping tests. Real files are read and
 * coarsened with ITK, and grids are laid out as rotated toolkit geometries. A test maps an image
 * with the code under test, has ITK resample the same input through the same inverse transform
 * onto the same geometry, and counts the voxels that differ. A time series helper returns its
 * steps as ITK images too, so each step can be checked on its own in the same way.
 */
#ifndef VREX_IMAGE_TEST_SUPPORT_H
#define VREX_IMAGE_TEST_SUPPORT_H

// Shared by the image mapping tests: real images downsampled by ITK, rotated
// toolkit geometries and the expectation of ITK's resample filter.

#include "vrexImageMappingHelperInternal.h"
#include "vrexMappingTestSupport.h"

#include <vrexBaseGeometry.h>
#include <vrexGeometry3D.h>
#include <vrexImage.h>
#include <vrexImageCast.h>
#include <vrexImageToItk.h>
#include <vrexProportionalTimeGeometry.h>

#include <itkImageFileReader.h>
#include <itkResampleImageFilter.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vrex::testing
{
  inline constexpr const char* HeadPath = "/usr/share/mricron/templates/ch2.nii.gz";
  inline constexpr const char* SlicePath =
    "/usr/share/doc/insighttoolkit5-examples/examples/Data/BrainProtonDensitySlice.png";

  /** The image of the file, resampled by ITK to the given isotropic spacing over the same box
   * (linearly, or by nearest neighbour for label images). */
  template <class TImage>
  typename TImage::Pointer readDownsampled(const char* path, double spacing, bool nearest = false)
  {
    auto reader = itk::ImageFileReader<TImage>::New();
    reader->SetFileName(path);
    reader->Update();
    auto image = reader->GetOutput();
    auto resampler = itk::ResampleImageFilter<TImage, TImage>::New();
    typename TImage::SizeType size;
    typename TImage::SpacingType newSpacing;
    for (unsigned int d = 0; d < TImage::ImageDimension; ++d)
    {
      newSpacing[d] = spacing;
      // The cast drops the fraction, so a partly covered last voxel is left out: 181 voxels of 1
      // mm at a spacing of 4 mm give 45.25, hence 45.
      size[d] = static_cast<itk::SizeValueType>(image->GetLargestPossibleRegion().GetSize()[d] *
                                                image->GetSpacing()[d] / spacing);
    }
    resampler->SetInput(image);
    // Without this the filter keeps its linear default, which would blend neighbouring labels into
    // values that name no label.
    if (nearest)
    {
      resampler->SetInterpolator(itk::NearestNeighborInterpolateImageFunction<TImage, double>::New());
    }
    resampler->SetSize(size);
    resampler->SetOutputSpacing(newSpacing);
    resampler->SetOutputOrigin(image->GetOrigin());
    resampler->SetOutputDirection(image->GetDirection());
    resampler->Update();
    // The returned smart pointer takes a reference, so the image outlives the local filter.
    return resampler->GetOutput();
  }

  /** An image geometry of n voxels per axis (n[2] = 0 gives a 2D geometry), rotated about z. */
  inline vrex::Geometry3D::Pointer makeGeometry(const unsigned int n[3], const double spacing[3], const double origin[3],
                                         double angle)
  {
    auto geometry = vrex::Geometry3D::New();
    geometry->SetImageGeometry(true);
    itk::Matrix<double, 3, 3> matrix;
    matrix.SetIdentity();
    // Column j is the unit direction of axis j times spacing[j]. At angle 0 and spacing (2, 3, 4)
    // the matrix is the diagonal 2, 3, 4. resampleLikeITK divides the columns by the spacing again
    // to get ITK's direction.
    matrix[0][0] = std::cos(angle) * spacing[0];
    matrix[0][1] = -std::sin(angle) * spacing[1];
    matrix[1][0] = std::sin(angle) * spacing[0];
    matrix[1][1] = std::cos(angle) * spacing[1];
    matrix[2][2] = spacing[2];
    vrex::Point3D o;
    for (unsigned int d = 0; d < 3; ++d)
    {
      o[d] = origin[d];
    }
    geometry->SetIndexToWorldTransformByMatrix(matrix, o);
    // The bounds are in voxels, from 0 to the count, so their differences are the image size that
    // resampleLikeITK reads back.
    const double bounds[6] = { 0, static_cast<double>(n[0]), 0, static_cast<double>(n[1]), 0, static_cast<double>(n[2]) };
    geometry->SetBounds(bounds);
    return geometry;
  }

  /** The ITK expectation: the inverse kernel's model, an interpolator of the type, the grid. */
  template <class TImage>
  typename TImage::Pointer resampleLikeITK(const TImage* input, const RegistrationType<TImage::ImageDimension>* registration,
                                           const vrex::BaseGeometry* geometry,
                                           vrex::ImageMappingInterpolator::Type interpolator, double padding)
  {
    constexpr unsigned int D = TImage::ImageDimension;
    auto filter = itk::ResampleImageFilter<TImage, TImage, double, double>::New();
    filter->SetInput(input);
    // ITK's filter maps output points to input points, hence the inverse kernel. It must be a
    // pre-cached kernel, as makeRegistration builds it; for a null kernel the cast yields a null
    // pointer.
    filter->SetTransform(dynamic_cast<const KernelType<D>*>(registration->getInverseMapping())->getTransformModel());
    filter->SetInterpolator(generateInterpolator<TImage>(interpolator));
    typename TImage::SizeType size;
    typename TImage::SpacingType spacing;
    typename TImage::PointType origin;
    typename TImage::DirectionType direction;
    const auto& matrix = geometry->GetIndexToWorldTransform()->GetMatrix();
    // For a 2D image only the first two axes of the 3D geometry are read.
    for (unsigned int i = 0; i < D; ++i)
    {
      size[i] = static_cast<itk::SizeValueType>(geometry->GetBounds()[2 * i + 1] - geometry->GetBounds()[2 * i]);
      spacing[i] = geometry->GetSpacing()[i];
      origin[i] = geometry->GetOrigin()[i];
      for (unsigned int j = 0; j < D; ++j)
      {
        // Dividing column j by its spacing leaves the pure rotation, since ITK keeps spacing and
        // direction apart.
        direction[i][j] = matrix[i][j] / geometry->GetSpacing()[j];
      }
    }
    filter->SetSize(size);
    filter->SetOutputSpacing(spacing);
    filter->SetOutputOrigin(origin);
    filter->SetOutputDirection(direction);
    filter->SetDefaultPixelValue(static_cast<typename TImage::PixelType>(padding));
    filter->Update();
    return filter->GetOutput();
  }

  // Counts the voxels whose values are not exactly equal, so 0 means a perfect match. Only size
  // and values are compared, not origin, spacing or direction.
  template <class TImage>
  std::size_t differences(const vrex::Image* image, const TImage* expected)
  {
    auto view = vrex::ImageToItkImage<typename TImage::PixelType, TImage::ImageDimension>(image);
    EXPECT_EQ(view->GetLargestPossibleRegion().GetSize(), expected->GetLargestPossibleRegion().GetSize());
    // EXPECT_EQ reports the mismatch but does not stop, so this return keeps the loop from reading
    // past the smaller buffer. The maximum cannot be mistaken for a match.
    if (view->GetLargestPossibleRegion().GetSize() != expected->GetLargestPossibleRegion().GetSize())
    {
      return std::numeric_limits<std::size_t>::max();
    }
    const auto count = expected->GetLargestPossibleRegion().GetNumberOfPixels();
    std::size_t different = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
      different += view->GetBufferPointer()[i] == expected->GetBufferPointer()[i] ? 0 : 1;
    }
    return different;
  }


  /** A time series of the image's grid with distinct time bounds (from 100, 250 per step);
   * step t holds image * (t + 1) - 20 t. The steps are returned as ITK images too. */
  template <class TPixel>
  vrex::Image::Pointer makeSeries(const itk::Image<TPixel, 3>* image, unsigned int count,
                                  std::vector<typename itk::Image<TPixel, 3>::Pointer>& steps)
  {
    using ImageType = itk::Image<TPixel, 3>;
    auto series = vrex::Image::New();
    auto single = vrex::ImportItkImage(image);
    auto timeGeometry = vrex::ProportionalTimeGeometry::New();
    timeGeometry->Initialize(single->GetGeometry(), count);
    // Step 0 spans 100 to 350 and step 1 spans 350 to 600, so a time point is never equal to its
    // step index.
    timeGeometry->SetFirstTimePoint(100.0);
    timeGeometry->SetStepDuration(250.0);
    series->Initialize(vrex::MakePixelTypeOfPixel<TPixel>(), *timeGeometry, 1, static_cast<int>(count));
    // Leftovers from an earlier call would break the rule that steps[t] matches time step t.
    steps.clear();
    for (unsigned int t = 0; t < count; ++t)
    {
      auto step = ImageType::New();
      step->CopyInformation(image);
      step->SetRegions(image->GetLargestPossibleRegion());
      step->Allocate();
      const auto voxels = step->GetLargestPossibleRegion().GetNumberOfPixels();
      for (std::size_t i = 0; i < voxels; ++i)
      {
        // Step 0 is an unchanged copy. A voxel of 50 becomes 50 * 3 - 40 = 110 in step 2. The
        // result has to fit TPixel, and a voxel of 0 already gives -20 in step 1.
        step->GetBufferPointer()[i] = static_cast<TPixel>(image->GetBufferPointer()[i] * (t + 1.0) - 20.0 * t);
      }
      series->SetVolume(step->GetBufferPointer(), static_cast<int>(t), 0);
      steps.push_back(step);
    }
    return series;
  }
} // namespace vrex::testing

#endif
