/*
 * Keeps its own clones of iso-dose levels in a vector sorted by dose. Insertion searches linearly
 * for the one position that either gets replaced or keeps the order, and the modification time
 * moves only when a call changes the vector.
 */
#include "vrexIsoDoseLevelSet.h"

#include "vrexException.h"

#include <algorithm>

namespace vrex
{
IsoDoseLevelSet::IsoDoseLevelSet() = default;

// Clones each level, because copying the smart pointers would let two sets share and change the
// same objects.
IsoDoseLevelSet::IsoDoseLevelSet(const IsoDoseLevelSet& other)
  : itk::Object()
{
  m_Levels.reserve(other.m_Levels.size());
  for (const IsoDoseLevel::Pointer& level : other.m_Levels)
    m_Levels.push_back(level->Clone());
}

IsoDoseLevelSet::~IsoDoseLevelSet() = default;

void IsoDoseLevelSet::Reset()
{
  if (!m_Levels.empty())
  {
    m_Levels.clear();
    this->Modified();
  }
}

IsoDoseLevel* IsoDoseLevelSet::GetIsoDoseLevel(SizeType index)
{
  // Goes through the const overload so that the range check exists once; casting const away is
  // valid because the vector holds non-const levels.
  return const_cast<IsoDoseLevel*>(static_cast<const IsoDoseLevelSet*>(this)->GetIsoDoseLevel(index));
}

const IsoDoseLevel* IsoDoseLevelSet::GetIsoDoseLevel(SizeType index) const
{
  if (index >= m_Levels.size())
    vrexThrow() << "Cannot get iso dose level " << index << ": the set holds " << m_Levels.size() << " levels.";
  return m_Levels[index];
}

void IsoDoseLevelSet::DeleteIsoDoseLevel(SizeType index)
{
  if (index < m_Levels.size())
  {
    m_Levels.erase(m_Levels.begin() + static_cast<std::ptrdiff_t>(index));
    this->Modified();
  }
}

bool IsoDoseLevelSet::DoseLevelExists(DoseValueRel doseValue) const
{
  return std::any_of(m_Levels.begin(), m_Levels.end(), [doseValue](const IsoDoseLevel::Pointer& level) {
    return AreEqualDoses(level->GetDoseValue(), doseValue);
  });
}

void IsoDoseLevelSet::SetIsoDoseLevel(const IsoDoseLevel* level)
{
  if (level == nullptr)
    return;
  const DoseValueRel dose = level->GetDoseValue();
  IsoDoseLevel::Pointer copy = level->Clone();
  // The first level not below the new dose (within the tolerance): the one
  // to replace when its dose is equal, else the place to insert at.
  auto position = std::find_if(m_Levels.begin(), m_Levels.end(), [dose](const IsoDoseLevel::Pointer& stored) {
    // Without the equality test a stored 0.8 would be passed over for a new 0.8 + 0.9e-9, and a
    // second level of equal dose would land behind it.
    return stored->GetDoseValue() > dose || AreEqualDoses(stored->GetDoseValue(), dose);
  });
  // With 0.2, 0.5 and 1.1 stored, 0.5 replaces its level, 0.8 is inserted before 1.1, and 2.0
  // finds the end and is appended.
  if (position != m_Levels.end() && AreEqualDoses((*position)->GetDoseValue(), dose))
    *position = copy;
  else
    m_Levels.insert(position, copy);
  this->Modified();
}

void IsoDoseLevelSet::PrintSelf(std::ostream& os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "Levels: " << m_Levels.size() << "\n";
  for (const IsoDoseLevel::Pointer& level : m_Levels)
    os << indent.GetNextIndent() << level->GetDoseValue() << "\n";
}
} // namespace vrex
