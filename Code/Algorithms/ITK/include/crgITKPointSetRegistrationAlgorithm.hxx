/*
 * Prepares, runs and finalizes one ITK point-set registration, with metric, optimizer and
 * transform supplied by policy base classes. The hooks depend on each other in the order
 * prepareAlgorithm, runAlgorithm, finalizeAlgorithm: the first builds a fresh ITK method and
 * attaches observers, the second executes it, the third turns the last parameters into a
 * registration. During the run, onIterationEvent stores count and parameters under a mutex, and
 * determineInterimRegistration builds an intermediate result from that copy. Both result paths
 * share cloneTransformModel, buildKernels and createRegistration, so a delivered registration
 * holds its own transform instead of the policy's model.
 */
#ifndef CRG_ITK_POINT_SET_REGISTRATION_ALGORITHM_HXX
#define CRG_ITK_POINT_SET_REGISTRATION_ALGORITHM_HXX

#include "crgAlgorithmEvents.h"
#include "crgAlgorithmException.h"
#include "crgAlgorithmProfileHelper.h"
#include "crgAlgorithmWrapperEvent.h"
#include "crgITKPointSetRegistrationAlgorithm.h"
#include "crgInverseRegistrationKernelGenerator.h"
#include "crgPreCachedRegistrationKernel.h"

#include <itkCommand.h>

#include <sstream>

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
// Template head shared by the member definitions below. Its parameter names and their order have
// to match the class declaration, because the class macro that follows spells out the same names
// as arguments. Both macros are undefined at the end so that they do not leak into including code.
#define crgITKPointSetRegistrationAlgorithmTemplateHead                                                          \
  template <class TMovingPointSet, class TTargetPointSet, class TIdentificationPolicy, class TMetricPolicy,       \
            class TOptimizerPolicy, class TTransformPolicy>
