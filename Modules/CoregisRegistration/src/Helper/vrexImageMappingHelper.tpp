#ifndef VREX_IMAGE_MAPPING_HELPER_TPP
#define VREX_IMAGE_MAPPING_HELPER_TPP

// Internal to the module: the typed mapping of one ITK image by one image
// mapping task. Instantiated in vrexImageMappingHelper2D.cpp and
// vrexImageMappingHelper3D.cpp for the eight pixel types.

#include "vrexImageMappingHelper.h"
#include "vrexImageMappingHelperInternal.h"
#include "vrexRegistrationMappingInstances.h"

#include <vrexAccessByItkException.h>
#include <vrexImageCast.h>

#include <string>

namespace vrex
{
  namespace detail
  {
    /** The grid of the result geometry as a descriptor of dimension VDimension: physical extent
     * (bound range times spacing), first grid point, spacing and direction (index-to-world matrix over the
     * spacing; in 2D only for a geometry whose third axis is the plane normal). */
    template <unsigned int VDimension>
    typename crg::core::FieldRepresentationDescriptor<VDimension>::Pointer makeResultDescriptor(
      const BaseGeometry& geometry)
    {
      using DescriptorType = crg::core::FieldRepresentationDescriptor<VDimension>;
      auto descriptor = DescriptorType::New();
      const auto& bounds = geometry.GetBounds();
      const Vector3D spacing = geometry.GetSpacing();
      // The first grid point is the world position of the lower bounds (the origin for the usual
      // lower bounds of 0), so a sub-region geometry keeps its place.
      Point3D lowerIndex;
      for (unsigned int i = 0; i < 3; ++i)
      {
        lowerIndex[i] = bounds[2 * i];
      }
      Point3D origin;
      geometry.IndexToWorld(lowerIndex, origin);
      const auto& matrix = geometry.GetIndexToWorldTransform()->GetMatrix();

      typename DescriptorType::SizeType size;
      typename DescriptorType::PointType descriptorOrigin;
      typename DescriptorType::SpacingType descriptorSpacing;
      typename DescriptorType::DirectionType direction;
      direction.SetIdentity();
      for (unsigned int i = 0; i < VDimension; ++i)
      {
        size[i] = (bounds[2 * i + 1] - bounds[2 * i]) * spacing[i];
        descriptorOrigin[i] = origin[i];
        descriptorSpacing[i] = spacing[i];
      }
      const bool inPlane = matrix[0][2] == 0.0 && matrix[1][2] == 0.0 && matrix[2][0] == 0.0 &&
                           matrix[2][1] == 0.0 && (matrix[2][2] == 1.0 || matrix[2][2] == -1.0);
      if (VDimension == 3 || inPlane)
      {
        for (unsigned int i = 0; i < VDimension; ++i)
        {
          for (unsigned int j = 0; j < VDimension; ++j)
          {
            direction[i][j] = matrix[i][j] / spacing[j];
          }
        }
      }
      descriptor->setSize(size);
      descriptor->setOrigin(descriptorOrigin);
      descriptor->setSpacing(descriptorSpacing);
      descriptor->setDirection(direction);
      return descriptor;
    }

    /** Maps one ITK image through the registration by one image mapping task and stores the
     * result as a toolkit image in result. */
    template <class TPixel, unsigned int VDimension>
    void doVREXMap(const itk::Image<TPixel, VDimension>* input,
                   Image::Pointer& result,
                   const crg::core::RegistrationBase* registration,
                   bool throwOnOutOfInputAreaError,
                   double paddingValue,
                   const BaseGeometry* resultGeometry,
                   bool throwOnMappingError,
                   double errorValue,
                   ImageMappingInterpolator::Type interpolatorType)
    {
      using ImageType = itk::Image<TPixel, VDimension>;
      using TaskType = crg::core::ImageMappingTaskOf<TPixel, VDimension>;
      using RegistrationType = crg::core::Registration<VDimension, VDimension>;

      auto task = TaskType::New();
      if (registration->getMovingDimensions() != VDimension)
      {
        throw AccessByItkException("Dimension of VREX image (" + std::to_string(VDimension) +
                                   ") does not equal the moving dimension of the registration object (" +
                                   std::to_string(registration->getMovingDimensions()) + ").");
      }
      if (registration->getTargetDimensions() != VDimension)
      {
        throw AccessByItkException("Dimension of VREX image (" + std::to_string(VDimension) +
                                   ") does not equal the target dimension of the registration object (" +
                                   std::to_string(registration->getTargetDimensions()) + ").");
      }
      const auto* castedRegistration = dynamic_cast<const RegistrationType*>(registration);

      if (registration->getTargetDimensions() == 2 && resultGeometry != nullptr)
      {
        const auto& bounds = resultGeometry->GetBounds();
        if (bounds[4] != 0.0 || bounds[5] != 0.0)
        {
          throw AccessByItkException(
            "Dimension of defined result geometry does not equal the target dimension of the registration object (" +
            std::to_string(registration->getTargetDimensions()) + ").");
        }
      }

      typename crg::core::FieldRepresentationDescriptor<VDimension>::Pointer descriptor;
      if (resultGeometry != nullptr)
      {
        descriptor = makeResultDescriptor<VDimension>(*resultGeometry);
      }

      task->setInterpolator(generateInterpolator<ImageType>(interpolatorType));
      task->setInputImage(input);
      task->setRegistration(castedRegistration);
      task->setResultDescriptor(descriptor);
      task->setThrowOnMappingError(throwOnMappingError);
      task->setErrorValue(ConvertToPixelValue<TPixel>(errorValue));
      task->setThrowOnPaddingError(throwOnOutOfInputAreaError);
      task->setPaddingValue(ConvertToPixelValue<TPixel>(paddingValue));
      task->execute();
      typename ImageType::Pointer mapped = task->getResultImage();
      CastToVrexImage(mapped.GetPointer(), result);
    }
  } // namespace detail
} // namespace vrex

#endif
