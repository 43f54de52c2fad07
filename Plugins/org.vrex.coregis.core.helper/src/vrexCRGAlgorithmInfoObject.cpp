/*
 * Wraps one shared algorithm record as a selection element, with equality decided by the record's
 * address and not its content.
 */
#include "vrexCRGAlgorithmInfoObject.h"

namespace vrex
{
CRGAlgorithmInfoObject::CRGAlgorithmInfoObject() = default;

CRGAlgorithmInfoObject::CRGAlgorithmInfoObject(crg::deployment::DLLInfo::ConstPointer info) : m_Info(std::move(info))
{
}

CRGAlgorithmInfoObject::~CRGAlgorithmInfoObject() = default;

bool CRGAlgorithmInfoObject::operator==(const orvane::Object* other) const
{
  // The cast gives null for a null argument or another type, so both compare as unequal.
  const auto* object = dynamic_cast<const CRGAlgorithmInfoObject*>(other);
  return object != nullptr && object->m_Info.GetPointer() == m_Info.GetPointer();
}

crg::deployment::DLLInfo::ConstPointer CRGAlgorithmInfoObject::GetInfo() const
{
  return m_Info;
}
} // namespace vrex
