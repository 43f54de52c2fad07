/*
 * Manages the resolution schedules of the moving and the target image, with one row per level and
 * one column per image dimension. setResolutionLevels builds default schedules and passes them to
 * setSchedule, which checks the shapes, lets onScheduleChange adjust the new schedules and then
 * stores both. Both schedules therefore take the same route, whether generated or supplied.
 */
#include "crgMultiResRegistrationAlgorithmBase.h"

#include "crgExceptionObject.h"

namespace crg
{
  namespace algorithm
  {
    MultiResRegistrationAlgorithmBase::MultiResRegistrationAlgorithmBase() = default;

    MultiResRegistrationAlgorithmBase::~MultiResRegistrationAlgorithmBase() = default;

    const MultiResRegistrationAlgorithmBase::ScheduleType& MultiResRegistrationAlgorithmBase::getMovingSchedule() const
    {
      return _movingSchedule;
    }

    const MultiResRegistrationAlgorithmBase::ScheduleType& MultiResRegistrationAlgorithmBase::getTargetSchedule() const
    {
      return _targetSchedule;
    }

    MultiResRegistrationAlgorithmBase::LevelCountType MultiResRegistrationAlgorithmBase::getResolutionLevels() const
    {
      // setSchedule demands equal row counts, so the moving schedule can speak for both.
      return static_cast<LevelCountType>(_movingSchedule.rows());
    }

    MultiResRegistrationAlgorithmBase::LevelCountType MultiResRegistrationAlgorithmBase::getCurrentLevel() const
    {
      return this->hasLevelCount() ? this->doGetCurrentLevel() : 0;
    }

    void MultiResRegistrationAlgorithmBase::setResolutionLevels(LevelCountType levels)
    {
      if (levels == 0)
      {
        crgGenericDefaultExceptionMacro(<< "Error. Cannot set resolution level; passed level is 0.");
      }
      // The largest factor is 2 to the power of levels - 1, so limiting the levels also limits the
      // factor.
      if (levels > MaximumDefaultResolutionLevels)
      {
        crgGenericDefaultExceptionMacro(<< "Error. Cannot set resolution level; passed level exceeds the maximum of "
                                        << MaximumDefaultResolutionLevels << ". Level: " << levels);
      }

      ScheduleType movingSchedule(levels, this->getMovingResolutionDimensions());
      ScheduleType targetSchedule(levels, this->getTargetResolutionDimensions());

      unsigned int factor = 1;
      // Filled from the last row up, so the first level is the coarsest: 3 levels give the factors
      // 4, 2, 1 from first to last row, equal in all columns. Using row - 1 as index lets the loop
      // end without row going below 0.
      for (LevelCountType row = levels; row > 0; --row)
      {
        for (unsigned int col = 0; col < movingSchedule.cols(); ++col)
        {
          movingSchedule(row - 1, col) = factor;
        }
        for (unsigned int col = 0; col < targetSchedule.cols(); ++col)
        {
          targetSchedule(row - 1, col) = factor;
        }
        // No doubling after the first row is filled, so factor never exceeds the largest value
        // stored.
        if (row > 1)
        {
          factor *= 2;
        }
      }

      this->setSchedule(movingSchedule, targetSchedule);
    }

    void MultiResRegistrationAlgorithmBase::setSchedule(const ScheduleType& movingSchedule,
                                                        const ScheduleType& targetSchedule)
    {
      // All shape checks come before any change; if one throws, the current schedules remain in
      // place.
      if (movingSchedule.cols() != this->getMovingResolutionDimensions())
      {
        crgGenericDefaultExceptionMacro(
          << "Error. Schedule of moving information space has wrong dimension (column count). Dimension: "
          << this->getMovingResolutionDimensions() << "; columns: " << movingSchedule.cols());
      }
      if (targetSchedule.cols() != this->getTargetResolutionDimensions())
      {
        crgGenericDefaultExceptionMacro(
          << "Error. Schedule of target information space has wrong dimension (column count). Dimension: "
          << this->getTargetResolutionDimensions() << "; columns: " << targetSchedule.cols());
      }
      if (movingSchedule.rows() != targetSchedule.rows())
      {
        crgGenericDefaultExceptionMacro(<< "Error. Schedules have different level count (rows). moving: "
                                        << movingSchedule.rows() << "; " << targetSchedule.rows());
      }

      // The hook works on copies, so the caller's schedules stay untouched, and an exception from
      // it leaves the members as they were. What it leaves in the copies is stored without another
      // check, so an override must keep rows and columns consistent.
      ScheduleType newMovingSchedule(movingSchedule);
      ScheduleType newTargetSchedule(targetSchedule);
      this->onScheduleChange(_movingSchedule, newMovingSchedule, _targetSchedule, newTargetSchedule);

      _movingSchedule = newMovingSchedule;
      _targetSchedule = newTargetSchedule;
    }

    // Accepts the new schedules unchanged. Overrides may edit the second and fourth arguments; the
    // first and third are the schedules still in force.
    void MultiResRegistrationAlgorithmBase::onScheduleChange(const ScheduleType&, ScheduleType&, const ScheduleType&,
                                                             ScheduleType&) const
    {
    }
  } // namespace algorithm
} // namespace crg
