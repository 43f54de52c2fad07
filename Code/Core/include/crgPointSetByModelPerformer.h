#ifndef CRG_POINT_SET_BY_MODEL_PERFORMER_H
#define CRG_POINT_SET_BY_MODEL_PERFORMER_H

#include "crgMappingPerformerBase.h"
#include "crgPointSetMappingPerformerRequest.h"
#include "crgRegistrationKernel.h"

#include <string>

namespace crg
{
  namespace core
  {
    /** Maps every point of the request's point set from the moving into the
     * target space through the transform model of the registration's direct
     * kernel; point data are copied. Stateless; one instance serves every
     * thread. */
    template <class TRegistration, class TInputPointSet, class TResultPointSet>
    class PointSetByModelPerformer
      : public MappingPerformerBase<PointSetMappingPerformerRequest<TRegistration, TInputPointSet, TResultPointSet>>
    {
    public:
      using Self = PointSetByModelPerformer<TRegistration, TInputPointSet, TResultPointSet>;
      using Superclass =
        MappingPerformerBase<PointSetMappingPerformerRequest<TRegistration, TInputPointSet, TResultPointSet>>;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;
      itkTypeMacro(PointSetByModelPerformer, MappingPerformerBase);
      itkNewMacro(Self);

      using typename Superclass::RequestType;
      using typename Superclass::ResultDataPointer;
      using RegistrationType = TRegistration;
      using InputPointSetType = TInputPointSet;
      using ResultPointSetType = TResultPointSet;
      static constexpr unsigned int MovingDimensions = RegistrationType::MovingDimensions;
      static constexpr unsigned int TargetDimensions = RegistrationType::TargetDimensions;
      using DirectKernelType = RegistrationKernel<MovingDimensions, TargetDimensions>;

      /** Accepts a request with an input point set whose registration has a
       * model-based direct kernel. */
      bool canHandleRequest(const RequestType& request) const override;
      std::string getProviderName() const override;
      std::string getDescription() const override;
      /** The mapped point set (same identifiers, point data copied). A point
       * the kernel cannot map (a field kernel's null point) gets the request's
       * error value as its point datum, or the mapping throws when the request
       * says so. An input without point container gives an empty result.
       * Throws crg::core::ServiceException on a request it cannot serve. */
      ResultDataPointer performMapping(const RequestType& request) const override;

      static std::string getStaticProviderName();

    protected:
      PointSetByModelPerformer() = default;
      ~PointSetByModelPerformer() override = default;
    };
  } // namespace core
} // namespace crg

#include "crgPointSetByModelPerformer.tpp"

#endif
