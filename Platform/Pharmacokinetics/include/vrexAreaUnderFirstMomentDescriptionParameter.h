/*
 * Declares a curve descriptor that plugs into the common base through two overrides, one naming
 * its results and one computing them from a curve and its grid.
 */
#ifndef VREXAREAUNDERFIRSTMOMENTDESCRIPTIONPARAMETER_H
#define VREXAREAUNDERFIRSTMOMENTDESCRIPTIONPARAMETER_H

#include "vrexCurveDescriptionParameterBase.h"

namespace vrex
{
// The area under the first moment x·y (trapezoid rule), "AUMC".
class VREXPHARMACOKINETICS_EXPORT AreaUnderFirstMomentDescriptionParameter : public CurveDescriptionParameterBase
{
public:
  vrexClassMacro(AreaUnderFirstMomentDescriptionParameter, CurveDescriptionParameterBase);
  vrexNewMacro(Self);

  DescriptionParameterNamesType GetDescriptionParameterNames() const override;

protected:
  // Protected, so instances come from New() and live in smart pointers, not on the stack.
  AreaUnderFirstMomentDescriptionParameter();
  ~AreaUnderFirstMomentDescriptionParameter() override;
  DescriptionParameterResultsType ComputeCurveDescriptionParameter(const CurveType& curve,
                                                                   const CurveGridType& grid) const override;
};
} // namespace vrex

#endif
