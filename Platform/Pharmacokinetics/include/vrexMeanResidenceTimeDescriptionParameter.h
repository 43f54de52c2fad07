/*
 * Adds a time average weighted by the curve's height to the family of curve descriptions, computed
 * from two areas over the same grid.
 */
#ifndef VREXMEANRESIDENCETIMEDESCRIPTIONPARAMETER_H
#define VREXMEANRESIDENCETIMEDESCRIPTIONPARAMETER_H

#include "vrexCurveDescriptionParameterBase.h"

namespace vrex
{
// The mean residence time AUMC/AUC, "MRT"; NaN when AUC is 0.
class VREXPHARMACOKINETICS_EXPORT MeanResidenceTimeDescriptionParameter : public CurveDescriptionParameterBase
{
public:
  vrexClassMacro(MeanResidenceTimeDescriptionParameter, CurveDescriptionParameterBase);
  vrexNewMacro(Self);

  DescriptionParameterNamesType GetDescriptionParameterNames() const override;

protected:
  MeanResidenceTimeDescriptionParameter();
  ~MeanResidenceTimeDescriptionParameter() override;
  // A constant curve 2, 2 at 0 and 10 s has AUC 20 and AUMC 100, so MRT 5 s. Positive and negative
  // parts that cancel also make AUC 0.
  DescriptionParameterResultsType ComputeCurveDescriptionParameter(const CurveType& curve,
                                                                   const CurveGridType& grid) const override;
};
} // namespace vrex

#endif
