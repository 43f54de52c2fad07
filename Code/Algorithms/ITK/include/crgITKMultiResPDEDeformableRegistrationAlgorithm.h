#ifndef CRG_ITK_MULTI_RES_PDE_DEFORMABLE_REGISTRATION_ALGORITHM_H
#define CRG_ITK_MULTI_RES_PDE_DEFORMABLE_REGISTRATION_ALGORITHM_H

#include "crgITKPDEDeformableRegistrationAlgorithmBase.h"
#include "crgMultiResImageRegistrationAlgorithmBase.h"

#include <itkMultiResolutionPDEDeformableRegistration.h>

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      /** Runnable PDE deformable registration over resolution levels: ITK's multi-resolution driver
       * runs the internal PDE filter on every level of the two image pyramids, coarsest first, each
       * level starting from the previous level's field. Reports every finished level with an
       * AlgorithmResolutionLevelEvent ("... New Level #<n>") and calls the level hook adaptToLevel(),
       * through which the concrete algorithm sets the filter's per-level settings.
       *
       * Level hook contract: adaptToLevel() applies the settings stored for level getCurrentLevel()
       * (0-based, 0 = coarsest) and applies nothing when that level is not below its tables. The
       * template calls it once while preparing (level 0, so the first level runs with the values the
       * level properties report) and after every finished level (levels 1 .. n; the last call, after
       * the final level, finds no table entry).
       *
       * Thread rule: as the PDE base. Locks are taken in the order computation gate, iteration
       * mutex, level mutex; neither mutex is held while an event is sent or the hook runs. Stop
       * requests from other threads reach the driver while the computation stands still. */
      template <class TImageType, class TIdentificationPolicy, class TInternalRegistrationFilter,
                class TDisplacementField, class TPyramidesPolicy>
      class ITKMultiResPDEDeformableRegistrationAlgorithm
        : public ITKPDEDeformableRegistrationAlgorithmBase<TImageType, TIdentificationPolicy, TDisplacementField,
                                                           TInternalRegistrationFilter>,
          public MultiResImageRegistrationAlgorithmBase<TImageType, TImageType, TPyramidesPolicy>
      {
      public:
        using Self = ITKMultiResPDEDeformableRegistrationAlgorithm<TImageType, TIdentificationPolicy,
                                                                    TInternalRegistrationFilter, TDisplacementField,
                                                                    TPyramidesPolicy>;
        using Superclass = ITKPDEDeformableRegistrationAlgorithmBase<TImageType, TIdentificationPolicy,
                                                                     TDisplacementField, TInternalRegistrationFilter>;
        using MultiResBaseType = MultiResImageRegistrationAlgorithmBase<TImageType, TImageType, TPyramidesPolicy>;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        itkTypeMacro(ITKMultiResPDEDeformableRegistrationAlgorithm, ITKPDEDeformableRegistrationAlgorithmBase);

        using typename Superclass::ImageType;
        using typename Superclass::DisplacementFieldType;
        using typename Superclass::DisplacementFieldPointer;
        using typename Superclass::InternalRegistrationFilterType;
        using typename Superclass::IterationCountType;
        using typename Superclass::MetaPropertyPointer;
        using typename Superclass::MetaPropertyNameType;
        using typename MultiResBaseType::LevelCountType;

        using MultiResRegistrationDriverType =
          ::itk::MultiResolutionPDEDeformableRegistration<ImageType, ImageType, DisplacementFieldType, float>;
        using MultiResRegistrationDriverPointer = typename MultiResRegistrationDriverType::Pointer;

        using Superclass::GetMTime;

        /** New internal filter, default schedules for 3 levels, new driver, 10 iterations per level. */
        void configureAlgorithm() override;

        /** True also when a pyramid changed after the registration was determined. */
        bool registrationIsOutdated() const override;

        bool hasLevelCount() const override;

        /** Observer of the driver's level event: sends "Resolution level finished: final level
         * metric value: <v>\nNew Level #<n>" and calls adaptToLevel(). Ignores other events. */
        void onLevelEvent(::itk::Object* pCaller, const ::itk::EventObject& eventObject);

        ITKMultiResPDEDeformableRegistrationAlgorithm(const Self&) = delete;
        Self& operator=(const Self&) = delete;

      protected:
        ITKMultiResPDEDeformableRegistrationAlgorithm();
        ~ITKMultiResPDEDeformableRegistrationAlgorithm() override;

        void PrintSelf(std::ostream& os, ::itk::Indent indent) const override;

        LevelCountType doGetCurrentLevel() const override;

        /** Per-level hook; does nothing here. */
        virtual void adaptToLevel();

        MetaPropertyPointer doGetProperty(const MetaPropertyNameType& name) const override;
        void doSetProperty(const MetaPropertyNameType& name, const ::crg::core::MetaPropertyBase* pProperty) override;

        void prepareAlgorithm() override;
        /** Runs the driver; a stopped run ends early and is finalized as usual. */
        bool runAlgorithm() override;
        /** Asks the driver to stop after the running filter iteration; returns false (the run is not
         * aborted: the field reached so far becomes the registration). */
        bool doStopAlgorithm() override;

        void checkComponentsAndInputs() override;
        void prepareComponents() override;
        void assembleRegistrationMethod() override;
        void prepareInputData() override;
        void connectInputData() override;
        /** Iterations per level to the driver, then the level-0 settings (adaptToLevel()). */
        void finishInitialization() override;

        /** The driver's iteration count of the current level; 0 past the last level. */
        IterationCountType doGetMaxIterations() const override;

        DisplacementFieldPointer getFinalDisplacementField() override;

        /** For the worker thread inside its computation scope. */
        MultiResRegistrationDriverType* getMultiResRegistrationDriver() const;

      private:
        void replaceMultiResRegistrationDriver();

        MultiResRegistrationDriverPointer _spMultiResRegistrationDriver;
        std::atomic<LevelCountType> _currentLevel;
        /** Filter iterations on every level. */
        unsigned long _numberOfIterations;
        std::mutex _levelMutex;
        /** The level observer and the driver object it is attached to. */
        ::crg::core::ObserverSentinel::Pointer _spLevelObserver;
        const MultiResRegistrationDriverType* _pLevelObservedDriver;
      };
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#include "crgITKMultiResPDEDeformableRegistrationAlgorithm.hxx"

#endif
