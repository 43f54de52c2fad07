#ifndef CRG_ITK_RACE_FREE_TIME_STEP_FILTER_H
#define CRG_ITK_RACE_FREE_TIME_STEP_FILTER_H

#include <itkMultiThreaderBase.h>
#include <itkObjectFactory.h>

#include <vector>

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      /** A dense finite-difference filter (ITK's PDE deformable registration filters) whose time
       * step does not depend on thread timing.
       *
       * ITK 5.2's DenseFiniteDifferenceImageFilter::CalculateChange lets every work unit mark the
       * time step it computed as valid in a std::vector<bool>. The marks are bits of shared words
       * and the work units set them concurrently, so a mark can be lost, and with it that work
       * unit's step. Where the step differs between work units (level-set motion takes the
       * reciprocal of the largest update norm) the filter then takes a step too large for the
       * part of the field that set the smallest one, and the registration result changes from
       * run to run. Here every work unit has a byte of its own; the steps are resolved as before
       * (ResolveTimeStep) once all work units are done.
       *
       * TFilter is a DenseFiniteDifferenceImageFilter or a subclass; the class keeps its name
       * (GetNameOfClass) and behaviour otherwise. */
      template <class TFilter>
      class RaceFreeTimeStepFilter : public TFilter
      {
      public:
        ITK_DISALLOW_COPY_AND_MOVE(RaceFreeTimeStepFilter);

        using Self = RaceFreeTimeStepFilter;
        using Superclass = TFilter;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;
        using TimeStepType = typename Superclass::TimeStepType;

        itkNewMacro(Self);

      protected:
        using ThreadRegionType = typename Superclass::ThreadRegionType;

        RaceFreeTimeStepFilter() = default;
        ~RaceFreeTimeStepFilter() override = default;

        TimeStepType CalculateChange() override
        {
          ::itk::MultiThreaderBase* threader = this->GetMultiThreader();
          threader->SetNumberOfWorkUnits(this->GetNumberOfWorkUnits());
          const ::itk::ThreadIdType workUnits = threader->GetNumberOfWorkUnits();

          WorkUnitSteps steps{this, std::vector<TimeStepType>(workUnits, TimeStepType()),
                              std::vector<unsigned char>(workUnits, 0)};
          threader->SetSingleMethod(&Self::calculateChangeOfWorkUnit, &steps);
          threader->SingleMethodExecute();

          const std::vector<bool> valid(steps.valid.begin(), steps.valid.end());
          const TimeStepType step = this->ResolveTimeStep(steps.steps, valid);
          // The work units wrote the update buffer through iterators, which leave its time stamp.
          this->GetUpdateBuffer()->Modified();
          return step;
        }

      private:
        struct WorkUnitSteps
        {
          Self* filter;
          std::vector<TimeStepType> steps;
          /** One byte per work unit: neighbouring entries may be written concurrently. */
          std::vector<unsigned char> valid;
        };

        static ITK_THREAD_RETURN_FUNCTION_CALL_CONVENTION calculateChangeOfWorkUnit(void* argument)
        {
          const auto* info = static_cast<::itk::MultiThreaderBase::WorkUnitInfo*>(argument);
          auto* work = static_cast<WorkUnitSteps*>(info->UserData);
          const ::itk::ThreadIdType workUnit = info->WorkUnitID;
          ThreadRegionType region;
          const ::itk::ThreadIdType pieces =
            work->filter->SplitRequestedRegion(workUnit, info->NumberOfWorkUnits, region);
          if (workUnit < pieces)
          {
            work->steps[workUnit] = work->filter->ThreadedCalculateChange(region, workUnit);
            work->valid[workUnit] = 1;
          }
          return ITK_THREAD_RETURN_DEFAULT_VALUE;
        }
      };
    } // namespace itk
  } // namespace algorithm
} // namespace crg

#endif
