#ifndef CRG_MAPPING_TASK_BASE_H
#define CRG_MAPPING_TASK_BASE_H

#include "crgExceptionObject.h"

#include <itkObject.h>

#include <memory>

namespace crg
{
  namespace core
  {
    /** Base of the mapping tasks: holds the registration to map through and
     * runs the task through execute(), which caches the failure of a run and,
     * for an exception-neutral task (every task after construction), passes
     * it on. Thread rule: one task is run by one thread at a time. */
    template <class TRegistration>
    class MappingTaskBase : public itk::Object
    {
    public:
      using Self = MappingTaskBase<TRegistration>;
      using Superclass = itk::Object;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;
      itkTypeMacro(MappingTaskBase, itk::Object);

      using RegistrationType = TRegistration;
      using RegistrationConstPointer = typename RegistrationType::ConstPointer;

      /** Runs doExecution. True when it returned; false when it failed and the
       * task is not exception neutral. Throws without a registration. */
      bool execute() const;

      /** Takes the registration (null allowed); another one drops the
       * results. */
      void setRegistration(const RegistrationType* registration);
      const RegistrationType* getRegistration() const;

      bool isExceptionNeutral() const;
      void setExceptionNeutral(bool neutral);
      /** The failure of the last run that passed the registration test, or
       * null. */
      const ExceptionObject* getCachedException() const;

      MappingTaskBase(const Self&) = delete;
      void operator=(const Self&) = delete;

    protected:
      MappingTaskBase() = default;
      ~MappingTaskBase() override;

      virtual void doExecution() const = 0;
      virtual void clearResults() const = 0;
      virtual void clearInputs() = 0;

      void PrintSelf(std::ostream& os, itk::Indent indent) const override;

    private:
      RegistrationConstPointer _spRegistration;
      bool _isExceptionNeutral = true;
      mutable std::unique_ptr<ExceptionObject> _cachedException;
    };
  } // namespace core
} // namespace crg

#include "crgMappingTaskBase.tpp"

#endif
