#ifndef CRG_MULTI_RES_REGISTRATION_ALGORITHM_SETTER_INTERFACE_H
#define CRG_MULTI_RES_REGISTRATION_ALGORITHM_SETTER_INTERFACE_H

#include "crgMultiResRegistrationAlgorithmInterface.h"

namespace crg
{
  namespace algorithm
  {
    namespace facet
    {
      /** Facet through which users set the level count of a multi-resolution algorithm (default
       * schedules). Stateless. */
      class MultiResRegistrationAlgorithmSetterInterface : public MultiResTypes
      {
      public:
        virtual void setResolutionLevels(LevelCountType levels) = 0;

        virtual ~MultiResRegistrationAlgorithmSetterInterface() = default;

      protected:
        MultiResRegistrationAlgorithmSetterInterface() = default;
        MultiResRegistrationAlgorithmSetterInterface(const MultiResRegistrationAlgorithmSetterInterface&) = delete;
        MultiResRegistrationAlgorithmSetterInterface& operator=(const MultiResRegistrationAlgorithmSetterInterface&) =
          delete;
      };
    } // namespace facet
  }   // namespace algorithm
} // namespace crg

#endif
