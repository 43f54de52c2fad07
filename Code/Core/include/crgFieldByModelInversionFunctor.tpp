#ifndef CRG_FIELD_BY_MODEL_INVERSION_FUNCTOR_TPP
#define CRG_FIELD_BY_MODEL_INVERSION_FUNCTOR_TPP

#include "crgFieldByModelInversionFunctor.h"

#include "crgExceptionObject.h"
#include "crgFieldTransformNullPointSetup.h"
#include "crgIterativeInverseTransformToDisplacementFieldSource.h"
#include "crgLogbook.h"

#include <algorithm>
#include <limits>

namespace crg
{
  namespace core
  {
    namespace functors
    {
      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      auto FieldByModelInversionFunctorHelper<VInputDimensions, VOutputDimensions>::generate(
        const ModelType* model, const FieldRepresentationType* fieldRepresentation, double stopValue,
        uint32_t numberOfIterations) -> InverseTransformPointer
      {
        static_assert(VInputDimensions == VOutputDimensions,
                      "a model can only be inverted into a field between spaces of equal dimension");
        using FieldType = typename InverseTransformType::DisplacementFieldType;
        using SourceType = itk::crg::IterativeInverseTransformToDisplacementFieldSource<FieldType, double>;

        if (fieldRepresentation == nullptr)
        {
          crgGenericDefaultExceptionMacro(
            << "Error. Cannot generate inverted field. No field representation of the inverse field is given.");
        }

        // The grid may come from a file; one the process cannot hold is
        // refused before the field is allocated.
        fieldRepresentation->checkGridFitsMemory(sizeof(typename FieldType::PixelType), "The inverse field");

        typename SourceType::Pointer source = SourceType::New();
        source->SetTransform(model);
        source->SetSpacing(fieldRepresentation->getSpacing());
        source->SetOrigin(fieldRepresentation->getOrigin());
        source->SetDirection(fieldRepresentation->getDirection());
        source->SetSize(fieldRepresentation
                          ->getRepresentedLocalImageRegion(fieldRepresentation->getOrigin(),
                                                           fieldRepresentation->getDirection())
                          .GetSize());
        source->SetNumberOfIterations(numberOfIterations);
        source->SetStopValue(stopValue);
        typename FieldType::Pointer field = source->GetOutput();
        source->Update();
        field->DisconnectPipeline();

        InverseTransformPointer transform = InverseTransformType::New();
        transform->SetDisplacementField(field);
        return transform;
      }

      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      FieldByModelInversionFunctor<VInputDimensions, VOutputDimensions>::FieldByModelInversionFunctor(
        const SourceModelType* model, const InFieldRepresentationType* inverseFieldRepresentation)
        : Superclass(inverseFieldRepresentation), _spSourceModel(model)
      {
      }

      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      auto FieldByModelInversionFunctor<VInputDimensions, VOutputDimensions>::New(
        const SourceModelType* model, const InFieldRepresentationType* inverseFieldRepresentation) -> Pointer
      {
        Pointer functor = new Self(model, inverseFieldRepresentation);
        functor->UnRegister();
        return functor;
      }

      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      ::itk::LightObject::Pointer FieldByModelInversionFunctor<VInputDimensions, VOutputDimensions>::CreateAnother()
        const
      {
        Pointer functor = Self::New(_spSourceModel, this->getInFieldRepresentation());
        functor->setNumberOfIterations(_numberOfIterations);
        functor->setStopValue(_stopValue);
        ::itk::LightObject::Pointer result = functor.GetPointer();
        return result;
      }

      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      auto FieldByModelInversionFunctor<VInputDimensions, VOutputDimensions>::generateTransform() const
        -> TransformModelPointer
      {
        if (this->GetDebug())
        {
          crgLogbookInfoObjMacro(<< "Generate field by model inversion");
        }
        const uint32_t iterations =
          static_cast<uint32_t>(std::min<uint64_t>(_numberOfIterations, std::numeric_limits<uint32_t>::max()));
        typename HelperType::InverseTransformPointer transform =
          HelperType::generate(_spSourceModel, this->getInFieldRepresentation(), _stopValue, iterations);

        setUpNullPointHandling(*transform, this->getNullPointUsage(), this->getNullPoint());
        TransformModelPointer result = transform.GetPointer();
        return result;
      }

      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      void FieldByModelInversionFunctor<VInputDimensions, VOutputDimensions>::setNumberOfIterations(
        uint64_t numberOfIterations)
      {
        _numberOfIterations = numberOfIterations;
      }

      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      uint64_t FieldByModelInversionFunctor<VInputDimensions, VOutputDimensions>::getNumberOfIterations() const
      {
        return _numberOfIterations;
      }

      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      void FieldByModelInversionFunctor<VInputDimensions, VOutputDimensions>::setStopValue(double stopValue)
      {
        _stopValue = stopValue;
      }

      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      double FieldByModelInversionFunctor<VInputDimensions, VOutputDimensions>::getStopValue() const
      {
        return _stopValue;
      }

      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      auto FieldByModelInversionFunctor<VInputDimensions, VOutputDimensions>::getSourceModel() const
        -> const SourceModelType*
      {
        return _spSourceModel.GetPointer();
      }

      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      void FieldByModelInversionFunctor<VInputDimensions, VOutputDimensions>::PrintSelf(std::ostream& os,
                                                                                       itk::Indent indent) const
      {
        Superclass::PrintSelf(os, indent);
        os << indent << "Number of iterations: " << _numberOfIterations << std::endl;
        os << indent << "Stop value: " << _stopValue << std::endl;
        os << indent << "Transform model: ";
        if (_spSourceModel.IsNotNull())
        {
          _spSourceModel->Print(os, 0);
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
