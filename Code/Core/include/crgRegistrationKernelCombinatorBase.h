#ifndef CRG_REGISTRATION_KERNEL_COMBINATOR_BASE_H
#define CRG_REGISTRATION_KERNEL_COMBINATOR_BASE_H

#include "crgFieldRepresentationDescriptor.h"
#include "crgRegistrationCombinationRequest.h"
#include "crgServiceProvider.h"

#include "itkVector.h"

#include <sstream>
#include <string>

namespace crg
{
  namespace core
  {
    /** Provider kind of the kernel-combinator stack: turns a pair of kernels
     * (input to interim, interim to output) into one kernel from input to
     * output.
     * Thread rule: providers are shared by every user of the stack and keep no
     * state. */
    template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions>
    class RegistrationKernelCombinatorBase
      : public services::ServiceProvider<
          RegistrationCombinationRequest<VInputDimensions, VInterimDimensions, VOutputDimensions>>
    {
    public:
      using Self = RegistrationKernelCombinatorBase<VInputDimensions, VInterimDimensions, VOutputDimensions>;
      using Superclass = services::ServiceProvider<
        RegistrationCombinationRequest<VInputDimensions, VInterimDimensions, VOutputDimensions>>;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkTypeMacro(RegistrationKernelCombinatorBase, ServiceProvider);

      static constexpr unsigned int InputDimensions = VInputDimensions;
      static constexpr unsigned int InterimDimensions = VInterimDimensions;
      static constexpr unsigned int OutputDimensions = VOutputDimensions;

      using RequestType = RegistrationCombinationRequest<VInputDimensions, VInterimDimensions, VOutputDimensions>;
      using CombinedKernelBaseType = RegistrationKernelBase<VInputDimensions, VOutputDimensions>;
      using CombinedKernelBasePointer = typename CombinedKernelBaseType::Pointer;
      using FieldRepresentationType = FieldRepresentationDescriptor<VInputDimensions>;
      using PaddingVectorType = itk::Vector<double, VOutputDimensions>;

      /** A new kernel from input to output that applies kernel1 and then
       * kernel2. A combinator that generates a field represents it over the
       * field representation (may be null) and gives voxels that a kernel
       * cannot map the padding vector when usePadding is on. */
      virtual CombinedKernelBasePointer combineKernels(const RequestType& request,
                                                       const FieldRepresentationType* pFieldRepresentation,
                                                       bool usePadding,
                                                       const PaddingVectorType& paddingVector) const = 0;

    protected:
      /** className, then "<" and the three dimensions separated by "," and ">". */
      static std::string composeProviderName(const char* className)
      {
        std::ostringstream name;
        name << className << "<" << VInputDimensions << "," << VInterimDimensions << "," << VOutputDimensions << ">";
        return name.str();
      }

      /** className, then the three dimensions by name and a full stop. */
      static std::string composeDescription(const char* className)
      {
        std::ostringstream description;
        description << className << ", VInputDimensions: " << VInputDimensions
                    << ", VInterimDimensions: " << VInterimDimensions << ", VOutputDimensions: " << VOutputDimensions
                    << ".";
        return description.str();
      }

      RegistrationKernelCombinatorBase() = default;
      ~RegistrationKernelCombinatorBase() override = default;
    };

    // Instantiated in libCRGCore (with the combinator stack).
    extern template class services::ServiceProvider<RegistrationCombinationRequest<3, 3, 3>>;
    extern template class RegistrationKernelCombinatorBase<3, 3, 3>;
  } // namespace core
} // namespace crg

#endif
