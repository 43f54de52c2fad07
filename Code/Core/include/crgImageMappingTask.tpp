#ifndef CRG_IMAGE_MAPPING_TASK_TPP
#define CRG_IMAGE_MAPPING_TASK_TPP

#include "crgLogbook.h"
#include "crgMissingProviderException.h"
#include "crgServiceException.h"

#include <itkLinearInterpolateImageFunction.h>

#include <cstring>

namespace crg
{
  namespace core
  {
    template <class TRegistration, class TInputImage, class TResultImage, template <class> class TLoadPolicy>
    ImageMappingTask<TRegistration, TInputImage, TResultImage, TLoadPolicy>::ImageMappingTask()
      : _spInterpolator(itk::LinearInterpolateImageFunction<InputImageType, double>::New().GetPointer())
    {
    }

    template <class TRegistration, class TInputImage, class TResultImage, template <class> class TLoadPolicy>
    ImageMappingTask<TRegistration, TInputImage, TResultImage, TLoadPolicy>::~ImageMappingTask()
    {
      _spResultDescriptor = nullptr;
      _spInterpolator = nullptr;
      _spResultImage = nullptr;
      _spInputImage = nullptr;
    }

    template <class TRegistration, class TInputImage, class TResultImage, template <class> class TLoadPolicy>
    void ImageMappingTask<TRegistration, TInputImage, TResultImage, TLoadPolicy>::setInputImage(
      const InputImageType* image)
    {
      if (_spInputImage.GetPointer() != image)
      {
        _spInputImage = image;
        this->clearResults();
        this->Modified();
      }
    }

    template <class TRegistration, class TInputImage, class TResultImage, template <class> class TLoadPolicy>
    void ImageMappingTask<TRegistration, TInputImage, TResultImage, TLoadPolicy>::setInterpolator(
      InterpolateBaseType* interpolator)
    {
      if (_spInterpolator.GetPointer() != interpolator)
      {
        _spInterpolator = interpolator;
        this->clearResults();
        this->Modified();
      }
    }

    template <class TRegistration, class TInputImage, class TResultImage, template <class> class TLoadPolicy>
    void ImageMappingTask<TRegistration, TInputImage, TResultImage, TLoadPolicy>::setResultDescriptor(
      const ResultImageDescriptorType* descriptor)
    {
      if (_spResultDescriptor.GetPointer() != descriptor)
      {
        _spResultDescriptor = descriptor;
        this->clearResults();
        this->Modified();
      }
    }

    template <class TRegistration, class TInputImage, class TResultImage, template <class> class TLoadPolicy>
    void ImageMappingTask<TRegistration, TInputImage, TResultImage, TLoadPolicy>::setThrowOnMappingError(
      bool throwOnError)
    {
      if (_throwOnMappingError != throwOnError)
      {
        _throwOnMappingError = throwOnError;
        this->Modified();
      }
    }

    template <class TRegistration, class TInputImage, class TResultImage, template <class> class TLoadPolicy>
    void ImageMappingTask<TRegistration, TInputImage, TResultImage, TLoadPolicy>::setErrorValue(
      const ErrorValueType& value)
    {
      // Compared bit for bit, so that a NaN value is stored once and
      // changes nothing when set again.
      if (std::memcmp(&_errorValue, &value, sizeof(ErrorValueType)) != 0)
      {
        _errorValue = value;
        this->Modified();
      }
    }

    template <class TRegistration, class TInputImage, class TResultImage, template <class> class TLoadPolicy>
    void ImageMappingTask<TRegistration, TInputImage, TResultImage, TLoadPolicy>::setThrowOnPaddingError(
      bool throwOnError)
    {
      if (_throwOnPaddingError != throwOnError)
      {
        _throwOnPaddingError = throwOnError;
        this->Modified();
      }
    }

    template <class TRegistration, class TInputImage, class TResultImage, template <class> class TLoadPolicy>
    void ImageMappingTask<TRegistration, TInputImage, TResultImage, TLoadPolicy>::setPaddingValue(
      const PaddingValueType& value)
    {
      if (std::memcmp(&_paddingValue, &value, sizeof(PaddingValueType)) != 0)
      {
        _paddingValue = value;
        this->Modified();
      }
    }

    template <class TRegistration, class TInputImage, class TResultImage, template <class> class TLoadPolicy>
    const typename ImageMappingTask<TRegistration, TInputImage, TResultImage, TLoadPolicy>::InputImageType*
    ImageMappingTask<TRegistration, TInputImage, TResultImage, TLoadPolicy>::getInputImage() const
    {
      return _spInputImage;
    }

    template <class TRegistration, class TInputImage, class TResultImage, template <class> class TLoadPolicy>
    typename ImageMappingTask<TRegistration, TInputImage, TResultImage, TLoadPolicy>::InterpolateBaseType*
    ImageMappingTask<TRegistration, TInputImage, TResultImage, TLoadPolicy>::getInterpolator() const
    {
      return _spInterpolator;
    }

