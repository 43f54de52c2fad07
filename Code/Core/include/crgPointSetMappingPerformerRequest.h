#ifndef CRG_POINT_SET_MAPPING_PERFORMER_REQUEST_H
#define CRG_POINT_SET_MAPPING_PERFORMER_REQUEST_H

#include "crgMappingPerformerRequestBase.h"

#include <ostream>

namespace crg
{
  namespace core
  {
    /** Request of a point-set mapping: registration, input point set, whether
     * an unmappable point is an error and the point datum such a point gets. */
    template <class TRegistration, class TInputPointSet, class TResultPointSet>
    class PointSetMappingPerformerRequest
      : public MappingPerformerRequestBase<TRegistration, TInputPointSet, TResultPointSet>
    {
    public:
      using Superclass = MappingPerformerRequestBase<TRegistration, TInputPointSet, TResultPointSet>;
      using typename Superclass::RegistrationType;
      using InputPointSetType = TInputPointSet;
      using ResultPointSetType = TResultPointSet;
      using ErrorValueType = typename ResultPointSetType::PixelType;

      PointSetMappingPerformerRequest(const RegistrationType* registration, const InputPointSetType* inputPointSet,
                                      bool throwOnMappingError, const ErrorValueType& errorValue)
        : Superclass(registration, inputPointSet), _throwOnMappingError(throwOnMappingError), _errorValue(errorValue)
      {
      }

      PointSetMappingPerformerRequest(const PointSetMappingPerformerRequest&) = default;

      bool _throwOnMappingError;
      ErrorValueType _errorValue;
    };

    /** The request's text form: "Registration: ", "Input data: ",
     * "ThrowOnMappingError: " and "Error value: ", one line each. */
    template <class TRegistration, class TInputPointSet, class TResultPointSet>
    std::ostream& operator<<(
      std::ostream& os, const PointSetMappingPerformerRequest<TRegistration, TInputPointSet, TResultPointSet>& request)
    {
      os << "Registration: ";
      printObjectOrNull(os, request._spRegistration.GetPointer());
      os << std::endl << "Input data: ";
      printObjectOrNull(os, request._spInputData.GetPointer());
      os << std::endl;
      os << "ThrowOnMappingError: " << request._throwOnMappingError << std::endl;
      os << "Error value: " << printablePixelValue(request._errorValue) << std::endl;
      return os;
    }
  } // namespace core
} // namespace crg

#endif
