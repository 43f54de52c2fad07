/*
 * Keeps the chosen algorithm records as a list of wrapped objects that generic selection code can
 * walk. Both filling constructors first delegate to the default one, which allocates the list, so
 * the other methods use it without a null check. GetSelectedAlgorithmInfo unwraps the elements
 * back into records.
 */
#include "vrexCRGAlgorithmInfoSelection.h"

namespace vrex
{
CRGAlgorithmInfoSelection::CRGAlgorithmInfoSelection() : m_Elements(new ContainerType) {}

CRGAlgorithmInfoSelection::CRGAlgorithmInfoSelection(crg::deployment::DLLInfo::ConstPointer info)
  : CRGAlgorithmInfoSelection()
{
  m_Elements->push_back(orvane::Object::Pointer(new CRGAlgorithmInfoObject(std::move(info))));
}

CRGAlgorithmInfoSelection::CRGAlgorithmInfoSelection(const InfoVectorType& infos) : CRGAlgorithmInfoSelection()
{
  for (const auto& info : infos)
    m_Elements->push_back(orvane::Object::Pointer(new CRGAlgorithmInfoObject(info)));
}

CRGAlgorithmInfoSelection::~CRGAlgorithmInfoSelection() = default;

bool CRGAlgorithmInfoSelection::IsEmpty() const
{
  return m_Elements->empty();
}

orvane::Object::Pointer CRGAlgorithmInfoSelection::GetFirstElement() const
{
  return m_Elements->empty() ? orvane::Object::Pointer() : m_Elements->front();
}

// The iterators point into the selection's own list, so they must not be used after that list is
// gone.
CRGAlgorithmInfoSelection::iterator CRGAlgorithmInfoSelection::Begin() const
{
  return m_Elements->cbegin();
}

CRGAlgorithmInfoSelection::iterator CRGAlgorithmInfoSelection::End() const
{
  return m_Elements->cend();
}

int CRGAlgorithmInfoSelection::Size() const
{
  return static_cast<int>(m_Elements->size());
}

CRGAlgorithmInfoSelection::ContainerType::Pointer CRGAlgorithmInfoSelection::ToVector() const
{
  return m_Elements;
}

bool CRGAlgorithmInfoSelection::operator==(const orvane::Object* other) const
{
  const auto* selection = dynamic_cast<const orvane::IStructuredSelection*>(other);
  if (selection == nullptr)
    return false;
  const ContainerType::Pointer mine = ToVector();
  const ContainerType::Pointer theirs = selection->ToVector();
  // This selection's list is never null, so a null list on the other side makes the two unequal.
  if (!mine || !theirs)
    return !mine && !theirs;
  if (mine->size() != theirs->size())
    return false;
  // Order counts: records A, B do not equal B, A, although both lists have two elements.
  for (std::size_t i = 0; i < mine->size(); ++i)
  {
    const orvane::Object::Pointer& a = (*mine)[i];
    const orvane::Object::Pointer& b = (*theirs)[i];
    if (!a || !b)
    {
      // At least one side is null here; two nulls match and the loop goes on, a single null ends
      // it.
      if (a || b)
        return false;
    }
    else if (!a->operator==(b.GetPointer()))
    {
      return false;
    }
  }
  return true;
}

// The result can be shorter than Size(): for the records A, null, B the size is 3, but two records
// are returned. Positions in it therefore need not match element positions.
CRGAlgorithmInfoSelection::InfoVectorType CRGAlgorithmInfoSelection::GetSelectedAlgorithmInfo() const
{
  InfoVectorType infos;
  for (const orvane::Object::Pointer& element : *m_Elements)
  {
    const auto* object = dynamic_cast<const CRGAlgorithmInfoObject*>(element.GetPointer());
    if (object != nullptr && object->GetInfo())
      infos.push_back(object->GetInfo());
  }
  return infos;
}
} // namespace vrex
