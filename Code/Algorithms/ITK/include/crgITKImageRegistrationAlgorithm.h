#ifndef CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_H
#define CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_H

#include "crgITKImageRegistrationAlgorithmInterface.h"
#include "crgImageRegistrationAlgorithmBase.h"
#include "crgIterativeRegistrationAlgorithm.h"
#include "crgMaskedRegistrationAlgorithmBase.h"
#include "crgMetaPropertyAlgorithmBase.h"
#include "crgObserverSentinel.h"
#include "crgPreCachedRegistrationKernel.h"

#include <itkOptimizerParameters.h>
#include <itkTransform.h>

#include <atomic>
#include <mutex>
#include <string>

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      /** Turns an ITK image registration method (transform, metric, optimizer and interpolator from
       * the four component policies) into an iterative framework algorithm: prepares and runs the
       * method, reports every optimizer iteration, crops the inputs to the bounding regions of their
       * masks, hands out interim registrations, and builds the result registration, whose inverse
       * kernel (target to moving) holds the optimized transform and whose direct kernel is its
       * generated inverse.
       *
       * A run that is aborted or fails restores the algorithm's configuration (configureAlgorithm),
       * as a successful one does, so every run starts from the defaults plus the cached meta
       * properties.
       *
       * Thread rule: the run executes in the caller's thread, where the ITK events arrive. Stop
       * requests, interim registrations and iteration queries may come from other threads: the
       * iteration data are guarded by the iteration mutex (counter atomic), and interim
       * registrations are built from a transform prototype taken in the run's thread, never from
       * the live transform the optimizer changes. */
      template <class TMovingImage, class TTargetImage, class TIdentificationPolicy, class TInterpolatorPolicy,
                class TMetricPolicy, class TOptimizerPolicy, class TTransformPolicy, class TInternalRegistrationMethod>
      class ITKImageRegistrationAlgorithm
        : public IterativeRegistrationAlgorithm<TMovingImage::ImageDimension, TTargetImage::ImageDimension>,
          public ImageRegistrationAlgorithmBase<TMovingImage, TTargetImage>,
          public MaskedRegistrationAlgorithmBase<TMovingImage::ImageDimension, TTargetImage::ImageDimension>,
          public MetaPropertyAlgorithmBase,
          public ITKImageRegistrationAlgorithmInterface<TMovingImage, TTargetImage, double, double>,
          public TIdentificationPolicy,
          public TInterpolatorPolicy,
          public TMetricPolicy,
          public TOptimizerPolicy,
          public TTransformPolicy
      {
      public:
        using Self = ITKImageRegistrationAlgorithm<TMovingImage, TTargetImage, TIdentificationPolicy,
                                                   TInterpolatorPolicy, TMetricPolicy, TOptimizerPolicy,
                                                   TTransformPolicy, TInternalRegistrationMethod>;
        using Superclass = IterativeRegistrationAlgorithm<TMovingImage::ImageDimension, TTargetImage::ImageDimension>;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        itkTypeMacro(ITKImageRegistrationAlgorithm, IterativeRegistrationAlgorithm);

        using ImageBaseType = ImageRegistrationAlgorithmBase<TMovingImage, TTargetImage>;
        using MaskBaseType =
          MaskedRegistrationAlgorithmBase<TMovingImage::ImageDimension, TTargetImage::ImageDimension>;
        using IdentificationPolicyType = TIdentificationPolicy;
        using InterpolatorPolicyType = TInterpolatorPolicy;
        using MetricPolicyType = TMetricPolicy;
        using OptimizerPolicyType = TOptimizerPolicy;
        using TransformPolicyType = TTransformPolicy;
        using InternalRegistrationMethodType = TInternalRegistrationMethod;

        using MovingImageType = TMovingImage;
        using TargetImageType = TTargetImage;
        using typename Superclass::RegistrationType;
        using typename Superclass::RegistrationPointer;
        using typename Superclass::MovingRepresentationDescriptorType;
        using typename Superclass::TargetRepresentationDescriptorType;
        using typename Superclass::OptimizerMeasureType;
        using typename Superclass::IterationCountType;
        using typename Superclass::UIDPointer;
        using TransformParametersType = ::itk::OptimizerParameters<double>;
        /** The optimized transform maps target points to moving points. */
        using TransformBaseType =
          ::itk::Transform<double, TTargetImage::ImageDimension, TMovingImage::ImageDimension>;

        /** The component policies add their own GetMTime; the algorithm's is the object's. */
        using ::itk::Object::GetMTime;

        bool isReusable() const override;

        bool isStoppable() const override;
        bool hasIterationCount() const override;
        bool hasMaxIterationCount() const override;
        bool hasCurrentOptimizerValue() const override;

        UIDPointer getUID() const override;
        std::string getAlgorithmProfile() const override;
        std::string getAlgorithmDescription() const override;

        bool isMovingRepresentationRequired() const override;
        bool isTargetRepresentationRequired() const override;

        virtual void SetCropInputImagesByMask(bool crop);
        virtual bool GetCropInputImagesByMask() const;

        /** True when there is no finalized registration or when a meta property, a component, an
         * input image setting or a mask is newer than it. */
        bool registrationIsOutdated() const override;

        /** Defaults of the concrete algorithm; empty here. */
        void configureAlgorithm() override;

        ITKImageRegistrationAlgorithm(const Self&) = delete;
        Self& operator=(const Self&) = delete;

      protected:
        ITKImageRegistrationAlgorithm();
        ~ITKImageRegistrationAlgorithm() override;

        void PrintSelf(std::ostream& os, ::itk::Indent indent) const override;

        /** The run protocol of the iterative layer; an aborted or failed run restores the
         * configuration. */
        bool doDetermineRegistration() override;

        void compileInfos(MetaPropertyVectorType& infos) const override;
        MetaPropertyPointer doGetProperty(const MetaPropertyNameType& name) const override;
        void doSetProperty(const MetaPropertyNameType& name, const ::crg::core::MetaPropertyBase* pProperty) override;

        /** Preparation steps, in the order prepareAlgorithm calls them. */
        virtual void checkComponentsAndInputs();
        virtual void prepareComponents();
        virtual void assembleRegistrationMethod();
        virtual void prepareInputRegions();
        virtual void connectInputData();
        virtual void applyStartTransformParameters();
        virtual void finishInitialization();

        IterationCountType doGetCurrentIteration() const override;
        IterationCountType doGetMaxIterations() const override;

        RegistrationPointer doGetRegistration() const override;
        RegistrationPointer determineInterimRegistration(
          const MovingRepresentationDescriptorType* pMovingRepresentation,
          const TargetRepresentationDescriptorType* pTargetRepresentation) const override;
        void prepareAlgorithm() override;
        bool runAlgorithm() override;
        void finalizeAlgorithm() override;
        OptimizerMeasureType doGetCurrentOptimizerValue() const override;
        bool doStopAlgorithm() override;

        /** Component-change handlers (called by the policies' change commands). */
        void onInterpolatorChange(const ::itk::EventObject& eventObject);
        void onOptimizerChange(const ::itk::EventObject& eventObject);
        void onMetricChange(const ::itk::EventObject& eventObject);
        void onTransformChange(const ::itk::EventObject& eventObject);

        /** Observers of the components and the method (run's thread). */
        void onIterationEvent(::itk::Object* pCaller, const ::itk::EventObject& eventObject);
        void onGeneralOptimizerEvent(::itk::Object* pCaller, const ::itk::EventObject& eventObject);
        void onGeneralMetricEvent(::itk::Object* pCaller, const ::itk::EventObject& eventObject);
        void onGeneralInterpolatorEvent(::itk::Object* pCaller, const ::itk::EventObject& eventObject);
        void onGeneralTransformEvent(::itk::Object* pCaller, const ::itk::EventObject& eventObject);
        void onGeneralRegistrationMethodEvent(::itk::Object* pCaller, const ::itk::EventObject& eventObject);

        /** Sends an AlgorithmEvent with the algorithm as data and the comment. */
        void invokeAlgorithmEvent(const std::string& comment);

        /** Under the iteration mutex: the current transform parameters become parameters. */
        void setCurrentTransformParameters(const TransformParametersType& parameters);

        /** The transform as its base type (null when the policy has none). */
        TransformBaseType* getTransformBaseInternal();

        /** Fraction of the pixel count of the moving image as set by the user, rounded half up and
         * computed in 64 bits (no overflow for any image size); 0 without moving image. */
        ::itk::SizeValueType computeMovingImageSampleCount(double fraction) const;

        /** The method of the current run, for the run's thread. */
        /** Throws when the target mask is set but no pixel of the image lies inside it: the metric
         * could never find a sample (with all pixels used it would search forever). levelText names
         * the resolution level in the message (empty: the target image itself). */
        void ensureTargetMaskContainsPixels(const TTargetImage* pImage, const std::string& levelText) const;

        InternalRegistrationMethodType* getInternalRegistrationMethod();
        /** The same, read under the iteration mutex, for other threads (stop requests). */
        typename InternalRegistrationMethodType::Pointer getInternalRegistrationMethodShared() const;

        /** Mask-cropped inputs of the current run, or null when uncropped. */
        typename TMovingImage::Pointer _spInternalMovingImage;
        typename TTargetImage::Pointer _spInternalTargetImage;

        /** Guards the current transform parameters, the interim prototype and the increments of the
         * iteration counter. Taken before any level mutex of deriving algorithms. */
        mutable std::mutex _iterationMutex;
        std::atomic<IterationCountType> _currentIterationCount;
        TransformParametersType _currentTransformParameters;

      private:
        using InverseKernelType = ::crg::core::PreCachedRegistrationKernel<TTargetImage::ImageDimension,
                                                                            TMovingImage::ImageDimension>;

        /** A pre-cached kernel holding the transform (target to moving). */
        typename InverseKernelType::Pointer createInverseKernel(TransformBaseType* pTransform) const;
        /** The generated inverse of the kernel; throws when none results (resultName: "final" or
         * "interim", for the message). */
        typename RegistrationType::DirectMappingType::Pointer createDirectKernel(
          const InverseKernelType* pInverseKernel, const MovingRepresentationDescriptorType* pMovingRepresentation,
          const char* resultName) const;
        /** A new registration of the two kernels, tagged with the algorithm's UID. */
        RegistrationPointer createRegistration(typename RegistrationType::DirectMappingType* pDirectKernel,
                                               InverseKernelType* pInverseKernel) const;

        void restoreConfigurationAfterIncompleteRun();

        TransformParametersType _finalizedTransformParameters;
        RegistrationPointer _spFinalizedRegistration;
        bool _cropInputImagesByMask;
        typename InternalRegistrationMethodType::Pointer _spInternalRegistrationMethod;
        /** Clone of the transform taken in the run's thread at the end of the preparation; interim
         * transforms are cloned from it (under the iteration mutex). */
        typename TransformBaseType::Pointer _spInterimTransformPrototype;

        ::crg::core::ObserverSentinel::Pointer _spOptimizerIterationObserver;
        ::crg::core::ObserverSentinel::Pointer _spOptimizerGeneralObserver;
        ::crg::core::ObserverSentinel::Pointer _spMetricGeneralObserver;
        ::crg::core::ObserverSentinel::Pointer _spInterpolatorGeneralObserver;
        ::crg::core::ObserverSentinel::Pointer _spTransformGeneralObserver;
      };
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#include "crgITKImageRegistrationAlgorithm.hxx"

#endif
