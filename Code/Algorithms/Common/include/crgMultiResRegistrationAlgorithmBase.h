#ifndef CRG_MULTI_RES_REGISTRATION_ALGORITHM_BASE_H
#define CRG_MULTI_RES_REGISTRATION_ALGORITHM_BASE_H

#include "crgMultiResRegistrationAlgorithmInterface.h"

namespace crg
{
  namespace algorithm
  {
    /** Common part of the multi-resolution facet: stores the two schedules, checks new ones and
     * builds the default schedule for a level count. The level count is the moving schedule's row
     * count. No locks: schedules are set before a run, never during one. */
    class MultiResRegistrationAlgorithmBase : public facet::MultiResRegistrationAlgorithmInterface
    {
    public:
      /** Most levels setResolutionLevels accepts: the coarsest factor 2^(levels-1) must fit
       * into the unsigned 32-bit schedule entries. */
      static constexpr LevelCountType MaximumDefaultResolutionLevels = 32;

      const ScheduleType& getMovingSchedule() const override;
      const ScheduleType& getTargetSchedule() const override;
      LevelCountType getResolutionLevels() const override;
      LevelCountType getCurrentLevel() const override;

      ~MultiResRegistrationAlgorithmBase() override;

    protected:
      MultiResRegistrationAlgorithmBase();

      /** Builds default schedules (row r holds 2^(levels-1-r) in every column) and passes them to
       * setSchedule through the virtual table. Throws for 0 levels and for more than
       * MaximumDefaultResolutionLevels. */
      void setResolutionLevels(LevelCountType levels) override;

      /** Checks the column counts (moving first, then target) and the row counts, lets
       * onScheduleChange adjust copies and stores them. Nothing is stored when a check or the hook
       * throws. */
      void setSchedule(const ScheduleType& movingSchedule, const ScheduleType& targetSchedule) override;

      /** Hook before new schedules are stored; does nothing here. */
      void onScheduleChange(const ScheduleType& oldMovingSchedule, ScheduleType& newMovingSchedule,
                            const ScheduleType& oldTargetSchedule, ScheduleType& newTargetSchedule) const override;

    private:
      ScheduleType _movingSchedule;
      ScheduleType _targetSchedule;
    };
  } // namespace algorithm
} // namespace crg

#endif
