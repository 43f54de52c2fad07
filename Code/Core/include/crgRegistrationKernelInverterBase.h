#ifndef CRG_REGISTRATION_KERNEL_INVERTER_BASE_H
#define CRG_REGISTRATION_KERNEL_INVERTER_BASE_H

#include "crgFieldRepresentationDescriptor.h"
#include "crgRegistrationKernelBase.h"
#include "crgServiceProvider.h"

#include "itkPoint.h"

#include <sstream>
#include <string>

namespace crg
{
  namespace core
  {
    /** Provider kind of the kernel-inverter stack: turns a kernel (I to O) into
     * a kernel of the opposite direction. The request is the kernel itself.
     * Thread rule: providers are shared by every user of the stack and keep no
     * state between calls. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class RegistrationKernelInverterBase
      : public services::ServiceProvider<RegistrationKernelBase<VInputDimensions, VOutputDimensions>>
    {
    public:
      using Self = RegistrationKernelInverterBase<VInputDimensions, VOutputDimensions>;
      using Superclass = services::ServiceProvider<RegistrationKernelBase<VInputDimensions, VOutputDimensions>>;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkTypeMacro(RegistrationKernelInverterBase, ServiceProvider);

      using KernelBaseType = RegistrationKernelBase<VInputDimensions, VOutputDimensions>;
      using InverseKernelBaseType = RegistrationKernelBase<VOutputDimensions, VInputDimensions>;
      using InverseKernelBasePointer = typename InverseKernelBaseType::Pointer;
      using FieldRepresentationType = FieldRepresentationDescriptor<VInputDimensions>;
      using InverseFieldRepresentationType = FieldRepresentationDescriptor<VOutputDimensions>;
      /** A point of the inverse kernel's output space. */
      using NullPointType = itk::Point<double, VInputDimensions>;

      /** The inverse of the kernel. pFieldRepresentation is the region of the
       * kernel's field, pInverseFieldRepresentation the region the inverse
       * kernel's field shall cover (either may be null); the null-point
       * settings are those of a generated inverse field. */
      virtual InverseKernelBasePointer invertKernel(const KernelBaseType& kernel,
                                                    const FieldRepresentationType* pFieldRepresentation,
                                                    const InverseFieldRepresentationType* pInverseFieldRepresentation,
                                                    bool useNullPoint, const NullPointType& nullPoint) const = 0;

    protected:
      /** className, then "<I,O>". */
      static std::string composeProviderName(const char* className)
      {
        std::ostringstream name;
        name << className << "<" << VInputDimensions << "," << VOutputDimensions << ">";
        return name.str();
      }

      /** className, then both dimensions by name and a full stop. */
      static std::string composeDescription(const char* className)
      {
        std::ostringstream description;
        description << className << ", InputDimension: " << VInputDimensions
                    << ", OutputDimension: " << VOutputDimensions << ".";
        return description.str();
      }

      RegistrationKernelInverterBase() = default;
      ~RegistrationKernelInverterBase() override = default;
    };

    // Instantiated in libCRGCore (with the inverter stacks).
    extern template class services::ServiceProvider<RegistrationKernelBase<2, 2>>;
    extern template class services::ServiceProvider<RegistrationKernelBase<3, 3>>;
    extern template class RegistrationKernelInverterBase<2, 2>;
    extern template class RegistrationKernelInverterBase<3, 3>;
  } // namespace core
} // namespace crg

#endif
