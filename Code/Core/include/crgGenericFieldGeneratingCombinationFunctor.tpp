#ifndef CRG_GENERIC_FIELD_GENERATING_COMBINATION_FUNCTOR_TPP
#define CRG_GENERIC_FIELD_GENERATING_COMBINATION_FUNCTOR_TPP

#include "crgGenericFieldGeneratingCombinationFunctor.h"

#include "crgGenericKernelCombinationFieldSource.h"
#include "crgGenericVectorFieldTransform.h"
#include "crgFieldTransformNullPointSetup.h"
#include "crgRepresentationException.h"

namespace crg
{
  namespace core
  {
    namespace functors
    {
      template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions>
      GenericFieldGeneratingCombinationFunctor<VInputDimensions, VInterimDimensions, VOutputDimensions>::
        GenericFieldGeneratingCombinationFunctor(const SourceKernel1BaseType* kernel1,
                                                 const SourceKernel2BaseType* kernel2,
                                                 const InFieldRepresentationType* fieldRepresentation)
        : Superclass(fieldRepresentation), _spKernel1(kernel1), _spKernel2(kernel2)
      {
      }

      template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions>
      GenericFieldGeneratingCombinationFunctor<VInputDimensions, VInterimDimensions,
                                               VOutputDimensions>::~GenericFieldGeneratingCombinationFunctor()
      {
        // The second kernel is released first.
        _spKernel2 = nullptr;
        _spKernel1 = nullptr;
      }

      template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions>
      auto GenericFieldGeneratingCombinationFunctor<VInputDimensions, VInterimDimensions, VOutputDimensions>::New(
        const SourceKernel1BaseType* kernel1, const SourceKernel2BaseType* kernel2,
        const InFieldRepresentationType* fieldRepresentation) -> Pointer
      {
        Pointer functor = new Self(kernel1, kernel2, fieldRepresentation);
        functor->UnRegister();
        return functor;
      }

      template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions>
      ::itk::LightObject::Pointer
      GenericFieldGeneratingCombinationFunctor<VInputDimensions, VInterimDimensions, VOutputDimensions>::CreateAnother()
        const
      {
        ::itk::LightObject::Pointer result =
          Self::New(_spKernel1, _spKernel2, this->getInFieldRepresentation()).GetPointer();
        return result;
      }

      template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions>
      auto GenericFieldGeneratingCombinationFunctor<VInputDimensions, VInterimDimensions,
                                                    VOutputDimensions>::generateTransform() const
        -> TransformModelPointer
      {
        using SourceType =
          GenericKernelCombinationFieldSource<VInputDimensions, VInterimDimensions, VOutputDimensions, double>;
        using FieldType = typename SourceType::FieldType;
        using TransformType = itk::GenericVectorFieldTransform<double, VInputDimensions, VOutputDimensions>;

        const InFieldRepresentationType* representation = this->getInFieldRepresentation();
        if (representation == nullptr)
        {
          crgExceptionMacro(RepresentationException,
                            << "Error. Cannot generate combined field. The field representation is not set.");
        }

        typename SourceType::Pointer source = SourceType::New();
        const auto region =
          representation->getRepresentedLocalImageRegion(representation->getOrigin(), representation->getDirection());
        source->SetSize(region.GetSize());
        source->SetOrigin(representation->getOrigin());
        source->SetSpacing(representation->getSpacing());
        source->SetDirection(representation->getDirection());
        source->SetSourceKernel1(_spKernel1);
        source->SetSourceKernel2(_spKernel2);
        const bool useNullPoint = this->getNullPointUsage();
        const NullPointType nullPoint = this->getNullPoint();
        source->SetUseNullPoint(useNullPoint);
        source->SetNullPoint(nullPoint);
        source->Update();

        typename FieldType::Pointer field = source->GetOutput();
        field->DisconnectPipeline();

        typename TransformType::Pointer transform = TransformType::New();
        transform->SetDisplacementField(field);

        setUpNullPointHandling(*transform, useNullPoint, nullPoint);

        TransformModelPointer result = transform.GetPointer();
        return result;
      }

      template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions>
      auto GenericFieldGeneratingCombinationFunctor<VInputDimensions, VInterimDimensions,
                                                    VOutputDimensions>::get1stSourceKernelBase() const
        -> const SourceKernel1BaseType*
      {
        return _spKernel1.GetPointer();
      }

      template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions>
      auto GenericFieldGeneratingCombinationFunctor<VInputDimensions, VInterimDimensions,
                                                    VOutputDimensions>::get2ndSourceKernelBase() const
        -> const SourceKernel2BaseType*
      {
        return _spKernel2.GetPointer();
      }

      template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions>
      void GenericFieldGeneratingCombinationFunctor<VInputDimensions, VInterimDimensions, VOutputDimensions>::PrintSelf(
        std::ostream& os, itk::Indent indent) const
      {
        Superclass::PrintSelf(os, indent);
        os << indent << "Source 1st kernel: ";
        if (_spKernel1.IsNotNull())
        {
          _spKernel1->Print(os);
        }
        else
        {
          os << "(null)";
        }
        os << std::endl;
        os << indent << "Source 2nd kernel: ";
        if (_spKernel2.IsNotNull())
        {
          _spKernel2->Print(os);
        }
        else
        {
          os << "(null)";
        }
        os << std::endl;
      }
    } // namespace functors
  } // namespace core
} // namespace crg

#endif
