#ifndef CRG_FIELD_BY_MODEL_INVERSION_FUNCTOR_H
#define CRG_FIELD_BY_MODEL_INVERSION_FUNCTOR_H

#include "crgGenericVectorFieldTransform.h"
#include "crgTransformGenerationFunctor.h"

#include "itkTransform.h"

#include <cstdint>

namespace crg
{
  namespace core
  {
    namespace functors
    {
      /** Samples the inverse of a transform model on the grid of a field
       * representation (itk::crg::IterativeInverseTransformToDisplacementFieldSource)
       * and wraps it into a field transform. */
      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      class FieldByModelInversionFunctorHelper
      {
      public:
        using ModelType = itk::Transform<double, VInputDimensions, VOutputDimensions>;
        using InverseTransformType = itk::GenericVectorFieldTransform<double, VOutputDimensions, VInputDimensions>;
        using InverseTransformPointer = typename InverseTransformType::Pointer;
        using FieldRepresentationType = FieldRepresentationDescriptor<VOutputDimensions>;

        /** A new field transform (still with ITK's plain linear interpolator)
         * holding the sampled inverse of the model. Throws
         * crg::core::ExceptionObject for a missing representation; a missing
         * model fails in the source with ITK's "Transform is missing.". */
        static InverseTransformPointer generate(const ModelType* model,
                                                const FieldRepresentationType* fieldRepresentation,
                                                double stopValue, uint32_t numberOfIterations);
      };

      /** Generates the inverse of a transform model that has no closed-form
       * inverse, as a displacement field over the functor's field
       * representation: the transform-generation functor of the inverting
       * kernel that the default kernel inverter makes for such models.
       *
       * Thread rule: no locks; the search runs in the thread that generates.
       * The setters are called before the functor is handed to a kernel. */
      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      class FieldByModelInversionFunctor : public TransformGenerationFunctor<VOutputDimensions, VInputDimensions>
      {
      public:
        using Self = FieldByModelInversionFunctor<VInputDimensions, VOutputDimensions>;
        using Superclass = TransformGenerationFunctor<VOutputDimensions, VInputDimensions>;
        using Pointer = itk::SmartPointer<Self>;
        using ConstPointer = itk::SmartPointer<const Self>;

        itkTypeMacro(FieldByModelInversionFunctor, TransformGenerationFunctor);

        using HelperType = FieldByModelInversionFunctorHelper<VInputDimensions, VOutputDimensions>;
        using SourceModelType = itk::Transform<double, VInputDimensions, VOutputDimensions>;
        using SourceModelConstPointer = typename SourceModelType::ConstPointer;
        using typename Superclass::InFieldRepresentationType;
        using typename Superclass::NullPointType;
        using typename Superclass::TransformModelPointer;

        /** A functor inverting the model over the representation (both may be
         * null). Made directly, without the object factory. */
        static Pointer New(const SourceModelType* model, const InFieldRepresentationType* inverseFieldRepresentation);

        /** A functor with the same model, representation, iterations and stop
         * value; the null-point settings are the defaults. */
        ::itk::LightObject::Pointer CreateAnother() const override;

        /** A new field transform of the sampled inverse, with a
         * null-vector-aware interpolator and the functor's null-point
         * settings. */
        TransformModelPointer generateTransform() const override;

        /** Plain assignments (the functor is not marked modified). */
        void setNumberOfIterations(uint64_t numberOfIterations);
        uint64_t getNumberOfIterations() const;
        /** A distance in the model's physical units. */
        void setStopValue(double stopValue);
        double getStopValue() const;

        const SourceModelType* getSourceModel() const;

      protected:
        FieldByModelInversionFunctor(const SourceModelType* model,
                                     const InFieldRepresentationType* inverseFieldRepresentation);
        ~FieldByModelInversionFunctor() override = default;

        void PrintSelf(std::ostream& os, itk::Indent indent) const override;

      private:
        SourceModelConstPointer _spSourceModel;
        uint64_t _numberOfIterations = 20;
        double _stopValue = 0.0;
      };

      extern template class FieldByModelInversionFunctorHelper<2, 2>;
      extern template class FieldByModelInversionFunctorHelper<3, 3>;
      extern template class FieldByModelInversionFunctor<2, 2>;
      extern template class FieldByModelInversionFunctor<3, 3>;
    } // namespace functors
  } // namespace core
} // namespace crg

#include "crgFieldByModelInversionFunctor.tpp"

#endif
