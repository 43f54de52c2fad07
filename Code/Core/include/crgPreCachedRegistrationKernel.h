#ifndef CRG_PRE_CACHED_REGISTRATION_KERNEL_H
#define CRG_PRE_CACHED_REGISTRATION_KERNEL_H

#include "crgGenericVectorFieldTransform.h"
#include "crgPreCachedRegistrationKernelInterface.h"
#include "crgRegistrationKernel.h"

namespace crg
{
  namespace core
  {
    /** A model-based kernel holding a ready transform model handed in from
     * outside (algorithm results, stored matrix kernels, fields loaded at once,
     * analytic inverses). The model is shared with whoever else holds it.
     * Thread rule: no locks; any number of threads may map at once while
     * nobody calls setTransformModel. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class PreCachedRegistrationKernel
      : public RegistrationKernel<VInputDimensions, VOutputDimensions>,
        public PreCachedRegistrationKernelInterface<VInputDimensions, VOutputDimensions>
    {
    public:
      using Self = PreCachedRegistrationKernel<VInputDimensions, VOutputDimensions>;
      using Superclass = RegistrationKernel<VInputDimensions, VOutputDimensions>;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkNewMacro(Self);
      itkTypeMacro(PreCachedRegistrationKernel, RegistrationKernel);

      using typename Superclass::InputPointType;
      using typename Superclass::OutputPointType;
      using typename Superclass::TransformType;
      using typename Superclass::TransformPointer;
      using typename Superclass::RepresentationDescriptorConstPointer;
      using FieldTransformType = itk::GenericVectorFieldTransform<double, VInputDimensions, VOutputDimensions>;

      /** Shares the model; does not mark the kernel modified. */
      void setTransformModel(TransformType* transform) override;

      const TransformType* getTransformModel() const override;
      bool transformExists() const override;
      bool checkAndPrepareTransform() const override;

      /** The grid of the model's displacement field; null for models without
       * a field. Throws when no model is set. */
      RepresentationDescriptorConstPointer getLargestPossibleRepresentation() const override;

      /** The field transform's settings; false / the lowest double in every
       * coordinate for other models. */
      bool usesNullPoint() const override;
      OutputPointType getNullPoint() const override;

      /** As the model-based kernel maps, without the virtual detours per point. */
      bool doMapPoint(const InputPointType& inPoint, OutputPointType& outPoint) const override;

    protected:
      PreCachedRegistrationKernel();
      ~PreCachedRegistrationKernel() override;

      /** A new kernel sharing this kernel's model. */
      ::itk::LightObject::Pointer InternalClone() const override;

      void PrintSelf(std::ostream& os, itk::Indent indent) const override;

    private:
      TransformPointer _transformModel;
      /** The model as field transform (null for other models), found once when
       * the model is set instead of on every mapped point. */
      const FieldTransformType* _fieldModel = nullptr;
    };

    extern template class PreCachedRegistrationKernel<2, 2>;
    extern template class PreCachedRegistrationKernel<3, 3>;
  } // namespace core
} // namespace crg

#include "crgPreCachedRegistrationKernel.tpp"

#endif
