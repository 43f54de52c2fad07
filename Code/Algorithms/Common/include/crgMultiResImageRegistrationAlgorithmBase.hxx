/*
 * Connects the pyramid policy's change notifications to virtual handlers that derived algorithms
 * can override. The constructor stores one command per side in members inherited from the policy;
 * when a command is executed, it calls the matching helper, which forwards the event to the
 * virtual handler. The remaining methods answer dimension queries from the image types and print
 * the pyramids.
 */
#ifndef CRG_MULTI_RES_IMAGE_REGISTRATION_ALGORITHM_BASE_HXX
#define CRG_MULTI_RES_IMAGE_REGISTRATION_ALGORITHM_BASE_HXX

#include "crgMultiResImageRegistrationAlgorithmBase.h"

#include <itkCommand.h>

namespace crg
{
  namespace algorithm
  {
    // The policy is a base class, so its command members already exist when this body runs. An
    // event raised during construction would reach the empty handlers here, because overrides in
    // derived classes are not yet active.
    template <class TMovingImage, class TTargetImage, class TPyramidesPolicy>
    MultiResImageRegistrationAlgorithmBase<TMovingImage, TTargetImage,
                                           TPyramidesPolicy>::MultiResImageRegistrationAlgorithmBase()
    {
      using CommandType = ::itk::ReceptorMemberCommand<Self>;
      // ReceptorMemberCommand passes its callback the event but not the caller, so each side needs
      // its own command to tell which pyramid changed.
      typename CommandType::Pointer spMovingCommand = CommandType::New();
      // The command keeps a plain pointer to this object, not a reference count. That avoids an
      // ownership cycle, but the command must not be executed once the algorithm is destroyed.
      spMovingCommand->SetCallbackFunction(this, &Self::onMovingImagePyramideChangeHelper);
      // The local smart pointer ends with the constructor, so the policy's member has to keep the
      // command alive. The "this->" is required because the member comes from a base that depends
      // on a template parameter.
      this->_spOnMovingPyramideChange = spMovingCommand.GetPointer();

      typename CommandType::Pointer spTargetCommand = CommandType::New();
      spTargetCommand->SetCallbackFunction(this, &Self::onTargetImagePyramideChangeHelper);
      this->_spOnTargetPyramideChange = spTargetCommand.GetPointer();
    }

    template <class TMovingImage, class TTargetImage, class TPyramidesPolicy>
    MultiResImageRegistrationAlgorithmBase<TMovingImage, TTargetImage,
                                           TPyramidesPolicy>::~MultiResImageRegistrationAlgorithmBase() = default;

    // A compile-time constant of the image type, so it is valid before any image is set; a
    // three-dimensional image type gives 3.
    template <class TMovingImage, class TTargetImage, class TPyramidesPolicy>
    auto MultiResImageRegistrationAlgorithmBase<TMovingImage, TTargetImage, TPyramidesPolicy>::getMovingResolutionDimensions() const
      -> DimensionCountType
    {
      return TMovingImage::ImageDimension;
    }

    template <class TMovingImage, class TTargetImage, class TPyramidesPolicy>
    auto MultiResImageRegistrationAlgorithmBase<TMovingImage, TTargetImage, TPyramidesPolicy>::getTargetResolutionDimensions() const
      -> DimensionCountType
    {
      return TTargetImage::ImageDimension;
    }

    template <class TMovingImage, class TTargetImage, class TPyramidesPolicy>
    void MultiResImageRegistrationAlgorithmBase<TMovingImage, TTargetImage, TPyramidesPolicy>::PrintSelf(
      std::ostream& os, ::itk::Indent indent) const
    {
      // Only the pyramids are printed here; the schedules and level count of the other base are
      // left out.
      os << indent << "Moving pyramide: " << this->getMovingPyramideInternal() << std::endl;
      os << indent << "Target pyramide: " << this->getTargetPyramideInternal() << std::endl;
    }

    template <class TMovingImage, class TTargetImage, class TPyramidesPolicy>
    void MultiResImageRegistrationAlgorithmBase<TMovingImage, TTargetImage,
                                                TPyramidesPolicy>::onTargetImagePyramideChange(const ::itk::EventObject&)
    {
    }

    template <class TMovingImage, class TTargetImage, class TPyramidesPolicy>
    void MultiResImageRegistrationAlgorithmBase<TMovingImage, TTargetImage,
                                                TPyramidesPolicy>::onMovingImagePyramideChange(const ::itk::EventObject&)
    {
    }

    // Non-virtual target of the moving command; the call inside is dispatched virtually, so an
    // override in the derived algorithm receives the event.
    template <class TMovingImage, class TTargetImage, class TPyramidesPolicy>
    void MultiResImageRegistrationAlgorithmBase<TMovingImage, TTargetImage, TPyramidesPolicy>::
      onMovingImagePyramideChangeHelper(const ::itk::EventObject& eventObject)
    {
      this->onMovingImagePyramideChange(eventObject);
    }

    template <class TMovingImage, class TTargetImage, class TPyramidesPolicy>
    void MultiResImageRegistrationAlgorithmBase<TMovingImage, TTargetImage, TPyramidesPolicy>::
      onTargetImagePyramideChangeHelper(const ::itk::EventObject& eventObject)
    {
      this->onTargetImagePyramideChange(eventObject);
    }
  } // namespace algorithm
} // namespace crg

#endif
