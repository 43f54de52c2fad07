/*
 * Runs an ITK registration method over the levels of two image pyramids and follows its progress
 * from level to level. prepareAlgorithm() checks the components, resets the level state, lets the
 * base class prepare the run and then subscribes onLevelEvent() to the method's iteration event.
 * That event arrives at the start of each level, so the handler closes the previous level,
 * announces the new one and calls adaptToLevel(). The level counter is atomic for plain readers,
 * while its updates are made under _levelMutex. A stop request has to reach both the method and
 * the optimizer, because one controls the level loop and the other the iterations within a level.
 */
#ifndef CRG_ITK_MULTI_RES_IMAGE_REGISTRATION_ALGORITHM_HXX
#define CRG_ITK_MULTI_RES_IMAGE_REGISTRATION_ALGORITHM_HXX

#include "crgAlgorithmEvents.h"
#include "crgAlgorithmException.h"
#include "crgITKMultiResImageRegistrationAlgorithm.h"

#include <itkCommand.h>

#include <sstream>

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
// The parameter order in both macros has to match the class template declaration. They are
// undefined at the end, since this text lands in every source that includes the header.
#define CRG_ITK_MULTI_RES_ALGORITHM_TEMPLATE                                                                 \
  template <class TMovingImage, class TTargetImage, class TIdentificationPolicy, class TInterpolatorPolicy,     \
            class TMetricPolicy, class TOptimizerPolicy, class TTransformPolicy, class TPyramidesPolicy,          \
            class TInternalRegistrationMethod>
