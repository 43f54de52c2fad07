#ifndef VREXCRGALGORITHMINFOOBJECT_H
#define VREXCRGALGORITHMINFOOBJECT_H

#include "org_vrex_coregis_core_helper_Export.h"

#include <crgDeploymentDLLInfo.h>
#include <orvaneObject.h>

namespace vrex
{
// One element of a CRGAlgorithmInfoSelection: shares the information
// record of a deployed algorithm library (possibly null) and never copies
// it. Two objects are equal only when they hold the very same record
// object (or both none), so records of two scans never compare equal.
// Immutable, so it may be read from any thread.
class ORG_VREX_COREGIS_CORE_HELPER_EXPORT CRGAlgorithmInfoObject : public orvane::Object
{
  orvaneObjectMacro(vrex::CRGAlgorithmInfoObject, orvane::Object)

  CRGAlgorithmInfoObject();
  explicit CRGAlgorithmInfoObject(crg::deployment::DLLInfo::ConstPointer info);

  bool operator==(const orvane::Object* other) const override;
  ~CRGAlgorithmInfoObject() override;

  crg::deployment::DLLInfo::ConstPointer GetInfo() const;

private:
  crg::deployment::DLLInfo::ConstPointer m_Info;
};
} // namespace vrex

#endif
