#ifndef CRG_FIELD_BY_FIELD_INVERSION_FUNCTOR_H
#define CRG_FIELD_BY_FIELD_INVERSION_FUNCTOR_H

#include "crgGenericVectorFieldTransform.h"
#include "crgRegistrationKernel.h"
#include "crgTransformGenerationFunctor.h"

#include <cstdint>

namespace crg
{
  namespace core
  {
    namespace functors
    {
      /** Inverts the displacement field of a source kernel (I to O) into a
       * field of the opposite direction (O to I), by the iterative search of
       * itk::crg::MultiThreadedIterativeInverseDisplacementFieldImageFilter. */
      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      class FieldByFieldInversionFunctorHelper
      {
      public:
        using SourceKernelType = RegistrationKernel<VInputDimensions, VOutputDimensions>;
        using InverseTransformType = itk::GenericVectorFieldTransform<double, VOutputDimensions, VInputDimensions>;
        using InverseTransformPointer = typename InverseTransformType::Pointer;
        using InverseFieldType = typename InverseTransformType::DisplacementFieldType;
        using InverseFieldPointer = typename InverseFieldType::Pointer;
        using FieldRepresentationType = FieldRepresentationDescriptor<VOutputDimensions>;
        using NullPointType = itk::Point<double, VInputDimensions>;

        /** A new field transform holding the inverse of the source kernel's
         * field, on the grid of that field (the representation is not read).
         * Throws crg::core::ExceptionObject when the source kernel has no
         * field transform as its model. */
        static InverseTransformPointer generate(const SourceKernelType* sourceKernel,
                                                const FieldRepresentationType* fieldRepresentation,
                                                double stopValue, uint32_t numberOfIterations);

        /** Whether the field lies on the grid of the representation (same
         * number of points, and origin, spacing and direction equal up to
         * rounding noise). */
        static bool isOnRepresentedGrid(const InverseFieldType& field, const FieldRepresentationType& representation);

        /** The field sampled on the grid of the representation: linear
         * interpolation (null-vector aware) where a grid point lies in the
         * field, elsewhere the null vector when useNullPoint is on, else the
         * zero vector (a field transform is the identity outside its field). */
        static InverseFieldPointer resampleOntoRepresentation(const InverseFieldType& field,
                                                              const FieldRepresentationType& representation,
                                                              bool useNullPoint, const NullPointType& nullPoint);
      };

      /** Generates the inverse of a source kernel whose model is a displacement
       * field: the transform-generation functor of the inverting kernel that
       * the default kernel inverter makes for such kernels.
       *
       * The generated field always covers the functor's field representation
       * (which the inverting kernel reports as its largest possible
       * representation): when the representation's grid differs from the
       * source field's grid, the inverted field is resampled onto it.
       *
       * Thread rule: no locks; it only reads its settings and its source
       * kernel. The setters are called before the functor is handed to a
       * kernel. */
      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      class FieldByFieldInversionFunctor : public TransformGenerationFunctor<VOutputDimensions, VInputDimensions>
      {
      public:
        using Self = FieldByFieldInversionFunctor<VInputDimensions, VOutputDimensions>;
        using Superclass = TransformGenerationFunctor<VOutputDimensions, VInputDimensions>;
        using Pointer = itk::SmartPointer<Self>;
        using ConstPointer = itk::SmartPointer<const Self>;

        itkTypeMacro(FieldByFieldInversionFunctor, TransformGenerationFunctor);

        using HelperType = FieldByFieldInversionFunctorHelper<VInputDimensions, VOutputDimensions>;
        using SourceKernelType = RegistrationKernel<VInputDimensions, VOutputDimensions>;
        using SourceKernelConstPointer = typename SourceKernelType::ConstPointer;
        using typename Superclass::InFieldRepresentationType;
        using typename Superclass::NullPointType;
        using typename Superclass::TransformModelPointer;

        /** A functor over the source kernel whose generated field is declared to
         * cover the representation (both may be null). Made directly, without
         * the object factory. */
        static Pointer New(const SourceKernelType* sourceKernel, const InFieldRepresentationType* fieldRepresentation);

        /** A functor with the same source, representation, iterations and stop
         * value; the null-point settings are the defaults. */
        ::itk::LightObject::Pointer CreateAnother() const override;

        /** The inverse field as a field transform with a null-vector-aware
         * interpolator and the functor's null-point settings. */
        TransformModelPointer generateTransform() const override;

        /** Plain assignments (the functor is not marked modified). */
        void setNumberOfIterations(uint64_t numberOfIterations);
        uint64_t getNumberOfIterations() const;
        void setStopValue(double stopValue);
        double getStopValue() const;

        const SourceKernelType* getSourceKernel() const;

      protected:
        FieldByFieldInversionFunctor(const SourceKernelType* sourceKernel,
                                     const InFieldRepresentationType* fieldRepresentation);
        ~FieldByFieldInversionFunctor() override = default;

        void PrintSelf(std::ostream& os, itk::Indent indent) const override;

      private:
        SourceKernelConstPointer _spSourceKernel;
        uint64_t _numberOfIterations = 20;
        double _stopValue = 0.0;
      };

      extern template class FieldByFieldInversionFunctorHelper<2, 2>;
      extern template class FieldByFieldInversionFunctorHelper<3, 3>;
      extern template class FieldByFieldInversionFunctor<2, 2>;
      extern template class FieldByFieldInversionFunctor<3, 3>;
    } // namespace functors
  } // namespace core
} // namespace crg

#include "crgFieldByFieldInversionFunctor.tpp"

#endif
