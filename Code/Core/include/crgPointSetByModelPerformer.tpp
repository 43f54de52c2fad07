#ifndef CRG_POINT_SET_BY_MODEL_PERFORMER_TPP
#define CRG_POINT_SET_BY_MODEL_PERFORMER_TPP

#include "crgExceptionObject.h"
#include "crgImageByModelPerformer.h"
#include "crgServiceException.h"

#include <sstream>

namespace crg
{
  namespace core
  {
    template <class TRegistration, class TInputPointSet, class TResultPointSet>
    bool PointSetByModelPerformer<TRegistration, TInputPointSet, TResultPointSet>::canHandleRequest(
      const RequestType& request) const
    {
      return request._spInputData.IsNotNull() &&
             detail::modelBasedDirectKernel<DirectKernelType>(request._spRegistration.GetPointer()) != nullptr;
    }

    template <class TRegistration, class TInputPointSet, class TResultPointSet>
    std::string PointSetByModelPerformer<TRegistration, TInputPointSet, TResultPointSet>::getStaticProviderName()
    {
      std::ostringstream stream;
      stream << "PointSetByModelPerformer<Registration<" << MovingDimensions << "," << TargetDimensions << ">>";
      return stream.str();
    }

    template <class TRegistration, class TInputPointSet, class TResultPointSet>
    std::string PointSetByModelPerformer<TRegistration, TInputPointSet, TResultPointSet>::getProviderName() const
    {
      return getStaticProviderName();
    }

    template <class TRegistration, class TInputPointSet, class TResultPointSet>
    std::string PointSetByModelPerformer<TRegistration, TInputPointSet, TResultPointSet>::getDescription() const
    {
      std::ostringstream stream;
      stream << "PointSetByModelPerformer, Registration<" << MovingDimensions << "," << TargetDimensions << ">";
      return stream.str();
    }

    template <class TRegistration, class TInputPointSet, class TResultPointSet>
    typename PointSetByModelPerformer<TRegistration, TInputPointSet, TResultPointSet>::ResultDataPointer
    PointSetByModelPerformer<TRegistration, TInputPointSet, TResultPointSet>::performMapping(
      const RequestType& request) const
    {
      const RegistrationType* registration = request._spRegistration.GetPointer();
      const auto* kernel = detail::modelBasedDirectKernel<DirectKernelType>(registration);
      if (kernel == nullptr)
      {
        std::ostringstream registrationText;
        printObjectOrNull(registrationText, registration);
        crgExceptionMacro(ServiceException, << "Error: cannot map point set. Reason: direct mapping kernel of "
                                               "registration is not model based. Registration: "
                                            << registrationText.str());
      }
      const auto* transform = kernel->getTransformModel();
      if (transform == nullptr)
      {
        std::ostringstream registrationText;
        printObjectOrNull(registrationText, registration);
        crgExceptionMacro(ServiceException, << "Error: cannot map point set. Reason: direct model based mapping "
                                               "kernel has no transform model. Check correct creation of the "
                                               "registration. Registration: "
                                            << registrationText.str());
      }
      if (request._spInputData.IsNull())
      {
        crgExceptionMacro(ServiceException,
                          << "Error: cannot map point set. Reason: no input point set defined in request. Request: "
                          << request);
      }

      const InputPointSetType* input = request._spInputData.GetPointer();
      ResultDataPointer result = ResultPointSetType::New();
      const auto* points = input->GetPoints();
      if (points == nullptr)
      {
        return result;
      }
      const auto* pointData = input->GetPointData();
      const bool checkNullPoint = kernel->usesNullPoint();

      typename InputPointSetType::PointIdentifier id = 0;
      for (auto it = points->Begin(); it != points->End(); ++it, ++id)
      {
        typename ResultPointSetType::PixelType datum{};
        const bool hasDatum = pointData != nullptr && pointData->IndexExists(id);
        if (hasDatum)
        {
          datum = pointData->ElementAt(id);
        }
        const typename ResultPointSetType::PointType mapped = transform->TransformPoint(it.Value());
        result->SetPoint(id, mapped);
        if (checkNullPoint && detail::isNullPoint(*kernel, mapped))
        {
          if (request._throwOnMappingError)
          {
            crgExceptionMacro(ServiceException, << "Error: cannot map point set. Reason: the registration cannot map "
                                                   "the point with identifier "
                                                << id << " (point " << it.Value() << ").");
          }
          result->SetPointData(id, request._errorValue);
        }
        else if (hasDatum)
        {
          result->SetPointData(id, datum);
        }
      }
      return result;
    }
  } // namespace core
} // namespace crg

#endif
