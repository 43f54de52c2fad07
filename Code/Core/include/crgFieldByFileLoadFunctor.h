#ifndef CRG_FIELD_BY_FILE_LOAD_FUNCTOR_H
#define CRG_FIELD_BY_FILE_LOAD_FUNCTOR_H

#include "crgGenericVectorFieldTransform.h"
#include "crgTransformGenerationFunctor.h"

#include <string>

namespace crg
{
  namespace core
  {
    namespace functors
    {
      /** Reads a displacement-field image file into an
       * itk::GenericVectorFieldTransform. */
      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      class FieldByFileLoadFunctorHelper
      {
      public:
        using TransformType = itk::GenericVectorFieldTransform<double, VInputDimensions, VOutputDimensions>;
        using TransformPointer = typename TransformType::Pointer;
        using FieldType = typename TransformType::DisplacementFieldType;
        using InFieldRepresentationType = FieldRepresentationDescriptor<VInputDimensions>;

        /** The transform holding the field read from the file. The file must
         * hold an image of I dimensions with O components per pixel. The
         * representation is accepted and not used. */
        static TransformPointer generate(const std::string& filePath,
                                         const InFieldRepresentationType* inFieldRepresentation);
      };

      /** Loads a displacement field from an image file (any format registered
       * with ITK's image IO factories; registration files store NRRD) and wraps
       * it into the framework's displacement-field transform with the
       * null-vector-aware interpolator and the functor's null-point settings. */
      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      class FieldByFileLoadFunctor : public TransformGenerationFunctor<VInputDimensions, VOutputDimensions>
      {
      public:
        using Self = FieldByFileLoadFunctor<VInputDimensions, VOutputDimensions>;
        using Superclass = TransformGenerationFunctor<VInputDimensions, VOutputDimensions>;
        using Pointer = itk::SmartPointer<Self>;
        using ConstPointer = itk::SmartPointer<const Self>;

        itkTypeMacro(FieldByFileLoadFunctor, TransformGenerationFunctor);

        using typename Superclass::TransformModelPointer;
        using typename Superclass::InFieldRepresentationType;
        using typename Superclass::NullPointType;
        using FieldTransformType = itk::GenericVectorFieldTransform<double, VInputDimensions, VOutputDimensions>;

        /** A functor for the file (the representation may be null); made
         * directly, without the object factory. */
        static Pointer New(const std::string& filePath, const InFieldRepresentationType* inFieldRepresentation);

        /** Same path and representation, default null-point settings. */
        ::itk::LightObject::Pointer CreateAnother() const override;

        /** Reads the file and wraps the field; read failures are reported with
         * the file name. */
        TransformModelPointer generateTransform() const override;

        const std::string& getFieldFilePath() const;

      protected:
        FieldByFileLoadFunctor(const std::string& filePath, const InFieldRepresentationType* inFieldRepresentation);
        ~FieldByFileLoadFunctor() override = default;

        void PrintSelf(std::ostream& os, itk::Indent indent) const override;

      private:
        const std::string _fieldFilePath;
      };
    } // namespace functors

    /** Descriptor of the grid stored in an image file's header, read without
     * the pixel data. Throws itk::ImageFileReaderException for a missing or
     * unreadable file, DimRepresentationException for a file of another
     * dimension and RepresentationException for values that describe no grid. */
    template <unsigned int VDimension>
    typename FieldRepresentationDescriptor<VDimension>::Pointer createFieldRepresentationOfMetaImageFile(
      const std::string& filePath);
  } // namespace core
} // namespace crg

#include "crgFieldByFileLoadFunctor.tpp"

#endif
