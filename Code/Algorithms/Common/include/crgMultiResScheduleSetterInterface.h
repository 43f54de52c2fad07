#ifndef CRG_MULTI_RES_SCHEDULE_SETTER_INTERFACE_H
#define CRG_MULTI_RES_SCHEDULE_SETTER_INTERFACE_H

#include "crgMultiResRegistrationAlgorithmInterface.h"

namespace crg
{
  namespace algorithm
  {
    namespace facet
    {
      /** Facet through which users set the resolution schedules of a multi-resolution algorithm.
       * Stateless. */
      class MultiResScheduleSetterInterface : public MultiResTypes
      {
      public:
        /** Sets moving and target schedule to the same matrix. */
        virtual void setSchedule(const ScheduleType& schedule) = 0;
        virtual void setSchedule(const ScheduleType& movingSchedule, const ScheduleType& targetSchedule) = 0;

        virtual ~MultiResScheduleSetterInterface() = default;

      protected:
        MultiResScheduleSetterInterface() = default;
        MultiResScheduleSetterInterface(const MultiResScheduleSetterInterface&) = delete;
        MultiResScheduleSetterInterface& operator=(const MultiResScheduleSetterInterface&) = delete;
      };
    } // namespace facet
  }   // namespace algorithm
} // namespace crg

#endif
