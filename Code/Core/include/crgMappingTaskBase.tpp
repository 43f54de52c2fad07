#ifndef CRG_MAPPING_TASK_BASE_TPP
#define CRG_MAPPING_TASK_BASE_TPP

#include "crgLogbook.h"

#include <sstream>

namespace crg
{
  namespace core
  {
    template <class TRegistration>
    MappingTaskBase<TRegistration>::~MappingTaskBase()
    {
      _cachedException.reset();
      _spRegistration = nullptr;
    }

    template <class TRegistration>
    bool MappingTaskBase<TRegistration>::execute() const
    {
      if (_spRegistration.IsNull())
      {
        crgDefaultExceptionMacro(
          << "Cannot execute registration task. Registration is undefined. Pleas set registration.");
      }
      if (this->GetDebug())
      {
        crgLogbookInfoObjMacro(<< "Start registration task execution");
      }
      _cachedException.reset();

      try
      {
        this->doExecution();
      }
      catch (const ExceptionObject& e)
      {
        _cachedException.reset(e.clone());
        if (_isExceptionNeutral)
        {
          throw;
        }
        return false;
      }
      catch (const itk::ExceptionObject& e)
      {
        _cachedException = std::make_unique<ExceptionObject>(__FILE__, __LINE__, e.what(), "unkown");
        if (_isExceptionNeutral)
        {
          throw;
        }
        return false;
      }
      catch (...)
      {
        _cachedException = std::make_unique<ExceptionObject>(
          __FILE__, __LINE__, "Unknown exception while prosessing registration task.", "unkown");
        if (_isExceptionNeutral)
        {
          throw;
        }
        return false;
      }
      // The task's state changed: it holds a new result.
      const_cast<Self*>(this)->Modified();
      return true;
    }

    template <class TRegistration>
    void MappingTaskBase<TRegistration>::setRegistration(const RegistrationType* registration)
    {
      if (_spRegistration.GetPointer() != registration)
      {
        _spRegistration = registration;
        this->clearResults();
        this->Modified();
      }
    }

    template <class TRegistration>
    const typename MappingTaskBase<TRegistration>::RegistrationType*
    MappingTaskBase<TRegistration>::getRegistration() const
    {
      return _spRegistration;
    }

    template <class TRegistration>
    bool MappingTaskBase<TRegistration>::isExceptionNeutral() const
    {
      return _isExceptionNeutral;
    }

    template <class TRegistration>
    void MappingTaskBase<TRegistration>::setExceptionNeutral(bool neutral)
    {
      _isExceptionNeutral = neutral;
    }

    template <class TRegistration>
    const ExceptionObject* MappingTaskBase<TRegistration>::getCachedException() const
    {
      return _cachedException.get();
    }

    template <class TRegistration>
    void MappingTaskBase<TRegistration>::PrintSelf(std::ostream& os, itk::Indent indent) const
    {
      Superclass::PrintSelf(os, indent);
      os << indent << "Registration: " << _spRegistration.GetPointer() << std::endl;
      os << indent << "IsExceptionNeutral: " << _isExceptionNeutral << std::endl;
      os << indent << "Cached Exception: " << static_cast<const void*>(_cachedException.get()) << std::endl;
    }
  } // namespace core
} // namespace crg

#endif
