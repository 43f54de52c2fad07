/*
 * Moves the start transform of an image registration so that both images lie over each other
 * before the optimizer runs. Two boolean properties steer this: one switches the step on, the
 * other picks centers of gravity instead of geometric image centers. In
 * applyStartTransformParameters the superclass sets the start parameters, the optional ITK
 * initializer then changes the transform held by the algorithm, and the result is copied to the
 * current parameters and the registration method. That transform object is the state these steps
 * share, so their order matters.
 */
#ifndef CRG_ITK_INITIALIZED_MULTI_RES_IMAGE_REGISTRATION_ALGORITHM_HXX
#define CRG_ITK_INITIALIZED_MULTI_RES_IMAGE_REGISTRATION_ALGORITHM_HXX

#include "crgITKInitializedMultiResImageRegistrationAlgorithm.h"
#include "crgMetaPropertyValueAccess.h"

#include <itkCenteredTransformInitializer.h>

#include <sstream>

namespace crg
{
  namespace algorithm
  {
    namespace boxed
    {
// The parameter list must match the class declaration one by one. Both macros are undefined at the
// end of the file, so they do not reach including code.
#define CRG_INITIALIZED_ALGORITHM_TEMPLATE                                                                   \
  template <class TMovingImage, class TTargetImage, class TIdentificationPolicy, class TInterpolatorPolicy,     \
            class TMetricPolicy, class TOptimizerPolicy, class TTransformPolicy, class TPyramidesPolicy>
#define CRG_INITIALIZED_ALGORITHM_CLASS                                                                      \
  ITKInitializedMultiResImageRegistrationAlgorithm<TMovingImage, TTargetImage, TIdentificationPolicy,          \
                                                   TInterpolatorPolicy, TMetricPolicy, TOptimizerPolicy,        \
                                                   TTransformPolicy, TPyramidesPolicy>

      // With both flags off, the start parameters are used as they are.
      CRG_INITIALIZED_ALGORITHM_TEMPLATE
      CRG_INITIALIZED_ALGORITHM_CLASS::ITKInitializedMultiResImageRegistrationAlgorithm()
        : _preinitialize(false), _preinitializeByCenterOfGravity(false)
      {
      }

      CRG_INITIALIZED_ALGORITHM_TEMPLATE
      CRG_INITIALIZED_ALGORITHM_CLASS::~ITKInitializedMultiResImageRegistrationAlgorithm() = default;

      CRG_INITIALIZED_ALGORITHM_TEMPLATE
      void CRG_INITIALIZED_ALGORITHM_CLASS::compileInfos(MetaPropertyVectorType& infos) const
      {
        Superclass::compileInfos(infos);
        // Name and type must agree with doGetProperty and doSetProperty, which compare the same
        // strings and handle both values as bool.
        infos.push_back(MetaPropertyInfo::New("PreinitTransform", typeid(bool), true, true).GetPointer());
        infos.push_back(MetaPropertyInfo::New("PreinitByCenterOfGravity", typeid(bool), true, true).GetPointer());
      }

      CRG_INITIALIZED_ALGORITHM_TEMPLATE
      typename CRG_INITIALIZED_ALGORITHM_CLASS::MetaPropertyPointer
      CRG_INITIALIZED_ALGORITHM_CLASS::doGetProperty(const MetaPropertyNameType& name) const
      {
        if (name == "PreinitTransform")
        {
          return makeMetaProperty<bool>(_preinitialize);
        }
        if (name == "PreinitByCenterOfGravity")
        {
          return makeMetaProperty<bool>(_preinitializeByCenterOfGravity);
        }
        // Names unknown to this layer go up the class chain, so a deriving layer can pass on its
        // own unknown names in the same way.
        return Superclass::doGetProperty(name);
      }

      CRG_INITIALIZED_ALGORITHM_TEMPLATE
      void CRG_INITIALIZED_ALGORITHM_CLASS::doSetProperty(const MetaPropertyNameType& name,
                                                         const ::crg::core::MetaPropertyBase* pProperty)
      {
        if (name == "PreinitTransform")
        {
          bool value = false;
          readMetaPropertyValue(pProperty, value);
          _preinitialize = value;
        }
        else if (name == "PreinitByCenterOfGravity")
        {
          bool value = false;
          readMetaPropertyValue(pProperty, value);
          _preinitializeByCenterOfGravity = value;
        }
        else
        {
          Superclass::doSetProperty(name, pProperty);
        }
      }

