/*
 * Adds the delay from the start of the grid to the curve's peak to the family of curve
 * descriptions.
 */
#ifndef VREXTIMETOPEAKCURVEDESCRIPTIONPARAMETER_H
#define VREXTIMETOPEAKCURVEDESCRIPTIONPARAMETER_H

#include "vrexCurveDescriptionParameterBase.h"

namespace vrex
{
// The time of the (first) maximum minus the first grid time (s),
// "TimeToPeak".
class VREXPHARMACOKINETICS_EXPORT TimeToPeakCurveDescriptionParameter : public CurveDescriptionParameterBase
{
public:
  vrexClassMacro(TimeToPeakCurveDescriptionParameter, CurveDescriptionParameterBase);
  vrexNewMacro(Self);

  DescriptionParameterNamesType GetDescriptionParameterNames() const override;

protected:
  TimeToPeakCurveDescriptionParameter();
  ~TimeToPeakCurveDescriptionParameter() override;
  // Values 1, 4, 4 at 5, 15, 25 s give 15 - 5 = 10 s: the earlier of equal peaks counts, and a
  // grid that does not start at 0 adds no offset.
  DescriptionParameterResultsType ComputeCurveDescriptionParameter(const CurveType& curve,
                                                                   const CurveGridType& grid) const override;
};
} // namespace vrex

#endif
