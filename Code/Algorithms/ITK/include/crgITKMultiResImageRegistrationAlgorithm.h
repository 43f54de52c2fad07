#ifndef CRG_ITK_MULTI_RES_IMAGE_REGISTRATION_ALGORITHM_H
#define CRG_ITK_MULTI_RES_IMAGE_REGISTRATION_ALGORITHM_H

#include "crgITKImageRegistrationAlgorithm.h"
#include "crgModifiableMultiResImageRegistrationAlgorithmBase.h"

#include <atomic>
#include <mutex>

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      /** The ITK image registration algorithm over several resolution levels: hands the pyramids
       * and schedules to the ITK multi-resolution method, reports the start of every level with an
       * AlgorithmResolutionLevelEvent and lets deriving algorithms adapt their settings in
       * adaptToLevel before a level is optimized.
       *
       * Thread rule: as the ITK image algorithm; the level counter is atomic and may be read from
       * other threads; the iteration mutex is always taken before the level mutex. */
      template <class TMovingImage, class TTargetImage, class TIdentificationPolicy, class TInterpolatorPolicy,
                class TMetricPolicy, class TOptimizerPolicy, class TTransformPolicy, class TPyramidesPolicy,
                class TInternalRegistrationMethod>
      class ITKMultiResImageRegistrationAlgorithm
        : public ITKImageRegistrationAlgorithm<TMovingImage, TTargetImage, TIdentificationPolicy, TInterpolatorPolicy,
                                               TMetricPolicy, TOptimizerPolicy, TTransformPolicy,
                                               TInternalRegistrationMethod>,
          public ModifiableMultiResImageRegistrationAlgorithmBase<TMovingImage, TTargetImage, TPyramidesPolicy>
      {
      public:
        using Self = ITKMultiResImageRegistrationAlgorithm<TMovingImage, TTargetImage, TIdentificationPolicy,
                                                           TInterpolatorPolicy, TMetricPolicy, TOptimizerPolicy,
                                                           TTransformPolicy, TPyramidesPolicy,
                                                           TInternalRegistrationMethod>;
        using Superclass =
          ITKImageRegistrationAlgorithm<TMovingImage, TTargetImage, TIdentificationPolicy, TInterpolatorPolicy,
                                        TMetricPolicy, TOptimizerPolicy, TTransformPolicy, TInternalRegistrationMethod>;
        using MultiResBaseType =
          ModifiableMultiResImageRegistrationAlgorithmBase<TMovingImage, TTargetImage, TPyramidesPolicy>;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        itkTypeMacro(ITKMultiResImageRegistrationAlgorithm, ITKImageRegistrationAlgorithm);

        using typename Superclass::TransformParametersType;
        using typename MultiResBaseType::ScheduleType;
        using typename MultiResBaseType::LevelCountType;

        /** True: the level counter is known. */
        bool hasLevelCount() const override;

        /** Also outdated when a pyramid is newer than the finalized registration. */
        bool registrationIsOutdated() const override;

        ITKMultiResImageRegistrationAlgorithm(const Self&) = delete;
        Self& operator=(const Self&) = delete;

      protected:
        ITKMultiResImageRegistrationAlgorithm();
        ~ITKMultiResImageRegistrationAlgorithm() override;

        void PrintSelf(std::ostream& os, ::itk::Indent indent) const override;

        /** The current level, counted from 0 (coarsest). */
        LevelCountType doGetCurrentLevel() const override;

        /** Called after every level event, before the level is optimized; empty here. */
        virtual void adaptToLevel();

        void onTargetImagePyramideChange(const ::itk::EventObject& eventObject) override;
        void onMovingImagePyramideChange(const ::itk::EventObject& eventObject) override;

        void prepareAlgorithm() override;
        /** Stops the method (no further level) and the optimizer; true. */
        bool doStopAlgorithm() override;
        void checkComponentsAndInputs() override;
        void prepareComponents() override;
        void assembleRegistrationMethod() override;
        void connectInputData() override;
        void finishInitialization() override;

        /** The method's level event (start of every level). */
        void onLevelEvent(::itk::Object* pCaller, const ::itk::EventObject& eventObject);

      private:
        std::atomic<LevelCountType> _currentLevel;
        bool _firstLevel;
        std::mutex _levelMutex;

        ::itk::Object::Pointer _spGeneralObserver;
        ::itk::Object::Pointer _spTargetPyramideObserver;
        ::itk::Object::Pointer _spMovingPyramideObserver;
      };
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#include "crgITKMultiResImageRegistrationAlgorithm.hxx"

#endif
