#ifndef CRG_IMAGE_BY_MODEL_PERFORMER_H
#define CRG_IMAGE_BY_MODEL_PERFORMER_H

#include "crgImageMappingPerformerBase.h"
#include "crgRegistrationKernel.h"

#include <string>

namespace crg
{
  namespace core
  {
    /** Resamples the request's input image onto the result grid through the
     * transform model of the registration's inverse kernel (target space to
     * moving space), with ITK's resample filter. Stateless; one instance
     * serves every thread. */
    template <class TRegistration, class TInputImage, class TResultImage>
    class ImageByModelPerformer : public ImageMappingPerformerBase<TRegistration, TInputImage, TResultImage>
    {
    public:
      using Self = ImageByModelPerformer<TRegistration, TInputImage, TResultImage>;
      using Superclass = ImageMappingPerformerBase<TRegistration, TInputImage, TResultImage>;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;
      itkTypeMacro(ImageByModelPerformer, ImageMappingPerformerBase);
      itkNewMacro(Self);

      using typename Superclass::RequestType;
      using typename Superclass::ResultDataPointer;
      using RegistrationType = TRegistration;
      using InputImageType = TInputImage;
      using ResultImageType = TResultImage;
      static constexpr unsigned int MovingDimensions = RegistrationType::MovingDimensions;
      static constexpr unsigned int TargetDimensions = RegistrationType::TargetDimensions;
      using InverseKernelType = RegistrationKernel<TargetDimensions, MovingDimensions>;

      /** Accepts a request with an input image whose registration has a
       * model-based inverse kernel. */
      bool canHandleRequest(const RequestType& request) const override;
      std::string getProviderName() const override;
      std::string getDescription() const override;
      /** The resampled image. Pixels the kernel cannot map (a field kernel's
       * null point) get the request's error value, or the mapping throws when
       * the request says so. Throws crg::core::ServiceException on a request
       * it cannot serve. */
      ResultDataPointer performMapping(const RequestType& request) const override;

      static std::string getStaticProviderName();

    protected:
      ImageByModelPerformer() = default;
      ~ImageByModelPerformer() override = default;
    };

    /** The resampling of a checked request. Stateless. */
    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions, class TPerformerRequest>
    class ImageByModelPerformerHelper
    {
    public:
      using RequestType = TPerformerRequest;
      using ResultImagePointer = typename RequestType::ResultImageType::Pointer;

      static ResultImagePointer performMapping(const RequestType& request);

      ImageByModelPerformerHelper() = delete;
    };
  } // namespace core
} // namespace crg

#include "crgImageByModelPerformer.tpp"

#endif
