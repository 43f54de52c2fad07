#ifndef CRG_ITK_PDE_DEFORMABLE_REGISTRATION_ALGORITHM_BASE_H
#define CRG_ITK_PDE_DEFORMABLE_REGISTRATION_ALGORITHM_BASE_H

#include "crgComputationAccessGate.h"
#include "crgImageRegistrationAlgorithmBase.h"
#include "crgIterativeRegistrationAlgorithm.h"
#include "crgMetaPropertyAlgorithmBase.h"
#include "crgObserverSentinel.h"

#include <itkEventObject.h>

#include <atomic>
#include <mutex>
#include <utility>

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      /** Deformable registration by an ITK PDE registration filter (demons, level-set motion, ...):
       * owns the filter, matches the moving image's histogram to the target image before the run,
       * exposes the filter's main settings and the histogram settings as meta properties, counts
       * the filter's iterations and turns the displacement field into a registration (inverse
       * kernel: the field, mapping target to moving points; direct kernel: its lazily inverted
       * field). Abstract: the derived template connects the images, runs the filter, answers stop
       * requests and supplies the final field.
       *
       * TIdentificationPolicy supplies static createUID() (a new UID) and getProfile() (the
       * profile text).
       *
       * Thread rule: a determination runs in the caller's thread and the filter's events arrive in
       * it. While the filter computes, the worker holds the computation gate and opens it only while
       * it sends its events; interim registrations, optimizer values, iteration limits and stop
       * requests from other threads wait for such an opening, so they never see the filter or its
       * field half-way through an iteration or while the filter object is replaced. Interim
       * registrations carry a copy of the field. The counters are atomic. Meta properties are set
       * while no determination runs. */
      template <class TImageType, class TIdentificationPolicy, class TDisplacementField,
                class TInternalRegistrationFilter>
      class ITKPDEDeformableRegistrationAlgorithmBase
        : public IterativeRegistrationAlgorithm<TImageType::ImageDimension, TImageType::ImageDimension>,
          public ImageRegistrationAlgorithmBase<TImageType, TImageType>,
          public MetaPropertyAlgorithmBase,
          public TIdentificationPolicy
      {
      public:
        static constexpr unsigned int Dimension = TImageType::ImageDimension;

        using Self = ITKPDEDeformableRegistrationAlgorithmBase<TImageType, TIdentificationPolicy,
                                                                TDisplacementField, TInternalRegistrationFilter>;
        using Superclass = IterativeRegistrationAlgorithm<Dimension, Dimension>;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        itkTypeMacro(ITKPDEDeformableRegistrationAlgorithmBase, IterativeRegistrationAlgorithm);

        using ImageType = TImageType;
        using ImageConstPointer = typename ImageType::ConstPointer;
        using ImageBaseType = ImageRegistrationAlgorithmBase<TImageType, TImageType>;
        using IdentificationPolicyType = TIdentificationPolicy;
        using DisplacementFieldType = TDisplacementField;
        using DisplacementFieldPointer = typename DisplacementFieldType::Pointer;
        using InternalRegistrationFilterType = TInternalRegistrationFilter;
        using InternalRegistrationFilterPointer = typename InternalRegistrationFilterType::Pointer;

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

        /** The algorithm object's own modification time (not the parameter facet's). */
        using Superclass::GetMTime;

        bool isReusable() const override;
        /** Replaces the internal filter by a new one with the filter's own defaults. */
        void configureAlgorithm() override;

        UIDPointer getUID() const override;
        std::string getAlgorithmProfile() const override;
        std::string getAlgorithmDescription() const override;

        bool isStoppable() const override;
        bool hasIterationCount() const override;
        /** True while an internal filter exists. */
        bool hasMaxIterationCount() const override;
        /** True while an internal filter exists. */
        bool hasCurrentOptimizerValue() const override;

        bool isMovingRepresentationRequired() const override;
        bool isTargetRepresentationRequired() const override;

        /** True without a finalized registration, when it is older than the parameter facet or the
         * algorithm object (a field representation set since), when an input image is missing, is
         * another image object than the run used or has changed since. */
        bool registrationIsOutdated() const override;

        /** Observer of the filter's iteration event: counts the iteration and sends an
         * AlgorithmIterationEvent "Iteration #<n>; metric value: <v>; RMS error change: <c>". */
        void onIterationEvent(::itk::Object* pCaller, const ::itk::EventObject& eventObject);
        /** Observer of every filter event: resends it wrapped in an AlgorithmWrapperEvent. */
        void onGeneralRegistrationMethodEvent(::itk::Object* pCaller, const ::itk::EventObject& eventObject);

        ITKPDEDeformableRegistrationAlgorithmBase(const Self&) = delete;
        Self& operator=(const Self&) = delete;

      protected:
        ITKPDEDeformableRegistrationAlgorithmBase();
        ~ITKPDEDeformableRegistrationAlgorithmBase() override;

        void PrintSelf(std::ostream& os, ::itk::Indent indent) const override;

        void compileInfos(MetaPropertyVectorType& infos) const override;
        MetaPropertyPointer doGetProperty(const MetaPropertyNameType& name) const override;
        void doSetProperty(const MetaPropertyNameType& name, const ::crg::core::MetaPropertyBase* pProperty) override;

        RegistrationPointer doGetRegistration() const override;

        /** Null before the first iteration of a level; otherwise a registration of a copy of the
         * field the filter has reached. */
        RegistrationPointer determineInterimRegistration(
          const MovingRepresentationDescriptorType* pMovingRepresentation,
          const TargetRepresentationDescriptorType* pTargetRepresentation) const override;

        void prepareAlgorithm() override;
        void finalizeAlgorithm() override;
        OptimizerMeasureType doGetCurrentOptimizerValue() const override;

        /** Preparation steps, called in this order. */
        virtual void checkComponentsAndInputs();
        virtual void prepareComponents();
        virtual void assembleRegistrationMethod();
        /** Histogram matching of the internal moving image onto the internal target image. */
        virtual void prepareInputData();
        virtual void connectInputData() = 0;
        virtual void afterConnectInputData();
        virtual void finishInitialization();

        IterationCountType doGetCurrentIteration() const override;
        /** The value of the meta property "NumberOfIterations"; 0 when it cannot be read. */
        IterationCountType doGetMaxIterations() const override;

        /** The field of the finished run. */
        virtual DisplacementFieldPointer getFinalDisplacementField() = 0;

        /** The current filter (null only before the first configuration); for the worker thread
         * inside its computation scope. */
        InternalRegistrationFilterType* getInternalRegistrationFilter() const;

        /** Runs f(filter) with the computation held still (filter may be null) and returns its
         * result; the way to reach the filter from any thread and outside the computation. */
        template <class TFunction>
        auto withInternalRegistrationFilter(TFunction&& f) const
          -> decltype(f(std::declval<InternalRegistrationFilterType*>()))
        {
          return _computationGate.runExclusively([&]() { return f(_spInternalRegistrationFilter.GetPointer()); });
        }

        ImageConstPointer getInternalMovingImage() const;
        ImageConstPointer getInternalTargetImage() const;

        /** Serialises the filter and its field between the worker and other threads. */
        ComputationAccessGate& getComputationGate() const;

        /** Guards the iteration counter's changes and, in the derived template, the level
         * bookkeeping; taken before any other lock of the algorithm. */
        std::mutex& getIterationMutex();

        /** Caller holds the iteration mutex. */
        void resetIterationCount();

        /** Sends the event on the algorithm with the computation gate open. */
        void invokeEventReleasingComputation(const ::itk::EventObject& eventObject);

      private:
        /** New filter with this algorithm's observers detached from the old one first. */
        void replaceInternalRegistrationFilter();
        /** A registration whose inverse kernel is the field and whose direct kernel is generated
         * from it; null when no direct kernel results (the caller reports it). */
        RegistrationPointer buildRegistration(DisplacementFieldType* pField,
                                              const MovingRepresentationDescriptorType* pMovingRepresentation,
                                              bool isInterim) const;

        ImageConstPointer _spInternalMovingImage;
        ImageConstPointer _spInternalTargetImage;
        std::atomic<IterationCountType> _currentIterationCount;
        std::mutex _iterationMutex;
        RegistrationPointer _spFinalizedRegistration;
        InternalRegistrationFilterPointer _spInternalRegistrationFilter;

        bool _matchHistograms;
        bool _thresholdAtMeanIntensity;
        unsigned int _numberOfHistogramLevels;
        unsigned int _numberOfHistogramMatchPoints;

        /** The input image objects the last preparation used and their modification times then. */
        ImageConstPointer _spMovingImageOfRun;
        ImageConstPointer _spTargetImageOfRun;
        ::itk::ModifiedTimeType _movingImageMTimeOfRun;
        ::itk::ModifiedTimeType _targetImageMTimeOfRun;

        ::crg::core::ObserverSentinel::Pointer _spIterationObserver;
        ::crg::core::ObserverSentinel::Pointer _spGeneralFilterObserver;

        mutable ComputationAccessGate _computationGate;
      };
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#include "crgITKPDEDeformableRegistrationAlgorithmBase.hxx"

#endif
