#ifndef CRG_PRE_CACHED_REGISTRATION_KERNEL_TPP
#define CRG_PRE_CACHED_REGISTRATION_KERNEL_TPP

#include "crgPreCachedRegistrationKernel.h"

#include "crgExceptionObject.h"
#include "crgFieldDecomposer.h"

#include <limits>

namespace crg
{
  namespace core
  {
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    PreCachedRegistrationKernel<VInputDimensions, VOutputDimensions>::PreCachedRegistrationKernel() = default;

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    PreCachedRegistrationKernel<VInputDimensions, VOutputDimensions>::~PreCachedRegistrationKernel() = default;

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    void PreCachedRegistrationKernel<VInputDimensions, VOutputDimensions>::setTransformModel(TransformType* transform)
    {
      _transformModel = transform;
      _fieldModel = dynamic_cast<const FieldTransformType*>(transform);
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    auto PreCachedRegistrationKernel<VInputDimensions, VOutputDimensions>::getTransformModel() const
      -> const TransformType*
    {
      return _transformModel.GetPointer();
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    bool PreCachedRegistrationKernel<VInputDimensions, VOutputDimensions>::transformExists() const
    {
      return _transformModel.IsNotNull();
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    bool PreCachedRegistrationKernel<VInputDimensions, VOutputDimensions>::checkAndPrepareTransform() const
    {
      return _transformModel.IsNotNull();
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    auto PreCachedRegistrationKernel<VInputDimensions, VOutputDimensions>::getLargestPossibleRepresentation() const
      -> RepresentationDescriptorConstPointer
    {
      if (_transformModel.IsNull())
      {
        crgGenericDefaultExceptionMacro(
          << "Error. Cannot get representation descriptor in PreCachedTransformPolicy. Transform is not set.");
      }
      using DecomposerType = FieldDecomposer<VInputDimensions, VOutputDimensions>;
      typename DecomposerType::FieldConstPointer field;
      if (DecomposerType::decomposeTransform(_transformModel.GetPointer(), field) && field.IsNotNull())
      {
        return createFieldRepresentation(*field).GetPointer();
      }
      return nullptr;
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    bool PreCachedRegistrationKernel<VInputDimensions, VOutputDimensions>::usesNullPoint() const
    {
      return _fieldModel != nullptr && _fieldModel->GetUseNullPoint();
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    auto PreCachedRegistrationKernel<VInputDimensions, VOutputDimensions>::getNullPoint() const -> OutputPointType
    {
      if (_fieldModel != nullptr)
      {
        return _fieldModel->GetNullPoint();
      }
      OutputPointType nullPoint;
      nullPoint.Fill(std::numeric_limits<double>::lowest());
      return nullPoint;
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    bool PreCachedRegistrationKernel<VInputDimensions, VOutputDimensions>::doMapPoint(const InputPointType& inPoint,
                                                                                     OutputPointType& outPoint) const
    {
      if (_transformModel.IsNull())
      {
        // the model-based kernel's error
        return Superclass::doMapPoint(inPoint, outPoint);
      }
      outPoint = _transformModel->TransformPoint(inPoint);
      if (_fieldModel == nullptr || !_fieldModel->GetUseNullPoint())
      {
        return true;
      }
      const OutputPointType& nullPoint = _fieldModel->GetNullPoint();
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
    ::itk::LightObject::Pointer PreCachedRegistrationKernel<VInputDimensions, VOutputDimensions>::InternalClone() const
    {
      Pointer clone = Self::New();
      clone->setTransformModel(_transformModel);
      ::itk::LightObject::Pointer result = clone.GetPointer();
      return result;
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    void PreCachedRegistrationKernel<VInputDimensions, VOutputDimensions>::PrintSelf(std::ostream& os,
                                                                                    itk::Indent indent) const
    {
      Superclass::PrintSelf(os, indent);
      if (_transformModel.IsNotNull())
      {
        os << indent << "Transform : " << std::endl;
        _transformModel->Print(os, 0);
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
