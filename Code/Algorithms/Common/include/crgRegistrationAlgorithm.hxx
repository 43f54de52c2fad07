/*
 * Hands out the result registration on demand and keeps the representation descriptors of the
 * moving and target space. A request tests registrationIsOutdated() and, if needed, announces and
 * runs the determination supplied by the deriving class, then reads the result through
 * doGetRegistration(). The descriptor setters do not trigger a determination; they mark the object
 * modified and call hooks around the change, which deriving classes can override.
 */
#ifndef CRG_REGISTRATION_ALGORITHM_HXX
#define CRG_REGISTRATION_ALGORITHM_HXX

#include "crgAlgorithmEvents.h"
#include "crgLogbook.h"
#include "crgRegistrationAlgorithm.h"

namespace crg
{
  namespace algorithm
  {
    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    RegistrationAlgorithm<VMovingDimensions, VTargetDimensions>::RegistrationAlgorithm() = default;

    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    RegistrationAlgorithm<VMovingDimensions, VTargetDimensions>::~RegistrationAlgorithm() = default;

    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    unsigned int RegistrationAlgorithm<VMovingDimensions, VTargetDimensions>::getMovingDimensions() const
    {
      // Fixed at compile time by the template argument; the virtual getter lets code that holds
      // only a RegistrationAlgorithmBase ask for it.
      return VMovingDimensions;
    }

    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    unsigned int RegistrationAlgorithm<VMovingDimensions, VTargetDimensions>::getTargetDimensions() const
    {
      return VTargetDimensions;
    }

    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    typename RegistrationAlgorithm<VMovingDimensions, VTargetDimensions>::RegistrationPointer
    RegistrationAlgorithm<VMovingDimensions, VTargetDimensions>::getRegistration()
    {
      {
        std::lock_guard<std::mutex> lock(_getRegistrationMutex);
        // Tested with the mutex held, so callers do not repeat work: if two threads ask while
        // nothing is stored, the first determines and the second, once it gets the lock, finds a
        // stored registration and skips this block, unless an override of the test still calls it
        // outdated.
        if (this->registrationIsOutdated())
        {
          // Only the logbook entry depends on the debug flag; the event below is sent either way.
          if (this->GetDebug())
          {
            crgLogbookInfoObjMacro(<< "Registration is outdated. Redetermine registration.");
          }
          ::crg::events::AlgorithmEvent outdatedEvent(this, "Registration is outdated. Redetermine registration.");
          // Observers run synchronously here, before the computation starts and with the mutex
          // held. An exception from one of them skips the determination, and the lock guard still
          // frees the mutex.
          this->InvokeEvent(outdatedEvent);
          this->doDetermineRegistration();
        }
      }
      return this->doGetRegistration();
    }

    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    bool RegistrationAlgorithm<VMovingDimensions, VTargetDimensions>::registrationIsOutdated() const
    {
      // Knows nothing about changed inputs: a stored registration counts as current here even
      // after a new representation was set. An algorithm that depends on its inputs has to
      // override this and compare modification times as well.
      return this->doGetRegistration().IsNull();
    }

    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    const typename RegistrationAlgorithm<VMovingDimensions, VTargetDimensions>::MovingRepresentationDescriptorType*
    RegistrationAlgorithm<VMovingDimensions, VTargetDimensions>::getMovingRepresentation() const
    {
      this->doBeforeGetMovingRepresentation();
      // The raw pointer carries no ownership; a caller that keeps it beyond the next
      // setMovingRepresentation needs its own smart pointer.
      return _spMovingRepresentation.GetPointer();
    }

    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    void RegistrationAlgorithm<VMovingDimensions, VTargetDimensions>::setMovingRepresentation(
      const MovingRepresentationDescriptorType* pDescriptor)
    {
      // Compares addresses, not contents. Setting the same descriptor again, or null while none is
      // held, runs no hook and leaves the modification time alone, so it cannot make a result look
      // outdated.
      if (pDescriptor == _spMovingRepresentation.GetPointer())
      {
        return;
      }
      // The old descriptor is still stored at this point, so an override can compare both, and an
      // exception from it leaves the algorithm unchanged.
      this->doBeforeSetMovingRepresentation(pDescriptor);
      this->Modified();
      _spMovingRepresentation = pDescriptor;
      this->doAfterSetMovingRepresentation();
    }

    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    const typename RegistrationAlgorithm<VMovingDimensions, VTargetDimensions>::TargetRepresentationDescriptorType*
    RegistrationAlgorithm<VMovingDimensions, VTargetDimensions>::getTargetRepresentation() const
    {
      this->doBeforeGetTargetRepresentation();
      return _spTargetRepresentation.GetPointer();
    }

    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    void RegistrationAlgorithm<VMovingDimensions, VTargetDimensions>::setTargetRepresentation(
      const TargetRepresentationDescriptorType* pDescriptor)
    {
      // Same address test as on the moving side, made independently of it: changing one
      // representation never runs the hooks of the other.
      if (pDescriptor == _spTargetRepresentation.GetPointer())
      {
        return;
      }
      this->doBeforeSetTargetRepresentation(pDescriptor);
      this->Modified();
      _spTargetRepresentation = pDescriptor;
      this->doAfterSetTargetRepresentation();
    }

    // Called only for a real change of descriptor, with the new one, possibly null, as argument.
    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    void RegistrationAlgorithm<VMovingDimensions, VTargetDimensions>::doBeforeSetMovingRepresentation(
      const MovingRepresentationDescriptorType*)
    {
    }

    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    void RegistrationAlgorithm<VMovingDimensions, VTargetDimensions>::doAfterSetMovingRepresentation()
    {
    }

    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    void RegistrationAlgorithm<VMovingDimensions, VTargetDimensions>::doBeforeSetTargetRepresentation(
      const TargetRepresentationDescriptorType*)
    {
    }

    // By the time this runs getTargetRepresentation returns the new descriptor, so an override can
    // refresh whatever it derives from it.
    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    void RegistrationAlgorithm<VMovingDimensions, VTargetDimensions>::doAfterSetTargetRepresentation()
    {
    }

    // Runs before the member is read, on every get.
    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    void RegistrationAlgorithm<VMovingDimensions, VTargetDimensions>::doBeforeGetMovingRepresentation() const
    {
    }

    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    void RegistrationAlgorithm<VMovingDimensions, VTargetDimensions>::doBeforeGetTargetRepresentation() const
    {
    }
  } // namespace algorithm
} // namespace crg

#endif
