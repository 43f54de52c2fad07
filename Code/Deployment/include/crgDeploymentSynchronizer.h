#ifndef CRG_DEPLOYMENT_SYNCHRONIZER_H
#define CRG_DEPLOYMENT_SYNCHRONIZER_H

namespace crg
{
  namespace deployment
  {
    class SyncObject;

    /** Hands the host's framework logbook to an algorithm library: the host
     * packs it with getSyncObject, the library's instance entry point adopts
     * it with synchronizeDeployment before it creates its algorithm.
     * Static members only. Not thread-safe: used from the thread that asks for
     * algorithm instances. */
    class Synchronizer
    {
    public:
      Synchronizer() = delete;

      /** Host side: a new sync object filled from the host's logbook. The
       * synchronizer keeps it as the latest one; the caller passes it on and
       * does not delete it. */
      static SyncObject* getSyncObject();

      /** Library side: the logbook of the calling library adopts the
       * implementation and priority level in the sync object; null is ignored. */
      static void synchronizeDeployment(const SyncObject* syncObject);

      /** The sync object made by the latest getSyncObject call; null before the first. */
      static SyncObject* _SyncObject;
      /** The sync object of the latest non-null synchronizeDeployment call. */
      static const SyncObject* _SyncedObject;
    };

    /** Deletes the latest sync object of the Synchronizer when destroyed; the
     * deployment library holds one instance that goes with the library. */
    class CleanUpSyncHelper
    {
    public:
      CleanUpSyncHelper() = default;
      ~CleanUpSyncHelper();
      CleanUpSyncHelper(const CleanUpSyncHelper&) = delete;
      CleanUpSyncHelper& operator=(const CleanUpSyncHelper&) = delete;
    };

    extern CleanUpSyncHelper CleanUpSyncHelperGlobal;
  }
}

#endif
