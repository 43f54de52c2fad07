#ifndef CRG_MULTI_RES_REGISTRATION_ALGORITHM_INTERFACE_H
#define CRG_MULTI_RES_REGISTRATION_ALGORITHM_INTERFACE_H

#include <itkArray2D.h>

namespace crg
{
  namespace algorithm
  {
    namespace facet
    {
      /** Types shared by the multi-resolution facets. Declared once here so that a class deriving
       * from several of those facets names them without ambiguity. */
      struct MultiResTypes
      {
        /** Rows are resolution levels (coarsest first), columns are dimensions, entries are shrink
         * factors. */
        using ScheduleType = ::itk::Array2D<unsigned int>;
        using DimensionCountType = unsigned int;
        using LevelCountType = unsigned int;
      };

      /** Facet of multi-resolution algorithms: the resolution schedules of the moving and target
       * space (one row per level, coarsest first; one column per dimension; entries are shrink
       * factors), the level count and the current level. The setters are protected; algorithm
       * templates publish them through their own setter facets. Stateless. */
      class MultiResRegistrationAlgorithmInterface : public MultiResTypes
      {
      public:
        virtual DimensionCountType getMovingResolutionDimensions() const = 0;
        virtual DimensionCountType getTargetResolutionDimensions() const = 0;
        virtual const ScheduleType& getMovingSchedule() const = 0;
        virtual const ScheduleType& getTargetSchedule() const = 0;
        virtual LevelCountType getResolutionLevels() const = 0;
        virtual bool hasLevelCount() const = 0;
        virtual LevelCountType getCurrentLevel() const = 0;

        virtual ~MultiResRegistrationAlgorithmInterface() = default;

      protected:
        virtual void setResolutionLevels(LevelCountType levels) = 0;
        virtual void setSchedule(const ScheduleType& movingSchedule, const ScheduleType& targetSchedule) = 0;
        virtual void onScheduleChange(const ScheduleType& oldMovingSchedule, ScheduleType& newMovingSchedule,
                                      const ScheduleType& oldTargetSchedule, ScheduleType& newTargetSchedule) const = 0;
        virtual LevelCountType doGetCurrentLevel() const = 0;

        MultiResRegistrationAlgorithmInterface() = default;
        MultiResRegistrationAlgorithmInterface(const MultiResRegistrationAlgorithmInterface&) = delete;
        MultiResRegistrationAlgorithmInterface& operator=(const MultiResRegistrationAlgorithmInterface&) = delete;
      };
    } // namespace facet
  }   // namespace algorithm
} // namespace crg

#endif
