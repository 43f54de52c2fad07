#ifndef CRG_IMAGE_BY_MODEL_PERFORMER_TPP
#define CRG_IMAGE_BY_MODEL_PERFORMER_TPP

#include "crgExceptionObject.h"
#include "crgServiceException.h"

#include <itkImageRegionIteratorWithIndex.h>
#include <itkResampleImageFilter.h>

#include <sstream>

namespace crg
{
  namespace core
  {
    namespace detail
    {
      /** The registration's inverse kernel as a model-based kernel, or null. */
      template <class TKernel, class TRegistration>
      const TKernel* modelBasedInverseKernel(const TRegistration* registration)
      {
        return registration != nullptr ? dynamic_cast<const TKernel*>(registration->getInverseMapping()) : nullptr;
      }

      /** The registration's direct kernel as a model-based kernel, or null. */
      template <class TKernel, class TRegistration>
      const TKernel* modelBasedDirectKernel(const TRegistration* registration)
      {
        return registration != nullptr ? dynamic_cast<const TKernel*>(registration->getDirectMapping()) : nullptr;
      }

      /** Whether a kernel that uses a null point marks this mapped point as
       * unmappable (the test of the registration's own point mapping). */
      template <class TKernel>
      bool isNullPoint(const TKernel& kernel, const typename TKernel::OutputPointType& point)
      {
        const typename TKernel::OutputPointType nullPoint = kernel.getNullPoint();
        for (unsigned int i = 0; i < TKernel::OutputPointType::PointDimension; ++i)
        {
          if (!(point[i] == nullPoint[i]))
          {
            return false;
          }
        }
        return true;
      }
    } // namespace detail

    template <class TRegistration, class TInputImage, class TResultImage>
    bool ImageByModelPerformer<TRegistration, TInputImage, TResultImage>::canHandleRequest(
      const RequestType& request) const
    {
      return request._spInputData.IsNotNull() &&
             detail::modelBasedInverseKernel<InverseKernelType>(request._spRegistration.GetPointer()) != nullptr;
    }

    template <class TRegistration, class TInputImage, class TResultImage>
    std::string ImageByModelPerformer<TRegistration, TInputImage, TResultImage>::getStaticProviderName()
    {
      std::ostringstream stream;
      stream << "ImageByModelPerformer<Registration<" << MovingDimensions << "," << TargetDimensions << ">>";
      return stream.str();
    }

    template <class TRegistration, class TInputImage, class TResultImage>
    std::string ImageByModelPerformer<TRegistration, TInputImage, TResultImage>::getProviderName() const
    {
      return getStaticProviderName();
    }

    template <class TRegistration, class TInputImage, class TResultImage>
    std::string ImageByModelPerformer<TRegistration, TInputImage, TResultImage>::getDescription() const
    {
      std::ostringstream stream;
      stream << "ImageByModelPerformer, Registration<" << MovingDimensions << "," << TargetDimensions << ">";
      return stream.str();
    }

