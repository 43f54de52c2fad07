#ifndef CRG_ALGORITHM_IDENTIFICATION_INTERFACE_H
#define CRG_ALGORITHM_IDENTIFICATION_INTERFACE_H

#include "crgUID.h"

#include <string>

namespace crg
{
  namespace algorithm
  {
    namespace facet
    {
      /** Facet that identifies an algorithm: its UID, its profile text and its description.
       * Stateless. */
      class AlgorithmIdentificationInterface
      {
      public:
        using UIDType = ::crg::algorithm::UID;
        using UIDPointer = UIDType::ConstPointer;

        virtual UIDPointer getUID() const = 0;
        /** The profile text (XML vocabulary of the algorithm profile). */
        virtual std::string getAlgorithmProfile() const = 0;
        /** The description, as read from the algorithm's own profile. */
        virtual std::string getAlgorithmDescription() const = 0;

        virtual ~AlgorithmIdentificationInterface() = default;

      protected:
        AlgorithmIdentificationInterface() = default;
        AlgorithmIdentificationInterface(const AlgorithmIdentificationInterface&) = delete;
        AlgorithmIdentificationInterface& operator=(const AlgorithmIdentificationInterface&) = delete;
      };
    } // namespace facet
  }   // namespace algorithm
} // namespace crg

#endif
