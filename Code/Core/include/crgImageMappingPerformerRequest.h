/*
 * Carries the arguments of one image mapping as a single object that can be copied and printed
 * whole. The registration and the input image go to the base class, while the result grid, the
 * interpolator and the two flag-and-value pairs sit here in public members. The constructor body
 * checks nothing, so a null descriptor or interpolator is stored as null, and the stream operator
 * allows for that by printing objects through printObjectOrNull. The descriptor and interpolator
 * are held by ITK smart pointers, so a request keeps them alive.
 */
#ifndef CRG_IMAGE_MAPPING_PERFORMER_REQUEST_H
#define CRG_IMAGE_MAPPING_PERFORMER_REQUEST_H

#include "crgFieldRepresentationDescriptor.h"
#include "crgMappingPerformerRequestBase.h"

#include <itkInterpolateImageFunction.h>

#include <ostream>

namespace crg
{
  namespace core
  {
    /** Request of an image mapping: registration, input image, the grid of the
     * result, the interpolator and the error and padding settings. Built once
     * with all values by the image mapping task; never changed afterwards. */
    template <class TRegistration, class TInputImage, class TResultImage>
    class ImageMappingPerformerRequest : public MappingPerformerRequestBase<TRegistration, TInputImage, TResultImage>
    {
    public:
      using Superclass = MappingPerformerRequestBase<TRegistration, TInputImage, TResultImage>;
      using typename Superclass::RegistrationType;
      using InputImageType = TInputImage;
      using ResultImageType = TResultImage;
      using ErrorValueType = typename ResultImageType::PixelType;
      using PaddingValueType = typename ResultImageType::PixelType;
      using ResultImageDescriptorType = FieldRepresentationDescriptor<ResultImageType::ImageDimension>;
      using InterpolateFunctionType = itk::InterpolateImageFunction<InputImageType, double>;

      ImageMappingPerformerRequest(const RegistrationType* registration, const InputImageType* inputImage,
                                   const ResultImageDescriptorType* resultDescriptor,
                                   InterpolateFunctionType* interpolateFunction, bool throwOnMappingError,
                                   const ErrorValueType& errorValue, bool throwOnOutOfInputAreaError,
                                   const PaddingValueType& paddingValue)
        : Superclass(registration, inputImage)
        , _spResultDescriptor(resultDescriptor)
        , _spInterpolateFunction(interpolateFunction)
        , _throwOnMappingError(throwOnMappingError)
        , _errorValue(errorValue)
        , _throwOnOutOfInputAreaError(throwOnOutOfInputAreaError)
        , _paddingValue(paddingValue)
      {
      }

      ~ImageMappingPerformerRequest() override
      {
        // Gives up this request's references, the interpolator's first; an object is destroyed
        // only when no other holder is left.
        _spInterpolateFunction = nullptr;
        _spResultDescriptor = nullptr;
      }

      // Copies are shallow: both requests point to the same descriptor and interpolator, so a
      // change made to the interpolator through one shows in the other. No move constructor is
      // generated beside this one, so moving a request copies it too.
      ImageMappingPerformerRequest(const ImageMappingPerformerRequest&) = default;

      typename ResultImageDescriptorType::ConstPointer _spResultDescriptor;
      // Non-const, unlike the descriptor, because connecting an ITK interpolator to an image with
      // SetInputImage changes it.
      typename InterpolateFunctionType::Pointer _spInterpolateFunction;
      bool _throwOnMappingError;
      // Has the pixel type of the result image, not of the input, so it fits a result pixel
      // without conversion.
      ErrorValueType _errorValue;
      bool _throwOnOutOfInputAreaError;
      PaddingValueType _paddingValue;
    };

    /** The request's text form: one item per line (the registration without a
     * label, then the labelled input, descriptor, interpolator, flags and
     * values); unset objects as "NULL", 8-bit values as numbers. */
    template <class TRegistration, class TInputImage, class TResultImage>
    std::ostream& operator<<(std::ostream& os,
                             const ImageMappingPerformerRequest<TRegistration, TInputImage, TResultImage>& request)
    {
      printObjectOrNull(os, request._spRegistration.GetPointer());
      os << std::endl << "Input data: ";
      printObjectOrNull(os, request._spInputData.GetPointer());
      os << std::endl << "Result descriptor: ";
      printObjectOrNull(os, request._spResultDescriptor.GetPointer());
      os << std::endl << "Interpolate function: ";
      printObjectOrNull(os, request._spInterpolateFunction.GetPointer());
      os << std::endl;
      // The flags print as 1 or 0 unless the stream has std::boolalpha set.
      os << "ThrowOnMappingError: " << request._throwOnMappingError << std::endl;
      // Streamed directly, an unsigned char value of 65 would appear as the letter A; here it
      // appears as 65.
      os << "Error value: " << printablePixelValue(request._errorValue) << std::endl;
      os << "ThrowOnOutOfInputAreaError: " << request._throwOnOutOfInputAreaError << std::endl;
      os << "Padding value: " << printablePixelValue(request._paddingValue) << std::endl;
      return os;
    }
  } // namespace core
} // namespace crg

#endif
