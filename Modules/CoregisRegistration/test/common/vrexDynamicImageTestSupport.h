#ifndef VREX_DYNAMIC_IMAGE_TEST_SUPPORT_H
#define VREX_DYNAMIC_IMAGE_TEST_SUPPORT_H

// Shared by the motion-correction tests: dynamic (3D+t) images built from ITK frames, a head
// series moved by known translations, and frame-wise comparisons.

#include "crgMultiModalTestSupport.h"

#include <vrexImage.h>
#include <vrexImageCast.h>
#include <vrexImageReadAccessor.h>
#include <vrexImageTimeSelector.h>
#include <vrexImageToItk.h>
#include <vrexProportionalTimeGeometry.h>

#include <itkImageRegionConstIteratorWithIndex.h>
#include <itkTranslationTransform.h>

#include <array>
#include <cstring>
#include <vector>

namespace vrex::testing
{
  using FloatFrame = itk::Image<float, 3>;
  using Shift = std::array<double, 3>;

  /** A dynamic image whose frames are the ITK images, all on the first one's grid; time step t
   * spans [first + t * duration, first + (t + 1) * duration). */
  inline vrex::Image::Pointer makeDynamicImage(const std::vector<FloatFrame::Pointer>& frames,
                                               double firstTimePoint = 0.0, double stepDuration = 1.0)
  {
    auto first = vrex::ImportItkImage(frames[0].GetPointer());
    auto timeGeometry = vrex::ProportionalTimeGeometry::New();
    timeGeometry->Initialize(first->GetGeometry(), static_cast<unsigned int>(frames.size()));
    timeGeometry->SetFirstTimePoint(firstTimePoint);
    timeGeometry->SetStepDuration(stepDuration);
    auto dynamic = vrex::Image::New();
    dynamic->Initialize(vrex::MakePixelTypeOfPixel<float>(), *timeGeometry, 1, static_cast<int>(frames.size()));
    for (std::size_t t = 0; t < frames.size(); ++t)
    {
      dynamic->SetVolume(frames[t]->GetBufferPointer(), static_cast<int>(t), 0);
    }
    return dynamic;
  }

  /** One frame per shift: frame i shows at x what the head shows at x + shift[i] (ITK's resample
   * filter with the translation, on the head's own grid). */
  inline std::vector<FloatFrame::Pointer> shiftedHeadFrames(const FloatFrame* head, const std::vector<Shift>& shifts)
  {
    std::vector<FloatFrame::Pointer> frames;
    for (const auto& shift : shifts)
    {
      auto motion = itk::TranslationTransform<double, 3>::New();
      itk::Vector<double, 3> offset;
      offset[0] = shift[0];
      offset[1] = shift[1];
      offset[2] = shift[2];
      motion->SetOffset(offset);
      frames.push_back(crg::testing::resampleImage(head, motion, head));
    }
    return frames;
  }

  /** A copy of frame t as an ITK image (independent of the dynamic image's buffer). */
  inline FloatFrame::Pointer frameOf(const vrex::Image* image, unsigned int t)
  {
    auto frame = vrex::SelectImageByTimeStep(image, t);
    auto view = vrex::ImageToItkImage<float, 3>(frame);
    auto copy = FloatFrame::New();
    copy->CopyInformation(view);
    copy->SetRegions(view->GetLargestPossibleRegion());
    copy->Allocate();
    std::memcpy(copy->GetBufferPointer(), view->GetBufferPointer(),
                view->GetLargestPossibleRegion().GetNumberOfPixels() * sizeof(float));
    return copy;
  }

  /** Whether frame ta of a and frame tb of b hold the same bytes (float frames of one size). */
  inline bool sameFrame(const vrex::Image* a, unsigned int ta, const vrex::Image* b, unsigned int tb)
  {
    vrex::ImageReadAccessor left(a, a->GetVolumeData(static_cast<int>(ta), 0));
    vrex::ImageReadAccessor right(b, b->GetVolumeData(static_cast<int>(tb), 0));
    const auto bytes = a->GetVolumeData(static_cast<int>(ta), 0)->GetNumberOfPixels() * sizeof(float);
    return std::memcmp(left.GetData(), right.GetData(), bytes) == 0;
  }

  /** Mean squared difference inside a margin of three voxels, where no frame of a small motion has
   * lost content across the border. */
  inline double meanSquaredDifference(const FloatFrame* a, const FloatFrame* b)
  {
    auto region = a->GetLargestPossibleRegion();
    region.ShrinkByRadius(3);
    itk::ImageRegionConstIteratorWithIndex<FloatFrame> it(a, region);
    double sum = 0.0;
    std::size_t count = 0;
    for (; !it.IsAtEnd(); ++it, ++count)
    {
      const double d = it.Get() - b->GetPixel(it.GetIndex());
      sum += d * d;
    }
    return sum / count;
  }

  /** Intensity-weighted centre of the frame (world coordinates). */
  inline itk::Vector<double, 3> centreOfMass(const FloatFrame* image)
  {
    itk::ImageRegionConstIteratorWithIndex<FloatFrame> it(image, image->GetLargestPossibleRegion());
    itk::Vector<double, 3> sum;
    sum.Fill(0.0);
    double weight = 0.0;
    for (; !it.IsAtEnd(); ++it)
    {
      itk::Point<double, 3> p;
      image->TransformIndexToPhysicalPoint(it.GetIndex(), p);
      sum += p.GetVectorFromOrigin() * static_cast<double>(it.Get());
      weight += it.Get();
    }
    return sum / weight;
  }
} // namespace vrex::testing

#endif
