#ifndef CRG_MULTI_MODAL_RIGID_HEAD_NECK_REGISTRATION_ALGORITHM_H
#define CRG_MULTI_MODAL_RIGID_HEAD_NECK_REGISTRATION_ALGORITHM_H

#include "crgDeployedAlgorithmMacros.h"
#include "crgMultiModalRigidHeadRegistrationAlgorithmBase.h"

namespace crg
{
  namespace algorithm
  {
    namespace boxed
    {
      /** Rigid multi-modal registration of a head image and a head-and-neck image (the one with more
       * slices). The pre-initialization is run a second time without the lower third of the
       * head-and-neck image, which would otherwise pull the image centre towards the neck. */
      template <class TImage, class TIdentificationPolicy, class TInterpolatorPolicy, class TPyramideInitializationPolicy>
      class MultiModalRigidHeadNeckRegistrationAlgorithm
        : public MultiModalRigidHeadRegistrationAlgorithmBase<TImage, TIdentificationPolicy, TInterpolatorPolicy,
                                                              TPyramideInitializationPolicy>
      {
      public:
        using Self = MultiModalRigidHeadNeckRegistrationAlgorithm<TImage, TIdentificationPolicy, TInterpolatorPolicy,
                                                                  TPyramideInitializationPolicy>;
        using Superclass = MultiModalRigidHeadRegistrationAlgorithmBase<TImage, TIdentificationPolicy,
                                                                        TInterpolatorPolicy,
                                                                        TPyramideInitializationPolicy>;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        itkTypeMacro(MultiModalRigidHeadNeckRegistrationAlgorithm, MultiModalRigidHeadRegistrationAlgorithmBase);
        crgDeployedAlgorithmNewMacro(Self);

        MultiModalRigidHeadNeckRegistrationAlgorithm(const Self&) = delete;
        Self& operator=(const Self&) = delete;

      protected:
        MultiModalRigidHeadNeckRegistrationAlgorithm() = default;
        ~MultiModalRigidHeadNeckRegistrationAlgorithm() override = default;

        /** The initialized layer's step, then (with pre-initialization on) a second initialization
         * with the head-and-neck image reduced to its upper two thirds of slices. */
        void applyStartTransformParameters() override;
      };
    } // namespace boxed
  }   // namespace algorithm
} // namespace crg

#include "crgMultiModalRigidHeadNeckRegistrationAlgorithm.hxx"

#endif
