#ifndef CRG_DIMENSIONLESS_REGISTRATION_KERNEL_BASE_H
#define CRG_DIMENSIONLESS_REGISTRATION_KERNEL_BASE_H

#include "itkObject.h"

#include <ostream>

namespace crg
{
  namespace core
  {
    /** What every kernel (the direct or inverse mapping of a registration) is,
     * whatever its dimensions. */
    class DimensionlessRegistrationKernelBase : public itk::Object
    {
    public:
      using Self = DimensionlessRegistrationKernelBase;
      using Superclass = itk::Object;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkTypeMacro(DimensionlessRegistrationKernelBase, itk::Object);

      virtual bool hasLimitedRepresentation() const = 0;
      /** Makes the kernel's mapping ready (for example generates a lazy field). */
      virtual void precomputeKernel() const = 0;
      virtual unsigned int getInputDimensions() const = 0;
      virtual unsigned int getOutputDimensions() const = 0;

      DimensionlessRegistrationKernelBase(const Self&) = delete;
      Self& operator=(const Self&) = delete;

    protected:
      DimensionlessRegistrationKernelBase();
      ~DimensionlessRegistrationKernelBase() override;

      void PrintSelf(std::ostream& os, itk::Indent indent) const override;
    };

    /** The kernel's ITK printout. */
    std::ostream& operator<<(std::ostream& os, const DimensionlessRegistrationKernelBase& kernel);
  } // namespace core
} // namespace crg

#endif
