#ifndef CRG_FIELD_GENERATION_TPP
#define CRG_FIELD_GENERATION_TPP

#include "crgFieldGeneration.h"

#include "crgExceptionObject.h"

#include "itkImageRegionIteratorWithIndex.h"

namespace crg
{
  namespace core
  {
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    typename itk::Image<itk::Vector<double, VOutputDimensions>, VInputDimensions>::Pointer generateFieldFromTransform(
      const itk::Transform<double, VInputDimensions, VOutputDimensions>* transform,
      const FieldRepresentationDescriptor<VInputDimensions>* representation)
    {
      using FieldType = itk::Image<itk::Vector<double, VOutputDimensions>, VInputDimensions>;
      if (transform == nullptr)
      {
        crgGenericDefaultExceptionMacro(<< "Error. Cannot generate field out of transform. Passed transform is NULL.");
      }
      if (representation == nullptr)
      {
        crgGenericDefaultExceptionMacro(<< "Error. Cannot generate field out of transform. Passed input field "
                                           "representation descriptor is is NULL.");
      }

      typename FieldType::Pointer field = FieldType::New();
      const typename FieldType::RegionType region =
        representation->getRepresentedLocalImageRegion(representation->getOrigin(), representation->getDirection());
      field->SetRegions(region);
      field->SetSpacing(representation->getSpacing());
      field->SetOrigin(representation->getOrigin());
      field->SetDirection(representation->getDirection());
      field->Allocate();

      using InputPointType = typename itk::Transform<double, VInputDimensions, VOutputDimensions>::InputPointType;
      itk::ImageRegionIteratorWithIndex<FieldType> it(field, region);
      InputPointType p;
      for (; !it.IsAtEnd(); ++it)
      {
        field->TransformIndexToPhysicalPoint(it.GetIndex(), p);
        const auto q = transform->TransformPoint(p);
        typename FieldType::PixelType displacement;
        for (unsigned int i = 0; i < VOutputDimensions; ++i)
        {
          displacement[i] = q[i] - (i < VInputDimensions ? p[i] : 0.0);
        }
        it.Set(displacement);
      }
      return field;
    }
  } // namespace core
} // namespace crg

#endif
