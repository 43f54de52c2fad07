#ifndef CRG_MODIFIABLE_MULTI_RES_IMAGE_REGISTRATION_ALGORITHM_BASE_H
#define CRG_MODIFIABLE_MULTI_RES_IMAGE_REGISTRATION_ALGORITHM_BASE_H

#include "crgMultiResImageRegistrationAlgorithmBase.h"
#include "crgMultiResRegistrationAlgorithmSetterInterface.h"
#include "crgMultiResScheduleSetterInterface.h"

namespace crg
{
  namespace algorithm
  {
    /** Multi-resolution image base whose schedules and level count users may set (through the
     * setter facets). Schedules are checked by the framework base; set them while the algorithm
     * does not run. */
    template <class TMovingImage, class TTargetImage, class TPyramidesPolicy>
    class ModifiableMultiResImageRegistrationAlgorithmBase
      : public MultiResImageRegistrationAlgorithmBase<TMovingImage, TTargetImage, TPyramidesPolicy>,
        public facet::MultiResScheduleSetterInterface,
        public facet::MultiResRegistrationAlgorithmSetterInterface
    {
    public:
      using Superclass = MultiResImageRegistrationAlgorithmBase<TMovingImage, TTargetImage, TPyramidesPolicy>;
      using ScheduleType = typename Superclass::ScheduleType;
      using LevelCountType = typename Superclass::LevelCountType;

      /** Moving and target schedule become the same matrix. */
      void setSchedule(const ScheduleType& schedule) override { this->setSchedule(schedule, schedule); }

      void setSchedule(const ScheduleType& movingSchedule, const ScheduleType& targetSchedule) override
      {
        MultiResRegistrationAlgorithmBase::setSchedule(movingSchedule, targetSchedule);
      }

      /** Default schedules for the level count (shrink factors 2^(levels-1) down to 1). */
      void setResolutionLevels(LevelCountType levels) override
      {
        MultiResRegistrationAlgorithmBase::setResolutionLevels(levels);
      }

      ~ModifiableMultiResImageRegistrationAlgorithmBase() override = default;

    protected:
      ModifiableMultiResImageRegistrationAlgorithmBase() = default;
    };
  } // namespace algorithm
} // namespace crg

#endif
