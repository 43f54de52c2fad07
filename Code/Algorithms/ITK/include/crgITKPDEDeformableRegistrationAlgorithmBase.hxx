/*
 * Carries out the shared steps of a PDE-based deformable registration around one internal ITK
 * filter. prepareAlgorithm checks the inputs, swaps in a new filter, applies the stored settings,
 * matches histograms, has the derived template connect the images and attaches the observers last.
 * During the run the filter's events come back through the two event handlers, which count
 * iterations and resend the events. finalizeAlgorithm then turns the final field into a
 * registration and drops the used filter. The computation gate protects the filter and its field
 * from other threads, while a separate mutex guards changes of the iteration counter.
 */
#ifndef CRG_ITK_PDE_DEFORMABLE_REGISTRATION_ALGORITHM_BASE_HXX
#define CRG_ITK_PDE_DEFORMABLE_REGISTRATION_ALGORITHM_BASE_HXX

#include "crgAlgorithmEvents.h"
#include "crgAlgorithmException.h"
#include "crgAlgorithmProfileHelper.h"
#include "crgAlgorithmWrapperEvent.h"
#include "crgGenericVectorFieldTransform.h"
#include "crgITKPDEDeformableRegistrationAlgorithmBase.h"
#include "crgInverseRegistrationKernelGenerator.h"
#include "crgMetaPropertyValueAccess.h"
#include "crgPreCachedRegistrationKernel.h"

#include <itkCommand.h>
#include <itkHistogramMatchingImageFilter.h>
#include <itkImageDuplicator.h>

#include <sstream>
#include <utility>

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
// The two macros spell out the template head and the class name for the out-of-class definitions
// below. They are undefined again at the end of the file, so they do not leak into files that
// include this one.
#define crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead                                                \
  template <class TImageType, class TIdentificationPolicy, class TDisplacementField, class TInternalRegistrationFilter>
