/*
 * Binds the Mattes mutual information layer to a three-dimensional translation transform and
 * supplies the optimizer scales that fit it. The inherited configureAlgorithm fetches these scales
 * through the virtual getBaseDefaultScales; property handling, metric setup and step adaptation
 * are taken over from the superclass unchanged.
 */
#ifndef CRG_ITK_TRANS_MATTES_MI_MULTI_RES_REGISTRATION_ALGORITHM_H
#define CRG_ITK_TRANS_MATTES_MI_MULTI_RES_REGISTRATION_ALGORITHM_H

#include "crgITKMattesMIMultiResRegistrationAlgorithmBase.h"

#include <itkMatrixOffsetBasedTranslationTransform.h>

namespace crg
{
  namespace algorithm
  {
    namespace boxed
    {
      /** Multi-modal component layer for registration by translation only; base scales 1. */
      template <class TMovingImage, class TTargetImage, class TIdentificationPolicy, class TInterpolatorPolicy,
                class TPyramideInitializationPolicy>
      class ITKTransMattesMIMultiResRegistrationAlgorithm
        : public ITKMattesMIMultiResRegistrationAlgorithmBase<TMovingImage, TTargetImage, TIdentificationPolicy,
                                                              TInterpolatorPolicy, TPyramideInitializationPolicy,
                                                              ::itk::MatrixOffsetBasedTranslationTransform<double, 3>>
      {
      public:
        using Self = ITKTransMattesMIMultiResRegistrationAlgorithm<TMovingImage, TTargetImage, TIdentificationPolicy, TInterpolatorPolicy,
                        TPyramideInitializationPolicy>;
        using Superclass = ITKMattesMIMultiResRegistrationAlgorithmBase<TMovingImage, TTargetImage,
                                                                        TIdentificationPolicy, TInterpolatorPolicy,
                                                                        TPyramideInitializationPolicy,
                                                                        ::itk::MatrixOffsetBasedTranslationTransform<double, 3>>;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        itkTypeMacro(ITKTransMattesMIMultiResRegistrationAlgorithm, ITKMattesMIMultiResRegistrationAlgorithmBase);

        using typename Superclass::ScalesType;

        ITKTransMattesMIMultiResRegistrationAlgorithm(const Self&) = delete;
        Self& operator=(const Self&) = delete;

      protected:
        // The protected constructor leaves creation to deriving classes, and this layer declares
        // no New() of its own.
        ITKTransMattesMIMultiResRegistrationAlgorithm() = default;
        ~ITKTransMattesMIMultiResRegistrationAlgorithm() override = default;

        // One value per axis, so the count is tied to the dimension 3 in the transform type and
        // must change with it. Equal scales leave the direction of a step to the metric's gradient
        // alone; with a gradient of (3, 0, 4) and a step length of 1, the move has the proportions
        // 0.6, 0 and 0.8.
        ScalesType getBaseDefaultScales() const override { return Superclass::makeScales({1.0, 1.0, 1.0}); }
      };
    } // namespace boxed
  }   // namespace algorithm
} // namespace crg

#endif
