#ifndef CRG_POINT_SET_MAPPING_TASK_TPP
#define CRG_POINT_SET_MAPPING_TASK_TPP

#include "crgLogbook.h"
#include "crgMissingProviderException.h"
#include "crgServiceException.h"

#include <cstring>

namespace crg
{
  namespace core
  {
    template <class TRegistration, class TInputPointSet, class TResultPointSet, template <class> class TLoadPolicy>
    PointSetMappingTask<TRegistration, TInputPointSet, TResultPointSet, TLoadPolicy>::~PointSetMappingTask()
    {
      _spResultPoints = nullptr;
      _spInputPoints = nullptr;
    }

    template <class TRegistration, class TInputPointSet, class TResultPointSet, template <class> class TLoadPolicy>
    void PointSetMappingTask<TRegistration, TInputPointSet, TResultPointSet, TLoadPolicy>::setInputPoints(
      const InputPointSetType* points)
    {
      if (_spInputPoints.GetPointer() != points)
      {
        _spInputPoints = points;
        this->clearResults();
        this->Modified();
      }
    }

    template <class TRegistration, class TInputPointSet, class TResultPointSet, template <class> class TLoadPolicy>
    void PointSetMappingTask<TRegistration, TInputPointSet, TResultPointSet, TLoadPolicy>::setThrowOnMappingError(
      bool throwOnError)
    {
      if (_throwOnMappingError != throwOnError)
      {
        _throwOnMappingError = throwOnError;
        this->Modified();
      }
    }

    template <class TRegistration, class TInputPointSet, class TResultPointSet, template <class> class TLoadPolicy>
    void PointSetMappingTask<TRegistration, TInputPointSet, TResultPointSet, TLoadPolicy>::setErrorValue(
      const ErrorValueType& value)
    {
      // Compared bit for bit, so that a NaN value is stored once.
      if (std::memcmp(&_errorValue, &value, sizeof(ErrorValueType)) != 0)
      {
        _errorValue = value;
        this->Modified();
      }
    }

    template <class TRegistration, class TInputPointSet, class TResultPointSet, template <class> class TLoadPolicy>
    const typename PointSetMappingTask<TRegistration, TInputPointSet, TResultPointSet, TLoadPolicy>::InputPointSetType*
    PointSetMappingTask<TRegistration, TInputPointSet, TResultPointSet, TLoadPolicy>::getInputPoints() const
    {
      return _spInputPoints;
    }

    template <class TRegistration, class TInputPointSet, class TResultPointSet, template <class> class TLoadPolicy>
    bool PointSetMappingTask<TRegistration, TInputPointSet, TResultPointSet, TLoadPolicy>::getThrowOnMappingError()
      const
    {
      return _throwOnMappingError;
    }

    template <class TRegistration, class TInputPointSet, class TResultPointSet, template <class> class TLoadPolicy>
    typename PointSetMappingTask<TRegistration, TInputPointSet, TResultPointSet, TLoadPolicy>::ErrorValueType
    PointSetMappingTask<TRegistration, TInputPointSet, TResultPointSet, TLoadPolicy>::getErrorValue() const
    {
      return _errorValue;
    }

    template <class TRegistration, class TInputPointSet, class TResultPointSet, template <class> class TLoadPolicy>
    typename PointSetMappingTask<TRegistration, TInputPointSet, TResultPointSet, TLoadPolicy>::ResultPointSetPointer
    PointSetMappingTask<TRegistration, TInputPointSet, TResultPointSet, TLoadPolicy>::getResultPoints()
    {
      if (_spResultPoints.IsNull())
      {
        this->execute();
      }
      return _spResultPoints;
    }

    template <class TRegistration, class TInputPointSet, class TResultPointSet, template <class> class TLoadPolicy>
    void PointSetMappingTask<TRegistration, TInputPointSet, TResultPointSet, TLoadPolicy>::clearResults() const
    {
      _spResultPoints = nullptr;
    }

    template <class TRegistration, class TInputPointSet, class TResultPointSet, template <class> class TLoadPolicy>
    void PointSetMappingTask<TRegistration, TInputPointSet, TResultPointSet, TLoadPolicy>::clearInputs()
    {
      _spInputPoints = nullptr;
    }

    template <class TRegistration, class TInputPointSet, class TResultPointSet, template <class> class TLoadPolicy>
    void PointSetMappingTask<TRegistration, TInputPointSet, TResultPointSet, TLoadPolicy>::doExecution() const
    {
      if (_spInputPoints.IsNull())
      {
        crgExceptionMacro(ServiceException, << "Cannot register point set. Input point set is null.");
      }
      const PerformerRequestType request(this->getRegistration(), _spInputPoints, _throwOnMappingError, _errorValue);
      if (this->GetDebug())
      {
        crgLogbookDebugObjMacro(<< "Register pointset. Request: " << request);
      }
      const typename PerformerBaseType::Pointer performer = PerformerStackType::getProvider(request);
      if (performer.IsNull())
      {
        crgExceptionMacro(MissingProviderException,
                          << "No responsible registration performer available for given request. Request:" << request);
      }
      _spResultPoints = performer->performMapping(request);
    }

    template <class TRegistration, class TInputPointSet, class TResultPointSet, template <class> class TLoadPolicy>
    void PointSetMappingTask<TRegistration, TInputPointSet, TResultPointSet, TLoadPolicy>::PrintSelf(
      std::ostream& os, itk::Indent indent) const
    {
      Superclass::PrintSelf(os, indent);
      os << indent << "InputPoints: " << _spInputPoints.GetPointer() << std::endl;
      os << indent << "ResultPoints: " << _spResultPoints.GetPointer() << std::endl;
      os << indent << "ThrowOnMappingError: " << _throwOnMappingError << std::endl;
      os << indent << "ErrorValue: " << _errorValue << std::endl;
    }
  } // namespace core
} // namespace crg

#endif
