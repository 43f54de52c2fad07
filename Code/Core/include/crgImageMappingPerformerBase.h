/*
 * Fixes the request type of the generic performer base to the image request built from the same
 * registration, input image and result image types, and adds nothing but type names, so the
 * mapping itself is left to derived performers.
 */
#ifndef CRG_IMAGE_MAPPING_PERFORMER_BASE_H
#define CRG_IMAGE_MAPPING_PERFORMER_BASE_H

#include "crgImageMappingPerformerRequest.h"
#include "crgMappingPerformerBase.h"

namespace crg
{
  namespace core
  {
    /** Provider base of the image performer stacks. */
    template <class TRegistration, class TInputImage, class TResultImage>
    class ImageMappingPerformerBase
      : public MappingPerformerBase<ImageMappingPerformerRequest<TRegistration, TInputImage, TResultImage>>
    {
    public:
      using Self = ImageMappingPerformerBase<TRegistration, TInputImage, TResultImage>;
      using Superclass = MappingPerformerBase<ImageMappingPerformerRequest<TRegistration, TInputImage, TResultImage>>;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;
      // Defines GetNameOfClass, which the load policy's duplicate warning prints; a derived
      // performer repeats the macro to be reported under its own name.
      itkTypeMacro(ImageMappingPerformerBase, MappingPerformerBase);

      using typename Superclass::RequestType;
      using RegistrationType = TRegistration;
      using InputImageType = TInputImage;
      using ResultImageType = TResultImage;

    protected:
      ImageMappingPerformerBase() = default;
      // Protected, so code outside the hierarchy cannot delete a performer directly; its lifetime
      // ends when the last smart pointer releases it.
      ~ImageMappingPerformerBase() override = default;
    };
  } // namespace core
} // namespace crg

#endif
