#ifndef CRG_POINT_SET_MAPPING_TASK_H
#define CRG_POINT_SET_MAPPING_TASK_H

#include "crgMappingPerformerBase.h"
#include "crgMappingTaskBase.h"
#include "crgPointSetMappingPerformerLoadPolicy.h"
#include "crgPointSetMappingPerformerRequest.h"

namespace crg
{
  namespace core
  {
    /** Maps one point set through one registration: builds the performer
     * request from its settings, takes the performer that accepts it from the
     * point-set performer stack of its types and keeps the point set the
     * performer returns. Thread rule: one task per thread. */
    template <class TRegistration, class TInputPointSet, class TResultPointSet,
              template <class> class TLoadPolicy = PointSetMappingPerformerLoadPolicy>
    class PointSetMappingTask : public MappingTaskBase<TRegistration>
    {
    public:
      using Self = PointSetMappingTask<TRegistration, TInputPointSet, TResultPointSet, TLoadPolicy>;
      using Superclass = MappingTaskBase<TRegistration>;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkTypeMacro(PointSetMappingTask, MappingTaskBase);
      itkNewMacro(Self);

      using typename Superclass::RegistrationType;
      using InputPointSetType = TInputPointSet;
      using InputPointSetConstPointer = typename InputPointSetType::ConstPointer;
      using ResultPointSetType = TResultPointSet;
      using ResultPointSetPointer = typename ResultPointSetType::Pointer;
      using PerformerRequestType = PointSetMappingPerformerRequest<TRegistration, TInputPointSet, TResultPointSet>;
      using PerformerBaseType = MappingPerformerBase<PerformerRequestType>;
      using PerformerStackType = services::StaticServiceStack<
        services::ServiceStack<PerformerBaseType, TLoadPolicy<PerformerBaseType>, services::FastLockedThreadingPolicy>,
        services::DefaultSLStaticPolicy<
          services::ServiceStack<PerformerBaseType, TLoadPolicy<PerformerBaseType>, services::FastLockedThreadingPolicy>>,
        services::FastLockedThreadingStaticPolicy>;
      using ErrorValueType = typename PerformerRequestType::ErrorValueType;

      /** Setting another point set drops the result; the same one changes
       * nothing. */
      void setInputPoints(const InputPointSetType* points);
      /** Setting a flag or value keeps the result. */
      void setThrowOnMappingError(bool throwOnError);
      void setErrorValue(const ErrorValueType& value);

      const InputPointSetType* getInputPoints() const;
      bool getThrowOnMappingError() const;
      ErrorValueType getErrorValue() const;

      /** The result; runs the task first when it holds none. */
      ResultPointSetPointer getResultPoints();

      void clearResults() const override;
      void clearInputs() override;

    protected:
      PointSetMappingTask() = default;
      ~PointSetMappingTask() override;

      void doExecution() const override;
      void PrintSelf(std::ostream& os, itk::Indent indent) const override;

    private:
      InputPointSetConstPointer _spInputPoints;
      mutable ResultPointSetPointer _spResultPoints;
      bool _throwOnMappingError = true;
      ErrorValueType _errorValue{};
    };
  } // namespace core
} // namespace crg

#include "crgPointSetMappingTask.tpp"

#endif
