/*
 * Carries the logbook's synchronization data from host to library, with static pointers that
 * remember the latest object on either side.
 */
#include "crgDeploymentSynchronizer.h"

#include <memory>

#include "crgLogbook.h"
#include "crgSyncObject.h"

namespace crg
{
  namespace deployment
  {
    SyncObject* Synchronizer::_SyncObject = nullptr;
    const SyncObject* Synchronizer::_SyncedObject = nullptr;

    CleanUpSyncHelper CleanUpSyncHelperGlobal;

    SyncObject* Synchronizer::getSyncObject()
    {
      // The unique_ptr frees the object if the logbook throws while filling it; ownership is
      // released afterwards.
      auto spSyncObject = std::make_unique<SyncObject>();
      crg::core::Logbook::getSynchronization(*spSyncObject);
      // The previous sync object is not deleted: the library that received it
      // may still refer to it.
      _SyncObject = spSyncObject.release();
      return _SyncObject;
    }

    void Synchronizer::synchronizeDeployment(const SyncObject* syncObject)
    {
      if (!syncObject)
      {
        return;
      }
      _SyncedObject = syncObject;
      crg::core::Logbook::setSynchronization(*syncObject);
    }

    CleanUpSyncHelper::~CleanUpSyncHelper()
    {
      // Deleting null does nothing, so no earlier getSyncObject call is needed.
      delete Synchronizer::_SyncObject;
      Synchronizer::_SyncObject = nullptr;
    }
  }
}
