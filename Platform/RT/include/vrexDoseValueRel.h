#ifndef VREXDOSEVALUEREL_H
#define VREXDOSEVALUEREL_H

namespace vrex
{
// A dose relative to the reference (prescribed) dose: 1.0 is the reference
// dose, 0.5 half of it. Absolute dose in Gy = relative dose x reference dose.
using DoseValueRel = double;

// Two relative doses closer than this (inclusive) are the same dose: the
// tolerance absorbs the rounding of sums such as 0.01 + 0.01 + 0.01 and of
// percentages typed by the user (3 % gives 0.03).
constexpr DoseValueRel DoseValueRelTolerance = 1e-9;

// Whether a and b are the same dose (|a - b| <= DoseValueRelTolerance).
inline bool AreEqualDoses(DoseValueRel a, DoseValueRel b)
{
  const DoseValueRel difference = a > b ? a - b : b - a;
  return difference <= DoseValueRelTolerance;
}
} // namespace vrex

#endif
