#ifndef CRG_ITK_POINT_SET_REGISTRATION_ALGORITHM_H
#define CRG_ITK_POINT_SET_REGISTRATION_ALGORITHM_H

#include "crgITKPointSetRegistrationAlgorithmInterface.h"
#include "crgIterativeRegistrationAlgorithm.h"
#include "crgMetaPropertyAlgorithmBase.h"
#include "crgObserverSentinel.h"
#include "crgPointSetRegistrationAlgorithmBase.h"

#include <itkOptimizerParameters.h>
#include <itkPointSetToPointSetRegistrationMethod.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      /** Iterative point-set registration: assembles the metric, the multiple-valued optimizer and
       * the transform of its policies into ITK's point-set-to-point-set registration method, runs it
       * on the moving and target point sets, reports every optimizer iteration and turns the
       * optimized transform into a registration (direct kernel: the transform; inverse kernel:
       * generated).
       *
       * Thread rule: a determination runs in the caller's thread; iteration and wrapped component
       * events are sent synchronously in it. The iteration count, getInterimRegistration and the
       * optimizer queries may be used from another thread while it runs: the count and the current
       * parameters are guarded by a lock of their own that is never held while an event is sent.
       *
       * TIdentificationPolicy supplies static createUID() (a new UID) and getProfile() (the
       * profile text). The policies supply, besides their getter facets: TMetricPolicy getITKMetricControl,
       * prepareMetric, prepareMetricAfterAssembly, GetMTime and setComponentChangeCallback;
       * TOptimizerPolicy getITKOptimizerControl (a multiple-valued control), getOptimizerControl,
       * prepareOptimizer, prepareOptimizerAfterAssembly(minimize), GetMTime and
       * setComponentChangeCallback; TTransformPolicy getTransformInternal, prepareTransform,
       * prepareTransformAfterAssembly, GetMTime and setComponentChangeCallback. */
      template <class TMovingPointSet, class TTargetPointSet, class TIdentificationPolicy, class TMetricPolicy,
                class TOptimizerPolicy, class TTransformPolicy>
      class ITKPointSetRegistrationAlgorithm
        : public IterativeRegistrationAlgorithm<TMovingPointSet::PointDimension, TTargetPointSet::PointDimension>,
          public PointSetRegistrationAlgorithmBase<TMovingPointSet, TTargetPointSet>,
          public MetaPropertyAlgorithmBase,
          public ITKPointSetRegistrationAlgorithmInterface<TMovingPointSet, TTargetPointSet, double>,
          public TMetricPolicy,
          public TOptimizerPolicy,
          public TTransformPolicy
      {
      public:
        using Self = ITKPointSetRegistrationAlgorithm<TMovingPointSet, TTargetPointSet, TIdentificationPolicy,
                                                      TMetricPolicy, TOptimizerPolicy, TTransformPolicy>;
        using Superclass =
          IterativeRegistrationAlgorithm<TMovingPointSet::PointDimension, TTargetPointSet::PointDimension>;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        itkTypeMacro(ITKPointSetRegistrationAlgorithm, IterativeRegistrationAlgorithm);

        static constexpr unsigned int MovingDimensions = TMovingPointSet::PointDimension;
        static constexpr unsigned int TargetDimensions = TTargetPointSet::PointDimension;

        using PointSetBaseType = PointSetRegistrationAlgorithmBase<TMovingPointSet, TTargetPointSet>;
        using MetricPolicyType = TMetricPolicy;
        using OptimizerPolicyType = TOptimizerPolicy;
        using TransformPolicyType = TTransformPolicy;
        using IdentificationPolicyType = TIdentificationPolicy;

        using typename Superclass::RegistrationType;
        using typename Superclass::RegistrationPointer;
        using typename Superclass::MovingRepresentationDescriptorType;
        using typename Superclass::TargetRepresentationDescriptorType;
        using typename Superclass::OptimizerMeasureType;
        using typename Superclass::UIDPointer;
        using IterationCountType = ::crg::algorithm::IterationCountType;
        using typename MetaPropertyAlgorithmBase::MetaPropertyPointer;
        using typename MetaPropertyAlgorithmBase::MetaPropertyNameType;
        using typename MetaPropertyAlgorithmBase::MetaPropertyVectorType;

        using InternalRegistrationMethodType = ::itk::PointSetToPointSetRegistrationMethod<TTargetPointSet,
                                                                                           TMovingPointSet>;
        using TransformParametersType = ::itk::OptimizerParameters<double>;
        using TransformBaseType = ::itk::Transform<double, MovingDimensions, TargetDimensions>;

        /** The algorithm object's own modification time (not the facet's or a policy's). */
        using Superclass::GetMTime;

        bool isReusable() const override;
        /** Does nothing; the library's algorithm class sets its defaults. */
        void configureAlgorithm() override;

        UIDPointer getUID() const override;
        std::string getAlgorithmProfile() const override;
        std::string getAlgorithmDescription() const override;

        bool isStoppable() const override;
        bool hasIterationCount() const override;
        bool hasMaxIterationCount() const override;
        bool hasCurrentOptimizerValue() const override;

        bool isMovingRepresentationRequired() const override;
        /** True when the transform model has no inverse transform; false while there is no model. */
        bool isTargetRepresentationRequired() const override;

        /** True without a finalized registration, when the registration is older than the
         * parameter facet or a policy (with its component), or when the method of the last run was
         * fed other point set objects than the current ones. */
        bool registrationIsOutdated() const override;

        void onIterationEvent(::itk::Object* pCaller, const ::itk::EventObject& eventObject);
        void onGeneralOptimizerEvent(::itk::Object* pCaller, const ::itk::EventObject& eventObject);
        void onGeneralMetricEvent(::itk::Object* pCaller, const ::itk::EventObject& eventObject);
        void onGeneralTransformEvent(::itk::Object* pCaller, const ::itk::EventObject& eventObject);
        void onGeneralRegistrationMethodEvent(::itk::Object* pCaller, const ::itk::EventObject& eventObject);
        void onOptimizerChange(const ::itk::EventObject& eventObject);
        void onMetricChange(const ::itk::EventObject& eventObject);
        void onTransformChange(const ::itk::EventObject& eventObject);

        ITKPointSetRegistrationAlgorithm(const Self&) = delete;
        Self& operator=(const Self&) = delete;

      protected:
        ITKPointSetRegistrationAlgorithm();
        ~ITKPointSetRegistrationAlgorithm() override;

        RegistrationPointer doGetRegistration() const override;

        RegistrationPointer determineInterimRegistration(
          const MovingRepresentationDescriptorType* pMovingRepresentation,
          const TargetRepresentationDescriptorType* pTargetRepresentation) const override;

        void prepareAlgorithm() override;
        bool runAlgorithm() override;
        void finalizeAlgorithm() override;

        OptimizerMeasureType doGetCurrentOptimizerValue() const override;
        bool doStopAlgorithm() override;

        IterationCountType doGetCurrentIteration() const override;
        IterationCountType doGetMaxIterations() const override;

        /** Start parameters of a run: the transform model's current parameters. */
        virtual void initializeTransformParameters();

        /** No meta properties. */
        void compileInfos(MetaPropertyVectorType& infos) const override;
        MetaPropertyPointer doGetProperty(const MetaPropertyNameType& name) const override;
        void doSetProperty(const MetaPropertyNameType& name, const ::crg::core::MetaPropertyBase* pProperty) override;

        void PrintSelf(std::ostream& os, ::itk::Indent indent) const override;

      private:
        /** Clone of the transform model (null when it cannot be cloned to TransformBaseType). */
        typename TransformBaseType::Pointer cloneTransformModel() const;

        using DirectKernelBaseType = typename RegistrationType::DirectMappingType;
        using InverseKernelBaseType = typename RegistrationType::InverseMappingType;

        /** Direct kernel of the transform; its inverse is generated. Throws without inverse. */
        void buildKernels(TransformBaseType* pTransform,
                          const TargetRepresentationDescriptorType* pTargetRepresentation, bool interim,
                          typename DirectKernelBaseType::Pointer& spDirectKernel,
                          typename InverseKernelBaseType::Pointer& spInverseKernel) const;

        /** A new registration of the two kernels, tagged with the algorithm's UID. */
        RegistrationPointer createRegistration(DirectKernelBaseType* pDirectKernel,
                                               InverseKernelBaseType* pInverseKernel) const;

        typename InternalRegistrationMethodType::Pointer _internalRegistrationMethod;
        TransformParametersType _currentTransformParameters;
        TransformParametersType _finalizedTransformParameters;
        RegistrationPointer _finalizedRegistration;
        std::atomic<IterationCountType> _currentIterationCount;
        mutable std::mutex _currentIterationLock;
        ::crg::core::ObserverSentinel::Pointer _iterationObserver;
        ::crg::core::ObserverSentinel::Pointer _generalOptimizerObserver;
        ::crg::core::ObserverSentinel::Pointer _generalMetricObserver;
        ::crg::core::ObserverSentinel::Pointer _generalTransformObserver;
      };
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#include "crgITKPointSetRegistrationAlgorithm.hxx"

#endif
