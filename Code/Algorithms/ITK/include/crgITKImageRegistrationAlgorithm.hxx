/*
 * Carries one registration run from component check to result registration. prepareAlgorithm
 * resets the run's state, applies cached settings, wires transform, metric, optimizer and
 * interpolator into a new ITK registration method and attaches observers; runAlgorithm then blocks
 * in that method's Update. While it runs, onIterationEvent stores the transform parameters and
 * advances the counter under the iteration mutex, and determineInterimRegistration builds a
 * snapshot from them. finalizeAlgorithm clones the optimized transform, restores the configuration
 * and only then creates the registration, because registrationIsOutdated compares modification
 * times. The preparation steps depend on one another and must keep their order.
 */
#ifndef CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_HXX
#define CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_HXX

#include "crgAlgorithmEvents.h"
#include "crgAlgorithmException.h"
#include "crgAlgorithmProfileHelper.h"
#include "crgAlgorithmWrapperEvent.h"
#include "crgITKImageRegistrationAlgorithm.h"
#include "crgInverseRegistrationKernelGenerator.h"
#include "crgLogbook.h"
#include "crgMaskBoundingBoxHelper.h"
#include "crgMetaPropertyValueAccess.h"
#include "crgSampleCountHelper.h"

#include <itkCommand.h>
#include <itkExtractImageFilter.h>
#include <itkImageRegionConstIteratorWithIndex.h>

#include <cmath>
#include <sstream>

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
// The out-of-class definitions repeat the same eight template parameters. These two macros keep
// them in step with the class declaration and are undefined at the end of the file, so they do not
// leak into including code.
#define CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE                                                        \
  template <class TMovingImage, class TTargetImage, class TIdentificationPolicy, class TInterpolatorPolicy,     \
            class TMetricPolicy, class TOptimizerPolicy, class TTransformPolicy, class TInternalRegistrationMethod>
