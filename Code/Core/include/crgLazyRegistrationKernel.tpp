#ifndef CRG_LAZY_REGISTRATION_KERNEL_TPP
#define CRG_LAZY_REGISTRATION_KERNEL_TPP

#include "crgLazyRegistrationKernel.h"

#include "crgExceptionObject.h"
#include "crgLogbook.h"

#include <limits>

namespace crg
{
  namespace core
  {
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    void LazyRegistrationKernel<VInputDimensions, VOutputDimensions>::setTransformFunctor(
      const TransformGenerationFunctorType* functor)
    {
      if (functor == nullptr)
      {
        crgDefaultExceptionMacro(<< "Error. Cannot set functor. Functor points to NULL.");
      }
      std::lock_guard<std::mutex> functorLock(_functorMutex);
      if (_spGenerationFunctor.IsNotNull())
      {
        _retiredFunctors.push_back(_spGenerationFunctor);
      }
      _spGenerationFunctor = functor;
      _publishedFunctor.store(functor, std::memory_order_release);
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    auto LazyRegistrationKernel<VInputDimensions, VOutputDimensions>::getTransformFunctor() const
      -> const TransformGenerationFunctorType*
    {
      return _publishedFunctor.load(std::memory_order_acquire);
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    auto LazyRegistrationKernel<VInputDimensions, VOutputDimensions>::getLargestPossibleRepresentation() const
      -> RepresentationDescriptorConstPointer
    {
      const TransformGenerationFunctorType* functor = this->getTransformFunctor();
      if (functor == nullptr)
      {
        return nullptr;
      }
      return functor->getInFieldRepresentation();
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    auto LazyRegistrationKernel<VInputDimensions, VOutputDimensions>::getTransformModel() const -> const TransformType*
    {
      this->checkAndPrepareTransform();
      return _publishedModel.load(std::memory_order_acquire);
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    bool LazyRegistrationKernel<VInputDimensions, VOutputDimensions>::transformExists() const
    {
      return _publishedModel.load(std::memory_order_acquire) != nullptr;
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    auto LazyRegistrationKernel<VInputDimensions, VOutputDimensions>::getNullPoint() const -> OutputPointType
    {
      const TransformGenerationFunctorType* functor = this->getTransformFunctor();
      if (functor == nullptr)
      {
        OutputPointType nullPoint;
        nullPoint.Fill(std::numeric_limits<double>::lowest());
        return nullPoint;
      }
      return functor->getNullPoint();
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    bool LazyRegistrationKernel<VInputDimensions, VOutputDimensions>::usesNullPoint() const
    {
      const TransformGenerationFunctorType* functor = this->getTransformFunctor();
      return functor != nullptr && functor->getNullPointUsage();
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    bool LazyRegistrationKernel<VInputDimensions, VOutputDimensions>::doMapPoint(const InputPointType& inPoint,
                                                                                OutputPointType& outPoint) const
    {
      const TransformType* model = _publishedModel.load(std::memory_order_acquire);
      if (model == nullptr)
      {
        this->checkAndPrepareTransform();
        model = _publishedModel.load(std::memory_order_acquire);
      }
      outPoint = model->TransformPoint(inPoint);
      const TransformGenerationFunctorType* functor = this->getTransformFunctor();
      if (functor == nullptr || !functor->getNullPointUsage())
      {
        return true;
      }
      const OutputPointType nullPoint = functor->getNullPoint();
      for (unsigned int i = 0; i < VOutputDimensions; ++i)
      {
        if (!(nullPoint[i] == outPoint[i]))
        {
          return true;
        }
      }
      return false;
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    void LazyRegistrationKernel<VInputDimensions, VOutputDimensions>::publishTransformModel(TransformType* model) const
    {
      _spTransformModel = model;
      _publishedModel.store(model, std::memory_order_release);
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    bool LazyRegistrationKernel<VInputDimensions, VOutputDimensions>::checkAndPrepareTransform() const
    {
      // Once published the model never changes, so the check needs no lock.
      if (_publishedModel.load(std::memory_order_acquire) != nullptr)
      {
        return true;
      }

      std::lock_guard<std::mutex> generationLock(_generationMutex);
      if (_publishedModel.load(std::memory_order_acquire) == nullptr)
      {
        crgLogbookInfoAddrMacro(<< "Lazy field kernel needs to generate the field");
        std::lock_guard<std::mutex> functorLock(_functorMutex);
        if (_spGenerationFunctor.IsNull())
        {
          crgDefaultExceptionMacro(<< "Error. Cannot generate transform. No transform generation functor is set.");
        }
        TransformPointer model = _spGenerationFunctor->generateTransform();
        if (model.IsNull())
        {
          crgDefaultExceptionMacro(<< "Error. Cannot generate transform. Functor "
                                   << _spGenerationFunctor->GetNameOfClass() << " returned no transform model.");
        }
        this->publishTransformModel(model);
        crgLogbookInfoAddrMacro(<< "Lazy field kernel has generated the field");
      }
      return true;
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    ::itk::LightObject::Pointer LazyRegistrationKernel<VInputDimensions, VOutputDimensions>::InternalClone() const
    {
      Pointer clone = Self::New();
      {
        std::lock_guard<std::mutex> functorLock(_functorMutex);
        if (_spGenerationFunctor.IsNotNull())
        {
          clone->setTransformFunctor(_spGenerationFunctor);
        }
      }
      if (const TransformType* model = _publishedModel.load(std::memory_order_acquire))
      {
        clone->publishTransformModel(const_cast<TransformType*>(model));
      }
      ::itk::LightObject::Pointer result = clone.GetPointer();
      return result;
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    void LazyRegistrationKernel<VInputDimensions, VOutputDimensions>::PrintSelf(std::ostream& os,
                                                                               itk::Indent indent) const
    {
      Superclass::PrintSelf(os, indent);
      const TransformGenerationFunctorType* functor = this->getTransformFunctor();
      if (functor != nullptr)
      {
        os << indent << "Generation functor : " << std::endl;
        functor->Print(os, 0);
        os << std::endl;
      }
      else
      {
        os << indent << "Generation functor : NULL" << std::endl;
      }
      if (const TransformType* model = _publishedModel.load(std::memory_order_acquire))
      {
        os << indent << "Transform : " << std::endl;
        model->Print(os, 0);
        os << std::endl;
      }
      else
      {
        os << indent << "Transform : NULL" << std::endl;
      }
      os << indent << "Use null vector: " << (this->usesNullPoint() ? 1 : 0) << std::endl;
      os << indent << "Null vector: " << this->getNullPoint() << std::endl;
    }
  } // namespace core
} // namespace crg

#endif
