#ifndef CRG_DEFAULT_KERNEL_INVERTER_TPP
#define CRG_DEFAULT_KERNEL_INVERTER_TPP

#include "crgDefaultKernelInverter.h"

#include "crgFieldByFieldInversionFunctor.h"
#include "crgFieldByModelInversionFunctor.h"
#include "crgGenericVectorFieldTransform.h"
#include "crgInvertingRegistrationKernel.h"
#include "crgPreCachedRegistrationKernel.h"
#include "crgRegistrationKernel.h"
#include "crgServiceException.h"


namespace crg
{
  namespace core
  {
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    bool DefaultKernelInverter<VInputDimensions, VOutputDimensions>::canHandleRequest(
      const KernelBaseType& kernel) const
    {
      return dynamic_cast<const RegistrationKernel<VInputDimensions, VOutputDimensions>*>(&kernel) != nullptr;
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    std::string DefaultKernelInverter<VInputDimensions, VOutputDimensions>::getStaticProviderName()
    {
      return Superclass::composeProviderName("DefaultKernelInverter");
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    std::string DefaultKernelInverter<VInputDimensions, VOutputDimensions>::getProviderName() const
    {
      return getStaticProviderName();
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    std::string DefaultKernelInverter<VInputDimensions, VOutputDimensions>::getDescription() const
    {
      return Superclass::composeDescription("DefaultKernelInverter");
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    auto DefaultKernelInverter<VInputDimensions, VOutputDimensions>::invertKernel(
      const KernelBaseType& kernel, const FieldRepresentationType* /*pFieldRepresentation*/,
      const InverseFieldRepresentationType* pInverseFieldRepresentation, bool useNullPoint,
      const NullPointType& nullPoint) const -> InverseKernelBasePointer
    {
      using ModelKernelType = RegistrationKernel<VInputDimensions, VOutputDimensions>;
      const auto* modelKernel = dynamic_cast<const ModelKernelType*>(&kernel);
      if (modelKernel == nullptr)
      {
        crgExceptionMacro(ServiceException, << "Error: cannot invert kernel. Reason: cannot cast to RegistrationKernel: "
                                            << static_cast<const void*>(&kernel));
      }

      // For a lazy kernel this generates its model now.
      const typename ModelKernelType::TransformType* model = modelKernel->getTransformModel();
      if (model == nullptr)
      {
        crgExceptionMacro(ServiceException,
                          << "Error: cannot invert kernel. Reason: kernel has no transform model: "
                          << static_cast<const void*>(&kernel));
      }

      if (auto inverseModel = model->GetInverseTransform())
      {
        using InverseKernelType = PreCachedRegistrationKernel<VOutputDimensions, VInputDimensions>;
        typename InverseKernelType::Pointer inverseKernel = InverseKernelType::New();
        inverseKernel->setTransformModel(inverseModel);
        InverseKernelBasePointer result = inverseKernel.GetPointer();
        return result;
      }

      if (pInverseFieldRepresentation == nullptr)
      {
        crgExceptionMacro(ServiceException,
                          << "Error: cannot invert kernel. Reason: pInverseFieldRepresentation not present.");
      }

      using InvertingKernelType = InvertingRegistrationKernel<VOutputDimensions, VInputDimensions>;
      typename InvertingKernelType::Pointer invertingKernel = InvertingKernelType::New();
      invertingKernel->setSourceKernel(&kernel);

      using FieldModelType = itk::GenericVectorFieldTransform<double, VInputDimensions, VOutputDimensions>;
      if (dynamic_cast<const FieldModelType*>(model) != nullptr)
      {
        using FunctorType = functors::FieldByFieldInversionFunctor<VInputDimensions, VOutputDimensions>;
        typename FunctorType::Pointer functor = FunctorType::New(modelKernel, pInverseFieldRepresentation);
        functor->setNumberOfIterations(_numberOfIterations);
        functor->setStopValue(_stopValue);
        functor->setNullPointUsage(useNullPoint);
        functor->setNullPoint(nullPoint);
        invertingKernel->setTransformFunctor(functor);
      }
      else
      {
        using FunctorType = functors::FieldByModelInversionFunctor<VInputDimensions, VOutputDimensions>;
        typename FunctorType::Pointer functor = FunctorType::New(model, pInverseFieldRepresentation);
        functor->setNumberOfIterations(_numberOfIterations);
        functor->setStopValue(_stopValue);
        functor->setNullPointUsage(useNullPoint);
        functor->setNullPoint(nullPoint);
        invertingKernel->setTransformFunctor(functor);
      }

      InverseKernelBasePointer result = invertingKernel.GetPointer();
      return result;
    }
  } // namespace core
} // namespace crg

#endif