      // An internal image takes precedence over the one set from outside, and the target side
      // follows the same rule. The raw pointer hands over no ownership.
      CRG_INITIALIZED_ALGORITHM_TEMPLATE
      const TMovingImage* CRG_INITIALIZED_ALGORITHM_CLASS::getWorkingMovingImage() const
      {
        return this->_spInternalMovingImage.IsNotNull() ? this->_spInternalMovingImage.GetPointer()
                                                        : this->getMovingImage().GetPointer();
      }

      CRG_INITIALIZED_ALGORITHM_TEMPLATE
      const TTargetImage* CRG_INITIALIZED_ALGORITHM_CLASS::getWorkingTargetImage() const
      {
        return this->_spInternalTargetImage.IsNotNull() ? this->_spInternalTargetImage.GetPointer()
                                                        : this->getTargetImage().GetPointer();
      }

      CRG_INITIALIZED_ALGORITHM_TEMPLATE
      void CRG_INITIALIZED_ALGORITHM_CLASS::initializeTransformByImages(const TMovingImage* pMovingImage,
                                                                       const TTargetImage* pTargetImage)
      {
        using InitializerType = ::itk::CenteredTransformInitializer<ConcreteTransformType, TTargetImage, TMovingImage>;
        // ITK's initializer puts the rotation center at the target's center and sets the
        // translation to moving center minus target center. With a target center of (0, 0, 0) and
        // a moving center of (10, 0, -5), the translation becomes (10, 0, -5). A rotation already
        // in the transform stays.
        typename InitializerType::Pointer spInitializer = InitializerType::New();
        spInitializer->SetMovingImage(pMovingImage);
        spInitializer->SetFixedImage(pTargetImage);
        spInitializer->SetTransform(this->getTransformInternal());
        if (_preinitializeByCenterOfGravity)
        {
          this->invokeAlgorithmEvent("Preinitialize by moments.");
          spInitializer->MomentsOn();
        }
        else
        {
          this->invokeAlgorithmEvent("Preinitialize by image geometry.");
          spInitializer->GeometryOn();
        }
        // The calls before this one only store inputs; the transform changes here. ITK throws if
        // an image or the transform is missing.
        spInitializer->InitializeTransform();
      }

      CRG_INITIALIZED_ALGORITHM_TEMPLATE
      void CRG_INITIALIZED_ALGORITHM_CLASS::adoptPreinitializedTransformParameters()
      {
        const typename Superclass::TransformParametersType parameters = this->getTransformInternal()->GetParameters();
        std::ostringstream message;
        message << "Preinitialized transform to: " << parameters;
        this->setCurrentTransformParameters(parameters);
        // The ITK registration method starts from its own initial parameters, so without this copy
        // the pre-initialized values would not reach the optimizer.
        this->getInternalRegistrationMethod()->SetInitialTransformParameters(parameters);
        this->invokeAlgorithmEvent(message.str());
      }

      CRG_INITIALIZED_ALGORITHM_TEMPLATE
      void CRG_INITIALIZED_ALGORITHM_CLASS::applyStartTransformParameters()
      {
        // This has to come first: the initializer replaces the translation, and start parameters
        // applied after it would undo its result.
        Superclass::applyStartTransformParameters();
        if (_preinitialize)
        {
          this->invokeAlgorithmEvent("Preinitialize transform.");
          this->initializeTransformByImages(this->getWorkingMovingImage(), this->getWorkingTargetImage());
        }
        // Runs with pre-initialization switched off too; it then passes on the plain start
        // parameters.
        this->adoptPreinitializedTransformParameters();
      }

#undef CRG_INITIALIZED_ALGORITHM_TEMPLATE
#undef CRG_INITIALIZED_ALGORITHM_CLASS
    } // namespace boxed
  }   // namespace algorithm
} // namespace crg

#endif
