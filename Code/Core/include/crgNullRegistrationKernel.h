#ifndef CRG_NULL_REGISTRATION_KERNEL_H
#define CRG_NULL_REGISTRATION_KERNEL_H

#include "crgRegistrationKernelBase.h"

namespace crg
{
  namespace core
  {
    /** A kernel without any mapping: every point is unmappable. It exists for
     * every dimension pair, so registrations between a 2D and a 3D space can
     * be held, read and written. Stateless; any number of threads and
     * registrations may share one. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class NullRegistrationKernel : public RegistrationKernelBase<VInputDimensions, VOutputDimensions>
    {
    public:
      using Self = NullRegistrationKernel<VInputDimensions, VOutputDimensions>;
      using Superclass = RegistrationKernelBase<VInputDimensions, VOutputDimensions>;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkNewMacro(Self);
      itkTypeMacro(NullRegistrationKernel, RegistrationKernelBase);

      using typename Superclass::InputPointType;
      using typename Superclass::OutputPointType;
      using typename Superclass::RepresentationDescriptorConstPointer;

      /** Always throws: a null kernel has nothing to precompute. */
      void precomputeKernel() const override;

      /** Always null. */
      RepresentationDescriptorConstPointer getLargestPossibleRepresentation() const override;

      /** Always false; the output point is not written. */
      bool doMapPoint(const InputPointType& inPoint, OutputPointType& outPoint) const override;

    protected:
      NullRegistrationKernel() = default;
      ~NullRegistrationKernel() override = default;

      /** A new null kernel (there is no state to copy). */
      ::itk::LightObject::Pointer InternalClone() const override;
    };

    extern template class NullRegistrationKernel<2, 2>;
    extern template class NullRegistrationKernel<3, 3>;
    extern template class NullRegistrationKernel<2, 3>;
    extern template class NullRegistrationKernel<3, 2>;
  } // namespace core
} // namespace crg

#include "crgNullRegistrationKernel.tpp"

#endif