    template <class TRegistration, class TInputImage, class TResultImage>
    typename ImageByModelPerformer<TRegistration, TInputImage, TResultImage>::ResultDataPointer
    ImageByModelPerformer<TRegistration, TInputImage, TResultImage>::performMapping(const RequestType& request) const
    {
      const RegistrationType* registration = request._spRegistration.GetPointer();
      const auto* kernel = detail::modelBasedInverseKernel<InverseKernelType>(registration);
      if (kernel == nullptr)
      {
        std::ostringstream registrationText;
        printObjectOrNull(registrationText, registration);
        crgExceptionMacro(ServiceException, << "Error: cannot map image. Reason: inverse mapping kernel of "
                                               "registration is not model based. Registration: "
                                            << registrationText.str());
      }
      if (kernel->getTransformModel() == nullptr)
      {
        std::ostringstream registrationText;
        printObjectOrNull(registrationText, registration);
        crgExceptionMacro(ServiceException, << "Error: cannot map image. Reason: inverse model based mapping kernel "
                                               "has no transform model. Check correct creation of the "
                                               "registration. Registration: "
                                            << registrationText.str());
      }
      if (request._spInputData.IsNull())
      {
        crgExceptionMacro(ServiceException,
                          << "Error: cannot map image. Reason: no input image defined in request. Request: " << request);
      }
      if (request._spResultDescriptor.IsNull())
      {
        crgExceptionMacro(ServiceException,
                          << "Error: cannot map image. Reason: no result descriptor defined in request. Request: "
                          << request);
      }
      if (request._spInterpolateFunction.IsNull())
      {
        crgExceptionMacro(ServiceException,
                          << "Error: cannot map image. Reason: no interpolate function defined in request. Request: "
                          << request);
      }
      if (request._throwOnOutOfInputAreaError)
      {
        crgExceptionMacro(ServiceException, << "Error: unimplemented feature. Cannot throw exception on out of "
                                               "input area error. Only padding is implemented right now");
      }

      ResultDataPointer result =
        ImageByModelPerformerHelper<MovingDimensions, TargetDimensions, RequestType>::performMapping(request);

      // Pixels whose position the kernel marks as unmappable (a displacement
      // field with a null point) carry no valid value: they get the error
      // value, or the mapping fails. Kernels without a null point (every
      // matrix kernel) skip this pass.
      if (kernel->usesNullPoint())
      {
        const auto* transform = kernel->getTransformModel();
        itk::ImageRegionIteratorWithIndex<ResultImageType> it(result, result->GetLargestPossibleRegion());
        typename ResultImageType::PointType targetPoint;
        for (; !it.IsAtEnd(); ++it)
        {
          result->TransformIndexToPhysicalPoint(it.GetIndex(), targetPoint);
          if (detail::isNullPoint(*kernel, transform->TransformPoint(targetPoint)))
          {
            if (request._throwOnMappingError)
            {
              crgExceptionMacro(ServiceException, << "Error: cannot map image. Reason: the registration cannot map "
                                                     "the result pixel at index "
                                                  << it.GetIndex() << " (point " << targetPoint << ").");
            }
            it.Set(request._errorValue);
          }
        }
      }
      return result;
    }

    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions, class TPerformerRequest>
    typename ImageByModelPerformerHelper<VMovingDimensions, VTargetDimensions, TPerformerRequest>::ResultImagePointer
    ImageByModelPerformerHelper<VMovingDimensions, VTargetDimensions, TPerformerRequest>::performMapping(
      const RequestType& request)
    {
      using InputImageType = typename RequestType::InputImageType;
      using ResultImageType = typename RequestType::ResultImageType;
      using KernelType = RegistrationKernel<VTargetDimensions, VMovingDimensions>;
      using FilterType = itk::ResampleImageFilter<InputImageType, ResultImageType, double, double>;

      const auto* kernel = dynamic_cast<const KernelType*>(request._spRegistration->getInverseMapping());
      const auto* descriptor = request._spResultDescriptor.GetPointer();

      typename FilterType::Pointer filter = FilterType::New();
      filter->SetOutputSpacing(descriptor->getSpacing());
      filter->SetOutputOrigin(descriptor->getOrigin());
      // The tolerant grid-point count: n voxels at spacing s stay n voxels
      // when n * s carries rounding noise.
      filter->SetSize(
        descriptor->getRepresentedLocalImageRegion(descriptor->getOrigin(), descriptor->getDirection()).GetSize());
      filter->SetOutputDirection(descriptor->getDirection());
      filter->SetTransform(kernel->getTransformModel());
      filter->SetInput(request._spInputData);
      filter->SetInterpolator(request._spInterpolateFunction);
      filter->SetDefaultPixelValue(request._paddingValue);

      ResultImagePointer result = filter->GetOutput();
      filter->Update();
      return result;
    }
  } // namespace core
} // namespace crg

#endif