#define crgITKPDEDeformableRegistrationAlgorithmBaseClass                                                       \
  ITKPDEDeformableRegistrationAlgorithmBase<TImageType, TIdentificationPolicy, TDisplacementField,              \
                                            TInternalRegistrationFilter>

      // No filter exists after construction; configureAlgorithm or prepareAlgorithm creates the
      // first one. The two recorded image times start at 0 but carry no meaning yet, because
      // registrationIsOutdated returns before reading them as long as there is no finalized
      // registration.
      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead crgITKPDEDeformableRegistrationAlgorithmBaseClass::
        ITKPDEDeformableRegistrationAlgorithmBase()
        : _currentIterationCount(0),
          _matchHistograms(true),
          _thresholdAtMeanIntensity(true),
          _numberOfHistogramLevels(1024),
          _numberOfHistogramMatchPoints(7),
          _movingImageMTimeOfRun(0),
          _targetImageMTimeOfRun(0)
      {
      }

      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead crgITKPDEDeformableRegistrationAlgorithmBaseClass::
        ~ITKPDEDeformableRegistrationAlgorithmBase()
      {
        // The filter may outlive this algorithm (the multi-resolution driver shares it); it must
        // not call back into a destroyed algorithm.
        _spGeneralFilterObserver = nullptr;
        _spIterationObserver = nullptr;
      }

      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead bool
      crgITKPDEDeformableRegistrationAlgorithmBaseClass::isReusable() const
      {
        // Reuse works because prepareAlgorithm clears the counter and the old result and installs
        // a new filter, so a second run does not continue from the field of the first.
        return true;
      }

      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead void
      crgITKPDEDeformableRegistrationAlgorithmBaseClass::configureAlgorithm()
      {
        this->replaceInternalRegistrationFilter();
      }

      // The new filter is created before the gate is taken, which leaves just the pointer swap
      // inside it. Another thread going through withInternalRegistrationFilter therefore finds
      // either the old or the new filter with its observers already detached, not a state in
      // between. Settings made on the old filter are lost with it, so a caller that needs them
      // must apply them again afterwards.
      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead void
      crgITKPDEDeformableRegistrationAlgorithmBaseClass::replaceInternalRegistrationFilter()
      {
        InternalRegistrationFilterPointer spNewFilter = InternalRegistrationFilterType::New();
        // Declared outside the lambda so that the last reference held here outlives the swap.
        InternalRegistrationFilterPointer spOldFilter;
        _computationGate.runExclusively([&]() {
          _spGeneralFilterObserver = nullptr;
          _spIterationObserver = nullptr;
          spOldFilter = _spInternalRegistrationFilter;
          _spInternalRegistrationFilter = spNewFilter;
        });
        // The old filter is released here, outside the gate: releasing it may free a large field.
      }

      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead typename crgITKPDEDeformableRegistrationAlgorithmBaseClass::UIDPointer
      crgITKPDEDeformableRegistrationAlgorithmBaseClass::getUID() const
      {
        return IdentificationPolicyType::createUID().GetPointer();
      }

      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead std::string
      crgITKPDEDeformableRegistrationAlgorithmBaseClass::getAlgorithmProfile() const
      {
        return IdentificationPolicyType::getProfile();
      }

      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead std::string
      crgITKPDEDeformableRegistrationAlgorithmBaseClass::getAlgorithmDescription() const
      {
        // The description is cut out of the profile text supplied by the policy, so the two cannot
        // drift apart.
        return ::crg::algorithm::profile::getDescription(IdentificationPolicyType::getProfile());
      }

      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead bool
      crgITKPDEDeformableRegistrationAlgorithmBaseClass::isStoppable() const
      {
        return true;
      }

      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead bool
      crgITKPDEDeformableRegistrationAlgorithmBaseClass::hasIterationCount() const
      {
        return true;
      }

      // Asks through the gate, so a call from another thread may wait until the worker next sends
      // an event. Once the first filter has been configured the answer stays true, since later
      // replacements swap one filter for another.
      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead bool
      crgITKPDEDeformableRegistrationAlgorithmBaseClass::hasMaxIterationCount() const
      {
        return this->withInternalRegistrationFilter(
          [](InternalRegistrationFilterType* pFilter) { return pFilter != nullptr; });
      }

      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead bool
      crgITKPDEDeformableRegistrationAlgorithmBaseClass::hasCurrentOptimizerValue() const
      {
        return this->withInternalRegistrationFilter(
          [](InternalRegistrationFilterType* pFilter) { return pFilter != nullptr; });
      }

      // Both representations are optional. If one is given, checkComponentsAndInputs demands that
      // it matches its image; if the moving one is absent, finalizeAlgorithm derives it from the
      // moving image.
      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead bool
      crgITKPDEDeformableRegistrationAlgorithmBaseClass::isMovingRepresentationRequired() const
      {
        return false;
      }

      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead bool
      crgITKPDEDeformableRegistrationAlgorithmBaseClass::isTargetRepresentationRequired() const
      {
        return false;
      }

      // Works through the reasons for a new run from cheap to specific: no result, changed
      // settings, a changed algorithm object, missing inputs, exchanged image objects and finally
      // images modified in place. The time comparisons rely on ITK drawing modification times from
      // one increasing counter, so times of different objects can be compared. With a registration
      // time of 120 and a settings time of 125, the settings changed after the result was built
      // and it is outdated.
      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead bool
      crgITKPDEDeformableRegistrationAlgorithmBaseClass::registrationIsOutdated() const
      {
        if (_spFinalizedRegistration.IsNull())
        {
          return true;
        }
        const ::itk::ModifiedTimeType registrationTime = _spFinalizedRegistration->GetMTime();
        // The base class is named explicitly because an unqualified GetMTime means the algorithm
        // object's own time here, which is checked separately below.
        if (registrationTime < MetaPropertyAlgorithmBase::GetMTime())
        {
          return true;
        }
        // A field representation set since was not the one the direct kernel was generated for.
        if (registrationTime < this->GetMTime())
        {
          return true;
        }

        // A missing input cannot have produced the stored result; the next determination then
        // fails with the message of the missing image instead of returning a stale registration.
        const ImageConstPointer spMovingImage = this->getMovingImage();
        const ImageConstPointer spTargetImage = this->getTargetImage();
        if (spMovingImage.IsNull() || spTargetImage.IsNull() || _spInternalMovingImage.IsNull() ||
            _spInternalTargetImage.IsNull())
        {
          return true;
        }
        // Another image object is another input, even when it is older than the run; an image
        // changed in place since the run is one too (also when the filter received that very
        // object, whose time then equals its own).
        if (spMovingImage != _spMovingImageOfRun || spTargetImage != _spTargetImageOfRun)
        {
          return true;
        }
        // The recorded times were taken before the run, so a change made while it was running is
        // noticed too: recorded 500, image now at 530, outdated. Writing pixels does not by itself
        // raise an ITK image's time; code that edits an image in place has to call Modified() for
        // this check to see it.
        if (spMovingImage->GetMTime() > _movingImageMTimeOfRun || spTargetImage->GetMTime() > _targetImageMTimeOfRun)
        {
          return true;
        }
        // The strict comparison keeps an internal image that is the input object itself current,
        // as both times are then equal. A histogram-matched copy was created after its input and
        // so has a larger time.
        return _spInternalMovingImage->GetMTime() < spMovingImage->GetMTime() ||
               _spInternalTargetImage->GetMTime() < spTargetImage->GetMTime();
      }

      // Runs in the worker thread for the filter's iteration event. It collects the metric and the
      // RMS change first, then raises the counter and builds the text under the mutex, and sends
      // the event last. The counter goes up before it is printed, so the first iteration after a
      // reset is reported as #1.
      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead void
      crgITKPDEDeformableRegistrationAlgorithmBaseClass::onIterationEvent(::itk::Object*, const ::itk::EventObject&)
      {
        // Read before any lock is taken; inside the computation this thread reads directly.
        const bool hasValue = this->hasCurrentOptimizerValue();
        const OptimizerMeasureType value = this->getCurrentOptimizerValue();
        this->recordCurrentOptimizerValue(value);
        // The flag in the pair tells a missing filter apart from a real change of 0.0, which is a
        // valid value near convergence.
        const std::pair<bool, double> rmsChange =
          this->withInternalRegistrationFilter([](InternalRegistrationFilterType* pFilter) {
            return pFilter != nullptr ? std::make_pair(true, static_cast<double>(pFilter->GetRMSChange()))
                                      : std::make_pair(false, 0.0);
          });

        std::ostringstream comment;
        {
          std::lock_guard<std::mutex> lock(_iterationMutex);
          // Counter and text share one lock, so the number in the message is the one this
          // iteration produced, even if another thread resets the counter straight afterwards.
          const IterationCountType count = ++_currentIterationCount;
          comment << "Iteration #" << count << "; metric value: ";
          if (hasValue && !value.empty())
          {
            comment << value.front();
          }
          else
          {
            comment << "unkown";
          }
          comment << "; RMS error change: ";
          if (rmsChange.first)
          {
            // Printed with the stream's default precision of six significant digits: a change of
            // 0.123456789 appears as 0.123457.
            comment << rmsChange.second;
          }
          else
          {
            comment << "unkown";
          }
        }
        // Sent after the lock has ended. The mutex is not recursive, so an observer that reached
        // code locking it from within this event would block its own thread.
        this->invokeEventReleasingComputation(::crg::events::AlgorithmIterationEvent(this, comment.str()));
      }

      // An iteration event reaches this handler as well as onIterationEvent, since itk::AnyEvent
      // is the base of ITK's concrete events. Observers of the algorithm thus get both the counted
      // iteration event and the wrapped original for one iteration. Sending also opens the gate,
      // so other events of the filter give waiting threads a chance to get in too.
      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead void
      crgITKPDEDeformableRegistrationAlgorithmBaseClass::onGeneralRegistrationMethodEvent(
        ::itk::Object* pCaller, const ::itk::EventObject& eventObject)
      {
        this->invokeEventReleasingComputation(
          ::crg::events::AlgorithmWrapperEvent(eventObject, pCaller, "internal registration method event"));
      }

      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead void
      crgITKPDEDeformableRegistrationAlgorithmBaseClass::PrintSelf(std::ostream& os, ::itk::Indent indent) const
      {
        Superclass::PrintSelf(os, indent);
        ImageBaseType::PrintSelf(os, indent);
        os << indent << "Current itertation count: " << _currentIterationCount.load() << std::endl;
        os << indent << "Finalized registration: ";
        if (_spFinalizedRegistration.IsNotNull())
        {
          os << std::endl;
          _spFinalizedRegistration->Print(os, indent.GetNextIndent());
        }
        else
        {
          os << "(null)" << std::endl;
        }
      }

      // The names and types listed here have to agree with doGetProperty and doSetProperty.
      // NumberOfIterations, for instance, is an unsigned long in all three places, whereas the
      // histogram counts and the kernel width are unsigned int. A new property needs an entry in
      // each of the three methods.
      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead void
      crgITKPDEDeformableRegistrationAlgorithmBaseClass::compileInfos(MetaPropertyVectorType& infos) const
      {
        infos.push_back(MetaPropertyInfo::New("MatchHistograms", typeid(bool), true, true).GetPointer());
        infos.push_back(MetaPropertyInfo::New("ThresholdAtMeanIntensity", typeid(bool), true, true).GetPointer());
        infos.push_back(MetaPropertyInfo::New("NumberOfHistogramLevels", typeid(unsigned int), true, true).GetPointer());
        infos.push_back(
          MetaPropertyInfo::New("NumberOfHistogramMatchPoints", typeid(unsigned int), true, true).GetPointer());
        infos.push_back(MetaPropertyInfo::New("NumberOfIterations", typeid(unsigned long), true, true).GetPointer());
        infos.push_back(MetaPropertyInfo::New("MaximumKernelWidth", typeid(unsigned int), true, true).GetPointer());
        infos.push_back(MetaPropertyInfo::New("MaximumKernelError", typeid(double), true, true).GetPointer());
        infos.push_back(MetaPropertyInfo::New("SmoothDisplacementField", typeid(bool), true, true).GetPointer());
        infos.push_back(
          MetaPropertyInfo::New("DisplacementFieldStandardDeviations", typeid(double), true, true).GetPointer());
        infos.push_back(MetaPropertyInfo::New("SmoothUpdateField", typeid(bool), true, true).GetPointer());
        infos.push_back(
          MetaPropertyInfo::New("UpdateFieldStandardDeviations", typeid(double), true, true).GetPointer());
      }

      // The four histogram settings are members of the algorithm: they are read without the gate
      // and survive a filter replacement. The others live in the filter and are read with the
      // computation held still. The result is null for an unknown name, and for a filter setting
      // while no filter exists.
      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead typename crgITKPDEDeformableRegistrationAlgorithmBaseClass::MetaPropertyPointer
      crgITKPDEDeformableRegistrationAlgorithmBaseClass::doGetProperty(const MetaPropertyNameType& name) const
      {
        if (name == "MatchHistograms")
        {
          return makeMetaProperty(_matchHistograms);
        }
        if (name == "ThresholdAtMeanIntensity")
        {
          return makeMetaProperty(_thresholdAtMeanIntensity);
        }
        if (name == "NumberOfHistogramLevels")
        {
          return makeMetaProperty(_numberOfHistogramLevels);
        }
        if (name == "NumberOfHistogramMatchPoints")
        {
          return makeMetaProperty(_numberOfHistogramMatchPoints);
        }
        return this->withInternalRegistrationFilter([&name](InternalRegistrationFilterType* pFilter) -> MetaPropertyPointer {
          if (pFilter == nullptr)
          {
            return nullptr;
          }
          if (name == "NumberOfIterations")
          {
            return makeMetaProperty(static_cast<unsigned long>(pFilter->GetNumberOfIterations()));
          }
          if (name == "MaximumKernelWidth")
          {
            return makeMetaProperty(static_cast<unsigned int>(pFilter->GetMaximumKernelWidth()));
          }
          if (name == "MaximumKernelError")
          {
            return makeMetaProperty(static_cast<double>(pFilter->GetMaximumError()));
          }
          if (name == "SmoothDisplacementField")
          {
            return makeMetaProperty(static_cast<bool>(pFilter->GetSmoothDisplacementField()));
          }
          if (name == "DisplacementFieldStandardDeviations")
          {
            // The filter keeps one deviation per dimension but the property is a single number, so
            // the first component stands for all. If derived code had set 1.0, 2.0 and 1.5, this
            // would report 1.0. The update field's deviations below are handled in the same way.
            return makeMetaProperty(static_cast<double>(pFilter->GetStandardDeviations()[0]));
          }
          if (name == "SmoothUpdateField")
          {
            return makeMetaProperty(static_cast<bool>(pFilter->GetSmoothUpdateField()));
          }
          if (name == "UpdateFieldStandardDeviations")
          {
            return makeMetaProperty(static_cast<double>(pFilter->GetUpdateFieldStandardDeviations()[0]));
          }
          return nullptr;
        });
      }

      // Counterpart of doGetProperty with the same split: histogram settings go into members, the
      // rest into the current filter. Each value starts at zero or false so that a failed read
      // stores a defined value. An unknown name changes nothing, and a filter setting arriving
      // while no filter exists is dropped without an error.
      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead void
      crgITKPDEDeformableRegistrationAlgorithmBaseClass::doSetProperty(const MetaPropertyNameType& name,
                                                                       const ::crg::core::MetaPropertyBase* pProperty)
      {
        // The facet has checked presence and type; anything else arriving here counts as 0/false.
        if (name == "MatchHistograms")
        {
          bool value = false;
          readMetaPropertyValue(pProperty, value);
          _matchHistograms = value;
          return;
        }
        if (name == "ThresholdAtMeanIntensity")
        {
          bool value = false;
          readMetaPropertyValue(pProperty, value);
          _thresholdAtMeanIntensity = value;
          return;
        }
        if (name == "NumberOfHistogramLevels")
        {
          unsigned int value = 0;
          readMetaPropertyValue(pProperty, value);
          _numberOfHistogramLevels = value;
          return;
        }
        if (name == "NumberOfHistogramMatchPoints")
        {
          unsigned int value = 0;
          readMetaPropertyValue(pProperty, value);
          _numberOfHistogramMatchPoints = value;
          return;
        }
        this->withInternalRegistrationFilter([&name, pProperty](InternalRegistrationFilterType* pFilter) {
          if (pFilter == nullptr)
          {
            return;
          }
          if (name == "NumberOfIterations")
          {
            unsigned long value = 0;
            readMetaPropertyValue(pProperty, value);
            pFilter->SetNumberOfIterations(value);
          }
          else if (name == "MaximumKernelWidth")
          {
            unsigned int value = 0;
            readMetaPropertyValue(pProperty, value);
            pFilter->SetMaximumKernelWidth(value);
          }
          else if (name == "MaximumKernelError")
          {
            double value = 0.0;
            readMetaPropertyValue(pProperty, value);
            pFilter->SetMaximumError(value);
          }
          else if (name == "SmoothDisplacementField")
          {
            bool value = false;
            readMetaPropertyValue(pProperty, value);
            pFilter->SetSmoothDisplacementField(value);
          }
          else if (name == "DisplacementFieldStandardDeviations")
          {
            double value = 0.0;
            readMetaPropertyValue(pProperty, value);
            // The scalar overload gives every dimension the same deviation, so setting 1.5
            // replaces an anisotropic setting as a whole. The same applies to the update field's
            // deviations further down.
            pFilter->SetStandardDeviations(value);
          }
          else if (name == "SmoothUpdateField")
          {
            bool value = false;
            readMetaPropertyValue(pProperty, value);
            pFilter->SetSmoothUpdateField(value);
          }
          else if (name == "UpdateFieldStandardDeviations")
          {
            double value = 0.0;
            readMetaPropertyValue(pProperty, value);
            pFilter->SetUpdateFieldStandardDeviations(value);
          }
        });
      }

      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead typename crgITKPDEDeformableRegistrationAlgorithmBaseClass::RegistrationPointer
      crgITKPDEDeformableRegistrationAlgorithmBaseClass::doGetRegistration() const
      {
        // Null from the moment prepareAlgorithm clears the old result until finalizeAlgorithm has
        // completed, and therefore also after a run that failed.
        return _spFinalizedRegistration;
      }

      // Wraps the field in a transform, makes that the inverse kernel and has the generator derive
      // the direct kernel from it. Used for interim and final registrations alike; isInterim
      // affects the wording of the exception and nothing else. If the generator yields no direct
      // kernel this method throws an AlgorithmException, so a normal return carries a registration
      // with both mappings set.
      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead typename crgITKPDEDeformableRegistrationAlgorithmBaseClass::RegistrationPointer
      crgITKPDEDeformableRegistrationAlgorithmBaseClass::buildRegistration(
        DisplacementFieldType* pField, const MovingRepresentationDescriptorType* pMovingRepresentation,
        bool isInterim) const
      {
        using FieldTransformType = ::itk::GenericVectorFieldTransform<double, Dimension, Dimension>;
        using InverseKernelType = ::crg::core::PreCachedRegistrationKernel<Dimension, Dimension>;
        using GeneratorType = ::crg::core::InverseRegistrationKernelGenerator<Dimension, Dimension>;

        typename FieldTransformType::Pointer spTransform = FieldTransformType::New();
        spTransform->SetDisplacementField(pField);

        // The field maps target points to moving points: it is the inverse kernel.
        typename InverseKernelType::Pointer spInverseKernel = InverseKernelType::New();
        spInverseKernel->setTransformModel(spTransform);

        typename GeneratorType::Pointer spGenerator = GeneratorType::New();
        // The inversion gets two extents: the largest one the inverse kernel covers, and the
        // moving representation for the result. The second may be null when the caller has neither
        // a representation nor a moving image.
        typename RegistrationType::DirectMappingType::Pointer spDirectKernel = spGenerator->generateInverse(
          *spInverseKernel, spInverseKernel->getLargestPossibleRepresentation(), pMovingRepresentation);

        if (spDirectKernel.IsNull())
        {
          std::ostringstream kernelText;
          // The kernel is printed into a string first so that its state becomes part of the
          // exception message.
          spInverseKernel->Print(kernelText);
          if (isInterim)
          {
            crgExceptionMacro(AlgorithmException, << "Error. Cannot determine direct mapping kernel of interim "
                                                     "registration. Current inverse kernel: "
                                                  << kernelText.str());
          }
          crgExceptionMacro(AlgorithmException, << "Error. Cannot determine direct mapping kernel of final "
                                                   "registration. Current inverse kernel: "
                                                << kernelText.str());
        }

        RegistrationPointer spRegistration = RegistrationType::New();
        spRegistration->setDirectMapping(spDirectKernel);
        spRegistration->setInverseMapping(spInverseKernel);
        // Tags the registration with the UID of the algorithm that produced it, so its origin can
        // still be told once it is separated from this object.
        spRegistration->getTagValues()["AlgorithmUID"] = this->getUID()->toStr();
        return spRegistration;
      }

      // Can be called from another thread during a run. The field is copied with the filter held
      // still, but the registration is built after the gate has been left, so the inversion set-up
      // does not hold up the worker. The result is null while there is no usable field.
      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead typename crgITKPDEDeformableRegistrationAlgorithmBaseClass::RegistrationPointer
      crgITKPDEDeformableRegistrationAlgorithmBaseClass::determineInterimRegistration(
        const MovingRepresentationDescriptorType* pMovingRepresentation,
        const TargetRepresentationDescriptorType*) const
      {
        // A first check without the gate, so that a call before the first iteration returns at
        // once instead of waiting for the worker.
        if (_currentIterationCount.load() == 0)
        {
          return nullptr;
        }

        // A copy taken while the filter stands still between two iterations: the running filter
        // goes on writing its own field and replaces it at every level.
        const DisplacementFieldPointer spField =
          this->withInternalRegistrationFilter([this](InternalRegistrationFilterType* pFilter) -> DisplacementFieldPointer {
            // The count is checked again because the wait for the gate can be long: a level change
            // may have reset the counter in the meantime, and the field then no longer belongs to
            // a completed iteration.
            if (pFilter == nullptr || _currentIterationCount.load() == 0)
            {
              return nullptr;
            }
            const DisplacementFieldType* pLiveField = pFilter->GetOutput();
            // A newly created filter already has an output object, but one without pixels. This
            // occurs after finalizeAlgorithm, which installs a new filter and leaves the counter
            // at its last value, so the count alone does not prove that a field exists.
            if (pLiveField == nullptr || pLiveField->GetBufferPointer() == nullptr ||
                pLiveField->GetBufferedRegion().GetNumberOfPixels() == 0)
            {
              return nullptr;
            }
            using DuplicatorType = ::itk::ImageDuplicator<DisplacementFieldType>;
            typename DuplicatorType::Pointer spDuplicator = DuplicatorType::New();
            spDuplicator->SetInputImage(pLiveField);
            spDuplicator->Update();
            return spDuplicator->GetOutput();
          });
        if (spField.IsNull())
        {
          return nullptr;
        }

        // Without a representation the field is inverted over the moving image, as for the final
        // registration; an inverse field without any extent could not be generated at all.
        typename MovingRepresentationDescriptorType::ConstPointer spMovingRepresentation = pMovingRepresentation;
        if (spMovingRepresentation.IsNull())
        {
          const ImageConstPointer spMovingImage = this->getMovingImage();
          if (spMovingImage.IsNotNull())
          {
            spMovingRepresentation = ::crg::core::createFieldRepresentation(*spMovingImage).GetPointer();
          }
        }
        return this->buildRegistration(spField, spMovingRepresentation, true);
      }

      // Sets up a run in a fixed order while holding the gate, which is opened for the progress
      // events between the steps. The inputs are checked before anything is reset, so a run
      // refused for a missing image or a mismatched representation leaves the previous result,
      // counter and filter as they were.
      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead void
      crgITKPDEDeformableRegistrationAlgorithmBaseClass::prepareAlgorithm()
      {
        ComputationAccessGate::ComputationScope computation(_computationGate);

        this->checkComponentsAndInputs();

        {
          std::lock_guard<std::mutex> lock(_iterationMutex);
          _currentIterationCount = 0;
        }
        // Cleared before the new run, so that a later failure leaves no result rather than the old
        // one, and registrationIsOutdated then answers true.
        _spFinalizedRegistration = nullptr;
        this->replaceInternalRegistrationFilter();

        this->invokeEventReleasingComputation(
          ::crg::events::AlgorithmEvent(this, "Transfer cached MetaProperties."));
        // Has to follow the filter replacement, because filter settings written earlier would have
        // gone with the old filter. It also has to precede prepareInputData, which reads the
        // histogram settings.
        this->configureAlgorithmByMetaProperties();

        this->invokeEventReleasingComputation(
          ::crg::events::AlgorithmEvent(this, "Initializing registration components."));
        this->prepareComponents();

        this->invokeEventReleasingComputation(
          ::crg::events::AlgorithmEvent(this, "Initializing PDE deformable registration method."));
        this->assembleRegistrationMethod();

        this->invokeEventReleasingComputation(
          ::crg::events::AlgorithmEvent(this, "Initializing/Preparing input data."));
        // Image objects and times are recorded before the data is used. Recording them after the
        // run would make an image changed in the meantime look like the one that was registered.
        _spMovingImageOfRun = this->getMovingImage();
        _spTargetImageOfRun = this->getTargetImage();
        _movingImageMTimeOfRun = _spMovingImageOfRun->GetMTime();
        _targetImageMTimeOfRun = _spTargetImageOfRun->GetMTime();
        // Both internal images start out as the user's own objects. prepareInputData may then
        // replace the moving one by a matched copy, while the target stays the input object.
        _spInternalMovingImage = _spMovingImageOfRun;
        _spInternalTargetImage = _spTargetImageOfRun;
        this->prepareInputData();

        this->invokeEventReleasingComputation(
          ::crg::events::AlgorithmEvent(this, "Passing input data to internal algorithm."));
        this->connectInputData();
        this->afterConnectInputData();

        this->invokeEventReleasingComputation(::crg::events::AlgorithmEvent(this, "Finalizing initialization..."));
        this->finishInitialization();

        using CommandType = ::itk::MemberCommand<Self>;
        typename CommandType::Pointer spIterationCommand = CommandType::New();
        // An itk::MemberCommand stores a plain pointer to the algorithm and does not keep it
        // alive, which is why the destructor has to remove both observers.
        spIterationCommand->SetCallbackFunction(this, &Self::onIterationEvent);
        // The observers are attached after all set-up steps: replacing the filter would have
        // removed them again, and events raised by configuring the filter are neither counted nor
        // resent this way.
        _spIterationObserver = ::crg::core::ObserverSentinel::New(_spInternalRegistrationFilter,
                                                                    ::itk::IterationEvent(), spIterationCommand);

        typename CommandType::Pointer spGeneralCommand = CommandType::New();
        spGeneralCommand->SetCallbackFunction(this, &Self::onGeneralRegistrationMethodEvent);
        _spGeneralFilterObserver =
          ::crg::core::ObserverSentinel::New(_spInternalRegistrationFilter, ::itk::AnyEvent(), spGeneralCommand);
      }

      // Throws an AlgorithmException on the first problem found and changes no state. A
      // representation set by the user is accepted if it equals the one created from the whole
      // image, so one that covers just a part of the image is refused. A representation that was
      // not set is skipped.
      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead void
      crgITKPDEDeformableRegistrationAlgorithmBaseClass::checkComponentsAndInputs()
      {
        const ImageConstPointer spMovingImage = this->getMovingImage();
        const ImageConstPointer spTargetImage = this->getTargetImage();
        if (spMovingImage.IsNull())
        {
          crgExceptionMacro(AlgorithmException, << "Cannot start algorithm; no moving image.");
        }
        if (spTargetImage.IsNull())
        {
          crgExceptionMacro(AlgorithmException, << "Cannot start algorithm; no target image.");
        }
        if (const TargetRepresentationDescriptorType* pTargetRepresentation = this->getTargetRepresentation())
        {
          const auto spImageRepresentation = ::crg::core::createFieldRepresentation(*spTargetImage);
          if (!(*pTargetRepresentation == *spImageRepresentation))
          {
            crgExceptionMacro(AlgorithmException, << "Cannot start algorithm; user defined target representation "
                                                     "does not match the target image.");
          }
        }
        if (const MovingRepresentationDescriptorType* pMovingRepresentation = this->getMovingRepresentation())
        {
          const auto spImageRepresentation = ::crg::core::createFieldRepresentation(*spMovingImage);
          if (!(*pMovingRepresentation == *spImageRepresentation))
          {
            crgExceptionMacro(AlgorithmException, << "Cannot start algorithm; user defined moving representation "
                                                     "does not match the moving image.");
          }
        }
      }

      // Empty default for derived classes. It runs after the settings have reached the new filter
      // but before the internal images are assigned, so getInternalMovingImage still returns the
      // image of the previous run here, or null on the first run.
      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead void
      crgITKPDEDeformableRegistrationAlgorithmBaseClass::prepareComponents()
      {
      }

      // Empty default as well, called directly after prepareComponents. The internal images are
      // not yet those of the current run at this point either.
      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead void
      crgITKPDEDeformableRegistrationAlgorithmBaseClass::assembleRegistrationMethod()
      {
      }

      // Adapts the grey values of the moving image to those of the target, so that a filter
      // comparing intensities sees similar values for similar structures. The user's image is not
      // altered; the result is a new image. With matching switched off, the internal moving image
      // remains the user's own object.
      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead void
      crgITKPDEDeformableRegistrationAlgorithmBaseClass::prepareInputData()
      {
        if (!_matchHistograms)
        {
          return;
        }

        std::ostringstream comment;
        comment << "Match histograms of images. Threshold: " << (_thresholdAtMeanIntensity ? 1 : 0)
                << "; histogram levels: " << _numberOfHistogramLevels
                << "; match points: " << _numberOfHistogramMatchPoints;
        // With the constructor's settings the text reads "Match histograms of images. Threshold:
        // 1; histogram levels: 1024; match points: 7".
        this->invokeEventReleasingComputation(::crg::events::AlgorithmEvent(this, comment.str()));

        using MatchingFilterType = ::itk::HistogramMatchingImageFilter<ImageType, ImageType, float>;
        typename MatchingFilterType::Pointer spMatching = MatchingFilterType::New();
        // The source is the image that gets changed and the reference is the one it is fitted to.
        // Swapping the two would alter the target instead.
        spMatching->SetSourceImage(_spInternalMovingImage);
        spMatching->SetReferenceImage(_spInternalTargetImage);
        spMatching->SetNumberOfHistogramLevels(_numberOfHistogramLevels);
        // The match points are evenly spaced quantiles: 7 points align the two histograms at 1/8,
        // 2/8 and so on up to 7/8, with the values in between interpolated.
        spMatching->SetNumberOfMatchPoints(_numberOfHistogramMatchPoints);
        // When set, pixels below an image's mean intensity are left out of its histogram, which
        // keeps a large dark background from dominating the match.
        spMatching->SetThresholdAtMeanIntensity(_thresholdAtMeanIntensity);
        spMatching->Update();

        typename ImageType::Pointer spMatched = spMatching->GetOutput();
        // Cuts the image loose from the matching filter, which goes out of scope here. A later
        // update of the registration filter then stops at this image instead of asking the
        // matching filter to run again.
        spMatched->DisconnectPipeline();
        _spInternalMovingImage = spMatched.GetPointer();
      }

      // Empty default, called once the images are connected; the internal images have their final
      // values for the run by now.
      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead void
      crgITKPDEDeformableRegistrationAlgorithmBaseClass::afterConnectInputData()
      {
      }

      // Empty default and the last hook before the observers are attached, so filter events raised
      // in an override are not counted and not resent.
      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead void
      crgITKPDEDeformableRegistrationAlgorithmBaseClass::finishInitialization()
      {
      }

      // Runs after the computation and takes the gate again. The field is fetched and the
      // registration built before the filter is replaced, because the field comes from the run's
      // filter; the smart pointer keeps it alive through the swap. An exception on the way leaves
      // the stored result null.
      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead void
      crgITKPDEDeformableRegistrationAlgorithmBaseClass::finalizeAlgorithm()
      {
        ComputationAccessGate::ComputationScope computation(_computationGate);

        const DisplacementFieldPointer spField = this->getFinalDisplacementField();

        typename MovingRepresentationDescriptorType::ConstPointer spMovingRepresentation =
          this->getMovingRepresentation();
        if (spMovingRepresentation.IsNull())
        {
          // The image as the user set it, not the histogram-matched copy (same geometry anyway).
          const ImageConstPointer spMovingImage = this->getMovingImage();
          // The moving image is read again here rather than taken from the preparation, so it may
          // have been removed while the run was in progress.
          if (spMovingImage.IsNull())
          {
            crgExceptionMacro(AlgorithmException, << "Cannot finalize algorithm; no moving image.");
          }
          spMovingRepresentation = ::crg::core::createFieldRepresentation(*spMovingImage).GetPointer();
        }

        const RegistrationPointer spRegistration =
          this->buildRegistration(spField, spMovingRepresentation, false);

        // Back to the defaults; the filter objects of the run and what they hold go with it.
        this->configureAlgorithm();

        // Stored as the very last step, so a registration appears here only once building it and
        // resetting the filter have both succeeded.
        _spFinalizedRegistration = spRegistration;
      }

      // Returns a vector with the filter's metric as its one element, or an empty vector without a
      // filter. Callers have to check for empty before reading the first element, as
      // onIterationEvent does.
      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead typename crgITKPDEDeformableRegistrationAlgorithmBaseClass::OptimizerMeasureType
      crgITKPDEDeformableRegistrationAlgorithmBaseClass::doGetCurrentOptimizerValue() const
      {
        return this->withInternalRegistrationFilter([](InternalRegistrationFilterType* pFilter) {
          OptimizerMeasureType value;
          if (pFilter != nullptr)
          {
            value.push_back(pFilter->GetMetric());
          }
          return value;
        });
      }

      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead typename crgITKPDEDeformableRegistrationAlgorithmBaseClass::IterationCountType
      crgITKPDEDeformableRegistrationAlgorithmBaseClass::doGetCurrentIteration() const
      {
        // Reads the atomic counter directly, without gate or mutex, so a progress display can poll
        // it without waiting for the worker.
        return _currentIterationCount.load();
      }

      // Goes through the property interface instead of the filter, so the local variable must keep
      // the property's type, unsigned long. A result of 0 is ambiguous: it stands for an
      // unreadable property as well as for a limit that was really set to 0.
      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead typename crgITKPDEDeformableRegistrationAlgorithmBaseClass::IterationCountType
      crgITKPDEDeformableRegistrationAlgorithmBaseClass::doGetMaxIterations() const
      {
        unsigned long value = 0;
        const MetaPropertyPointer spProperty = this->getProperty("NumberOfIterations");
        if (spProperty.IsNotNull() && readMetaPropertyValue(spProperty.GetPointer(), value))
        {
          return value;
        }
        return 0;
      }

      // Takes neither the gate nor a reference. The pointer becomes invalid when the filter is
      // replaced at the start and end of a run, so fetch it again instead of storing it.
      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead typename crgITKPDEDeformableRegistrationAlgorithmBaseClass::InternalRegistrationFilterType*
      crgITKPDEDeformableRegistrationAlgorithmBaseClass::getInternalRegistrationFilter() const
      {
        return _spInternalRegistrationFilter.GetPointer();
      }

      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead typename crgITKPDEDeformableRegistrationAlgorithmBaseClass::ImageConstPointer
      crgITKPDEDeformableRegistrationAlgorithmBaseClass::getInternalMovingImage() const
      {
        // After prepareInputData this is the histogram-matched copy if matching is on. It stays
        // referenced after the run, because registrationIsOutdated still compares its time, and so
        // keeps its memory until the next preparation.
        return _spInternalMovingImage;
      }

      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead typename crgITKPDEDeformableRegistrationAlgorithmBaseClass::ImageConstPointer
      crgITKPDEDeformableRegistrationAlgorithmBaseClass::getInternalTargetImage() const
      {
        return _spInternalTargetImage;
      }

      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead ComputationAccessGate&
      crgITKPDEDeformableRegistrationAlgorithmBaseClass::getComputationGate() const
      {
        // The gate is a mutable member, which lets const queries such as hasMaxIterationCount lock
        // it.
        return _computationGate;
      }

      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead std::mutex&
      crgITKPDEDeformableRegistrationAlgorithmBaseClass::getIterationMutex()
      {
        return _iterationMutex;
      }

      // Takes no lock itself: the caller already holds the iteration mutex, and locking it a
      // second time in the same thread would deadlock. After the reset, interim registrations are
      // null until the next iteration, which is numbered #1 again.
      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead void
      crgITKPDEDeformableRegistrationAlgorithmBaseClass::resetIterationCount()
      {
        _currentIterationCount = 0;
      }

      // Other threads can use the filter while the observers run, for example to copy the field.
      // Filter values read before this call may therefore be out of date afterwards, and the
      // iteration mutex should not be held across it, as an observer may need it.
      crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead void
      crgITKPDEDeformableRegistrationAlgorithmBaseClass::invokeEventReleasingComputation(
        const ::itk::EventObject& eventObject)
      {
        _computationGate.releaseDuring([&]() { this->InvokeEvent(eventObject); });
      }

#undef crgITKPDEDeformableRegistrationAlgorithmBaseTemplateHead
#undef crgITKPDEDeformableRegistrationAlgorithmBaseClass
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
