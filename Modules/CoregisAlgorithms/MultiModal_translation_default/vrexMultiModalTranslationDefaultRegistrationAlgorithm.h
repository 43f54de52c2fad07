/*
 * Registers images of different modalities by translation alone, as a thin layer over a
 * multi-resolution Mattes mutual information base. The template arguments fix the same image type
 * for both sides, linear interpolation in double precision and no component initialization. What
 * remains is done in two overrides, each of which calls the base first and then adjusts its
 * result: one sets the multi-modal defaults, the other changes the metric's sampling depending on
 * the current level.
 */
#ifndef VREX_MULTI_MODAL_TRANSLATION_DEFAULT_REGISTRATION_ALGORITHM_H
#define VREX_MULTI_MODAL_TRANSLATION_DEFAULT_REGISTRATION_ALGORITHM_H

#include "crgDeployedAlgorithmMacros.h"
#include "crgFixedInterpolatorPolicy.h"
#include "crgITKTransMattesMIMultiResRegistrationAlgorithm.h"
#include "crgNoComponentInitializationPolicy.h"
#include "vrexMultiModalTransDefaultRegistrationAlgorithmUIDPolicy.h"

#include <itkLinearInterpolateImageFunction.h>

namespace vrex
{
  /** General multi-modal registration by translation only; sampling with 15 % of the moving pixels
   * from the second level on. The scales are the user's at every level. */
  template <class TImage>
  class MultiModalTranslationDefaultRegistrationAlgorithm
    : public ::crg::algorithm::boxed::ITKTransMattesMIMultiResRegistrationAlgorithm<
        TImage, TImage, ::crg::algorithm::vrexMultiModalTransDefaultRegistrationAlgorithmUIDPolicy,
        ::crg::algorithm::itk::FixedInterpolatorPolicy<::itk::LinearInterpolateImageFunction<TImage, double>>,
        ::crg::algorithm::itk::NoComponentInitializationPolicy>
  {
  public:
    using Self = MultiModalTranslationDefaultRegistrationAlgorithm<TImage>;
    using Superclass = ::crg::algorithm::boxed::ITKTransMattesMIMultiResRegistrationAlgorithm<
      TImage, TImage, ::crg::algorithm::vrexMultiModalTransDefaultRegistrationAlgorithmUIDPolicy,
      ::crg::algorithm::itk::FixedInterpolatorPolicy<::itk::LinearInterpolateImageFunction<TImage, double>>,
      ::crg::algorithm::itk::NoComponentInitializationPolicy>;
    using Pointer = ::itk::SmartPointer<Self>;
    using ConstPointer = ::itk::SmartPointer<const Self>;

    itkTypeMacro(MultiModalTranslationDefaultRegistrationAlgorithm, ITKTransMattesMIMultiResRegistrationAlgorithm);
    crgDeployedAlgorithmNewMacro(Self);

    void configureAlgorithm() override
    {
      Superclass::configureAlgorithm();
      // Three scales, one per translation axis, all 1.0 so that no direction is weighted above
      // another. The call follows the base configuration so that these defaults are applied on top
      // of it.
      this->configureMultiModalDefaults(Superclass::makeScales({1.0, 1.0, 1.0}));
    }

    MultiModalTranslationDefaultRegistrationAlgorithm(const Self&) = delete;
    Self& operator=(const Self&) = delete;

  protected:
    MultiModalTranslationDefaultRegistrationAlgorithm() = default;
    ~MultiModalTranslationDefaultRegistrationAlgorithm() override = default;

    void adaptToLevel() override
    {
      Superclass::adaptToLevel();
      // Levels count from 0: with three levels, level 0 keeps what the base has set up, and levels
      // 1 and 2 switch to the sampled metric.
      if (this->getCurrentLevel() != 0)
      {
        this->useSampledMetric(0.15);
      }
    }
  };
} // namespace vrex

#endif
