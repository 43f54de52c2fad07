#ifndef CRG_ITK_CLOSED_FORM_REGISTRATION_ALGORITHM_H
#define CRG_ITK_CLOSED_FORM_REGISTRATION_ALGORITHM_H

#include "crgAnalyticAlgorithmInterface.h"
#include "crgPointSetRegistrationAlgorithmBase.h"
#include "crgRegistrationAlgorithm.h"

#include <itkImage.h>
#include <itkLandmarkBasedTransformInitializer.h>

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      /** Closed-form registration of paired point sets: the i-th moving point belongs to the i-th
       * target point. ITK's landmark-based transform initializer solves for the transform that
       * carries the target points onto the moving points in one step; that transform becomes the
       * inverse kernel of the registration, its analytic inverse the direct kernel. Fewer than
       * three pairs, collinear pairs and a non-finite solution are refused.
       *
       * Thread rule: the determination runs in the caller of getRegistration under the
       * registration mutex; its events are sent while the mutex is held, so observers must not
       * call getRegistration of the same algorithm. Point sets must not change during it.
       *
       * TIdentificationPolicy supplies static createUID() (a new UID) and getProfile() (the
       * profile text). */
      template <class TMovingPointSet, class TTargetPointSet, class TTransform, class TIdentificationPolicy>
      class ITKClosedFormRegistrationAlgorithm
        : public RegistrationAlgorithm<TMovingPointSet::PointDimension, TTargetPointSet::PointDimension>,
          public PointSetRegistrationAlgorithmBase<TMovingPointSet, TTargetPointSet>,
          public facet::AnalyticAlgorithmInterface,
          public TIdentificationPolicy
      {
      public:
        using Self = ITKClosedFormRegistrationAlgorithm<TMovingPointSet, TTargetPointSet, TTransform,
                                                        TIdentificationPolicy>;
        using Superclass = RegistrationAlgorithm<TMovingPointSet::PointDimension, TTargetPointSet::PointDimension>;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        /** Constructs directly (no object-factory look-up), configures (nothing to configure) and
         * ends the first configuration. */
        static Pointer New()
        {
          Pointer spAlgorithm = new Self;
          spAlgorithm->UnRegister();
          spAlgorithm->configureAlgorithm();
          spAlgorithm->doneFirstConfiguration();
          return spAlgorithm;
        }
        itkTypeMacro(ITKClosedFormRegistrationAlgorithm, RegistrationAlgorithm);

        static constexpr unsigned int MovingDimensions = TMovingPointSet::PointDimension;
        static constexpr unsigned int TargetDimensions = TTargetPointSet::PointDimension;

        using PointSetBaseType = PointSetRegistrationAlgorithmBase<TMovingPointSet, TTargetPointSet>;
        using IdentificationPolicyType = TIdentificationPolicy;
        using TransformType = TTransform;
        using TransformPointer = typename TransformType::Pointer;
        using InternalImageType = ::itk::Image<float, TargetDimensions>;
        using InitializerType = ::itk::LandmarkBasedTransformInitializer<TransformType, InternalImageType,
                                                                         InternalImageType>;

        using typename Superclass::RegistrationType;
        using typename Superclass::RegistrationPointer;
        using typename Superclass::UIDPointer;

        /** The algorithm object's own modification time. */
        using Superclass::GetMTime;

        typename Superclass::AlgorithmType getAlgorithmType() const override;
        bool isReusable() const override;
        bool isMovingRepresentationRequired() const override;
        /** True when the current transform has no inverse; false while there is no transform. */
        bool isTargetRepresentationRequired() const override;

        /** Nothing to configure. */
        void configureAlgorithm() override;

        UIDPointer getUID() const override;
        std::string getAlgorithmProfile() const override;
        std::string getAlgorithmDescription() const override;

        /** True without a finalized registration or when it is older than either point set. */
        bool registrationIsOutdated() const override;

        ITKClosedFormRegistrationAlgorithm(const Self&) = delete;
        Self& operator=(const Self&) = delete;

      protected:
        ITKClosedFormRegistrationAlgorithm();
        ~ITKClosedFormRegistrationAlgorithm() override;

        bool doDetermineRegistration() override;
        RegistrationPointer doGetRegistration() const override;

        void PrintSelf(std::ostream& os, ::itk::Indent indent) const override;

      private:
        using LandmarkContainerType = typename InitializerType::LandmarkPointContainer;

        /** Throws unless the pairs determine a rigid solution: at least three, neither set collinear. */
        void checkPairsDetermineSolution(const LandmarkContainerType& movingLandmarks,
                                         const LandmarkContainerType& targetLandmarks) const;
        void checkSolutionIsFinite() const;
        void finalizeRegistration();

        typename InitializerType::Pointer _spInitializer;
        RegistrationPointer _spFinalizedRegistration;
        TransformPointer _spTransform;
      };
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#include "crgITKClosedFormRegistrationAlgorithm.hxx"

#endif
