#ifndef VREXCRGALGORITHMINFOSELECTION_H
#define VREXCRGALGORITHMINFOSELECTION_H

#include "org_vrex_coregis_core_helper_Export.h"
#include "vrexCRGAlgorithmInfoObject.h"

#include <orvaneIStructuredSelection.h>

#include <vector>

namespace vrex
{
// The workbench selection through which the algorithm browser hands the
// records of deployed algorithm libraries to the run views. Its elements
// are CRGAlgorithmInfoObjects in construction order, null records
// included; the list is created by every constructor and never changes.
// Selections compare their elements by record identity. Immutable, so it
// may be read from any thread.
class ORG_VREX_COREGIS_CORE_HELPER_EXPORT CRGAlgorithmInfoSelection : public virtual orvane::IStructuredSelection
{
  orvaneObjectMacro(vrex::CRGAlgorithmInfoSelection, orvane::IStructuredSelection)

  using InfoVectorType = std::vector<crg::deployment::DLLInfo::ConstPointer>;

  CRGAlgorithmInfoSelection();
  // One element, also for a null record.
  explicit CRGAlgorithmInfoSelection(crg::deployment::DLLInfo::ConstPointer info);
  // One element per entry, in order, null entries included.
  explicit CRGAlgorithmInfoSelection(const InfoVectorType& infos);

  bool IsEmpty() const override;
  // Null for an empty selection.
  orvane::Object::Pointer GetFirstElement() const override;
  iterator Begin() const override;
  iterator End() const override;
  int Size() const override;
  // The element list itself, shared.
  ContainerType::Pointer ToVector() const override;
  // Equal to a structured selection whose list has as many elements and,
  // position by position, elements that are both null or that the
  // element here accepts as equal.
  bool operator==(const orvane::Object* other) const override;
  ~CRGAlgorithmInfoSelection() override;

  // The records in element order, without null records and without
  // elements of other types.
  InfoVectorType GetSelectedAlgorithmInfo() const;

private:
  ContainerType::Pointer m_Elements;
};
} // namespace vrex

#endif
