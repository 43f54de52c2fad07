/*
 * Drives ITK's multi-resolution PDE registration, in which a driver object runs the internal
 * filter once per pyramid level. Preparation resets the level counter, wires filter, pyramids,
 * images and iteration counts into the driver and attaches one level observer. runAlgorithm() then
 * blocks in the driver's Update(), and onLevelEvent() is called from within it after each finished
 * level. Access to the driver is ordered by the computation gate, while the level and iteration
 * counters are changed under their mutexes. The result is read from the driver, not from the
 * filter it runs.
 */
#ifndef CRG_ITK_MULTI_RES_PDE_DEFORMABLE_REGISTRATION_ALGORITHM_HXX
#define CRG_ITK_MULTI_RES_PDE_DEFORMABLE_REGISTRATION_ALGORITHM_HXX

#include "crgAlgorithmEvents.h"
#include "crgAlgorithmException.h"
#include "crgITKMultiResPDEDeformableRegistrationAlgorithm.h"
#include "crgMetaPropertyValueAccess.h"

#include <itkArray.h>
#include <itkCommand.h>

#include <sstream>

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
// Both macros have to follow the parameter list of the class declaration. Note that the class
// takes the filter before the field type, whereas its PDE base takes them the other way round.
#define crgITKMultiResPDEDeformableRegistrationAlgorithmTemplateHead                                            \
  template <class TImageType, class TIdentificationPolicy, class TInternalRegistrationFilter,                  \
            class TDisplacementField, class TPyramidesPolicy>