#define CRG_ITK_MULTI_RES_ALGORITHM_CLASS                                                                    \
  ITKMultiResImageRegistrationAlgorithm<TMovingImage, TTargetImage, TIdentificationPolicy, TInterpolatorPolicy, \
                                        TMetricPolicy, TOptimizerPolicy, TTransformPolicy, TPyramidesPolicy,    \
                                        TInternalRegistrationMethod>

      CRG_ITK_MULTI_RES_ALGORITHM_TEMPLATE
      CRG_ITK_MULTI_RES_ALGORITHM_CLASS::ITKMultiResImageRegistrationAlgorithm() : _currentLevel(0), _firstLevel(true)
      {
      }

      CRG_ITK_MULTI_RES_ALGORITHM_TEMPLATE
      CRG_ITK_MULTI_RES_ALGORITHM_CLASS::~ITKMultiResImageRegistrationAlgorithm() = default;

      CRG_ITK_MULTI_RES_ALGORITHM_TEMPLATE
      bool CRG_ITK_MULTI_RES_ALGORITHM_CLASS::hasLevelCount() const
      {
        return true;
      }

      CRG_ITK_MULTI_RES_ALGORITHM_TEMPLATE
      typename CRG_ITK_MULTI_RES_ALGORITHM_CLASS::LevelCountType
      CRG_ITK_MULTI_RES_ALGORITHM_CLASS::doGetCurrentLevel() const
      {
        // The counter is atomic, so a reader on another thread does not need _levelMutex and
        // cannot block the level handler.
        return _currentLevel.load();
      }

      CRG_ITK_MULTI_RES_ALGORITHM_TEMPLATE
      bool CRG_ITK_MULTI_RES_ALGORITHM_CLASS::registrationIsOutdated() const
      {
        // The base check goes first: the registration is dereferenced below, which counts on the
        // base having answered for a missing one.
        if (Superclass::registrationIsOutdated())
        {
          return true;
        }
        const ::itk::ModifiedTimeType registrationTime = this->doGetRegistration()->GetMTime();
        // A pyramid newer than the registration means the result came from older settings. With a
        // registration time of 50, a pyramid time of 60 gives true, while 50 or 40 gives false.
        return registrationTime < this->targetPyramideMTime() || registrationTime < this->movingPyramideMTime();
      }

      CRG_ITK_MULTI_RES_ALGORITHM_TEMPLATE
      void CRG_ITK_MULTI_RES_ALGORITHM_CLASS::PrintSelf(std::ostream& os, ::itk::Indent indent) const
      {
        Superclass::PrintSelf(os, indent);
        MultiResBaseType::PrintSelf(os, indent);
        os << indent << "Current level count: " << _currentLevel.load() << std::endl;
      }

      CRG_ITK_MULTI_RES_ALGORITHM_TEMPLATE
      void CRG_ITK_MULTI_RES_ALGORITHM_CLASS::adaptToLevel()
      {
      }

      CRG_ITK_MULTI_RES_ALGORITHM_TEMPLATE
      void CRG_ITK_MULTI_RES_ALGORITHM_CLASS::onTargetImagePyramideChange(const ::itk::EventObject& eventObject)
      {
        if (::crg::events::UnregisterAlgorithmComponentEvent().CheckEvent(&eventObject))
        {
          // Releasing the sentinel ends the observation of the pyramid that is being unregistered.
          // Other events leave the observer in place.
          _spTargetPyramideObserver = nullptr;
        }
      }

      CRG_ITK_MULTI_RES_ALGORITHM_TEMPLATE
      void CRG_ITK_MULTI_RES_ALGORITHM_CLASS::onMovingImagePyramideChange(const ::itk::EventObject& eventObject)
      {
        if (::crg::events::UnregisterAlgorithmComponentEvent().CheckEvent(&eventObject))
        {
          _spMovingPyramideObserver = nullptr;
        }
      }

      CRG_ITK_MULTI_RES_ALGORITHM_TEMPLATE
      void CRG_ITK_MULTI_RES_ALGORITHM_CLASS::prepareAlgorithm()
      {
        // The check throws when something is missing, so a refused start leaves the level state of
        // the previous run as it was.
        this->checkComponentsAndInputs();
        {
          std::lock_guard<std::mutex> lock(_levelMutex);
          // A counter left over from an earlier run would make the first event of this run look
          // like a level change.
          _firstLevel = true;
          _currentLevel = 0;
        }

        Superclass::prepareAlgorithm();

        using CommandType = ::itk::MemberCommand<Self>;
        typename CommandType::Pointer spCommand = CommandType::New();
        // The command stores a plain pointer to this algorithm, not a reference count, so it does
        // not keep the algorithm alive. The method owns the command once it is added as an
        // observer.
        spCommand->SetCallbackFunction(this, &Self::onLevelEvent);
        this->getInternalRegistrationMethod()->AddObserver(::itk::IterationEvent(), spCommand);
      }

      CRG_ITK_MULTI_RES_ALGORITHM_TEMPLATE
      bool CRG_ITK_MULTI_RES_ALGORITHM_CLASS::doStopAlgorithm()
      {
        // The local smart pointer keeps the method alive for the duration of the call, even if the
        // algorithm lets go of it meanwhile.
        const auto spMethod = this->getInternalRegistrationMethodShared();
        if (spMethod.IsNotNull())
        {
          // This keeps the method from entering another level, but does not end the optimization
          // in progress. Setting it before the optimizer is stopped leaves no gap in which the
          // method could move on to the next level.
          spMethod->StopRegistration();
        }
        auto* pControl = this->getOptimizerInternal();
        if (pControl != nullptr)
        {
          // Ends the iterations of the current level, which the method's flag alone would let run
          // to their end.
          pControl->stop();
        }
        return true;
      }

      CRG_ITK_MULTI_RES_ALGORITHM_TEMPLATE
      void CRG_ITK_MULTI_RES_ALGORITHM_CLASS::checkComponentsAndInputs()
      {
        Superclass::checkComponentsAndInputs();
        // The moving pyramid is tested first, so when both are missing the exception names the
        // moving one.
        if (this->getMovingPyramideInternal() == nullptr)
        {
          crgExceptionMacro(AlgorithmException, << "Cannot start algorithm; no moving image pyramide available.");
        }
        if (this->getTargetPyramideInternal() == nullptr)
        {
          crgExceptionMacro(AlgorithmException, << "Cannot start algorithm; no target image pyramide available.");
        }
      }

      CRG_ITK_MULTI_RES_ALGORITHM_TEMPLATE
      void CRG_ITK_MULTI_RES_ALGORITHM_CLASS::prepareComponents()
      {
        Superclass::prepareComponents();
        this->preparePyramides();
      }

      CRG_ITK_MULTI_RES_ALGORITHM_TEMPLATE
      void CRG_ITK_MULTI_RES_ALGORITHM_CLASS::assembleRegistrationMethod()
      {
        Superclass::assembleRegistrationMethod();
        auto* pMethod = this->getInternalRegistrationMethod();
        pMethod->SetMovingImagePyramid(this->getMovingPyramideInternal());
        pMethod->SetFixedImagePyramid(this->getTargetPyramideInternal());
      }

      CRG_ITK_MULTI_RES_ALGORITHM_TEMPLATE
      void CRG_ITK_MULTI_RES_ALGORITHM_CLASS::connectInputData()
      {
        Superclass::connectInputData();
        this->invokeAlgorithmEvent("Pass resolution schedules to itk registration method.");
        // ITK expects the fixed image's schedule first, which is the target here. It takes the
        // number of levels from the schedule rows and throws if the two schedules differ in row
        // count.
        this->getInternalRegistrationMethod()->SetSchedules(this->getTargetSchedule(), this->getMovingSchedule());
      }

      CRG_ITK_MULTI_RES_ALGORITHM_TEMPLATE
      void CRG_ITK_MULTI_RES_ALGORITHM_CLASS::finishInitialization()
      {
        Superclass::finishInitialization();
        this->preparePyramidesAfterAssembly();
      }

      CRG_ITK_MULTI_RES_ALGORITHM_TEMPLATE
      void CRG_ITK_MULTI_RES_ALGORITHM_CLASS::onLevelEvent(::itk::Object*, const ::itk::EventObject& eventObject)
      {
        if (!::itk::IterationEvent().CheckEvent(&eventObject))
        {
          return;
        }

        std::ostringstream comment;
        {
          // The iteration mutex is taken before the level mutex. Code that needs both has to keep
          // this order, or two threads could each wait for the other.
          std::lock_guard<std::mutex> iterationLock(this->_iterationMutex);
          std::lock_guard<std::mutex> levelLock(_levelMutex);

          // The first event marks the start of level 0, when nothing has finished yet. With three
          // levels there are three events: they announce #0, #1 and #2, and the counter grows on
          // the last two. The end of the last level brings no event here.
          if (_firstLevel)
          {
            _firstLevel = false;
          }
          else
          {
            // The parameters come from the transform, not from the optimizer's position.
            // hasPosition merely decides whether they appear in the message; they are stored in
            // either case.
            const TransformParametersType parameters = this->getTransformBaseInternal()->GetParameters();
            const auto* pControl = this->getOptimizerInternal();
            const bool hasPosition = pControl->hasCurrentPosition();
            const bool hasValue = pControl->hasCurrentValue();
            const double value = pControl->getCurrentMeasure();

            ++_currentLevel;
            // Iterations are counted per level, so the count restarts together with the level
            // change and under the same locks.
            this->_currentIterationCount = 0;
            this->_currentTransformParameters = parameters;

            comment << "Resolution level finished: final level params: ";
            if (hasPosition)
            {
              comment << parameters;
            }
            else
            {
              comment << "unkown";
            }
            comment << "; final level metric value: ";
            if (hasValue)
            {
              comment << value;
            }
            else
            {
              comment << "unkown";
            }
            comment << std::endl;
          }
          comment << "New Level #" << _currentLevel.load();
        }

        ::crg::events::AlgorithmResolutionLevelEvent levelEvent(this, comment.str());
        // Both locks are released by now, so a listener may query the algorithm without blocking
        // itself.
        this->InvokeEvent(levelEvent);
        // The hook runs before the method initializes the new level, so settings changed there
        // apply to that level.
        this->adaptToLevel();

        // The method resets its stop flag when it starts; a stop accepted before that is repeated
        // here, where the method tests the flag right after this event.
        if (this->getCurrentState() == AlgorithmState::Stopping)
        {
          this->getInternalRegistrationMethod()->StopRegistration();
        }
        else
        {
          // A mask that holds pixels of the full image may hold none of a coarse level.
          std::ostringstream levelText;
          levelText << " at resolution level " << _currentLevel.load();
          // ITK pyramid outputs are indexed like the levels, with 0 the coarsest, so the counter
          // selects the image this level works on. The check is skipped when stopping, as the
          // level will not be computed.
          this->ensureTargetMaskContainsPixels(this->getTargetPyramideInternal()->GetOutput(_currentLevel.load()),
                                               levelText.str());
        }
      }

#undef CRG_ITK_MULTI_RES_ALGORITHM_TEMPLATE
#undef CRG_ITK_MULTI_RES_ALGORITHM_CLASS
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