    template <class TRegistration, class TInputImage, class TResultImage, template <class> class TLoadPolicy>
    const typename ImageMappingTask<TRegistration, TInputImage, TResultImage, TLoadPolicy>::ResultImageDescriptorType*
    ImageMappingTask<TRegistration, TInputImage, TResultImage, TLoadPolicy>::getResultDescriptor() const
    {
      return _spResultDescriptor;
    }

    template <class TRegistration, class TInputImage, class TResultImage, template <class> class TLoadPolicy>
    bool ImageMappingTask<TRegistration, TInputImage, TResultImage, TLoadPolicy>::getThrowOnMappingError() const
    {
      return _throwOnMappingError;
    }

    template <class TRegistration, class TInputImage, class TResultImage, template <class> class TLoadPolicy>
    typename ImageMappingTask<TRegistration, TInputImage, TResultImage, TLoadPolicy>::ErrorValueType
    ImageMappingTask<TRegistration, TInputImage, TResultImage, TLoadPolicy>::getErrorValue() const
    {
      return _errorValue;
    }

    template <class TRegistration, class TInputImage, class TResultImage, template <class> class TLoadPolicy>
    bool ImageMappingTask<TRegistration, TInputImage, TResultImage, TLoadPolicy>::getThrowOnPaddingError() const
    {
      return _throwOnPaddingError;
    }

    template <class TRegistration, class TInputImage, class TResultImage, template <class> class TLoadPolicy>
    typename ImageMappingTask<TRegistration, TInputImage, TResultImage, TLoadPolicy>::PaddingValueType
    ImageMappingTask<TRegistration, TInputImage, TResultImage, TLoadPolicy>::getPaddingValue() const
    {
      return _paddingValue;
    }

    template <class TRegistration, class TInputImage, class TResultImage, template <class> class TLoadPolicy>
    typename ImageMappingTask<TRegistration, TInputImage, TResultImage, TLoadPolicy>::ResultImagePointer
    ImageMappingTask<TRegistration, TInputImage, TResultImage, TLoadPolicy>::getResultImage()
    {
      if (_spResultImage.IsNull())
      {
        this->execute();
      }
      return _spResultImage;
    }

    template <class TRegistration, class TInputImage, class TResultImage, template <class> class TLoadPolicy>
    void ImageMappingTask<TRegistration, TInputImage, TResultImage, TLoadPolicy>::clearResults() const
    {
      _spResultImage = nullptr;
    }

    template <class TRegistration, class TInputImage, class TResultImage, template <class> class TLoadPolicy>
    void ImageMappingTask<TRegistration, TInputImage, TResultImage, TLoadPolicy>::clearInputs()
    {
      _spInputImage = nullptr;
    }

    template <class TRegistration, class TInputImage, class TResultImage, template <class> class TLoadPolicy>
    void ImageMappingTask<TRegistration, TInputImage, TResultImage, TLoadPolicy>::doExecution() const
    {
      if (_spInputImage.IsNull())
      {
        crgExceptionMacro(ServiceException, << "Cannot register input image. Input image is null.");
      }
      if (_spInterpolator.IsNull())
      {
        crgExceptionMacro(ServiceException, << "Cannot register input image. Interpolator is null.");
      }

      ResultImageDescriptorConstPointer resultDescriptor = _spResultDescriptor;
      if (resultDescriptor.IsNull())
      {
        resultDescriptor = createFieldRepresentation(*_spInputImage).GetPointer();
      }

      const PerformerRequestType request(this->getRegistration(), _spInputImage, resultDescriptor, _spInterpolator,
                                         _throwOnMappingError, _errorValue, _throwOnPaddingError, _paddingValue);

      if (this->GetDebug())
      {
        crgLogbookInfoObjMacro(<< "Register image. Request: " << request);
      }

      const typename PerformerBaseType::Pointer performer = PerformerStackType::getProvider(request);
      if (performer.IsNull())
      {
        crgExceptionMacro(MissingProviderException,
                          << "No responsible registration performer available for given request. Request:" << request);
      }
      _spResultImage = performer->performMapping(request);
    }

    template <class TRegistration, class TInputImage, class TResultImage, template <class> class TLoadPolicy>
    void ImageMappingTask<TRegistration, TInputImage, TResultImage, TLoadPolicy>::PrintSelf(std::ostream& os,
                                                                                            itk::Indent indent) const
    {
      Superclass::PrintSelf(os, indent);
      os << indent << "InputImage: " << _spInputImage.GetPointer() << std::endl;
      os << indent << "ResultImage: " << _spResultImage.GetPointer() << std::endl;
      os << indent << "ResultDescriptor: " << _spResultDescriptor.GetPointer() << std::endl;
      os << indent << "Interpolator: " << _spInterpolator.GetPointer() << std::endl;
      os << indent << "ThrowOnMappingError: " << _throwOnMappingError << std::endl;
      os << indent << "ErrorValue: " << printablePixelValue(_errorValue) << std::endl;
      os << indent << "ThrowOnPaddingError: " << _throwOnPaddingError << std::endl;
      os << indent << "PaddingValue: " << printablePixelValue(_paddingValue) << std::endl;
    }
  } // namespace core
} // namespace crg

#endif
