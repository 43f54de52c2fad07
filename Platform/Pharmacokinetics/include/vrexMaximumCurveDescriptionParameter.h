/*
 * Adds the peak height to the family of curve descriptions, reached through the base class's
 * length and empty-curve handling.
 */
#ifndef VREXMAXIMUMCURVEDESCRIPTIONPARAMETER_H
#define VREXMAXIMUMCURVEDESCRIPTIONPARAMETER_H

#include "vrexCurveDescriptionParameterBase.h"

namespace vrex
{
// The largest value of the curve, "Maximum".
class VREXPHARMACOKINETICS_EXPORT MaximumCurveDescriptionParameter : public CurveDescriptionParameterBase
{
public:
  vrexClassMacro(MaximumCurveDescriptionParameter, CurveDescriptionParameterBase);
  vrexNewMacro(Self);

  // With a single value, CurveParameterFunctor labels the output with the registered name alone
  // and does not append this one.
  DescriptionParameterNamesType GetDescriptionParameterNames() const override;

protected:
  MaximumCurveDescriptionParameter();
  ~MaximumCurveDescriptionParameter() override;
  // The grid does not influence a largest value; it is here for the shared signature.
  DescriptionParameterResultsType ComputeCurveDescriptionParameter(const CurveType& curve,
                                                                   const CurveGridType& grid) const override;
};
} // namespace vrex

#endif
