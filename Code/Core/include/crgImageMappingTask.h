#ifndef CRG_IMAGE_MAPPING_TASK_H
#define CRG_IMAGE_MAPPING_TASK_H

#include "crgFieldRepresentationDescriptor.h"
#include "crgImageMappingPerformerBase.h"
#include "crgImageMappingPerformerLoadPolicy.h"
#include "crgImageMappingPerformerRequest.h"
#include "crgMappingTaskBase.h"

#include <itkInterpolateImageFunction.h>

namespace crg
{
  namespace core
  {
    /** Maps one image through one registration: builds the performer request
     * from its settings, takes the performer that accepts it from the image
     * performer stack of its types and keeps the image the performer returns.
     * Without a result descriptor the input image's own grid is used; the
     * default interpolator is linear. Thread rule: one task per thread. */
    template <class TRegistration, class TInputImage, class TResultImage,
              template <class> class TLoadPolicy = ImageMappingPerformerLoadPolicy>
    class ImageMappingTask : public MappingTaskBase<TRegistration>
    {
    public:
      using Self = ImageMappingTask<TRegistration, TInputImage, TResultImage, TLoadPolicy>;
      using Superclass = MappingTaskBase<TRegistration>;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;
      itkTypeMacro(ImageMappingTask, MappingTaskBase);
      itkNewMacro(Self);

      using typename Superclass::RegistrationType;
      using InputImageType = TInputImage;
      using InputImageConstPointer = typename InputImageType::ConstPointer;
      using ResultImageType = TResultImage;
      using ResultImagePointer = typename ResultImageType::Pointer;
      using PerformerBaseType = ImageMappingPerformerBase<TRegistration, TInputImage, TResultImage>;
      using PerformerRequestType = ImageMappingPerformerRequest<TRegistration, TInputImage, TResultImage>;
      using PerformerStackType = ImageMappingPerformerStaticStack<PerformerBaseType, TLoadPolicy>;
      using ResultImageDescriptorType = FieldRepresentationDescriptor<ResultImageType::ImageDimension>;
      using ResultImageDescriptorConstPointer = typename ResultImageDescriptorType::ConstPointer;
      using InterpolateBaseType = itk::InterpolateImageFunction<InputImageType, double>;
      using InterpolateBasePointer = typename InterpolateBaseType::Pointer;
      using ErrorValueType = typename ResultImageType::PixelType;
      using PaddingValueType = typename ResultImageType::PixelType;

      /** Setting another object drops the result; the same one changes
       * nothing. */
      void setInputImage(const InputImageType* image);
      void setInterpolator(InterpolateBaseType* interpolator);
      /** Null means the grid of the input image. */
      void setResultDescriptor(const ResultImageDescriptorType* descriptor);
      /** Setting a flag or value keeps the result. */
      void setThrowOnMappingError(bool throwOnError);
      void setErrorValue(const ErrorValueType& value);
      void setThrowOnPaddingError(bool throwOnError);
      void setPaddingValue(const PaddingValueType& value);

      const InputImageType* getInputImage() const;
      InterpolateBaseType* getInterpolator() const;
      const ResultImageDescriptorType* getResultDescriptor() const;
      bool getThrowOnMappingError() const;
      ErrorValueType getErrorValue() const;
      bool getThrowOnPaddingError() const;
      PaddingValueType getPaddingValue() const;

      /** The result; runs the task first when it holds none. */
      ResultImagePointer getResultImage();

      void clearResults() const override;
      void clearInputs() override;

    protected:
      ImageMappingTask();
      ~ImageMappingTask() override;

      void doExecution() const override;
      void PrintSelf(std::ostream& os, itk::Indent indent) const override;

    private:
      InputImageConstPointer _spInputImage;
      mutable ResultImagePointer _spResultImage;
      InterpolateBasePointer _spInterpolator;
      ResultImageDescriptorConstPointer _spResultDescriptor;
      bool _throwOnMappingError = true;
      ErrorValueType _errorValue{};
      bool _throwOnPaddingError = false;
      PaddingValueType _paddingValue{};
    };
  } // namespace core
} // namespace crg

#include "crgImageMappingTask.tpp"

#endif
