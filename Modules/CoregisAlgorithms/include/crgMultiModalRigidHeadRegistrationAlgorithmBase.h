/*
 * Tunes a rigid Euler registration so that it starts with all pixels and strongly damped
 * rotations, then frees the rotations and samples at finer levels. configureAlgorithm prepares
 * level 0, and adaptToLevel changes the same metric and optimizer before later levels.
 */
#ifndef CRG_MULTI_MODAL_RIGID_HEAD_REGISTRATION_ALGORITHM_BASE_H
#define CRG_MULTI_MODAL_RIGID_HEAD_REGISTRATION_ALGORITHM_BASE_H

#include "crgITKEuler3DMattesMIMultiResRegistrationAlgorithm.h"

namespace crg
{
  namespace algorithm
  {
    namespace boxed
    {
      /** Defaults and level adaptation shared by the rigid head algorithms (head-neck and slabbed
       * head): defensive rotation scales on the coarsest level, then sampling with 15 % of the moving
       * pixels and a minimum step that shrinks twentyfold per level. */
      template <class TImage, class TIdentificationPolicy, class TInterpolatorPolicy, class TPyramideInitializationPolicy>
      class MultiModalRigidHeadRegistrationAlgorithmBase
        : public ITKEuler3DMattesMIMultiResRegistrationAlgorithm<TImage, TImage, TIdentificationPolicy,
                                                                 TInterpolatorPolicy, TPyramideInitializationPolicy>
      {
      public:
        using Self = MultiModalRigidHeadRegistrationAlgorithmBase<TImage, TIdentificationPolicy, TInterpolatorPolicy,
                                                                  TPyramideInitializationPolicy>;
        using Superclass = ITKEuler3DMattesMIMultiResRegistrationAlgorithm<TImage, TImage, TIdentificationPolicy,
                                                                           TInterpolatorPolicy,
                                                                           TPyramideInitializationPolicy>;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        itkTypeMacro(MultiModalRigidHeadRegistrationAlgorithmBase, ITKEuler3DMattesMIMultiResRegistrationAlgorithm);

        void configureAlgorithm() override
        {
          // The base defaults must come first, since the multi-modal settings overwrite only part
          // of them.
          Superclass::configureAlgorithm();
          // Angles come first, then translations. The ratio of 10.0 to 0.0001 damps rotations
          // 100000-fold against translations.
          this->configureMultiModalDefaults(Superclass::makeScales({10.0, 10.0, 10.0, 0.0001, 0.0001, 0.0001}));
        }

        MultiModalRigidHeadRegistrationAlgorithmBase(const Self&) = delete;
        Self& operator=(const Self&) = delete;

      protected:
        MultiModalRigidHeadRegistrationAlgorithmBase() = default;
        ~MultiModalRigidHeadRegistrationAlgorithmBase() override = default;

        void adaptToLevel() override
        {
          // Must run first, because the minimum step set below builds on the value it leaves.
          Superclass::adaptToLevel();
          if (this->getCurrentLevel() != 0)
          {
            this->useSampledMetric(0.15);
            auto* pOptimizer = this->getOptimizer();
            // The ratio drops to 1000, so rotations gain a hundredfold weight compared with level
            // 0.
            pOptimizer->SetScales(Superclass::makeScales({1.0, 1.0, 1.0, 0.001, 0.001, 0.001}));
            // Derived from the current step, not the maximum, so repeating the doubling does not
            // add up.
            pOptimizer->SetMaximumStepLength(2.0 * pOptimizer->GetCurrentStepLength());
            // Together with the inherited division by 10, the minimum goes from 0.5 to 0.025 at
            // level 1 and 0.00125 at level 2.
            pOptimizer->SetMinimumStepLength(pOptimizer->GetMinimumStepLength() * 0.5);
          }
        }
      };
    } // namespace boxed
  }   // namespace algorithm
} // namespace crg

#endif
