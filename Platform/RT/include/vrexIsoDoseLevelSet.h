#ifndef VREXISODOSELEVELSET_H
#define VREXISODOSELEVELSET_H

#include "vrexIsoDoseLevel.h"

#include <vector>

namespace vrex
{
// The iso-dose levels of a dose display, in ascending dose order, at most one
// per dose. Doses are compared with AreEqualDoses (equal when they differ by
// at most 1e-9): SetIsoDoseLevel replaces and DoseLevelExists finds a level
// of a dose within that tolerance.
class VREXRT_EXPORT IsoDoseLevelSet : public itk::Object
{
public:
  vrexClassMacro(IsoDoseLevelSet, itk::Object);
  vrexNewMacro(Self);
  vrexCloneMacro(Self);

  using SizeType = std::size_t;

  SizeType Size() const { return m_Levels.size(); }

  // Removes every level.
  void Reset();

  // The level at that position (ascending dose); throws vrex::Exception for
  // an index at or beyond Size().
  IsoDoseLevel* GetIsoDoseLevel(SizeType index);
  const IsoDoseLevel* GetIsoDoseLevel(SizeType index) const;

  // Removes the level at that position; an index beyond the end changes
  // nothing.
  void DeleteIsoDoseLevel(SizeType index);

  // Whether a level of that dose (within the tolerance) is in the set.
  bool DoseLevelExists(DoseValueRel doseValue) const;

  // Stores a copy of the level: it replaces the level of equal dose, or is
  // added at the position that keeps the doses ascending. A null level
  // changes nothing.
  void SetIsoDoseLevel(const IsoDoseLevel* level);

protected:
  IsoDoseLevelSet();
  IsoDoseLevelSet(const IsoDoseLevelSet& other);
  ~IsoDoseLevelSet() override;

  void PrintSelf(std::ostream& os, itk::Indent indent) const override;

private:
  std::vector<IsoDoseLevel::Pointer> m_Levels;
};
} // namespace vrex

#endif
