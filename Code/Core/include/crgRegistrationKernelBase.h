#ifndef CRG_REGISTRATION_KERNEL_BASE_H
#define CRG_REGISTRATION_KERNEL_BASE_H

#include "crgDimensionlessRegistrationKernelBase.h"
#include "crgFieldRepresentationDescriptor.h"

#include "itkPoint.h"

namespace crg
{
  namespace core
  {
    /** The interface of every kernel: one direction of a registration, mapping
     * points of the input space (I dimensions) into the output space (O).
     * Callers map through the non-virtual mapPoint, which zeroes the output
     * point of an unmappable point. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class RegistrationKernelBase : public DimensionlessRegistrationKernelBase
    {
    public:
      using Self = RegistrationKernelBase<VInputDimensions, VOutputDimensions>;
      using Superclass = DimensionlessRegistrationKernelBase;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkTypeMacro(RegistrationKernelBase, DimensionlessRegistrationKernelBase);

      static constexpr unsigned int InputDimensions = VInputDimensions;
      static constexpr unsigned int OutputDimensions = VOutputDimensions;

      using InputPointType = itk::Point<double, VInputDimensions>;
      using OutputPointType = itk::Point<double, VOutputDimensions>;
      using RepresentationDescriptorType = FieldRepresentationDescriptor<VInputDimensions>;
      using RepresentationDescriptorPointer = typename RepresentationDescriptorType::Pointer;
      using RepresentationDescriptorConstPointer = typename RepresentationDescriptorType::ConstPointer;

      /** True exactly when getLargestPossibleRepresentation reports a region. */
      bool hasLimitedRepresentation() const override;

      unsigned int getInputDimensions() const override;
      unsigned int getOutputDimensions() const override;

      /** The region of the input space beyond which the mapping is not
       * defined; null when the kernel is not limited. */
      virtual RepresentationDescriptorConstPointer getLargestPossibleRepresentation() const = 0;

      /** Maps the point; false for an unmappable point (the kernel has no
       * mapping, or the result is the kernel's null point). */
      virtual bool doMapPoint(const InputPointType& inPoint, OutputPointType& outPoint) const = 0;

      /** doMapPoint, with every coordinate of the output point set to 0 when
       * the point is unmappable. */
      bool mapPoint(const InputPointType& inPoint, OutputPointType& outPoint) const
      {
        const bool result = this->doMapPoint(inPoint, outPoint);
        if (!result)
        {
          outPoint.Fill(0.0);
        }
        return result;
      }

      RegistrationKernelBase(const Self&) = delete;
      void operator=(const Self&) = delete;

    protected:
      RegistrationKernelBase() = default;
      ~RegistrationKernelBase() override = default;

      void PrintSelf(std::ostream& os, itk::Indent indent) const override;
    };

    extern template class RegistrationKernelBase<2, 2>;
    extern template class RegistrationKernelBase<3, 3>;
    extern template class RegistrationKernelBase<2, 3>;
    extern template class RegistrationKernelBase<3, 2>;
  } // namespace core
} // namespace crg

#include "crgRegistrationKernelBase.tpp"

#endif
