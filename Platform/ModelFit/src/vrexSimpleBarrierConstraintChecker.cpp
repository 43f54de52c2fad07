/*
 * Turns limits on parameters, or on sums of parameters, into penalties for a fit. Each constraint
 * has a barrier, a side and a width: the penalty is 0 far enough inside, rises logarithmically
 * within the width, and takes the failure value at or beyond the barrier. The setters all add to
 * one list, and GetPenalties evaluates that list in order, so the position of a penalty is the
 * index of its constraint. Setting a barrier twice for one parameter adds a second constraint and
 * does not replace the first.
 */
#include "vrexSimpleBarrierConstraintChecker.h"

#include <vrexException.h>

#include <cmath>

namespace vrex
{
SimpleBarrierConstraintChecker::SimpleBarrierConstraintChecker() = default;
SimpleBarrierConstraintChecker::~SimpleBarrierConstraintChecker() = default;

// All barrier setters end here; a limit on one parameter is a sum with a single term.
void SimpleBarrierConstraintChecker::AddConstraint(const ParameterIndexVectorType& parameterIDs,
                                                   BarrierValueType barrier,
                                                   BarrierWidthType width,
                                                   bool upper)
{
  if (parameterIDs.empty())
    vrexThrow() << "A barrier constraint needs at least one parameter.";
  // The negated comparison also rejects a NaN width. A width of 0 is allowed and gives a hard
  // limit without a rising zone.
  if (!(width >= 0.0) || !std::isfinite(width) || !std::isfinite(barrier))
    vrexThrow() << "A barrier constraint needs a finite barrier and a finite width >= 0 (width " << width << ").";
  Constraint constraint;
  constraint.parameters = parameterIDs;
  constraint.barrier = barrier;
  constraint.width = width;
  constraint.upperBarrier = upper;
  m_Constraints.push_back(constraint);
  this->Modified();
}

void SimpleBarrierConstraintChecker::SetLowerBarrier(ParameterIndexType parameterID,
                                                     BarrierValueType barrier,
                                                     BarrierWidthType width)
{
  this->AddConstraint({ parameterID }, barrier, width, false);
}

void SimpleBarrierConstraintChecker::SetUpperBarrier(ParameterIndexType parameterID,
                                                     BarrierValueType barrier,
                                                     BarrierWidthType width)
{
  this->AddConstraint({ parameterID }, barrier, width, true);
}

void SimpleBarrierConstraintChecker::SetLowerSumBarrier(const ParameterIndexVectorType& parameterIDs,
                                                        BarrierValueType barrier,
                                                        BarrierWidthType width)
{
  this->AddConstraint(parameterIDs, barrier, width, false);
}

void SimpleBarrierConstraintChecker::SetUpperSumBarrier(const ParameterIndexVectorType& parameterIDs,
                                                        BarrierValueType barrier,
                                                        BarrierWidthType width)
{
  this->AddConstraint(parameterIDs, barrier, width, true);
}

// The reference points into the list, so adding or deleting constraints can make it invalid.
// Changes made through it do not mark the checker as modified; SetConstraint does.
SimpleBarrierConstraintChecker::Constraint& SimpleBarrierConstraintChecker::GetConstraint(unsigned int index)
{
  if (index >= m_Constraints.size())
    vrexThrow() << "There is no constraint " << index << "; the checker has " << m_Constraints.size() << ".";
  return m_Constraints[index];
}

const SimpleBarrierConstraintChecker::Constraint& SimpleBarrierConstraintChecker::GetConstraint(
  unsigned int index) const
{
  // Casting const away is harmless here because the other overload only checks the index and
  // returns the element.
  return const_cast<SimpleBarrierConstraintChecker*>(this)->GetConstraint(index);
}

void SimpleBarrierConstraintChecker::SetConstraint(unsigned int index, const Constraint& constraint)
{
  // The constraint is taken over as given, without the checks of AddConstraint, so CalcPenalty has
  // to cope with an empty parameter list.
  this->GetConstraint(index) = constraint;
  this->Modified();
}

void SimpleBarrierConstraintChecker::DeleteConstraint(unsigned int index)
{
  // Called for its range check alone: it throws before erase could receive an invalid iterator.
  this->GetConstraint(index);
  // Later constraints move up by one, so indices kept by callers and the positions of the
  // penalties shift with them.
  m_Constraints.erase(m_Constraints.begin() + index);
  this->Modified();
}

void SimpleBarrierConstraintChecker::ResetConstraints()
{
  m_Constraints.clear();
  this->Modified();
}

unsigned int SimpleBarrierConstraintChecker::GetNumberOfConstraints() const
{
  return static_cast<unsigned int>(m_Constraints.size());
}

SimpleBarrierConstraintChecker::PenaltyValueType SimpleBarrierConstraintChecker::GetFailedConstraintValue() const
{
  return m_FailedConstraintValue;
}

void SimpleBarrierConstraintChecker::SetFailedConstraintValue(PenaltyValueType value)
{
  m_FailedConstraintValue = value;
  this->Modified();
}

SimpleBarrierConstraintChecker::PenaltyValueType SimpleBarrierConstraintChecker::CalcPenalty(
  const ParametersType& parameters, const Constraint& constraint) const
{
  // A constraint without parameters constrains nothing; comparing the empty sum with its barrier
  // would fail every parameter set.
  if (constraint.parameters.empty())
    return 0.0;
  double value = 0.0;
  for (const auto index : constraint.parameters)
  {
    // A constraint on a parameter the set does not have counts as failed, and the read past the
    // end is avoided.
    if (index >= parameters.GetSize())
      return m_FailedConstraintValue;
    value += parameters[index];
  }
  // Must come before the comparisons below: they are all false for NaN, and the NaN would end up
  // in the penalty.
  if (!std::isfinite(value))
    return m_FailedConstraintValue;
  // Distance to the barrier, positive on the allowed side for both directions. With an upper
  // barrier of 10, the value 9.5 gives 0.5 and the value 11 gives -1.
  const double distance = constraint.upperBarrier ? constraint.barrier - value : value - constraint.barrier;
  // This test has to come first. With width 0 it accepts a value exactly on the barrier, and the
  // division further down is never reached with a zero width. With a positive width the same value
  // fails in the next test.
  if (distance >= constraint.width)
    return 0.0;
  if (distance <= 0.0)
    return m_FailedConstraintValue;
  // For a lower barrier of 0 and a width of 0.1, the value 0.05 gives -log(0.5) = 0.69. The
  // logarithm grows without bound towards the barrier, so the failure value caps it.
  return std::min(-std::log(distance / constraint.width), m_FailedConstraintValue);
}

SimpleBarrierConstraintChecker::PenaltyArrayType SimpleBarrierConstraintChecker::GetPenalties(
  const ParametersType& parameters) const
{
  // One entry per constraint, 0 for those that are met; without constraints the array is empty.
  PenaltyArrayType penalties(static_cast<unsigned int>(m_Constraints.size()));
  for (std::size_t i = 0; i < m_Constraints.size(); ++i)
    penalties[static_cast<unsigned int>(i)] = this->CalcPenalty(parameters, m_Constraints[i]);
  return penalties;
}

SimpleBarrierConstraintChecker::Pointer SimpleBarrierConstraintChecker::Clone() const
{
  itk::LightObject::Pointer copy = this->InternalClone();
  return Pointer(static_cast<Self*>(copy.GetPointer()));
}

itk::LightObject::Pointer SimpleBarrierConstraintChecker::InternalClone() const
{
  // The copy gets its own constraint list, so later changes to either checker do not affect the
  // other.
  Pointer copy = Self::New();
  copy->m_Constraints = m_Constraints;
  copy->m_FailedConstraintValue = m_FailedConstraintValue;
  // The returned smart pointer takes its reference before the local one gives up its own, so the
  // new object survives the return.
  return copy.GetPointer();
}
} // namespace vrex
