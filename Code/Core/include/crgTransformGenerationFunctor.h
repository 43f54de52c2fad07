#ifndef CRG_TRANSFORM_GENERATION_FUNCTOR_H
#define CRG_TRANSFORM_GENERATION_FUNCTOR_H

#include "crgFieldRepresentationDescriptor.h"

#include "itkObject.h"
#include "itkPoint.h"
#include "itkTransform.h"

namespace crg
{
  namespace core
  {
    namespace functors
    {
      /** Produces the transform model of a lazy kernel on demand, and knows
       * before that the region its field covers (its in-field representation)
       * and its null-point settings.
       * Thread rule: no locks; the null-point setters are called before the
       * functor is handed to a kernel, after that it is only read. */
      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      class TransformGenerationFunctor : public itk::Object
      {
      public:
        using Self = TransformGenerationFunctor<VInputDimensions, VOutputDimensions>;
        using Superclass = itk::Object;
        using Pointer = itk::SmartPointer<Self>;
        using ConstPointer = itk::SmartPointer<const Self>;

        itkTypeMacro(TransformGenerationFunctor, itk::Object);

        using TransformModelType = itk::Transform<double, VInputDimensions, VOutputDimensions>;
        using TransformModelPointer = typename TransformModelType::Pointer;
        using InFieldRepresentationType = FieldRepresentationDescriptor<VInputDimensions>;
        using InFieldRepresentationConstPointer = typename InFieldRepresentationType::ConstPointer;
        using NullPointType = itk::Point<double, VOutputDimensions>;

        /** A new, complete transform model; throws when it cannot be made. */
        virtual TransformModelPointer generateTransform() const = 0;

        /** Stores the point and marks the functor modified when it differs. */
        virtual void setNullPoint(const NullPointType& nullPoint);
        virtual NullPointType getNullPoint() const;
        /** Stores the flag and marks the functor modified when it differs. */
        virtual void setNullPointUsage(bool use);
        virtual bool getNullPointUsage() const;

        /** The region the generated field will cover; may be null. */
        const InFieldRepresentationType* getInFieldRepresentation() const;

        TransformGenerationFunctor(const Self&) = delete;
        void operator=(const Self&) = delete;

      protected:
        /** The representation may be null; the null point defaults to the
         * lowest double in every coordinate, its usage to false. */
        explicit TransformGenerationFunctor(const InFieldRepresentationType* inFieldRepresentation);
        ~TransformGenerationFunctor() override = default;

        void PrintSelf(std::ostream& os, itk::Indent indent) const override;

      private:
        InFieldRepresentationConstPointer _spInFieldRepresentation;
        NullPointType _nullPoint;
        bool _useNullPoint = false;
      };

      extern template class TransformGenerationFunctor<2, 2>;
      extern template class TransformGenerationFunctor<3, 3>;
    } // namespace functors
  } // namespace core
} // namespace crg

#include "crgTransformGenerationFunctor.tpp"

#endif
