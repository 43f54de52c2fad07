#ifndef CRG_GENERIC_FIELD_GENERATING_COMBINATION_FUNCTOR_H
#define CRG_GENERIC_FIELD_GENERATING_COMBINATION_FUNCTOR_H

#include "crgCombinationFunctorInterface.h"
#include "crgTransformGenerationFunctor.h"

namespace crg
{
  namespace core
  {
    namespace functors
    {
      /** The functor of a combined kernel: it holds the two chained kernels and
       * generates, over its field representation, the displacement field of
       * the chain (crg::core::GenericKernelCombinationFieldSource) wrapped into
       * a field transform. Its null point is the padding of voxels that a
       * kernel cannot map, and the null point of the generated transform.
       * Thread rule: no locks; the setters are called before the functor is
       * handed to a kernel. */
      template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions>
      class GenericFieldGeneratingCombinationFunctor
        : public TransformGenerationFunctor<VInputDimensions, VOutputDimensions>,
          public CombinationFunctorInterface<VInputDimensions, VInterimDimensions, VOutputDimensions>
      {
      public:
        using Self =
          GenericFieldGeneratingCombinationFunctor<VInputDimensions, VInterimDimensions, VOutputDimensions>;
        using Superclass = TransformGenerationFunctor<VInputDimensions, VOutputDimensions>;
        using CombinationInterfaceType =
          CombinationFunctorInterface<VInputDimensions, VInterimDimensions, VOutputDimensions>;
        using Pointer = itk::SmartPointer<Self>;
        using ConstPointer = itk::SmartPointer<const Self>;

        itkTypeMacro(GenericFieldGeneratingCombinationFunctor, TransformGenerationFunctor);

        using typename CombinationInterfaceType::SourceKernel1BaseType;
        using typename CombinationInterfaceType::SourceKernel2BaseType;
        using typename Superclass::InFieldRepresentationType;
        using typename Superclass::NullPointType;
        using typename Superclass::TransformModelPointer;

        /** A functor over both kernels (either may be null) and the
         * representation, with the default null-point settings. Made directly,
         * without the object factory. */
        static Pointer New(const SourceKernel1BaseType* kernel1, const SourceKernel2BaseType* kernel2,
                           const InFieldRepresentationType* fieldRepresentation);

        /** A functor with the same kernels and representation; the null-point
         * settings are the defaults. */
        ::itk::LightObject::Pointer CreateAnother() const override;

        /** The chain's displacement field over the representation as a field
         * transform with a null-vector-aware interpolator. Throws
         * crg::core::RepresentationException when no representation is set. */
        TransformModelPointer generateTransform() const override;

        const SourceKernel1BaseType* get1stSourceKernelBase() const override;
        const SourceKernel2BaseType* get2ndSourceKernelBase() const override;

      protected:
        GenericFieldGeneratingCombinationFunctor(const SourceKernel1BaseType* kernel1,
                                                 const SourceKernel2BaseType* kernel2,
                                                 const InFieldRepresentationType* fieldRepresentation);
        ~GenericFieldGeneratingCombinationFunctor() override;

        void PrintSelf(std::ostream& os, itk::Indent indent) const override;

      private:
        typename SourceKernel1BaseType::ConstPointer _spKernel1;
        typename SourceKernel2BaseType::ConstPointer _spKernel2;
      };

      extern template class GenericFieldGeneratingCombinationFunctor<3, 3, 3>;
    } // namespace functors
  } // namespace core
} // namespace crg

#include "crgGenericFieldGeneratingCombinationFunctor.tpp"

#endif
