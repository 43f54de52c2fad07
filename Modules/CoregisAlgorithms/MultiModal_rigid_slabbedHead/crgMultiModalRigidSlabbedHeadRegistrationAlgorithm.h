/*
 * Gives the shared rigid head registration a type of its own without changing its behaviour. It
 * overrides nothing, so configuration, level adaptation and the start transform all run as
 * inherited, and the four template parameters are passed straight on to the base. The
 * head-and-neck algorithm derives from the same base but replaces the start transform step, so a
 * change to the base reaches both.
 */
#ifndef CRG_MULTI_MODAL_RIGID_SLABBED_HEAD_REGISTRATION_ALGORITHM_H
#define CRG_MULTI_MODAL_RIGID_SLABBED_HEAD_REGISTRATION_ALGORITHM_H

#include "crgDeployedAlgorithmMacros.h"
#include "crgMultiModalRigidHeadRegistrationAlgorithmBase.h"

namespace crg
{
  namespace algorithm
  {
    namespace boxed
    {
      /** Rigid multi-modal registration of partially imaged (slabbed) heads onto whole heads: the
       * head-neck defaults and level adaptation, pre-initialized on the whole images. */
      template <class TImage, class TIdentificationPolicy, class TInterpolatorPolicy, class TPyramideInitializationPolicy>
      class MultiModalRigidSlabbedHeadRegistrationAlgorithm
        : public MultiModalRigidHeadRegistrationAlgorithmBase<TImage, TIdentificationPolicy, TInterpolatorPolicy,
                                                              TPyramideInitializationPolicy>
      {
      public:
        using Self = MultiModalRigidSlabbedHeadRegistrationAlgorithm<TImage, TIdentificationPolicy,
                                                                     TInterpolatorPolicy, TPyramideInitializationPolicy>;
        using Superclass = MultiModalRigidHeadRegistrationAlgorithmBase<TImage, TIdentificationPolicy,
                                                                        TInterpolatorPolicy,
                                                                        TPyramideInitializationPolicy>;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        // ITK's macro makes GetNameOfClass return the first name, without template arguments.
        // Without it, objects would report the name of the base class.
        itkTypeMacro(MultiModalRigidSlabbedHeadRegistrationAlgorithm, MultiModalRigidHeadRegistrationAlgorithmBase);
        // Takes Self rather than Superclass, so that the macro works on this class and not on the
        // base.
        crgDeployedAlgorithmNewMacro(Self);

        MultiModalRigidSlabbedHeadRegistrationAlgorithm(const Self&) = delete;
        Self& operator=(const Self&) = delete;

      protected:
        // Nothing to set up or release here, as the class has no data members; the state lies in
        // the base classes.
        MultiModalRigidSlabbedHeadRegistrationAlgorithm() = default;
        ~MultiModalRigidSlabbedHeadRegistrationAlgorithm() override = default;
      };
    } // namespace boxed
  }   // namespace algorithm
} // namespace crg

#endif