#define CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS                                                           \
  ITKImageRegistrationAlgorithm<TMovingImage, TTargetImage, TIdentificationPolicy, TInterpolatorPolicy,        \
                                TMetricPolicy, TOptimizerPolicy, TTransformPolicy, TInternalRegistrationMethod>

      // Cropping by mask is on unless it is switched off. The four policies offer a
      // setComponentChangeCallback of the same name, so the calls are qualified with the policy
      // type; an unqualified call would be ambiguous.
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::ITKImageRegistrationAlgorithm()
        : _currentIterationCount(0), _cropInputImagesByMask(true)
      {
        using ChangeCommandType = ::itk::ReceptorMemberCommand<Self>;

        // A receptor command hands over the event but not the caller, so a handler cannot tell
        // from its arguments which component changed. Hence one command and one handler per
        // component kind.
        typename ChangeCommandType::Pointer spInterpolatorCommand = ChangeCommandType::New();
        spInterpolatorCommand->SetCallbackFunction(this, &Self::onInterpolatorChange);
        TInterpolatorPolicy::setComponentChangeCallback(spInterpolatorCommand);

        typename ChangeCommandType::Pointer spMetricCommand = ChangeCommandType::New();
        spMetricCommand->SetCallbackFunction(this, &Self::onMetricChange);
        TMetricPolicy::setComponentChangeCallback(spMetricCommand);

        typename ChangeCommandType::Pointer spOptimizerCommand = ChangeCommandType::New();
        spOptimizerCommand->SetCallbackFunction(this, &Self::onOptimizerChange);
        TOptimizerPolicy::setComponentChangeCallback(spOptimizerCommand);

        typename ChangeCommandType::Pointer spTransformCommand = ChangeCommandType::New();
        spTransformCommand->SetCallbackFunction(this, &Self::onTransformChange);
        TTransformPolicy::setComponentChangeCallback(spTransformCommand);
      }

      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::~ITKImageRegistrationAlgorithm()
      {
        // The sentinels detach the observers (commands bound to this object) from components that
        // other owners might keep alive.
        _spOptimizerIterationObserver = nullptr;
        _spOptimizerGeneralObserver = nullptr;
        _spMetricGeneralObserver = nullptr;
        _spInterpolatorGeneralObserver = nullptr;
        _spTransformGeneralObserver = nullptr;
      }

      // The object can run again because prepareAlgorithm clears the previous result and cropped
      // images, resets the counter and creates a new ITK method for each run.
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      bool CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::isReusable() const
      {
        return true;
      }

      // Whether a run can be stopped depends on the optimizer control in use; without an optimizer
      // the answer is false. doStopAlgorithm follows the same pattern.
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      bool CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::isStoppable() const
      {
        const auto* pControl = this->getOptimizerInternal();
        return pControl != nullptr && pControl->canStop();
      }

      // True regardless of the optimizer, because the iterations are counted here, in
      // onIterationEvent, and not read from the optimizer.
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      bool CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::hasIterationCount() const
      {
        return true;
      }

      // The limit belongs to the optimizer, unlike the iteration count, so it exists only if the
      // optimizer control reports one. Callers should ask this before relying on
      // doGetMaxIterations, whose 0 can also mean that there is no optimizer.
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      bool CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::hasMaxIterationCount() const
      {
        const auto* pControl = this->getOptimizerInternal();
        return pControl != nullptr && pControl->hasMaxIterationCount();
      }

      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      bool CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::hasCurrentOptimizerValue() const
      {
        const auto* pControl = this->getOptimizerInternal();
        return pControl != nullptr && pControl->hasCurrentValue();
      }

      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      typename CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::UIDPointer
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::getUID() const
      {
        // The temporary smart pointer returned by createUID lives until the returned pointer has
        // been built from the raw one, so the UID stays referenced throughout the conversion.
        return TIdentificationPolicy::createUID().GetPointer();
      }

      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      std::string CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::getAlgorithmProfile() const
      {
        return TIdentificationPolicy::getProfile();
      }

      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      std::string CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::getAlgorithmDescription() const
      {
        return ::crg::algorithm::profile::getDescription(TIdentificationPolicy::getProfile());
      }

      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      bool CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::isMovingRepresentationRequired() const
      {
        return false;
      }

      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      bool CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::isTargetRepresentationRequired() const
      {
        return false;
      }

      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      void CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::SetCropInputImagesByMask(bool crop)
      {
        if (this->GetDebug())
        {
          crgLogbookDebugObjMacro(<< "setting CropInputImagesByMask to " << crop);
        }
        // Only a real change advances the modification time; setting the present value again
        // leaves the object untouched.
        if (_cropInputImagesByMask != crop)
        {
          _cropInputImagesByMask = crop;
          this->Modified();
        }
      }

      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      bool CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::GetCropInputImagesByMask() const
      {
        if (this->GetDebug())
        {
          crgLogbookDebugObjMacro(<< "returning "
                                  << "CropInputImagesByMask of " << _cropInputImagesByMask);
        }
        return _cropInputImagesByMask;
      }

      // Compares the modification time of the finalized registration with those of its sources.
      // The comparison is strict: with a registration stamped 110, a metric stamped 105 or 110
      // leaves it valid, while 111 makes it outdated. This works only because finalizeAlgorithm
      // creates the registration after its last change to the components.
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      bool CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::registrationIsOutdated() const
      {
        // prepareAlgorithm clears the pointer at the start of a run, so after an aborted or failed
        // run the registration counts as outdated.
        if (_spFinalizedRegistration.IsNull())
        {
          return true;
        }
        const ::itk::ModifiedTimeType registrationTime = _spFinalizedRegistration->GetMTime();
        return MetaPropertyAlgorithmBase::GetMTime() > registrationTime ||
               TInterpolatorPolicy::GetMTime() > registrationTime || TOptimizerPolicy::GetMTime() > registrationTime ||
               TMetricPolicy::GetMTime() > registrationTime || TTransformPolicy::GetMTime() > registrationTime ||
               this->getMovingImageMTime() > registrationTime || this->getTargetImageMTime() > registrationTime ||
               this->getTargetMaskMTime() > registrationTime || this->getMovingMaskMTime() > registrationTime;
      }

      // Hook for deriving algorithms. It is called at the end of a successful run as well as after
      // an incomplete one, so an override must be repeatable and must set the complete defaults,
      // not just adjust the current values.
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      void CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::configureAlgorithm()
      {
      }

      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      void CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::PrintSelf(std::ostream& os, ::itk::Indent indent) const
      {
        // The image and mask layers are bases beside the iterative one, so their print-outs are
        // requested by name; calling a single superclass would leave them out.
        RegistrationAlgorithmBase::PrintSelf(os, indent);
        ImageBaseType::PrintSelf(os, indent);
        MaskBaseType::PrintSelf(os, indent);

        TransformParametersType currentParameters;
        {
          // The parameters are copied under the mutex and streamed after it is released, so a slow
          // output stream does not hold up onIterationEvent in the run's thread.
          std::lock_guard<std::mutex> lock(_iterationMutex);
          currentParameters = _currentTransformParameters;
        }
        os << indent << "Current itertation count: " << _currentIterationCount.load() << std::endl;
        os << indent << "Current transform parameters: " << currentParameters << std::endl;
        os << indent << "Finalized transform parameters: " << _finalizedTransformParameters << std::endl;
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

      // Wraps the run protocol of the superclass so that the configuration is restored on both
      // incomplete outcomes, an exception and a false result. The successful path needs nothing
      // here because finalizeAlgorithm has already called configureAlgorithm.
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      bool CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::doDetermineRegistration()
      {
        bool completed = false;
        try
        {
          completed = Superclass::doDetermineRegistration();
        }
        catch (...)
        {
          // Restoring comes before the rethrow, so the algorithm is back in its default
          // configuration by the time the caller sees the error.
          this->restoreConfigurationAfterIncompleteRun();
          throw;
        }
        if (!completed)
        {
          this->restoreConfigurationAfterIncompleteRun();
        }
        return completed;
      }

      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      void CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::restoreConfigurationAfterIncompleteRun()
      {
        // A successful run restores the defaults in its finalization; an aborted or failed one must
        // not leave its last level's settings or its optimized transform as the next run's start.
        try
        {
          this->configureAlgorithm();
        }
        catch (const ::itk::ExceptionObject& e)
        {
          // An ITK exception is logged and not passed on. This method runs inside the catch block
          // of doDetermineRegistration, where an escaping exception would replace the run's own
          // error and hide why the run failed.
          crgLogbookWarningObjMacro(<< "Cannot restore the configuration after an incomplete run: " << e.what());
        }
      }

      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      void CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::compileInfos(MetaPropertyVectorType& infos) const
      {
        // The same literal name is compared in doGetProperty and doSetProperty, so a change has to
        // be made in all three places. Note the plural "Masks", in contrast to the setter
        // SetCropInputImagesByMask.
        infos.push_back(MetaPropertyInfo::New("CropInputImagesByMasks", typeid(bool), true, true).GetPointer());
      }

      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      auto CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::doGetProperty(const MetaPropertyNameType& name) const
        -> MetaPropertyPointer
      {
        if (name == "CropInputImagesByMasks")
        {
          return makeMetaProperty<bool>(_cropInputImagesByMask);
        }
        // A null pointer marks a name this class does not know. A deriving class that adds
        // properties can handle its own names and pass the remaining ones on to this method.
        return nullptr;
      }

      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      void CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::doSetProperty(const MetaPropertyNameType& name,
                                                                     const ::crg::core::MetaPropertyBase* pProperty)
      {
        if (name == "CropInputImagesByMasks")
        {
          // The value is read into a local first, so if reading throws, the member keeps its
          // former setting. Names other than the one above are ignored.
          bool crop = false;
          readMetaPropertyValue(pProperty, crop);
          _cropInputImagesByMask = crop;
        }
      }

      // Runs as the first step of prepareAlgorithm, before anything is reset, so a missing
      // component or image is reported while the previous registration is still in place. The
      // later steps dereference the components without checking them again and rely on these
      // checks.
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      void CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::checkComponentsAndInputs()
      {
        if (this->getTransformInternal() == nullptr)
        {
          crgExceptionMacro(AlgorithmException, << "Cannot start algorithm; no transformation model available.");
        }
        if (this->getInterpolatorInternal() == nullptr)
        {
          crgExceptionMacro(AlgorithmException, << "Cannot start algorithm; no interpolator available.");
        }
        if (this->getOptimizerInternal() == nullptr)
        {
          crgExceptionMacro(AlgorithmException, << "Cannot start algorithm; no optimizer available.");
        }
        if (this->getMetricInternal() == nullptr)
        {
          crgExceptionMacro(AlgorithmException, << "Cannot start algorithm; no metric available.");
        }
        if (this->getMovingImage().IsNull())
        {
          crgExceptionMacro(AlgorithmException, << "Cannot start algorithm; no moving image.");
        }
        if (this->getTargetImage().IsNull())
        {
          crgExceptionMacro(AlgorithmException, << "Cannot start algorithm; no target image.");
        }
      }

      // Lets each policy bring its component into a usable state before assembleRegistrationMethod
      // hands the components to the ITK method. Settings that need the assembled method or the
      // connected images belong into the AfterAssembly counterparts called by
      // finishInitialization.
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      void CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::prepareComponents()
      {
        this->prepareTransform();
        this->prepareInterpolator();
        this->prepareMetric();
        this->prepareOptimizer();
      }

      // Connects the four components to the method created earlier in prepareAlgorithm. Metric and
      // optimizer are wrapped in controls, so the ITK objects are fetched from them; transform and
      // interpolator are passed directly. The optimizer is requested as single-valued nonlinear
      // optimizer, the kind ITK's registration method works with.
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      void CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::assembleRegistrationMethod()
      {
        _spInternalRegistrationMethod->SetMetric(this->getMetricInternal()->getImageToImageMetric());
        _spInternalRegistrationMethod->SetOptimizer(this->getOptimizerInternal()->getSVNLOptimizer());
        _spInternalRegistrationMethod->SetTransform(this->getTransformInternal());
        _spInternalRegistrationMethod->SetInterpolator(this->getInterpolatorInternal());
      }

      namespace detail
      {
        /** The object's ITK print-out, or "(null)". */
        template <class TObject>
        std::string printObject(const TObject* pObject)
        {
          // Lets the error messages print an object without first checking whether there is one.
          if (pObject == nullptr)
          {
            return "(null)";
          }
          std::ostringstream stream;
          pObject->Print(stream);
          return stream.str();
        }

        /** Crops image to the bounding region of mask when the region lies at least partly inside
         * the buffered image; the message tells what was done. */
        template <class TImage, class TMask>
        typename TImage::Pointer cropImageByMask(const TImage* pImage, const TMask* pMask, const char* sideLower,
                                                 const char* sideUpper, std::string& message)
        {
          // The message is built along with the decision and handed back through the reference, so
          // the caller can report it as an event. A null result means "use the complete image" and
          // is not an error; that covers both a missing mask and a mask outside the image.
          std::ostringstream stream;
          typename TImage::Pointer spCropped;
          if (pMask == nullptr)
          {
            stream << sideUpper << " mask: none -> use complete " << sideLower << " image.";
          }
          else
          {
            typename TImage::RegionType region;
            // Expresses the extent of the mask as a pixel region on the grid of pImage. The region
            // may reach beyond the image, which is why it is cropped next.
            MaskBoundingBoxHelper::computeMaskBoundingRegion<TImage::ImageDimension>(pMask, pImage, region);
            // Crop cuts the region down to its overlap with the buffered pixels and returns false
            // when there is none. Along one axis, a mask region starting at 10 with size 20
            // (pixels 10 to 29) and a buffer starting at 0 with size 25 (pixels 0 to 24) give
            // start 10 and size 15. Without this step the extraction could ask for pixels that do
            // not exist.
            if (!region.Crop(pImage->GetBufferedRegion()))
            {
              stream << sideUpper << " mask: set, but invalid (not within the bufferd " << sideLower
                     << " image) -> use complete " << sideLower << " image.";
            }
            else
            {
              stream << sideUpper << " mask: set -> " << sideLower << " image space region is set to: " << std::endl
                     << region;
              using ExtractFilterType = ::itk::ExtractImageFilter<TImage, TImage>;
              typename ExtractFilterType::Pointer spExtract = ExtractFilterType::New();
              spExtract->SetInput(pImage);
              spExtract->SetExtractionRegion(region);
              // The filter must run before its output is taken over, because the pixels are needed
              // after the filter is gone.
              spExtract->Update();
              spCropped = spExtract->GetOutput();
              // Cuts the image loose from the filter, which ends with this scope. The cropped
              // image then stands alone and later updates in the registration method do not reach
              // back to the extraction.
              spCropped->DisconnectPipeline();
            }
          }
          message = stream.str();
          return spCropped;
        }
      } // namespace detail

      // Fills the two internal image pointers that connectInputData reads. Both were set to null
      // by prepareAlgorithm, so a side left uncropped falls back to the user's image there.
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      void CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::prepareInputRegions()
      {
        // With cropping off, both internal images stay null and no mask messages are sent. The
        // masks themselves still take effect, because connectInputData passes them to the metric
        // independently of this flag.
        if (!this->GetCropInputImagesByMask())
        {
          return;
        }
        std::string message;
        _spInternalTargetImage = detail::cropImageByMask(this->getTargetImage().GetPointer(),
                                                         this->getTargetMask().GetPointer(), "target", "Target",
                                                         message);
        this->invokeAlgorithmEvent(message);
        _spInternalMovingImage = detail::cropImageByMask(this->getMovingImage().GetPointer(),
                                                         this->getMovingMask().GetPointer(), "moving", "Moving",
                                                         message);
        this->invokeAlgorithmEvent(message);
      }

      // Gives the method its images and the metric its masks. It has to follow
      // prepareInputRegions, which decides whether the cropped or the complete images are used,
      // and the metric must already be the one set by assembleRegistrationMethod.
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      void CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::connectInputData()
      {
        this->invokeAlgorithmEvent("Connect images to itk registration method.");
        const TTargetImage* pTargetImage = _spInternalTargetImage.IsNotNull()
                                             ? _spInternalTargetImage.GetPointer()
                                             : this->getTargetImage().GetPointer();
        const TMovingImage* pMovingImage = _spInternalMovingImage.IsNotNull()
                                             ? _spInternalMovingImage.GetPointer()
                                             : this->getMovingImage().GetPointer();
        _spInternalRegistrationMethod->SetFixedImage(pTargetImage);
        _spInternalRegistrationMethod->SetMovingImage(pMovingImage);
        // The method measures the metric over its fixed-image region, which is empty unless set:
        // it is the region of the target image the method works on.
        _spInternalRegistrationMethod->SetFixedImageRegion(pTargetImage->GetBufferedRegion());

        this->invokeAlgorithmEvent("Connect masks to registration metric.");
        // Checked on the image the method will really use, cropped or not, and before the
        // optimizer can start drawing samples.
        this->ensureTargetMaskContainsPixels(pTargetImage, "");
        // The masks go to the metric and not to the registration method. They are still needed
        // after cropping, since a bounding region generally also contains pixels outside the mask.
        auto* pMetric = this->getMetricInternal()->getImageToImageMetric();
        if (this->getMovingMask().IsNotNull())
        {
          pMetric->SetMovingImageMask(this->getMovingMask());
        }
        if (this->getTargetMask().IsNotNull())
        {
          pMetric->SetFixedImageMask(this->getTargetMask());
        }
      }

      // Takes the parameters the transform holds at this moment as the start of the optimization.
      // Anything that sets up the transform must therefore have happened before, in the cached
      // properties or in prepareComponents.
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      void CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::applyStartTransformParameters()
      {
        TransformBaseType* pTransform = this->getTransformBaseInternal();
        if (pTransform == nullptr)
        {
          crgExceptionMacro(AlgorithmException,
                            << "Error. Cannot determine interim registration. No transform model present on internal "
                               "level (getTransformInternal(). Pleas ensure proper setup of algorithm.");
        }
        const TransformParametersType parameters = pTransform->GetParameters();
        std::ostringstream message;
        message << "Set start transformation parameters to: " << parameters;
        // Stored for PrintSelf and as a defined start value. It is not handed out as an interim
        // result, because determineInterimRegistration returns null while the iteration counter is
        // 0.
        this->setCurrentTransformParameters(parameters);
        _spInternalRegistrationMethod->SetInitialTransformParameters(parameters);
        this->invokeAlgorithmEvent(message.str());
      }

      // Second preparation round of the policies, run when the method already knows its
      // components, images, masks and start parameters.
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      void CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::finishInitialization()
      {
        this->prepareTransformAfterAssembly();
        this->prepareInterpolatorAfterAssembly();
        this->prepareMetricAfterAssembly();
        // The optimizer has to learn its direction from the metric: for a metric whose control
        // returns true, such as a distance, smaller values are better. A wrong flag would drive
        // the transform away from the match.
        this->prepareOptimizerAfterAssembly(this->getMetricInternal()->minimizeToOptimize());
      }

      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      typename CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::IterationCountType
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::doGetCurrentIteration() const
      {
        return _currentIterationCount.load();
      }

      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      typename CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::IterationCountType
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::doGetMaxIterations() const
      {
        const auto* pControl = this->getOptimizerInternal();
        return pControl != nullptr ? pControl->getMaxIterations() : 0;
      }

      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      typename CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::RegistrationPointer
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::doGetRegistration() const
      {
        return _spFinalizedRegistration;
      }

      // Builds a registration from the latest iteration while the run goes on, and may be called
      // from another thread. Prototype and parameters are read under one lock, so they belong
      // together. The target representation is left unnamed because it is not used.
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      typename CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::RegistrationPointer
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::determineInterimRegistration(
        const MovingRepresentationDescriptorType* pMovingRepresentation,
        const TargetRepresentationDescriptorType*) const
      {
        typename TransformBaseType::Pointer spInterimTransform;
        {
          std::lock_guard<std::mutex> lock(_iterationMutex);
          // No iteration has been reported yet in this run, so there is nothing to show. This
          // check also hides the prototype and parameters left over from an earlier run, because
          // prepareAlgorithm sets the counter to 0 before it replaces them.
          if (_currentIterationCount.load() == 0)
          {
            return nullptr;
          }
          if (_spInterimTransformPrototype.IsNull())
          {
            crgExceptionMacro(AlgorithmException,
                              << "Error. Cannot determine interim registration. No transform model present on "
                                 "internal level (getTransformInternal(). Pleas ensure proper setup of algorithm.");
          }
          try
          {
            // Cloning gives the interim registration a transform of its own, so later iterations
            // cannot change a result already handed out.
            spInterimTransform = _spInterimTransformPrototype->Clone();
          }
          catch (const ::itk::ExceptionObject&)
          {
            // An exception and a null clone are brought onto the same path, so both end in the
            // error below, which also prints the model.
            spInterimTransform = nullptr;
          }
          if (spInterimTransform.IsNull())
          {
            crgExceptionMacro(AlgorithmException,
                              << "Error. Cannot determine interim registration. Unable to clone transform model. "
                                 "Current model: "
                              << detail::printObject(_spInterimTransformPrototype.GetPointer()));
          }
          spInterimTransform->SetParameters(_currentTransformParameters);
        }

        // From here on just local objects are used, so the lock has been released. Generating the
        // inverse can take long, and holding the mutex would stall the optimizer in
        // onIterationEvent.
        typename InverseKernelType::Pointer spInverseKernel = this->createInverseKernel(spInterimTransform);
        auto spDirectKernel = this->createDirectKernel(spInverseKernel, pMovingRepresentation, "interim");
        return this->createRegistration(spDirectKernel, spInverseKernel);
      }

      // Sets up a complete run. The order matters: the checks come before the reset, the cached
      // properties before the components that use them, the assembly before the data that need the
      // metric, and the start parameters before the policies' final setup. The observers are
      // attached near the end, and the interim prototype is cloned last, from the fully prepared
      // transform.
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      void CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::prepareAlgorithm()
      {
        this->checkComponentsAndInputs();

        {
          // Setting the counter to 0 makes determineInterimRegistration return null until the
          // first iteration of this run.
          std::lock_guard<std::mutex> lock(_iterationMutex);
          _currentIterationCount = 0;
        }
        // Dropping the old result here means that a run that fails later leaves no registration
        // behind that could be mistaken for its own.
        _spFinalizedRegistration = nullptr;
        _spInternalMovingImage = nullptr;
        _spInternalTargetImage = nullptr;
        // Fill overwrites the values but keeps the length: six parameters from a previous run
        // become six zeros, and before the first run the array is empty and stays so.
        _finalizedTransformParameters.Fill(0.0);

        {
          // Stop requests from other threads read the method pointer under this mutex.
          typename InternalRegistrationMethodType::Pointer spMethod = InternalRegistrationMethodType::New();
          // The method was created before the lock was taken, so the mutex covers no more than the
          // exchange of the pointer.
          std::lock_guard<std::mutex> lock(_iterationMutex);
          _spInternalRegistrationMethod = spMethod;
        }

        this->invokeAlgorithmEvent("Transfer cached MetaProperties.");
        // Must come before the components are prepared and before prepareInputRegions reads the
        // crop flag, which is itself one of the meta properties.
        this->configureAlgorithmByMetaProperties();

        this->invokeAlgorithmEvent("Initializing registration components.");
        this->prepareComponents();

        this->invokeAlgorithmEvent("Initializing itk multi resolution registration method.");
        this->assembleRegistrationMethod();

        this->invokeAlgorithmEvent("Initializing/Preparing input data.");
        // Has to run before connectInputData, which picks up the cropped images.
        this->prepareInputRegions();

        this->invokeAlgorithmEvent("Passing input data to internal algorithm.");
        this->connectInputData();

        this->applyStartTransformParameters();

        this->invokeAlgorithmEvent("Finalizing initialization...");
        this->finishInitialization();

        // The null checks here and below keep a reusable algorithm from observing the same
        // component twice. With two iteration observers, onIterationEvent would count 20 after 10
        // optimizer iterations.
        if (_spOptimizerIterationObserver.IsNull())
        {
          using CommandType = ::itk::MemberCommand<Self>;
          typename CommandType::Pointer spCommand = CommandType::New();
          spCommand->SetCallbackFunction(this, &Self::onIterationEvent);
          _spOptimizerIterationObserver = ::crg::core::ObserverSentinel::New(
            this->getOptimizerInternal()->getOptimizer(), ::itk::IterationEvent(), spCommand);
        }
        // AnyEvent includes IterationEvent, so an optimizer iteration reaches listeners in two
        // forms: as an AlgorithmIterationEvent from onIterationEvent and as a wrapped event from
        // onGeneralOptimizerEvent. Listeners that count iterations should use the first.
        if (_spOptimizerGeneralObserver.IsNull())
        {
          using CommandType = ::itk::MemberCommand<Self>;
          typename CommandType::Pointer spCommand = CommandType::New();
          spCommand->SetCallbackFunction(this, &Self::onGeneralOptimizerEvent);
          _spOptimizerGeneralObserver = ::crg::core::ObserverSentinel::New(
            this->getOptimizerInternal()->getOptimizer(), ::itk::AnyEvent(), spCommand);
        }
        if (_spMetricGeneralObserver.IsNull())
        {
          using CommandType = ::itk::MemberCommand<Self>;
          typename CommandType::Pointer spCommand = CommandType::New();
          spCommand->SetCallbackFunction(this, &Self::onGeneralMetricEvent);
          _spMetricGeneralObserver = ::crg::core::ObserverSentinel::New(
            this->getMetricInternal()->getImageToImageMetric(), ::itk::AnyEvent(), spCommand);
        }
        if (_spInterpolatorGeneralObserver.IsNull())
        {
          using CommandType = ::itk::MemberCommand<Self>;
          typename CommandType::Pointer spCommand = CommandType::New();
          spCommand->SetCallbackFunction(this, &Self::onGeneralInterpolatorEvent);
          _spInterpolatorGeneralObserver =
            ::crg::core::ObserverSentinel::New(this->getInterpolatorInternal(), ::itk::AnyEvent(), spCommand);
        }
        if (_spTransformGeneralObserver.IsNull())
        {
          using CommandType = ::itk::MemberCommand<Self>;
          typename CommandType::Pointer spCommand = CommandType::New();
          spCommand->SetCallbackFunction(this, &Self::onGeneralTransformEvent);
          _spTransformGeneralObserver =
            ::crg::core::ObserverSentinel::New(this->getTransformInternal(), ::itk::AnyEvent(), spCommand);
        }

        {
          using CommandType = ::itk::MemberCommand<Self>;
          // Attached without a null check, unlike the component observers, because the method is a
          // new object in each run and has no observer from this class yet.
          typename CommandType::Pointer spCommand = CommandType::New();
          spCommand->SetCallbackFunction(this, &Self::onGeneralRegistrationMethodEvent);
          _spInternalRegistrationMethod->AddObserver(::itk::AnyEvent(), spCommand);
        }

        // Interim registrations are cloned from this prototype, taken here in the run's thread
        // while nothing changes the transform, instead of from the live transform.
        typename TransformBaseType::Pointer spPrototype = this->getTransformBaseInternal()->Clone();
        {
          // The clone was made outside the lock; here only the pointer changes, in the same
          // critical section type that determineInterimRegistration uses for reading it.
          std::lock_guard<std::mutex> lock(_iterationMutex);
          _spInterimTransformPrototype = spPrototype;
        }
      }

      // Blocks until the optimizer ends; the iteration events arrive in this thread during Update.
      // The result is true whenever Update returns normally, also when a stop request ended the
      // optimizer early. Failures leave as exceptions, which doDetermineRegistration handles.
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      bool CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::runAlgorithm()
      {
        _spInternalRegistrationMethod->Update();
        // Read after Update, since the optimizer knows its reason for stopping only then, and
        // before finalizeAlgorithm restores the configuration.
        this->_stopConditionDescription = this->getOptimizerInternal()->getStopConditionDescription();
        return true;
      }

      // Turns the outcome of the method into the final registration. Everything needed from the
      // live transform and the method is copied first, then the configuration is restored, and the
      // registration is created at the end. Moving configureAlgorithm forward would lose state,
      // moving it back would make the new result outdated.
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      void CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::finalizeAlgorithm()
      {
        TransformBaseType* pTransform = this->getTransformBaseInternal();
        if (pTransform == nullptr)
        {
          crgExceptionMacro(AlgorithmException,
                            << "Error. Cannot determine final registration. No transform model present on internal "
                               "level (getTransformInternal()). Please ensure proper setup of algorithm.");
        }
        typename TransformBaseType::Pointer spFinalTransform;
        try
        {
          // The result gets its own copy because the live transform is reset below by
          // configureAlgorithm and changed again by the next run.
          spFinalTransform = pTransform->Clone();
        }
        catch (const ::itk::ExceptionObject&)
        {
          spFinalTransform = nullptr;
        }
        if (spFinalTransform.IsNull())
        {
          crgExceptionMacro(AlgorithmException,
                            << "Error. Cannot determine final registration. Unable to clone transform model. Current "
                               "model: "
                            << detail::printObject(pTransform));
        }
        const TransformParametersType finalParameters = _spInternalRegistrationMethod->GetLastTransformParameters();
        // The clone carries the type and fixed setup of the transform; its optimized values are
        // set explicitly from what the method reports as last parameters, so the result does not
        // depend on where the optimizer left the live transform.
        spFinalTransform->SetParameters(finalParameters);

        typename InverseKernelType::Pointer spInverseKernel = this->createInverseKernel(spFinalTransform);
        // Done before any result member is written: if no inverse can be generated, the exception
        // leaves the finalized registration null.
        auto spDirectKernel = this->createDirectKernel(spInverseKernel, this->getMovingRepresentation(), "final");

        // Resetting the components can give them new modification times, so it must precede the
        // creation of the registration. If the components were stamped 120 here and the
        // registration had been created at 110, registrationIsOutdated would return true right
        // after a successful run.
        this->configureAlgorithm();

        // The masks were brought up to date during the preparation; let their validators take note
        // now, so that the registration made next is not outdated by the run's own updates.
        this->getMovingMaskMTime();
        this->getTargetMaskMTime();

        // Result and parameters are stored together as the last step, after the calls that might
        // throw, apart from the creation itself.
        _spFinalizedRegistration = this->createRegistration(spDirectKernel, spInverseKernel);
        _finalizedTransformParameters = finalParameters;
      }

      // Returns a default-constructed measure when there is no optimizer or it has no value yet.
      // That result cannot be told from a real measure, so hasCurrentOptimizerValue should be
      // asked first.
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      typename CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::OptimizerMeasureType
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::doGetCurrentOptimizerValue() const
      {
        const auto* pControl = this->getOptimizerInternal();
        if (pControl != nullptr && pControl->hasCurrentValue())
        {
          return pControl->getCurrentValue();
        }
        return OptimizerMeasureType();
      }

      // Passes the request on to the optimizer and reports whether it was accepted; without an
      // optimizer it is refused. A request that comes before the optimizer has started is repeated
      // by onIterationEvent.
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      bool CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::doStopAlgorithm()
      {
        auto* pControl = this->getOptimizerInternal();
        return pControl != nullptr && pControl->stop();
      }

      // Reacts to the removal of the present interpolator. Dropping the sentinel detaches the
      // observer and leaves a null pointer, which is the sign for the next prepareAlgorithm to
      // observe the interpolator then in place. The metric and transform handlers work the same
      // way.
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      void CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::onInterpolatorChange(const ::itk::EventObject& eventObject)
      {
        if (::crg::events::UnregisterAlgorithmComponentEvent().CheckEvent(&eventObject))
        {
          _spInterpolatorGeneralObserver = nullptr;
        }
      }

      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      void CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::onOptimizerChange(const ::itk::EventObject& eventObject)
      {
        if (::crg::events::UnregisterAlgorithmComponentEvent().CheckEvent(&eventObject))
        {
          _spOptimizerGeneralObserver = nullptr;
        }
      }

      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      void CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::onMetricChange(const ::itk::EventObject& eventObject)
      {
        if (::crg::events::UnregisterAlgorithmComponentEvent().CheckEvent(&eventObject))
        {
          _spMetricGeneralObserver = nullptr;
        }
      }

      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      void CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::onTransformChange(const ::itk::EventObject& eventObject)
      {
        if (::crg::events::UnregisterAlgorithmComponentEvent().CheckEvent(&eventObject))
        {
          _spTransformGeneralObserver = nullptr;
        }
      }

      // Records one optimizer step in the run's thread: it reads the components, updates the
      // shared data under the mutex, tells the listeners and finally repeats a pending stop.
      // Transform and optimizer control are used unchecked, because checkComponentsAndInputs has
      // made sure that they exist.
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      void CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::onIterationEvent(::itk::Object*,
                                                                        const ::itk::EventObject& eventObject)
      {
        // Other event types must not advance the iteration counter.
        if (!::itk::IterationEvent().CheckEvent(&eventObject))
        {
          return;
        }
        // A copy of the live parameters, taken before the lock. This is permissible here because
        // the optimizer waits for this callback in the same thread.
        const TransformParametersType parameters = this->getTransformBaseInternal()->GetParameters();
        const auto* pControl = this->getOptimizerInternal();
        const bool hasPosition = pControl->hasCurrentPosition();
        const auto position = pControl->getCurrentPosition();
        const bool hasValue = pControl->hasCurrentValue();
        const double value = pControl->getCurrentMeasure();
        this->recordCurrentOptimizerValue(this->getCurrentOptimizerValue());

        std::ostringstream comment;
        {
          std::lock_guard<std::mutex> lock(_iterationMutex);
          // Counter and parameters change under the same lock, so a reader holding it sees the
          // parameters of the iteration counted. The counter goes from 0 to 1 at the first event,
          // so the first message says "Iteration #1".
          const IterationCountType iteration = ++_currentIterationCount;
          _currentTransformParameters = parameters;
          comment << "Iteration #" << iteration << "; params: " << parameters << "; optimizer position: ";
          if (hasPosition)
          {
            comment << position;
          }
          else
          {
            comment << "unkown";
          }
          comment << "; metric value: ";
          if (hasValue)
          {
            comment << value;
          }
          else
          {
            comment << "unkown";
          }
        }
        ::crg::events::AlgorithmIterationEvent iterationEvent(this, comment.str());
        // Sent after the mutex is released. A listener may ask for an interim registration right
        // here, which locks the same non-recursive mutex; sending the event inside the block above
        // would deadlock.
        this->InvokeEvent(iterationEvent);

        // A stop accepted between the preparation and the optimizer's start is reset by the
        // optimizer when it starts; repeat it here, in the run's thread.
        if (this->getCurrentState() == AlgorithmState::Stopping)
        {
          this->getOptimizerInternal()->stop();
        }
      }

      // Forwards an optimizer event to the listeners of the algorithm, together with its sender.
      // The wrapper lives on the stack, so listeners must not keep a pointer to it beyond their
      // callback. The same holds for the four forwarding methods that follow.
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      void CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::onGeneralOptimizerEvent(::itk::Object* pCaller,
                                                                               const ::itk::EventObject& eventObject)
      {
        ::crg::events::AlgorithmWrapperEvent wrapper(eventObject, pCaller, "internal optimizer event");
        this->InvokeEvent(wrapper);
      }

      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      void CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::onGeneralMetricEvent(::itk::Object* pCaller,
                                                                            const ::itk::EventObject& eventObject)
      {
        ::crg::events::AlgorithmWrapperEvent wrapper(eventObject, pCaller, "internal metric event");
        this->InvokeEvent(wrapper);
      }

      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      void CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::onGeneralInterpolatorEvent(::itk::Object* pCaller,
                                                                                  const ::itk::EventObject& eventObject)
      {
        ::crg::events::AlgorithmWrapperEvent wrapper(eventObject, pCaller, "internal interpolator event");
        this->InvokeEvent(wrapper);
      }

      // ITK objects send a ModifiedEvent from Modified, so this handler can be called very often
      // while the optimizer moves the transform. Listeners should do little work on these events.
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      void CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::onGeneralTransformEvent(::itk::Object* pCaller,
                                                                               const ::itk::EventObject& eventObject)
      {
        ::crg::events::AlgorithmWrapperEvent wrapper(eventObject, pCaller, "internal transform event");
        this->InvokeEvent(wrapper);
      }

      // The sender passed on is the method of the current run; it is replaced by a new one when
      // the next run is prepared.
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      void CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::onGeneralRegistrationMethodEvent(
        ::itk::Object* pCaller, const ::itk::EventObject& eventObject)
      {
        ::crg::events::AlgorithmWrapperEvent wrapper(eventObject, pCaller, "internal registration method event");
        this->InvokeEvent(wrapper);
      }

      // Sent synchronously: the listeners run in the calling thread before the method returns. It
      // should therefore not be called while the iteration mutex is held, since a listener may
      // need it.
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      void CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::invokeAlgorithmEvent(const std::string& comment)
      {
        ::crg::events::AlgorithmEvent algorithmEvent(this, comment);
        this->InvokeEvent(algorithmEvent);
      }

      // Takes the mutex itself, which is not recursive, so a caller must not already hold it.
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      void CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::setCurrentTransformParameters(
        const TransformParametersType& parameters)
      {
        std::lock_guard<std::mutex> lock(_iterationMutex);
        _currentTransformParameters = parameters;
      }

      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      typename CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::TransformBaseType*
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::getTransformBaseInternal()
      {
        // An implicit upcast that keeps null as null. It hides the policy's concrete transform
        // type from the code that needs just parameters and cloning.
        return this->getTransformInternal();
      }

      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      ::itk::SizeValueType CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::computeMovingImageSampleCount(
        double fraction) const
      {
        const auto spMovingImage = this->getMovingImage();
        if (spMovingImage.IsNull())
        {
          return 0;
        }
        // Counts the user's complete moving image and not the cropped one. For a 512 x 512 image
        // the helper gets 262144 pixels, even if the mask reduces the image used in the run to 100
        // x 100.
        return computeSampleCount(fraction, spMovingImage->GetLargestPossibleRegion().GetNumberOfPixels());
      }

      // Walks over the buffered pixels and stops at the first one inside the mask, so the complete
      // image is scanned only when the check is about to fail. Without a mask or an image there is
      // nothing to check.
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      void CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::ensureTargetMaskContainsPixels(
        const TTargetImage* pImage, const std::string& levelText) const
      {
        const auto spMask = this->getTargetMask();
        if (spMask.IsNull() || pImage == nullptr)
        {
          return;
        }
        ::itk::ImageRegionConstIteratorWithIndex<TTargetImage> iterator(pImage, pImage->GetBufferedRegion());
        typename TTargetImage::PointType point;
        for (iterator.GoToBegin(); !iterator.IsAtEnd(); ++iterator)
        {
          // The mask is tested in world space at the pixel centres. With centres at 0, 1 and 2
          // along a line, a mask reaching from 1.2 to 1.8 contains none of them and leads to the
          // exception, although it overlaps the image.
          pImage->TransformIndexToPhysicalPoint(iterator.GetIndex(), point);
          if (spMask->IsInsideInWorldSpace(point))
          {
            return;
          }
        }
        // levelText is inserted directly after "image", so a non-empty text has to bring its own
        // leading space.
        crgExceptionMacro(AlgorithmException, << "Cannot start algorithm; no pixel of the target image" << levelText
                                              << " lies inside the target mask.");
      }

      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      typename CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::InternalRegistrationMethodType*
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::getInternalRegistrationMethod()
      {
        return _spInternalRegistrationMethod.GetPointer();
      }

      // Returns a counted pointer, not a raw one: the caller keeps the method alive even if
      // prepareAlgorithm replaces it with a new one in the meantime. Before the first run the
      // result is null.
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      typename CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::InternalRegistrationMethodType::Pointer
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::getInternalRegistrationMethodShared() const
      {
        std::lock_guard<std::mutex> lock(_iterationMutex);
        return _spInternalRegistrationMethod;
      }

      // Both callers pass a clone and not the live transform, so the kernel is not affected by
      // further optimization.
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      typename CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::InverseKernelType::Pointer
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::createInverseKernel(TransformBaseType* pTransform) const
      {
        typename InverseKernelType::Pointer spKernel = InverseKernelType::New();
        spKernel->setTransformModel(pTransform);
        return spKernel;
      }

      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      typename CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::RegistrationType::DirectMappingType::Pointer
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::createDirectKernel(
        const InverseKernelType* pInverseKernel, const MovingRepresentationDescriptorType* pMovingRepresentation,
        const char* resultName) const
      {
        using GeneratorType =
          ::crg::core::InverseRegistrationKernelGenerator<TTargetImage::ImageDimension, TMovingImage::ImageDimension>;
        // The dimensions are given as target, then moving, because the kernel to be inverted maps
        // from target to moving; the generated kernel maps the other way. A missing result is
        // turned into an exception, so callers can use the returned kernel without a null check.
        typename GeneratorType::Pointer spGenerator = GeneratorType::New();
        auto spDirectKernel = spGenerator->generateInverse(
          *pInverseKernel, pInverseKernel->getLargestPossibleRepresentation(), pMovingRepresentation);
        if (spDirectKernel.IsNull())
        {
          crgExceptionMacro(AlgorithmException, << "Error. Cannot determine direct mapping kernel of " << resultName
                                                << " registration. Current inverse kernel: "
                                                << detail::printObject(pInverseKernel));
        }
        return spDirectKernel;
      }

      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
      typename CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::RegistrationPointer
      CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS::createRegistration(
        typename RegistrationType::DirectMappingType* pDirectKernel, InverseKernelType* pInverseKernel) const
      {
        // A new object in each call, so its modification time is that of its creation.
        // finalizeAlgorithm depends on this when it creates the registration after restoring the
        // configuration.
        RegistrationPointer spRegistration = RegistrationType::New();
        spRegistration->setDirectMapping(pDirectKernel);
        spRegistration->setInverseMapping(pInverseKernel);
        // The tag lets a registration be traced back to the algorithm that made it; interim and
        // final results carry the same one.
        spRegistration->getTagValues()["AlgorithmUID"] = this->getUID()->toStr();
        return spRegistration;
      }

#undef CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_TEMPLATE
#undef CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_CLASS
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