#define crgITKMultiResPDEDeformableRegistrationAlgorithmClass                                                   \
  ITKMultiResPDEDeformableRegistrationAlgorithm<TImageType, TIdentificationPolicy, TInternalRegistrationFilter, \
                                                TDisplacementField, TPyramidesPolicy>

      // A driver exists from construction on, so queries such as doGetMaxIterations() have an
      // object to read before configureAlgorithm() is called.
      crgITKMultiResPDEDeformableRegistrationAlgorithmTemplateHead crgITKMultiResPDEDeformableRegistrationAlgorithmClass::
        ITKMultiResPDEDeformableRegistrationAlgorithm()
        : _spMultiResRegistrationDriver(MultiResRegistrationDriverType::New()),
          _currentLevel(0),
          _numberOfIterations(10),
          _pLevelObservedDriver(nullptr)
      {
      }

      crgITKMultiResPDEDeformableRegistrationAlgorithmTemplateHead crgITKMultiResPDEDeformableRegistrationAlgorithmClass::
        ~ITKMultiResPDEDeformableRegistrationAlgorithm()
      {
        // The level command calls back through a plain pointer to this object. Dropping the
        // observer in the destructor body ends that link before members are destroyed, even if
        // someone else still holds a reference to the driver.
        _spLevelObserver = nullptr;
        _pLevelObservedDriver = nullptr;
      }

      crgITKMultiResPDEDeformableRegistrationAlgorithmTemplateHead void
      crgITKMultiResPDEDeformableRegistrationAlgorithmClass::configureAlgorithm()
      {
        Superclass::configureAlgorithm();
        this->setResolutionLevels(3);
        this->replaceMultiResRegistrationDriver();
        // Configuring again discards a count set earlier through the NumberOfIterations property.
        _numberOfIterations = 10;
      }

      crgITKMultiResPDEDeformableRegistrationAlgorithmTemplateHead void
      crgITKMultiResPDEDeformableRegistrationAlgorithmClass::replaceMultiResRegistrationDriver()
      {
        // The new driver is created outside the gate, which leaves just the pointer exchange for
        // the exclusive section.
        MultiResRegistrationDriverPointer spNewDriver = MultiResRegistrationDriverType::New();
        MultiResRegistrationDriverPointer spOldDriver;
        ::crg::core::ObserverSentinel::Pointer spOldObserver;
        // The old observer and driver move into locals, so they are released after the gate has
        // been left and their destruction does not hold up other users of the gate.
        this->getComputationGate().runExclusively([&]() {
          spOldObserver = _spLevelObserver;
          _spLevelObserver = nullptr;
          // Clearing the remembered address makes prepareAlgorithm() attach an observer to the new
          // driver.
          _pLevelObservedDriver = nullptr;
          spOldDriver = _spMultiResRegistrationDriver;
          _spMultiResRegistrationDriver = spNewDriver;
        });
        // The observer goes first: the old driver must not report into this algorithm any more.
        spOldObserver = nullptr;
      }

      crgITKMultiResPDEDeformableRegistrationAlgorithmTemplateHead bool
      crgITKMultiResPDEDeformableRegistrationAlgorithmClass::registrationIsOutdated() const
      {
        // As the registration is dereferenced below, the base class has to rule out a missing one
        // first.
        if (Superclass::registrationIsOutdated())
        {
          return true;
        }
        const ::itk::ModifiedTimeType registrationTime = this->doGetRegistration()->GetMTime();
        // The comparison is strict, so equal times count as up to date. A registration at time 80
        // is outdated by a pyramid changed at 81.
        return registrationTime < this->targetPyramideMTime() || registrationTime < this->movingPyramideMTime();
      }

      crgITKMultiResPDEDeformableRegistrationAlgorithmTemplateHead bool
      crgITKMultiResPDEDeformableRegistrationAlgorithmClass::hasLevelCount() const
      {
        return true;
      }

      crgITKMultiResPDEDeformableRegistrationAlgorithmTemplateHead void
      crgITKMultiResPDEDeformableRegistrationAlgorithmClass::onLevelEvent(::itk::Object*,
                                                                          const ::itk::EventObject& eventObject)
      {
        // CheckEvent() also accepts events derived from IterationEvent; anything else leaves the
        // counters alone.
        if (!::itk::IterationEvent().CheckEvent(&eventObject))
        {
          return;
        }

        // Read before the locks: from another thread the read waits for the computation, which
        // may itself be waiting for the iteration mutex.
        const bool hasValue = this->hasCurrentOptimizerValue();
        const typename Superclass::OptimizerMeasureType value = this->getCurrentOptimizerValue();

        std::ostringstream comment;
        {
          // Iteration mutex first, then level mutex, the same order as in prepareAlgorithm().
          std::lock_guard<std::mutex> iterationLock(this->getIterationMutex());
          std::lock_guard<std::mutex> levelLock(_levelMutex);
          // The driver reports a level after finishing it, so no first-event exception is needed.
          // With three levels the counter goes 0, 1, 2, 3, and the value 3 means that no level is
          // left. The local copy keeps the message consistent with this very increment.
          const LevelCountType level = ++_currentLevel;
          this->resetIterationCount();
          comment << "Resolution level finished: final level metric value: ";
          // The measure is a list, and front() is undefined on an empty one, so both conditions
          // have to hold before it is read.
          if (hasValue && !value.empty())
          {
            comment << value.front();
          }
          else
          {
            comment << "unkown";
          }
          comment << "\n"
                  << "New Level #" << level;
        }
        // The mutexes are released before the event goes out, so listeners can ask for the level
        // or the iteration count.
        this->invokeEventReleasingComputation(::crg::events::AlgorithmResolutionLevelEvent(this, comment.str()));
        // The driver has not started the next level yet, so the filter settings chosen here take
        // effect for it. The hook already sees the incremented level.
        this->adaptToLevel();
      }

      crgITKMultiResPDEDeformableRegistrationAlgorithmTemplateHead void
      crgITKMultiResPDEDeformableRegistrationAlgorithmClass::PrintSelf(std::ostream& os, ::itk::Indent indent) const
      {
        Superclass::PrintSelf(os, indent);
        os << indent << "Current level count: " << _currentLevel.load() << std::endl;
      }

      crgITKMultiResPDEDeformableRegistrationAlgorithmTemplateHead typename crgITKMultiResPDEDeformableRegistrationAlgorithmClass::LevelCountType
      crgITKMultiResPDEDeformableRegistrationAlgorithmClass::doGetCurrentLevel() const
      {
        return _currentLevel.load();
      }

      crgITKMultiResPDEDeformableRegistrationAlgorithmTemplateHead void
      crgITKMultiResPDEDeformableRegistrationAlgorithmClass::adaptToLevel()
      {
      }

      crgITKMultiResPDEDeformableRegistrationAlgorithmTemplateHead typename crgITKMultiResPDEDeformableRegistrationAlgorithmClass::MetaPropertyPointer
      crgITKMultiResPDEDeformableRegistrationAlgorithmClass::doGetProperty(const MetaPropertyNameType& name) const
      {
        // This name is answered here and hides a base property of the same name; other names go to
        // the base class.
        if (name == "NumberOfIterations")
        {
          return makeMetaProperty(_numberOfIterations);
        }
        return Superclass::doGetProperty(name);
      }

      crgITKMultiResPDEDeformableRegistrationAlgorithmTemplateHead void
      crgITKMultiResPDEDeformableRegistrationAlgorithmClass::doSetProperty(
        const MetaPropertyNameType& name, const ::crg::core::MetaPropertyBase* pProperty)
      {
        if (name == "NumberOfIterations")
        {
          unsigned long value = 0;
          readMetaPropertyValue(pProperty, value);
          // Assigned after the read, so the old count survives if reading throws. The new count
          // reaches the driver in finishInitialization(), which means a run already initialized
          // keeps the count it was given.
          _numberOfIterations = value;
          return;
        }
        Superclass::doSetProperty(name, pProperty);
      }

      crgITKMultiResPDEDeformableRegistrationAlgorithmTemplateHead void
      crgITKMultiResPDEDeformableRegistrationAlgorithmClass::prepareAlgorithm()
      {
        // The scope covers the whole preparation, because the steps below change the driver and
        // the filter.
        ComputationAccessGate::ComputationScope computation(this->getComputationGate());

        this->checkComponentsAndInputs();
        {
          std::lock_guard<std::mutex> iterationLock(this->getIterationMutex());
          std::lock_guard<std::mutex> levelLock(_levelMutex);
          // This has to precede the base preparation, which leads to the level-0 call of
          // adaptToLevel(). After a finished three-level run the counter stands at 3, and the hook
          // would find no settings for it.
          _currentLevel = 0;
        }

        Superclass::prepareAlgorithm();

        // One level observer per driver object: a driver kept from a run that failed before its
        // finalization still carries the observer of that run.
        if (_pLevelObservedDriver != _spMultiResRegistrationDriver.GetPointer())
        {
          using CommandType = ::itk::MemberCommand<Self>;
          typename CommandType::Pointer spLevelCommand = CommandType::New();
          spLevelCommand->SetCallbackFunction(this, &Self::onLevelEvent);
          _spLevelObserver = ::crg::core::ObserverSentinel::New(_spMultiResRegistrationDriver, ::itk::IterationEvent(),
                                                                 spLevelCommand);
          // The address serves for comparison alone and holds no reference; ownership stays with
          // the smart pointer.
          _pLevelObservedDriver = _spMultiResRegistrationDriver.GetPointer();
        }
      }

      crgITKMultiResPDEDeformableRegistrationAlgorithmTemplateHead bool
      crgITKMultiResPDEDeformableRegistrationAlgorithmClass::runAlgorithm()
      {
        ComputationAccessGate::ComputationScope computation(this->getComputationGate());
        // Update() returns when the last level is done or a stop has taken effect. Level events
        // are handled inside this call, on the same thread.
        _spMultiResRegistrationDriver->Update();
        return true;
      }

      crgITKMultiResPDEDeformableRegistrationAlgorithmTemplateHead bool
      crgITKMultiResPDEDeformableRegistrationAlgorithmClass::doStopAlgorithm()
      {
        // The gate keeps the driver from being exchanged between the null test and the call.
        this->getComputationGate().runExclusively([this]() {
          if (_spMultiResRegistrationDriver.IsNotNull())
          {
            _spMultiResRegistrationDriver->StopRegistration();
          }
        });
        return false;
      }

      crgITKMultiResPDEDeformableRegistrationAlgorithmTemplateHead void
      crgITKMultiResPDEDeformableRegistrationAlgorithmClass::checkComponentsAndInputs()
      {
        // The base requirements are checked before the pyramids, so a failure there is the one
        // reported.
        Superclass::checkComponentsAndInputs();
        if (this->getMovingPyramideInternal() == nullptr)
        {
          crgExceptionMacro(AlgorithmException, << "Cannot start algorithm; no moving image pyramide available.");
        }
        if (this->getTargetPyramideInternal() == nullptr)
        {
          crgExceptionMacro(AlgorithmException, << "Cannot start algorithm; no target image pyramide available.");
        }
      }

      crgITKMultiResPDEDeformableRegistrationAlgorithmTemplateHead void
      crgITKMultiResPDEDeformableRegistrationAlgorithmClass::prepareComponents()
      {
        this->preparePyramides();
      }

      crgITKMultiResPDEDeformableRegistrationAlgorithmTemplateHead void
      crgITKMultiResPDEDeformableRegistrationAlgorithmClass::assembleRegistrationMethod()
      {
        // The driver feeds the filter itself, giving it the images of each level and the starting
        // field. That is why the input images are later set on the driver and not on the filter.
        _spMultiResRegistrationDriver->SetRegistrationFilter(this->getInternalRegistrationFilter());
        _spMultiResRegistrationDriver->SetMovingImagePyramid(this->getMovingPyramideInternal());
        _spMultiResRegistrationDriver->SetFixedImagePyramid(this->getTargetPyramideInternal());
      }

      crgITKMultiResPDEDeformableRegistrationAlgorithmTemplateHead void
      crgITKMultiResPDEDeformableRegistrationAlgorithmClass::prepareInputData()
      {
        Superclass::prepareInputData();
        this->invokeEventReleasingComputation(
          ::crg::events::AlgorithmEvent(this, "Pass resolution level count to itk registration method."));
        // ITK's driver sizes its iteration array by this count and passes a changed count on to
        // its pyramids, so the pyramids should already be attached.
        _spMultiResRegistrationDriver->SetNumberOfLevels(this->getResolutionLevels());
      }

      crgITKMultiResPDEDeformableRegistrationAlgorithmTemplateHead void
      crgITKMultiResPDEDeformableRegistrationAlgorithmClass::connectInputData()
      {
        this->invokeEventReleasingComputation(
          ::crg::events::AlgorithmEvent(this, "Connect images to itk multi res PDE registration filter."));
        _spMultiResRegistrationDriver->SetFixedImage(this->getInternalTargetImage());
        _spMultiResRegistrationDriver->SetMovingImage(this->getInternalMovingImage());
      }

      crgITKMultiResPDEDeformableRegistrationAlgorithmTemplateHead void
      crgITKMultiResPDEDeformableRegistrationAlgorithmClass::finishInitialization()
      {
        const LevelCountType levels = this->getResolutionLevels();
        // One entry per level, all equal: 3 levels and a count of 10 give {10, 10, 10}, at most 30
        // filter iterations in the run. The array size has to match the driver's level count, as
        // the driver indexes it by level.
        typename MultiResRegistrationDriverType::NumberOfIterationsType iterations(levels);
        iterations.Fill(static_cast<unsigned int>(_numberOfIterations));
        _spMultiResRegistrationDriver->SetNumberOfIterations(iterations);
        // Follows the driver setup, because setting the level count there can change the pyramids'
        // schedules.
        this->preparePyramidesAfterAssembly();
        // The first level runs with the level-0 settings the level properties report, not with
        // whatever the new filter holds by default.
        this->adaptToLevel();
      }

      crgITKMultiResPDEDeformableRegistrationAlgorithmTemplateHead typename crgITKMultiResPDEDeformableRegistrationAlgorithmClass::IterationCountType
      crgITKMultiResPDEDeformableRegistrationAlgorithmClass::doGetMaxIterations() const
      {
        // The value comes from the driver and not from _numberOfIterations, so a changed property
        // shows up here after the next initialization. The gate keeps the driver in place during
        // the read.
        return this->getComputationGate().runExclusively([this]() -> IterationCountType {
          if (_spMultiResRegistrationDriver.IsNull())
          {
            return 0;
          }
          const auto& iterations = _spMultiResRegistrationDriver->GetNumberOfIterations();
          const LevelCountType level = _currentLevel.load();
          // After the last level the counter equals the array size, for example level 3 with 3
          // entries. Indexing would then read past the end, so 0 is returned.
          if (level >= iterations.GetSize())
          {
            return 0;
          }
          return iterations[level];
        });
      }

      crgITKMultiResPDEDeformableRegistrationAlgorithmTemplateHead typename crgITKMultiResPDEDeformableRegistrationAlgorithmClass::DisplacementFieldPointer
      crgITKMultiResPDEDeformableRegistrationAlgorithmClass::getFinalDisplacementField()
      {
        // The driver's output has the resolution of the full fixed image. After a stop on a coarse
        // level ITK expands the field to that size, whereas the filter's own output would stay
        // coarse.
        return _spMultiResRegistrationDriver->GetOutput();
      }

      crgITKMultiResPDEDeformableRegistrationAlgorithmTemplateHead typename crgITKMultiResPDEDeformableRegistrationAlgorithmClass::MultiResRegistrationDriverType*
      crgITKMultiResPDEDeformableRegistrationAlgorithmClass::getMultiResRegistrationDriver() const
      {
        // The pointer carries no reference. configureAlgorithm() replaces the driver, so a pointer
        // kept beyond that call may refer to a destroyed object.
        return _spMultiResRegistrationDriver.GetPointer();
      }

#undef crgITKMultiResPDEDeformableRegistrationAlgorithmTemplateHead
#undef crgITKMultiResPDEDeformableRegistrationAlgorithmClass
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
