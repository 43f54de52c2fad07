#ifndef VREXSIMPLEBARRIERCONSTRAINTCHECKER_H
#define VREXSIMPLEBARRIERCONSTRAINTCHECKER_H

#include "vrexConstraintCheckerBase.h"

#include <vector>

namespace vrex
{
// Lower and upper barriers on single parameters or on sums of parameters.
// For a constraint with barrier b and width w, let d be the distance of the
// value v (the parameter, or the sum of its parameters) from the barrier on
// the allowed side (d = v - b for a lower, b - v for an upper barrier):
//   d >= w          penalty 0 (outside the zone);
//   0 < d < w       penalty -ln(d/w), rising from 0 at the zone's edge and
//                   capped at the failed value;
//   d <= 0          the failed value (1e15; for w = 0 also at d = 0 exactly
//                   the penalty is 0, the barrier itself is allowed).
// Width 0 makes a hard barrier. A non-finite value counts as beyond. A
// constraint without parameters (its list emptied through GetConstraint or
// SetConstraint) has penalty 0: it constrains nothing.
class VREXMODELFIT_EXPORT SimpleBarrierConstraintChecker : public ConstraintCheckerBase
{
public:
  vrexClassMacro(SimpleBarrierConstraintChecker, ConstraintCheckerBase);
  vrexNewMacro(Self);

  using ParameterIndexType = unsigned int;
  using ParameterIndexVectorType = std::vector<ParameterIndexType>;
  using BarrierValueType = double;
  using BarrierWidthType = double;

  struct Constraint
  {
    ParameterIndexVectorType parameters;
    BarrierValueType barrier = 0.0;
    BarrierWidthType width = 0.0;
    bool upperBarrier = false;
  };
  using ConstraintVectorType = std::vector<Constraint>;

  static constexpr PenaltyValueType DefaultFailedConstraintValue = 1e15;

  // Each adds a constraint at the end. Widths below 0 are refused with a
  // vrex::Exception, as are empty parameter lists.
  void SetLowerBarrier(ParameterIndexType parameterID, BarrierValueType barrier, BarrierWidthType width = 0.0);
  void SetUpperBarrier(ParameterIndexType parameterID, BarrierValueType barrier, BarrierWidthType width = 0.0);
  void SetLowerSumBarrier(const ParameterIndexVectorType& parameterIDs,
                          BarrierValueType barrier,
                          BarrierWidthType width = 0.0);
  void SetUpperSumBarrier(const ParameterIndexVectorType& parameterIDs,
                          BarrierValueType barrier,
                          BarrierWidthType width = 0.0);

  // Index checked; throws vrex::Exception for an invalid index.
  Constraint& GetConstraint(unsigned int index);
  const Constraint& GetConstraint(unsigned int index) const;
  void SetConstraint(unsigned int index, const Constraint& constraint);
  void DeleteConstraint(unsigned int index);
  void ResetConstraints();

  PenaltyArrayType GetPenalties(const ParametersType& parameters) const override;
  unsigned int GetNumberOfConstraints() const override;
  PenaltyValueType GetFailedConstraintValue() const override;
  void SetFailedConstraintValue(PenaltyValueType value);

  // The penalty of one constraint; parameter indices beyond the parameters
  // count as a failed constraint.
  PenaltyValueType CalcPenalty(const ParametersType& parameters, const Constraint& constraint) const;

  // A deep copy (constraints and failed value).
  Pointer Clone() const;

protected:
  SimpleBarrierConstraintChecker();
  ~SimpleBarrierConstraintChecker() override;
  itk::LightObject::Pointer InternalClone() const override;

private:
  void AddConstraint(const ParameterIndexVectorType& parameterIDs,
                     BarrierValueType barrier,
                     BarrierWidthType width,
                     bool upper);

  ConstraintVectorType m_Constraints;
  PenaltyValueType m_FailedConstraintValue = DefaultFailedConstraintValue;
};
} // namespace vrex

#endif
