#ifndef VREX_HAND_OVER_TEST_SUPPORT_H
#define VREX_HAND_OVER_TEST_SUPPORT_H

// Shared by the hand-over tests: algorithms that record what they are given,
// an algorithm of arbitrary dimensions, and small ITK images with a rotated
// geometry.

#include "crgDummyImageRegistrationAlgorithm.h"
#include "vrexDummyRegIDPolicy.h"
#include "vrexRegistrationMappingInstances.h"

#include <crgMaskedRegistrationAlgorithmBase.h>
#include <crgPointSetRegistrationAlgorithmBase.h>

#include <itkImage.h>
#include <itkImageRegionIteratorWithIndex.h>

#include <cmath>

namespace vrex::testing
{
  /** A new algorithm of a class with a protected default constructor, configured as the
   * deployment's factory does it. */
  template <class TAlgorithm>
  itk::SmartPointer<TAlgorithm> newConfiguredAlgorithm()
  {
    itk::SmartPointer<TAlgorithm> algorithm = new TAlgorithm;
    algorithm->UnRegister();
    algorithm->configureAlgorithm();
    algorithm->doneFirstConfiguration();
    return algorithm;
  }

  /** The identity algorithm for exactly TMoving/TTarget images that exposes when each image
   * was set (to check the target comes first). */
  template <class TMovingImage, class TTargetImage>
  class RecordingImageAlgorithm
    : public crg::algorithm::DummyImageRegistrationAlgorithm<TMovingImage, TTargetImage, vrex::DummyRegIDPolicy>
  {
  public:
    using Self = RecordingImageAlgorithm;
    using Superclass = crg::algorithm::DummyImageRegistrationAlgorithm<TMovingImage, TTargetImage, vrex::DummyRegIDPolicy>;
    using Pointer = itk::SmartPointer<Self>;

    static Pointer New() { return newConfiguredAlgorithm<Self>(); }

    bool targetSetBeforeMoving() const { return this->getTargetImageMTime() < this->getMovingImageMTime(); }

  protected:
    friend itk::SmartPointer<Self> newConfiguredAlgorithm<Self>();
    RecordingImageAlgorithm() = default;
  };

  /** The float image algorithm that also takes masks. */
  template <unsigned int D>
  class MaskedFloatAlgorithm : public RecordingImageAlgorithm<itk::Image<float, D>, itk::Image<float, D>>,
                               public crg::algorithm::MaskedRegistrationAlgorithmBase<D, D>
  {
  public:
    using Self = MaskedFloatAlgorithm;
    using Pointer = itk::SmartPointer<Self>;
    static Pointer New() { return newConfiguredAlgorithm<Self>(); }

  protected:
    friend itk::SmartPointer<Self> newConfiguredAlgorithm<Self>();
    MaskedFloatAlgorithm() = default;
  };

  /** An algorithm of the given dimensions and no data facet; its registration is empty. */
  class DimensionsAlgorithm : public crg::algorithm::RegistrationAlgorithmBase
  {
  public:
    using Self = DimensionsAlgorithm;
    using Pointer = itk::SmartPointer<Self>;
    itkTypeMacro(DimensionsAlgorithm, RegistrationAlgorithmBase);

    static Pointer New(unsigned int moving, unsigned int target)
    {
      Pointer algorithm = new Self;
      algorithm->UnRegister();
      algorithm->m_Moving = moving;
      algorithm->m_Target = target;
      return algorithm;
    }
    unsigned int getMovingDimensions() const override { return m_Moving; }
    unsigned int getTargetDimensions() const override { return m_Target; }
    AlgorithmType getAlgorithmType() const override { return Analytic; }
    bool isReusable() const override { return true; }
    UIDPointer getUID() const override { return vrex::DummyRegIDPolicy::UID().GetPointer(); }
    std::string getAlgorithmProfile() const override { return {}; }
    std::string getAlgorithmDescription() const override { return {}; }

  protected:
    DimensionsAlgorithm() = default;
    bool doDetermineRegistration() override { return false; }
    void configureAlgorithm() override {}

  private:
    unsigned int m_Moving = 3;
    unsigned int m_Target = 3;
  };

  /** A small image with a rotated direction, non-unit spacing, a non-zero origin and distinct
   * values (negative ones for signed types). */
  template <class TPixel, unsigned int D>
  typename itk::Image<TPixel, D>::Pointer makeHandOverImage(int seed)
  {
    using ImageType = itk::Image<TPixel, D>;
    auto image = ImageType::New();
    typename ImageType::SizeType size;
    typename ImageType::SpacingType spacing;
    typename ImageType::PointType origin;
    for (unsigned int d = 0; d < D; ++d)
    {
      size[d] = 5 - d;
      spacing[d] = 0.5 + d + 0.25 * seed;
      origin[d] = -3.0 * d + seed;
    }
    typename ImageType::DirectionType direction;
    direction.SetIdentity();
    const double angle = 0.3 + 0.1 * seed;
    direction[0][0] = std::cos(angle);
    direction[0][1] = -std::sin(angle);
    direction[1][0] = std::sin(angle);
    direction[1][1] = std::cos(angle);
    image->SetRegions(typename ImageType::RegionType(size));
    image->SetSpacing(spacing);
    image->SetOrigin(origin);
    image->SetDirection(direction);
    image->Allocate();
    itk::ImageRegionIteratorWithIndex<ImageType> it(image, image->GetLargestPossibleRegion());
    int n = seed * 7;
    for (; !it.IsAtEnd(); ++it, ++n)
    {
      // -119.75 to 119.25 for signed types (inside char), 0.75 to 249.75 otherwise.
      const double value = std::is_signed_v<TPixel> ? (n * 37 % 240) - 120 + 0.25 : (n * 37 % 250) + 0.75;
      it.Set(static_cast<TPixel>(value));
    }
    return image;
  }
} // namespace vrex::testing

#endif