// The commas in the argument list are harmless here because the macro takes no parameters; passing
// this type as an argument to another macro would split it at each comma.
#define crgITKPointSetRegistrationAlgorithmClass                                                                 \
  ITKPointSetRegistrationAlgorithm<TMovingPointSet, TTargetPointSet, TIdentificationPolicy, TMetricPolicy,        \
                                   TOptimizerPolicy, TTransformPolicy>

      // Hooks the algorithm into its three policies so that it learns when a component changes.
      // The count starts at 0, which determineInterimRegistration reads as "no iteration yet".
      crgITKPointSetRegistrationAlgorithmTemplateHead crgITKPointSetRegistrationAlgorithmClass::
        ITKPointSetRegistrationAlgorithm()
        : _currentIterationCount(0)
      {
        using OptimizerChangeCommand = ::itk::ReceptorMemberCommand<Self>;
        // A receptor command hands over only the event and no caller, so each policy gets a
        // command of its own; the bound method is what tells which component has changed. The
        // command keeps a plain pointer to this object, not a reference, and so creates no
        // ownership cycle.
        typename OptimizerChangeCommand::Pointer spOptimizerChange = OptimizerChangeCommand::New();
        spOptimizerChange->SetCallbackFunction(this, &Self::onOptimizerChange);
        OptimizerPolicyType::setComponentChangeCallback(spOptimizerChange);

        typename OptimizerChangeCommand::Pointer spMetricChange = OptimizerChangeCommand::New();
        spMetricChange->SetCallbackFunction(this, &Self::onMetricChange);
        MetricPolicyType::setComponentChangeCallback(spMetricChange);

        typename OptimizerChangeCommand::Pointer spTransformChange = OptimizerChangeCommand::New();
        spTransformChange->SetCallbackFunction(this, &Self::onTransformChange);
        TransformPolicyType::setComponentChangeCallback(spTransformChange);
      }

      crgITKPointSetRegistrationAlgorithmTemplateHead crgITKPointSetRegistrationAlgorithmClass::
        ~ITKPointSetRegistrationAlgorithm()
      {
        // No observer of this algorithm may outlive it on a component that someone else shares.
        _generalTransformObserver = nullptr;
        _generalMetricObserver = nullptr;
        _generalOptimizerObserver = nullptr;
        _iterationObserver = nullptr;
      }

      crgITKPointSetRegistrationAlgorithmTemplateHead bool crgITKPointSetRegistrationAlgorithmClass::isReusable() const
      {
        // Holds because prepareAlgorithm resets the iteration count and the finalized registration
        // and creates a new ITK method for every run.
        return true;
      }

      crgITKPointSetRegistrationAlgorithmTemplateHead void crgITKPointSetRegistrationAlgorithmClass::configureAlgorithm()
      {
      }

      crgITKPointSetRegistrationAlgorithmTemplateHead typename crgITKPointSetRegistrationAlgorithmClass::UIDPointer
      crgITKPointSetRegistrationAlgorithmClass::getUID() const
      {
        // Each call yields another UID object, so two results have to be compared by content, not
        // by pointer. The temporary returned by createUID() lives until the returned pointer has
        // taken its own reference.
        return IdentificationPolicyType::createUID().GetPointer();
      }

      crgITKPointSetRegistrationAlgorithmTemplateHead std::string
      crgITKPointSetRegistrationAlgorithmClass::getAlgorithmProfile() const
      {
        return IdentificationPolicyType::getProfile();
      }

      crgITKPointSetRegistrationAlgorithmTemplateHead std::string
      crgITKPointSetRegistrationAlgorithmClass::getAlgorithmDescription() const
      {
        // Extracts the description from the same profile text that getAlgorithmProfile returns, so
        // the two cannot diverge.
        return ::crg::algorithm::profile::getDescription(IdentificationPolicyType::getProfile());
      }

      crgITKPointSetRegistrationAlgorithmTemplateHead bool crgITKPointSetRegistrationAlgorithmClass::isStoppable() const
      {
        // Whether a stop is possible is up to the optimizer control. Without an optimizer the
        // answer is false, and doStopAlgorithm likewise reports false instead of failing.
        const auto* pControl = this->getOptimizerControl();
        return pControl ? pControl->canStop() : false;
      }

      crgITKPointSetRegistrationAlgorithmTemplateHead bool
      crgITKPointSetRegistrationAlgorithmClass::hasIterationCount() const
      {
        return true;
      }

      crgITKPointSetRegistrationAlgorithmTemplateHead bool
      crgITKPointSetRegistrationAlgorithmClass::hasMaxIterationCount() const
      {
        const auto* pControl = this->getOptimizerControl();
        return pControl ? pControl->hasMaxIterationCount() : false;
      }

      crgITKPointSetRegistrationAlgorithmTemplateHead bool
      crgITKPointSetRegistrationAlgorithmClass::hasCurrentOptimizerValue() const
      {
        const auto* pControl = this->getOptimizerControl();
        return pControl ? pControl->hasCurrentValue() : false;
      }

      crgITKPointSetRegistrationAlgorithmTemplateHead bool
      crgITKPointSetRegistrationAlgorithmClass::isMovingRepresentationRequired() const
      {
        // The moving representation is not needed because buildKernels takes the direct kernel's
        // own largest possible representation, and determineInterimRegistration ignores its moving
        // argument.
        return false;
      }

      crgITKPointSetRegistrationAlgorithmTemplateHead bool
      crgITKPointSetRegistrationAlgorithmClass::isTargetRepresentationRequired() const
      {
        const auto* pTransform = this->getTransformInternal();
        if (!pTransform)
        {
          return false;
        }
        // Asks the model itself: ITK's base transform returns null here unless a subclass provides
        // an inverse. Linear ITK transforms also return null while their matrix is singular, so
        // the answer can depend on the current parameters and not just on the transform type.
        return pTransform->GetInverseTransform().IsNull();
      }

      crgITKPointSetRegistrationAlgorithmTemplateHead bool
      crgITKPointSetRegistrationAlgorithmClass::registrationIsOutdated() const
      {
        if (_finalizedRegistration.IsNull())
        {
          return true;
        }
        // ITK modification times come from one global increasing counter, so they can be compared
        // across objects. A registration stamped 41 is current against a policy stamped 40 and
        // outdated against one stamped 42.
        const ::itk::ModifiedTimeType registrationTime = _finalizedRegistration->GetMTime();
        if (registrationTime < MetaPropertyAlgorithmBase::GetMTime() ||
            registrationTime < OptimizerPolicyType::GetMTime() || registrationTime < MetricPolicyType::GetMTime() ||
            registrationTime < TransformPolicyType::GetMTime())
        {
          return true;
        }
        // Guards the dereference below; the method does not exist until prepareAlgorithm has
        // passed its checks for the first time.
        if (_internalRegistrationMethod.IsNull())
        {
          return true;
        }
        // Compares object identity, not point coordinates. The ITK method is kept after a run for
        // this purpose: it still refers to the point sets it was given, with the target set in
        // ITK's fixed role.
        return _internalRegistrationMethod->GetMovingPointSet() != this->getMovingPointSet().GetPointer() ||
               _internalRegistrationMethod->GetFixedPointSet() != this->getTargetPointSet().GetPointer();
      }

      crgITKPointSetRegistrationAlgorithmTemplateHead typename crgITKPointSetRegistrationAlgorithmClass::RegistrationPointer
      crgITKPointSetRegistrationAlgorithmClass::doGetRegistration() const
      {
        // Null until finalizeAlgorithm has succeeded, and null again from the moment the next run
        // passes its checks in prepareAlgorithm.
        return _finalizedRegistration;
      }

      crgITKPointSetRegistrationAlgorithmTemplateHead typename crgITKPointSetRegistrationAlgorithmClass::OptimizerMeasureType
      crgITKPointSetRegistrationAlgorithmClass::doGetCurrentOptimizerValue() const
      {
        const auto* pControl = this->getOptimizerControl();
        if (pControl && pControl->hasCurrentValue())
        {
          return pControl->getCurrentValue();
        }
        // Without an optimizer or a value the result is a default-constructed measure, so callers
        // need hasCurrentOptimizerValue to tell it from a real one.
        return OptimizerMeasureType();
      }

      crgITKPointSetRegistrationAlgorithmTemplateHead bool crgITKPointSetRegistrationAlgorithmClass::doStopAlgorithm()
      {
        auto* pControl = this->getOptimizerControl();
        // Only forwards the request and returns the control's answer. Nothing is finalized here.
        return pControl ? pControl->stop() : false;
      }

      crgITKPointSetRegistrationAlgorithmTemplateHead typename crgITKPointSetRegistrationAlgorithmClass::IterationCountType
      crgITKPointSetRegistrationAlgorithmClass::doGetCurrentIteration() const
      {
        // The counter is atomic, so this read takes no lock and does not wait for an iteration
        // that is just being recorded.
        return _currentIterationCount.load();
      }

      crgITKPointSetRegistrationAlgorithmTemplateHead typename crgITKPointSetRegistrationAlgorithmClass::IterationCountType
      crgITKPointSetRegistrationAlgorithmClass::doGetMaxIterations() const
      {
        const auto* pControl = this->getOptimizerControl();
        // 0 stands for "no optimizer" here, not for a limit of zero iterations;
        // hasMaxIterationCount returns false in that case.
        return pControl ? pControl->getMaxIterations() : 0;
      }

      crgITKPointSetRegistrationAlgorithmTemplateHead void
      crgITKPointSetRegistrationAlgorithmClass::compileInfos(MetaPropertyVectorType&) const
      {
      }

      crgITKPointSetRegistrationAlgorithmTemplateHead typename crgITKPointSetRegistrationAlgorithmClass::MetaPropertyPointer
      crgITKPointSetRegistrationAlgorithmClass::doGetProperty(const MetaPropertyNameType&) const
      {
        // Null for every name, in line with compileInfos, which adds no entries to the list.
        return nullptr;
      }

      // Name and value are ignored without an error, so setting a property neither changes the
      // algorithm nor makes the registration outdated through this method.
      crgITKPointSetRegistrationAlgorithmTemplateHead void
      crgITKPointSetRegistrationAlgorithmClass::doSetProperty(const MetaPropertyNameType&,
                                                            const ::crg::core::MetaPropertyBase*)
      {
      }

      // Checks all inputs, resets the state of the previous run, then prepares the components,
      // assembles them and attaches the observers. The checks come first so that a refused start
      // leaves the earlier registration and ITK method untouched.
      crgITKPointSetRegistrationAlgorithmTemplateHead void crgITKPointSetRegistrationAlgorithmClass::prepareAlgorithm()
      {
        auto* pTransform = this->getTransformInternal();
        if (!pTransform)
        {
          crgExceptionMacro(AlgorithmException, << "Cannot start algorithm; no transformation model available.");
        }
        auto* pOptimizerControl = this->getITKOptimizerControl();
        if (!pOptimizerControl)
        {
          crgExceptionMacro(AlgorithmException, << "Cannot start algorithm; no optimizer available.");
        }
        auto* pMetricControl = this->getITKMetricControl();
        if (!pMetricControl)
        {
          crgExceptionMacro(AlgorithmException, << "Cannot start algorithm; no metric available.");
        }
        const auto spMovingPointSet = this->getMovingPointSet();
        if (spMovingPointSet.IsNull())
        {
          crgExceptionMacro(AlgorithmException, << "Cannot start algorithm; no moving point set.");
        }
        const auto spTargetPointSet = this->getTargetPointSet();
        if (spTargetPointSet.IsNull())
        {
          crgExceptionMacro(AlgorithmException, << "Cannot start algorithm; no target point set.");
        }
        // Each moving point yields one residual; with fewer residuals than parameters the
        // least-squares problem is underdetermined and vnl refuses to optimise, which ITK would pass
        // off as a successful run that returns the start transform.
        const auto movingPointCount = spMovingPointSet->GetNumberOfPoints();
        const auto parameterCount = pTransform->GetNumberOfParameters();
        // Equality is accepted: a 3D affine model with 12 parameters starts with 12 moving points
        // and is rejected with 11. The number of target points does not enter this check.
        if (movingPointCount < parameterCount)
        {
          crgExceptionMacro(AlgorithmException, << "Cannot start algorithm; the moving point set has "
                                                << movingPointCount << " points, but the transform model has "
                                                << parameterCount
                                                << " parameters. At least as many points as parameters are needed.");
        }

        // Reset before the first event is sent, so observers of the preparation already see a new
        // run. The stored parameters are still those of the previous run at this point, but a
        // count of 0 keeps determineInterimRegistration from using them.
        _currentIterationCount = 0;
        _finalizedRegistration = nullptr;

        // A new method per run carries no output or observers over from the last one. The observer
        // added at the end of this function therefore cannot pile up over repeated runs, and
        // Update() in runAlgorithm really executes.
        _internalRegistrationMethod = InternalRegistrationMethodType::New();

        this->InvokeEvent(::crg::events::AlgorithmEvent(this, "Transfer cached MetaProperties."));
        this->configureAlgorithmByMetaProperties();

        this->InvokeEvent(::crg::events::AlgorithmEvent(this, "Initializing registration components."));
        // The components are prepared before they are handed to the ITK method. The AfterAssembly
        // hooks further down run once the method knows all components and both point sets, for
        // settings that need the complete setup.
        TransformPolicyType::prepareTransform();
        MetricPolicyType::prepareMetric();
        OptimizerPolicyType::prepareOptimizer();

        this->InvokeEvent(::crg::events::AlgorithmEvent(this, "Initializing itk registration method."));
        _internalRegistrationMethod->SetMetric(pMetricControl->getPointSetToPointSetMetric());
        _internalRegistrationMethod->SetOptimizer(pOptimizerControl->getMVNLOptimizer());
        _internalRegistrationMethod->SetTransform(pTransform);
        // Has to follow the creation of the ITK method, which receives the start parameters, and
        // prepareTransform, whose changes to the model are then part of the start position.
        this->initializeTransformParameters();

        this->InvokeEvent(::crg::events::AlgorithmEvent(this, "Connect point sets to itk registration method."));
        // Target is ITK's fixed set. This matches the transform type, which maps from moving to
        // target space, so the optimized transform can serve as the direct kernel without being
        // inverted.
        _internalRegistrationMethod->SetFixedPointSet(spTargetPointSet);
        _internalRegistrationMethod->SetMovingPointSet(spMovingPointSet);

        TransformPolicyType::prepareTransformAfterAssembly();
        MetricPolicyType::prepareMetricAfterAssembly();
        // The metric decides the direction: a distance has to be minimized, a similarity
        // maximized. The optimizer learns this only here, before the run starts.
        OptimizerPolicyType::prepareOptimizerAfterAssembly(pMetricControl->minimizeToOptimize());

        if (_iterationObserver.IsNull())
        {
          auto spCommand = ::itk::MemberCommand<Self>::New();
          spCommand->SetCallbackFunction(this, &Self::onIterationEvent);
          _iterationObserver = ::crg::core::ObserverSentinel::New(pOptimizerControl->getOptimizer(),
                                                                  ::itk::IterationEvent(), spCommand);
        }
        // Created when there is none, that is on the first run or after onOptimizerChange has
        // released it. An existing observer is kept, since a second one would forward every event
        // twice. AnyEvent also matches IterationEvent, so an optimizer iteration is reported both
        // as an algorithm iteration event and as a wrapped optimizer event.
        if (_generalOptimizerObserver.IsNull())
        {
          auto spCommand = ::itk::MemberCommand<Self>::New();
          spCommand->SetCallbackFunction(this, &Self::onGeneralOptimizerEvent);
          _generalOptimizerObserver =
            ::crg::core::ObserverSentinel::New(pOptimizerControl->getOptimizer(), ::itk::AnyEvent(), spCommand);
        }
        if (_generalMetricObserver.IsNull())
        {
          auto spCommand = ::itk::MemberCommand<Self>::New();
          spCommand->SetCallbackFunction(this, &Self::onGeneralMetricEvent);
          _generalMetricObserver = ::crg::core::ObserverSentinel::New(pMetricControl->getPointSetToPointSetMetric(),
                                                                      ::itk::AnyEvent(), spCommand);
        }
        // Attached after the transform has been prepared, so on a first run the changes made by
        // prepareTransform and prepareTransformAfterAssembly are not forwarded as wrapped events.
        if (_generalTransformObserver.IsNull())
        {
          auto spCommand = ::itk::MemberCommand<Self>::New();
          spCommand->SetCallbackFunction(this, &Self::onGeneralTransformEvent);
          _generalTransformObserver = ::crg::core::ObserverSentinel::New(pTransform, ::itk::AnyEvent(), spCommand);
        }
        // This observer needs no sentinel member: it sits on the method created above, which the
        // next run replaces.
        auto spMethodCommand = ::itk::MemberCommand<Self>::New();
        spMethodCommand->SetCallbackFunction(this, &Self::onGeneralRegistrationMethodEvent);
        _internalRegistrationMethod->AddObserver(::itk::AnyEvent(), spMethodCommand);
      }

      crgITKPointSetRegistrationAlgorithmTemplateHead void
      crgITKPointSetRegistrationAlgorithmClass::initializeTransformParameters()
      {
        // A copy, not a reference into the model, because the optimization changes the model's
        // parameters while the start values must stay fixed.
        const TransformParametersType startParameters = this->getTransformInternal()->GetParameters();
        {
          std::lock_guard<std::mutex> lock(_currentIterationLock);
          _currentTransformParameters = startParameters;
        }
        // ITK refuses to start if the size of this array differs from the transform's parameter
        // count; taking the values from the model itself keeps the two equal.
        _internalRegistrationMethod->SetInitialTransformParameters(startParameters);

        std::ostringstream message;
        message << "Set start transformation parameters to: " << startParameters;
        this->InvokeEvent(::crg::events::AlgorithmEvent(this, message.str()));
      }

      crgITKPointSetRegistrationAlgorithmTemplateHead bool crgITKPointSetRegistrationAlgorithmClass::runAlgorithm()
      {
        // Runs the whole optimization synchronously; the iteration events arrive inside this call.
        // Failures leave it as exceptions, so the true returned below is reached only after a
        // completed update.
        _internalRegistrationMethod->Update();
        const auto* pControl = this->getITKOptimizerControl();
        // Read after the update, when the optimizer knows why it stopped.
        this->_stopConditionDescription = pControl ? pControl->getStopConditionDescription() : std::string();
        return true;
      }

      crgITKPointSetRegistrationAlgorithmTemplateHead typename crgITKPointSetRegistrationAlgorithmClass::TransformBaseType::Pointer
      crgITKPointSetRegistrationAlgorithmClass::cloneTransformModel() const
      {
        // Not checked for null here; both callers test the model first and throw their own
        // message.
        const auto* pTransform = this->getTransformInternal();
        ::itk::LightObject::Pointer spClone = pTransform->Clone();
        // The cast yields null for a clone of another type, which the callers report as an error.
        // The returned smart pointer takes its reference before the local one releases the clone.
        return dynamic_cast<TransformBaseType*>(spClone.GetPointer());
      }

      crgITKPointSetRegistrationAlgorithmTemplateHead void crgITKPointSetRegistrationAlgorithmClass::buildKernels(
        TransformBaseType* pTransform, const TargetRepresentationDescriptorType* pTargetRepresentation, bool interim,
        typename DirectKernelBaseType::Pointer& spDirectKernel,
        typename InverseKernelBaseType::Pointer& spInverseKernel) const
      {
        using PreCachedKernelType = ::crg::core::PreCachedRegistrationKernel<MovingDimensions, TargetDimensions>;
        using GeneratorType = ::crg::core::InverseRegistrationKernelGenerator<MovingDimensions, TargetDimensions>;

        // Wraps the given transform, which must be a clone: the kernel keeps it, and the policy's
        // own model changes again with the next run.
        typename PreCachedKernelType::Pointer spKernel = PreCachedKernelType::New();
        spKernel->setTransformModel(pTransform);

        typename GeneratorType::Pointer spGenerator = GeneratorType::New();
        // The target representation is passed through as received; it matters for models without
        // an inverse of their own, as isTargetRepresentationRequired tells.
        spInverseKernel =
          spGenerator->generateInverse(*spKernel, spKernel->getLargestPossibleRepresentation(), pTargetRepresentation);
        if (spInverseKernel.IsNull())
        {
          std::ostringstream kernelPrint;
          spKernel->Print(kernelPrint);
          // The interim flag selects only the wording of the error; the kernels are built the same
          // way in both cases.
          if (interim)
          {
            crgExceptionMacro(AlgorithmException,
                              << "Error. Cannot determine inverse mapping kernel of interim registration. Current "
                                 "direct kernel: "
                              << kernelPrint.str());
          }
          crgExceptionMacro(AlgorithmException,
                            << "Error. Cannot determine inverse mapping kernel of final registration. Current "
                               "direct kernel: "
                            << kernelPrint.str());
        }
        // Assigned last, so the caller's direct kernel stays untouched when no inverse could be
        // generated.
        spDirectKernel = spKernel.GetPointer();
      }

      crgITKPointSetRegistrationAlgorithmTemplateHead typename crgITKPointSetRegistrationAlgorithmClass::RegistrationPointer
      crgITKPointSetRegistrationAlgorithmClass::createRegistration(DirectKernelBaseType* pDirectKernel,
                                                                 InverseKernelBaseType* pInverseKernel) const
      {
        RegistrationPointer spRegistration = RegistrationType::New();
        spRegistration->setDirectMapping(pDirectKernel);
        spRegistration->setInverseMapping(pInverseKernel);
        // Records which algorithm produced the registration, as the text form of the UID.
        spRegistration->getTagValues()["AlgorithmUID"] = this->getUID()->toStr();
        return spRegistration;
      }

      crgITKPointSetRegistrationAlgorithmTemplateHead void crgITKPointSetRegistrationAlgorithmClass::finalizeAlgorithm()
      {
        auto* pTransform = this->getTransformInternal();
        if (!pTransform)
        {
          crgExceptionMacro(AlgorithmException,
                            << "Error. Cannot determine final registration. No transform model present on internal "
                               "level (getTransformInternal()). Please ensure proper setup of algorithm.");
        }

        // Meaningful only after runAlgorithm, since the ITK method fills these parameters during
        // its update.
        const TransformParametersType lastParameters = _internalRegistrationMethod->GetLastTransformParameters();
        // The policy's model keeps the result as well. A further run therefore starts from it,
        // unless the model is changed in between or by the policy's prepare step, because
        // initializeTransformParameters reads the model's current parameters.
        pTransform->SetParameters(lastParameters);

        typename TransformBaseType::Pointer spClone = this->cloneTransformModel();
        if (spClone.IsNull())
        {
          std::ostringstream modelPrint;
          pTransform->Print(modelPrint);
          crgExceptionMacro(AlgorithmException,
                            << "Error. Cannot determine final registration. Unable to clone transform model. Current "
                               "model: "
                            << modelPrint.str());
        }
        spClone->SetParameters(lastParameters);

        typename DirectKernelBaseType::Pointer spDirectKernel;
        typename InverseKernelBaseType::Pointer spInverseKernel;
        this->buildKernels(spClone, this->getTargetRepresentation(), false, spDirectKernel, spInverseKernel);

        // Back to the library's defaults; the kernels keep the clone. The registration is made
        // afterwards so that it is newer than the components the configuration touched.
        this->configureAlgorithm();

        // Reached only when clone and kernels succeeded; after an exception above, the
        // registration stays null as prepareAlgorithm left it, and registrationIsOutdated keeps
        // returning true.
        _finalizedRegistration = this->createRegistration(spDirectKernel, spInverseKernel);
        _finalizedTransformParameters = lastParameters;
      }

      crgITKPointSetRegistrationAlgorithmTemplateHead typename crgITKPointSetRegistrationAlgorithmClass::RegistrationPointer
      crgITKPointSetRegistrationAlgorithmClass::determineInterimRegistration(
        const MovingRepresentationDescriptorType*, const TargetRepresentationDescriptorType* pTargetRepresentation) const
      {
        // Before the first recorded iteration there is only the start position, so the caller gets
        // null instead of a registration that shows no progress.
        if (_currentIterationCount.load() == 0)
        {
          return nullptr;
        }
        if (!this->getTransformInternal())
        {
          crgExceptionMacro(AlgorithmException,
                            << "Error. Cannot determine interim registration. No transform model present on internal "
                               "level (getTransformInternal(). Pleas ensure proper setup of algorithm.");
        }

        typename TransformBaseType::Pointer spClone = this->cloneTransformModel();
        if (spClone.IsNull())
        {
          std::ostringstream modelPrint;
          this->getTransformInternal()->Print(modelPrint);
          crgExceptionMacro(AlgorithmException,
                            << "Error. Cannot determine interim registration. Unable to clone transform model. "
                               "Current model: "
                            << modelPrint.str());
        }

        // Copied under the lock and used after its release. Generating the inverse can take long,
        // and holding the lock meanwhile would block onIterationEvent and with it the
        // optimization.
        TransformParametersType parameters;
        {
          std::lock_guard<std::mutex> lock(_currentIterationLock);
          parameters = _currentTransformParameters;
        }
        // Replaces whatever the clone took over from the model, so the interim result matches the
        // last recorded iteration.
        spClone->SetParameters(parameters);

        typename DirectKernelBaseType::Pointer spDirectKernel;
        typename InverseKernelBaseType::Pointer spInverseKernel;
        this->buildKernels(spClone, pTargetRepresentation, true, spDirectKernel, spInverseKernel);
        return this->createRegistration(spDirectKernel, spInverseKernel);
      }

      // Records one optimizer iteration and announces it. Values are collected first, the shared
      // state is updated under the lock, and the event goes out last.
      crgITKPointSetRegistrationAlgorithmTemplateHead void
      crgITKPointSetRegistrationAlgorithmClass::onIterationEvent(::itk::Object*, const ::itk::EventObject&)
      {
        const TransformParametersType parameters = this->getTransformInternal()->GetParameters();

        const auto* pControl = this->getITKOptimizerControl();
        const bool hasValue = pControl && pControl->hasCurrentValue();
        typename ITKMVNLOptimizerControlInterface::MVNLMeasureType measure;
        if (pControl)
        {
          measure = pControl->getCurrentMeasure();
        }
        this->recordCurrentOptimizerValue(this->getCurrentOptimizerValue());

        std::ostringstream comment;
        {
          std::lock_guard<std::mutex> lock(_currentIterationLock);
          // Count and parameters change under the same lock, so the number and the parameters in
          // the message belong together. The increment comes first: the first iteration is
          // reported as #1.
          const IterationCountType count = ++_currentIterationCount;
          _currentTransformParameters = parameters;
          comment << "Iteration #" << count << "; params: " << parameters << "; metric value: ";
          if (hasValue)
          {
            comment << measure;
          }
          else
          {
            comment << "unkown";
          }
        }

        // Sent after the lock is released. An observer may call getInterimRegistration from its
        // handler, which locks the same non-recursive mutex and would otherwise deadlock in this
        // thread.
        this->InvokeEvent(::crg::events::AlgorithmIterationEvent(this, comment.str()));
      }

      crgITKPointSetRegistrationAlgorithmTemplateHead void
      crgITKPointSetRegistrationAlgorithmClass::onGeneralOptimizerEvent(::itk::Object* pCaller,
                                                                      const ::itk::EventObject& eventObject)
      {
        // The original event and its sender travel inside the wrapper, so observers of the
        // algorithm can inspect component events without registering with the component.
        this->InvokeEvent(::crg::events::AlgorithmWrapperEvent(eventObject, pCaller, "internal optimizer event"));
      }

      crgITKPointSetRegistrationAlgorithmTemplateHead void
      crgITKPointSetRegistrationAlgorithmClass::onGeneralMetricEvent(::itk::Object* pCaller,
                                                                   const ::itk::EventObject& eventObject)
      {
        this->InvokeEvent(::crg::events::AlgorithmWrapperEvent(eventObject, pCaller, "internal metric event"));
      }

      crgITKPointSetRegistrationAlgorithmTemplateHead void
      crgITKPointSetRegistrationAlgorithmClass::onGeneralTransformEvent(::itk::Object* pCaller,
                                                                      const ::itk::EventObject& eventObject)
      {
        this->InvokeEvent(::crg::events::AlgorithmWrapperEvent(eventObject, pCaller, "internal transform event"));
      }

      crgITKPointSetRegistrationAlgorithmTemplateHead void
      crgITKPointSetRegistrationAlgorithmClass::onGeneralRegistrationMethodEvent(::itk::Object* pCaller,
                                                                               const ::itk::EventObject& eventObject)
      {
        this->InvokeEvent(
          ::crg::events::AlgorithmWrapperEvent(eventObject, pCaller, "internal registration method event"));
      }

      crgITKPointSetRegistrationAlgorithmTemplateHead void
      crgITKPointSetRegistrationAlgorithmClass::onOptimizerChange(const ::itk::EventObject& eventObject)
      {
        // CheckEvent matches this event type and types derived from it; other change events leave
        // the observer in place. Once it is released, the next prepareAlgorithm attaches a new one
        // to the optimizer then in use.
        if (::crg::events::UnregisterAlgorithmComponentEvent().CheckEvent(&eventObject))
        {
          _generalOptimizerObserver = nullptr;
        }
      }

      crgITKPointSetRegistrationAlgorithmTemplateHead void
      crgITKPointSetRegistrationAlgorithmClass::onMetricChange(const ::itk::EventObject& eventObject)
      {
        // Without this release the null check in prepareAlgorithm would keep the observer of the
        // old metric, and events of a new metric would not be forwarded.
        if (::crg::events::UnregisterAlgorithmComponentEvent().CheckEvent(&eventObject))
        {
          _generalMetricObserver = nullptr;
        }
      }

      crgITKPointSetRegistrationAlgorithmTemplateHead void
      crgITKPointSetRegistrationAlgorithmClass::onTransformChange(const ::itk::EventObject& eventObject)
      {
        // Same rule for the transform: a null observer is the signal for prepareAlgorithm to
        // observe the current model.
        if (::crg::events::UnregisterAlgorithmComponentEvent().CheckEvent(&eventObject))
        {
          _generalTransformObserver = nullptr;
        }
      }

      crgITKPointSetRegistrationAlgorithmTemplateHead void
      crgITKPointSetRegistrationAlgorithmClass::PrintSelf(std::ostream& os, ::itk::Indent indent) const
      {
        Superclass::PrintSelf(os, indent);
        PointSetBaseType::PrintSelf(os, indent);

        // Copied first so that the lock is not held while writing to a stream of unknown speed;
        // printing during a run then delays an iteration only for the duration of the copy.
        TransformParametersType currentParameters;
        {
          std::lock_guard<std::mutex> lock(_currentIterationLock);
          currentParameters = _currentTransformParameters;
        }
        os << indent << "Current itertation count: " << _currentIterationCount.load() << std::endl;
        os << indent << "Current transform parameters: " << currentParameters << std::endl;
        os << indent << "Finalized transform parameters: " << _finalizedTransformParameters << std::endl;
        os << indent << "Finalized registration: ";
        if (_finalizedRegistration.IsNotNull())
        {
          os << std::endl;
          _finalizedRegistration->Print(os);
        }
        else
        {
          os << "(null)" << std::endl;
        }
      }

#undef crgITKPointSetRegistrationAlgorithmClass
#undef crgITKPointSetRegistrationAlgorithmTemplateHead
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
