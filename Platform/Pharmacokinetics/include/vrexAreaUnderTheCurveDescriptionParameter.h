/*
 * Adds the area value to the family of curve descriptions. Callers use the base class's public
 * GetCurveDescriptionParameter, so the protected override here receives curve and grid of equal,
 * non-zero length.
 */
#ifndef VREXAREAUNDERTHECURVEDESCRIPTIONPARAMETER_H
#define VREXAREAUNDERTHECURVEDESCRIPTIONPARAMETER_H

#include "vrexCurveDescriptionParameterBase.h"

namespace vrex
{
// The area under the curve (trapezoid rule), "AUC".
class VREXPHARMACOKINETICS_EXPORT AreaUnderTheCurveDescriptionParameter : public CurveDescriptionParameterBase
{
public:
  vrexClassMacro(AreaUnderTheCurveDescriptionParameter, CurveDescriptionParameterBase);
  vrexNewMacro(Self);

  DescriptionParameterNamesType GetDescriptionParameterNames() const override;

protected:
  AreaUnderTheCurveDescriptionParameter();
  ~AreaUnderTheCurveDescriptionParameter() override;
  // Values 0, 2, 4 at 0, 10, 20 s give 10 + 30 = 40.
  DescriptionParameterResultsType ComputeCurveDescriptionParameter(const CurveType& curve,
                                                                   const CurveGridType& grid) const override;
};
} // namespace vrex

#endif
