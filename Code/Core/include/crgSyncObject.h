#ifndef CRG_SYNC_OBJECT_H
#define CRG_SYNC_OBJECT_H

#include "crgMetaPropertyBase.h"

#include <map>
#include <string>

namespace crg
{
  namespace deployment
  {
    /** Named meta properties that a host hands to a loaded algorithm library so
     * that the library adopts the host's state (the logbook: "Logbook_Impl"
     * and "Logbook_Priority"). */
    class SyncObject
    {
    public:
      using PropertyMapType = std::map<std::string, ::crg::core::MetaPropertyBase::Pointer>;

      SyncObject() = default;
      SyncObject(const SyncObject&) = default;
      SyncObject& operator=(const SyncObject&) = default;
      ~SyncObject() = default;

      PropertyMapType& getProperties() { return _properties; }
      const PropertyMapType& getProperties() const { return _properties; }

    private:
      PropertyMapType _properties;
    };
  } // namespace deployment
} // namespace crg

#endif
