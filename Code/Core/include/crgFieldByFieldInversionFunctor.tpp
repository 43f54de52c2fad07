#ifndef CRG_FIELD_BY_FIELD_INVERSION_FUNCTOR_TPP
#define CRG_FIELD_BY_FIELD_INVERSION_FUNCTOR_TPP

#include "crgFieldByFieldInversionFunctor.h"

#include "crgExceptionObject.h"
#include "crgFieldTransformNullPointSetup.h"
#include "crgLogbook.h"
#include "crgMultiThreadedIterativeInverseDisplacementFieldImageFilter.h"
#include "crgNULLVectorAwareLinearInterpolateImageFunction.h"

#include "itkImageRegionIteratorWithIndex.h"
#include "itkMultiThreaderBase.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace crg
{
  namespace core
  {
    namespace functors
    {
      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      auto FieldByFieldInversionFunctorHelper<VInputDimensions, VOutputDimensions>::generate(
        const SourceKernelType* sourceKernel, const FieldRepresentationType* /*fieldRepresentation*/,
        double stopValue, uint32_t numberOfIterations) -> InverseTransformPointer
      {
        static_assert(VInputDimensions == VOutputDimensions,
                      "a displacement field can only be inverted between spaces of equal dimension");
        using SourceFieldTransformType = itk::GenericVectorFieldTransform<double, VInputDimensions, VOutputDimensions>;
        using SourceFieldType = typename SourceFieldTransformType::DisplacementFieldType;

        const typename SourceKernelType::TransformType* model =
          sourceKernel != nullptr ? sourceKernel->getTransformModel() : nullptr;
        const auto* fieldModel = dynamic_cast<const SourceFieldTransformType*>(model);
        if (fieldModel == nullptr || fieldModel->GetDisplacementField() == nullptr)
        {
          crgGenericDefaultExceptionMacro(<< "Error. Cannot generate inverted field. Passed source kernel has no "
                                             "DisplacementFieldTransform instance as transform model.");
        }

        crgLogbookInfoMacro(<< "Generate field by field inversion");

        using FilterType = itk::crg::MultiThreadedIterativeInverseDisplacementFieldImageFilter<SourceFieldType,
                                                                                              InverseFieldType>;
        typename FilterType::Pointer filter = FilterType::New();
        filter->SetInput(fieldModel->GetDisplacementField());
        filter->SetNumberOfIterations(numberOfIterations);
        filter->SetStopValue(stopValue);
        filter->Update();

        InverseFieldPointer inverseField = filter->GetOutput();
        inverseField->DisconnectPipeline();

        InverseTransformPointer transform = InverseTransformType::New();
        transform->SetDisplacementField(inverseField);
        return transform;
      }

      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      bool FieldByFieldInversionFunctorHelper<VInputDimensions, VOutputDimensions>::isOnRepresentedGrid(
        const InverseFieldType& field, const FieldRepresentationType& representation)
      {
        const auto region =
          representation.getRepresentedLocalImageRegion(representation.getOrigin(), representation.getDirection());
        const auto& fieldRegion = field.GetLargestPossibleRegion();
        if (region.GetSize() != fieldRegion.GetSize())
        {
          return false;
        }
        // Representations pass through registration files with 10 significant
        // digits; such rounding does not make a different grid.
        constexpr double relativeTolerance = 1e-8;
        constexpr double originTolerance = 1e-6; // in voxels
        const auto& spacing = representation.getSpacing();
        for (unsigned int i = 0; i < VOutputDimensions; ++i)
        {
          const double scale = std::abs(spacing[i]);
          if (fieldRegion.GetIndex()[i] != 0 ||
              std::abs(field.GetSpacing()[i] - spacing[i]) > relativeTolerance * scale ||
              std::abs(field.GetOrigin()[i] - representation.getOrigin()[i]) > originTolerance * scale)
          {
            return false;
          }
          for (unsigned int j = 0; j < VOutputDimensions; ++j)
          {
            if (std::abs(field.GetDirection()(i, j) - representation.getDirection()(i, j)) > relativeTolerance)
            {
              return false;
            }
          }
        }
        return true;
      }

      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      auto FieldByFieldInversionFunctorHelper<VInputDimensions, VOutputDimensions>::resampleOntoRepresentation(
        const InverseFieldType& field, const FieldRepresentationType& representation, bool useNullPoint,
        const NullPointType& nullPoint) -> InverseFieldPointer
      {
        typename InverseFieldType::RegionType region =
          representation.getRepresentedLocalImageRegion(representation.getOrigin(), representation.getDirection());
        typename InverseFieldType::IndexType start;
        start.Fill(0);
        region.SetIndex(start);

        // The grid may come from a file; one the process cannot hold is
        // refused before the field is allocated.
        representation.checkGridFitsMemory(sizeof(typename InverseFieldType::PixelType),
                                           "The inverse field");

        InverseFieldPointer resampled = InverseFieldType::New();
        resampled->SetRegions(region);
        resampled->SetOrigin(representation.getOrigin());
        resampled->SetSpacing(representation.getSpacing());
        resampled->SetDirection(representation.getDirection());
        resampled->Allocate();

        using InterpolatorType = itk::crg::NULLVectorAwareLinearInterpolateImageFunction<InverseFieldType, double>;
        typename InterpolatorType::Pointer interpolator = InterpolatorType::New();
        interpolator->SetInputImage(&field);
        typename InterpolatorType::NullVectorType nullVector;
        typename InverseFieldType::PixelType outsideValue;
        for (unsigned int i = 0; i < VInputDimensions; ++i)
        {
          nullVector[i] = nullPoint[i];
          outsideValue[i] = useNullPoint ? nullPoint[i] : 0.0;
        }
        interpolator->SetUseNullVector(useNullPoint);
        interpolator->SetNullVector(nullVector);

        const InterpolatorType* sampler = interpolator.GetPointer();
        InverseFieldType* target = resampled.GetPointer();
        itk::MultiThreaderBase::Pointer threader = itk::MultiThreaderBase::New();
        threader->template ParallelizeImageRegion<VOutputDimensions>(
          region,
          [sampler, target, &outsideValue](const typename InverseFieldType::RegionType& part) {
            itk::ImageRegionIteratorWithIndex<InverseFieldType> it(target, part);
            typename InverseFieldType::PointType point;
            for (; !it.IsAtEnd(); ++it)
            {
              target->TransformIndexToPhysicalPoint(it.GetIndex(), point);
              if (sampler->IsInsideBuffer(point))
              {
                const auto value = sampler->Evaluate(point);
                typename InverseFieldType::PixelType pixel;
                for (unsigned int i = 0; i < VInputDimensions; ++i)
                {
                  pixel[i] = value[i];
                }
                it.Set(pixel);
              }
              else
              {
                it.Set(outsideValue);
              }
            }
          },
          nullptr);
        return resampled;
      }

      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      FieldByFieldInversionFunctor<VInputDimensions, VOutputDimensions>::FieldByFieldInversionFunctor(
        const SourceKernelType* sourceKernel, const InFieldRepresentationType* fieldRepresentation)
        : Superclass(fieldRepresentation), _spSourceKernel(sourceKernel)
      {
      }

      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      auto FieldByFieldInversionFunctor<VInputDimensions, VOutputDimensions>::New(
        const SourceKernelType* sourceKernel, const InFieldRepresentationType* fieldRepresentation) -> Pointer
      {
        Pointer functor = new Self(sourceKernel, fieldRepresentation);
        functor->UnRegister();
        return functor;
      }

      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      ::itk::LightObject::Pointer FieldByFieldInversionFunctor<VInputDimensions, VOutputDimensions>::CreateAnother()
        const
      {
        Pointer functor = Self::New(_spSourceKernel, this->getInFieldRepresentation());
        functor->setNumberOfIterations(_numberOfIterations);
        functor->setStopValue(_stopValue);
        ::itk::LightObject::Pointer result = functor.GetPointer();
        return result;
      }

      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      auto FieldByFieldInversionFunctor<VInputDimensions, VOutputDimensions>::generateTransform() const
        -> TransformModelPointer
      {
        const uint32_t iterations =
          static_cast<uint32_t>(std::min<uint64_t>(_numberOfIterations, std::numeric_limits<uint32_t>::max()));
        const InFieldRepresentationType* representation = this->getInFieldRepresentation();
        typename HelperType::InverseTransformPointer transform =
          HelperType::generate(_spSourceKernel, representation, _stopValue, iterations);

        const bool useNullPoint = this->getNullPointUsage();
        const NullPointType nullPoint = this->getNullPoint();
        if (representation != nullptr &&
            !HelperType::isOnRepresentedGrid(*transform->GetDisplacementField(), *representation))
        {
          transform->SetDisplacementField(HelperType::resampleOntoRepresentation(
            *transform->GetDisplacementField(), *representation, useNullPoint, nullPoint));
        }

        setUpNullPointHandling(*transform, useNullPoint, nullPoint);
        TransformModelPointer result = transform.GetPointer();
        return result;
      }

      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      void FieldByFieldInversionFunctor<VInputDimensions, VOutputDimensions>::setNumberOfIterations(
        uint64_t numberOfIterations)
      {
        _numberOfIterations = numberOfIterations;
      }

      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      uint64_t FieldByFieldInversionFunctor<VInputDimensions, VOutputDimensions>::getNumberOfIterations() const
      {
        return _numberOfIterations;
      }

      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      void FieldByFieldInversionFunctor<VInputDimensions, VOutputDimensions>::setStopValue(double stopValue)
      {
        _stopValue = stopValue;
      }

      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      double FieldByFieldInversionFunctor<VInputDimensions, VOutputDimensions>::getStopValue() const
      {
        return _stopValue;
      }

      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      auto FieldByFieldInversionFunctor<VInputDimensions, VOutputDimensions>::getSourceKernel() const
        -> const SourceKernelType*
      {
        return _spSourceKernel.GetPointer();
      }

      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      void FieldByFieldInversionFunctor<VInputDimensions, VOutputDimensions>::PrintSelf(std::ostream& os,
                                                                                       itk::Indent indent) const
      {
        Superclass::PrintSelf(os, indent);
        os << indent << "Number of iterations: " << _numberOfIterations << std::endl;
        os << indent << "Stop value: " << _stopValue << std::endl;
        os << indent << "Source field kernel: ";
        if (_spSourceKernel.IsNotNull())
        {
          _spSourceKernel->Print(os, 0);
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
