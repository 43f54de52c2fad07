/*
 * Tunes a multi-resolution affine registration, driven by Mattes mutual information with linear
 * interpolation, by overriding two hooks of its base class. configureAlgorithm puts the
 * multi-modal defaults on top of the inherited configuration, and adaptToLevel then chooses
 * optimizer scales and metric sampling by the current resolution level. Both call the base version
 * first, so the values set here are the last ones written.
 */
#ifndef VREX_MULTI_MODAL_AFFINE_DEFAULT_REGISTRATION_ALGORITHM_H
#define VREX_MULTI_MODAL_AFFINE_DEFAULT_REGISTRATION_ALGORITHM_H

#include "crgDeployedAlgorithmMacros.h"
#include "crgFixedInterpolatorPolicy.h"
#include "crgITKAffineMattesMIMultiResRegistrationAlgorithm.h"
#include "crgNoComponentInitializationPolicy.h"
#include "vrexMultiModalAffineDefaultRegistrationAlgorithmUIDPolicy.h"

#include <itkLinearInterpolateImageFunction.h>

namespace vrex
{
  /** General multi-modal affine registration: defensive matrix scales on the coarsest level, then
   * sampling with 30 % of the moving pixels. */
  template <class TImage>
  class MultiModalAffineDefaultRegistrationAlgorithm
    : public ::crg::algorithm::boxed::ITKAffineMattesMIMultiResRegistrationAlgorithm<
        TImage, TImage, ::crg::algorithm::vrexMultiModalAffineDefaultRegistrationAlgorithmUIDPolicy,
        ::crg::algorithm::itk::FixedInterpolatorPolicy<::itk::LinearInterpolateImageFunction<TImage, double>>,
        ::crg::algorithm::itk::NoComponentInitializationPolicy>
  {
  public:
    using Self = MultiModalAffineDefaultRegistrationAlgorithm<TImage>;
    using Superclass = ::crg::algorithm::boxed::ITKAffineMattesMIMultiResRegistrationAlgorithm<
      TImage, TImage, ::crg::algorithm::vrexMultiModalAffineDefaultRegistrationAlgorithmUIDPolicy,
      ::crg::algorithm::itk::FixedInterpolatorPolicy<::itk::LinearInterpolateImageFunction<TImage, double>>,
      ::crg::algorithm::itk::NoComponentInitializationPolicy>;
    using Pointer = ::itk::SmartPointer<Self>;
    using ConstPointer = ::itk::SmartPointer<const Self>;

    itkTypeMacro(MultiModalAffineDefaultRegistrationAlgorithm, ITKAffineMattesMIMultiResRegistrationAlgorithm);
    crgDeployedAlgorithmNewMacro(Self);

    /** The component layer's scales stay. */
    void configureAlgorithm() override
    {
      Superclass::configureAlgorithm();
      // A default-constructed ScalesType is passed here where the rigid algorithm passes six
      // explicit values; the twelve affine scales are set in adaptToLevel. The typename is
      // required because Superclass depends on TImage.
      this->configureMultiModalDefaults(typename Superclass::ScalesType());
    }

    // ITK objects are reference counted and shared through smart pointers, so copying by value is
    // ruled out.
    MultiModalAffineDefaultRegistrationAlgorithm(const Self&) = delete;
    Self& operator=(const Self&) = delete;

  protected:
    MultiModalAffineDefaultRegistrationAlgorithm() = default;
    ~MultiModalAffineDefaultRegistrationAlgorithm() override = default;

    void adaptToLevel() override
    {
      Superclass::adaptToLevel();
      if (this->getCurrentLevel() == 0)
      {
        // An ITK affine transform in 3D lists its nine matrix elements first and the three
        // translations last, so the order of these values matters. In ITK's gradient descent
        // optimizers a larger scale means a smaller step. The ratio here is 10 / 0.0001 = 100000
        // to 1, against 1 / 0.001 = 1000 to 1 below, so the matrix is held back 100 times more,
        // relative to translation, than on later levels.
        this->getOptimizer()->SetScales(Superclass::makeScales(
          {10.0, 10.0, 10.0, 10.0, 10.0, 10.0, 10.0, 10.0, 10.0, 0.0001, 0.0001, 0.0001}));
      }
      else
      {
        this->getOptimizer()->SetScales(
          Superclass::makeScales({1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 0.001, 0.001, 0.001}));
        // The argument is a fraction, not a percentage: a million pixels would give about 300000
        // samples. Level 0 makes no such call and keeps the sampling it got from the base class.
        this->useSampledMetric(0.3);
      }
    }
  };
} // namespace vrex

#endif
