#ifndef CRG_INVERTING_REGISTRATION_KERNEL_H
#define CRG_INVERTING_REGISTRATION_KERNEL_H

#include "crgLazyRegistrationKernel.h"

namespace crg
{
  namespace core
  {
    /** The inverse of a source kernel (the kernel of the opposite direction): a
     * lazy kernel whose field is produced by an inversion functor on first use.
     * It keeps its source kernel for its whole life, so that a writer can store
     * it as the inverse of that source.
     * Thread rule: as the lazy kernel; the source kernel is set right after
     * creation and only read afterwards. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class InvertingRegistrationKernel : public LazyRegistrationKernel<VInputDimensions, VOutputDimensions>
    {
    public:
      using Self = InvertingRegistrationKernel<VInputDimensions, VOutputDimensions>;
      using Superclass = LazyRegistrationKernel<VInputDimensions, VOutputDimensions>;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      // Cloning is the lazy kernel's (a plain lazy kernel sharing functor and
      // model), so Clone() is inherited and answers a LazyRegistrationKernel.
      itkSimpleNewMacro(Self);
      itkCreateAnotherMacro(Self);
      itkTypeMacro(InvertingRegistrationKernel, LazyRegistrationKernel);

      /** The kernel this kernel inverts: it maps the other way. */
      using SourceKernelType = RegistrationKernelBase<VOutputDimensions, VInputDimensions>;
      using SourceKernelConstPointer = typename SourceKernelType::ConstPointer;

      /** Holds the kernel; marks the object modified only when it changes. */
      virtual void setSourceKernel(const SourceKernelType* sourceKernel);
      /** The source kernel, null when none is set. */
      virtual const SourceKernelType* getSourceKernel() const;

    protected:
      InvertingRegistrationKernel() = default;
      ~InvertingRegistrationKernel() override = default;

      void PrintSelf(std::ostream& os, itk::Indent indent) const override;

    private:
      SourceKernelConstPointer _spSourceKernel;
    };

    extern template class InvertingRegistrationKernel<2, 2>;
    extern template class InvertingRegistrationKernel<3, 3>;
  } // namespace core
} // namespace crg

#include "crgInvertingRegistrationKernel.tpp"

#endif
