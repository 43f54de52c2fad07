/*
 * Tunes a multi-resolution rigid registration, built on a 3D Euler transform and Mattes mutual
 * information, through two overridden hooks. configureAlgorithm supplies the starting defaults
 * with a set of scales, and adaptToLevel overwrites those scales on the optimizer according to the
 * resolution level. A change to the scales in configureAlgorithm alone therefore does not carry
 * over to the levels, as each branch of adaptToLevel writes its own list.
 */
#ifndef VREX_MULTI_MODAL_RIGID_DEFAULT_REGISTRATION_ALGORITHM_H
#define VREX_MULTI_MODAL_RIGID_DEFAULT_REGISTRATION_ALGORITHM_H

#include "crgDeployedAlgorithmMacros.h"
#include "crgFixedInterpolatorPolicy.h"
#include "crgITKEuler3DMattesMIMultiResRegistrationAlgorithm.h"
#include "crgNoComponentInitializationPolicy.h"
#include "vrexMultiModalRigidDefaultRegistrationAlgorithmUIDPolicy.h"

#include <itkLinearInterpolateImageFunction.h>

namespace vrex
{
  /** General multi-modal rigid registration: defensive rotation scales on the coarsest level, then
   * sampling with 15 % of the moving pixels. */
  template <class TImage>
  class MultiModalRigidDefaultRegistrationAlgorithm
    : public ::crg::algorithm::boxed::ITKEuler3DMattesMIMultiResRegistrationAlgorithm<
        TImage, TImage, ::crg::algorithm::vrexMultiModalRigidDefaultRegistrationAlgorithmUIDPolicy,
        ::crg::algorithm::itk::FixedInterpolatorPolicy<::itk::LinearInterpolateImageFunction<TImage, double>>,
        ::crg::algorithm::itk::NoComponentInitializationPolicy>
  {
  public:
    using Self = MultiModalRigidDefaultRegistrationAlgorithm<TImage>;
    using Superclass = ::crg::algorithm::boxed::ITKEuler3DMattesMIMultiResRegistrationAlgorithm<
      TImage, TImage, ::crg::algorithm::vrexMultiModalRigidDefaultRegistrationAlgorithmUIDPolicy,
      ::crg::algorithm::itk::FixedInterpolatorPolicy<::itk::LinearInterpolateImageFunction<TImage, double>>,
      ::crg::algorithm::itk::NoComponentInitializationPolicy>;
    using Pointer = ::itk::SmartPointer<Self>;
    using ConstPointer = ::itk::SmartPointer<const Self>;

    itkTypeMacro(MultiModalRigidDefaultRegistrationAlgorithm, ITKEuler3DMattesMIMultiResRegistrationAlgorithm);
    crgDeployedAlgorithmNewMacro(Self);

    void configureAlgorithm() override
    {
      Superclass::configureAlgorithm();
      // The order follows ITK's 3D Euler transform: three angles in radians, then three
      // translations in physical units. One radian (about 57 degrees) moves an image far more than
      // one millimetre does, and the ratio of 1 to 0.001 evens this out. The same six values recur
      // in adaptToLevel for the levels after the first.
      this->configureMultiModalDefaults(Superclass::makeScales({1.0, 1.0, 1.0, 0.001, 0.001, 0.001}));
    }

    MultiModalRigidDefaultRegistrationAlgorithm(const Self&) = delete;
    Self& operator=(const Self&) = delete;

  protected:
    // Construction and destruction are protected, as is usual for ITK classes, so that objects
    // live on the heap and go away with their last smart pointer.
    MultiModalRigidDefaultRegistrationAlgorithm() = default;
    ~MultiModalRigidDefaultRegistrationAlgorithm() override = default;

    void adaptToLevel() override
    {
      // Must come first: the scales and sampling below are meant to override whatever the base
      // class sets for the level.
      Superclass::adaptToLevel();
      if (this->getCurrentLevel() != 0)
      {
        // Half the fraction used by the affine algorithm, which has twelve parameters to find
        // instead of six. It applies from level 1 on; level 0 keeps the inherited sampling.
        this->useSampledMetric(0.15);
        this->getOptimizer()->SetScales(Superclass::makeScales({1.0, 1.0, 1.0, 0.001, 0.001, 0.001}));
      }
      else
      {
        // Compared with the later levels, the angle scales are ten times larger and the
        // translation scales ten times smaller. With a gradient descent optimizer of ITK, the
        // coarsest level therefore mostly shifts the image and turns it only cautiously.
        this->getOptimizer()->SetScales(Superclass::makeScales({10.0, 10.0, 10.0, 0.0001, 0.0001, 0.0001}));
      }
    }
  };
} // namespace vrex

#endif
