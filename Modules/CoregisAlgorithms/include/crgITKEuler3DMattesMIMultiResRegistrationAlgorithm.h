/*
 * Fixes the transform of a multi-resolution Mattes mutual information registration to a rigid 3D
 * one, so that the result can rotate and shift but not scale or shear. The transform type goes to
 * the base class template as its last argument, and the one behaviour added here is the list of
 * default parameter scales that fits it.
 */
#ifndef CRG_ITK_EULER3D_MATTES_MI_MULTI_RES_REGISTRATION_ALGORITHM_H
#define CRG_ITK_EULER3D_MATTES_MI_MULTI_RES_REGISTRATION_ALGORITHM_H

#include "crgITKMattesMIMultiResRegistrationAlgorithmBase.h"

#include <itkEuler3DTransform.h>

namespace crg
{
  namespace algorithm
  {
    namespace boxed
    {
      /** Multi-modal component layer for rigid registration: Euler 3D transform (three angles in radians, then the translation); base scales 1 for the angles, 0.001 for the translation. */
      template <class TMovingImage, class TTargetImage, class TIdentificationPolicy, class TInterpolatorPolicy,
                class TPyramideInitializationPolicy>
      class ITKEuler3DMattesMIMultiResRegistrationAlgorithm
        : public ITKMattesMIMultiResRegistrationAlgorithmBase<TMovingImage, TTargetImage, TIdentificationPolicy,
                                                              TInterpolatorPolicy, TPyramideInitializationPolicy,
                                                              ::itk::Euler3DTransform<double>>
      {
      public:
        using Self = ITKEuler3DMattesMIMultiResRegistrationAlgorithm<TMovingImage, TTargetImage, TIdentificationPolicy, TInterpolatorPolicy,
                        TPyramideInitializationPolicy>;
        using Superclass = ITKMattesMIMultiResRegistrationAlgorithmBase<TMovingImage, TTargetImage,
                                                                        TIdentificationPolicy, TInterpolatorPolicy,
                                                                        TPyramideInitializationPolicy,
                                                                        ::itk::Euler3DTransform<double>>;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        itkTypeMacro(ITKEuler3DMattesMIMultiResRegistrationAlgorithm, ITKMattesMIMultiResRegistrationAlgorithmBase);

        using typename Superclass::ScalesType;

        // ITK objects carry their own reference count and are shared through smart pointers, so
        // copying by value is ruled out.
        ITKEuler3DMattesMIMultiResRegistrationAlgorithm(const Self&) = delete;
        Self& operator=(const Self&) = delete;

      protected:
        ITKEuler3DMattesMIMultiResRegistrationAlgorithm() = default;
        // Protected so that outside code cannot delete an object directly; it goes away when its
        // last smart pointer releases it.
        ~ITKEuler3DMattesMIMultiResRegistrationAlgorithm() override = default;

        // Six entries in the transform's parameter order: indices 0 to 2 are the angles, 3 to 5
        // the translation. The two kinds need different scales because their units differ in
        // effect: a turn of 0.001 radians moves a point 100 units from the axis by about 0.1
        // units, while a translation change of 0.001 moves it by just 0.001.
        ScalesType getBaseDefaultScales() const override { return Superclass::makeScales({1.0, 1.0, 1.0, 0.001, 0.001, 0.001}); }
      };
    } // namespace boxed
  }   // namespace algorithm
} // namespace crg

#endif
