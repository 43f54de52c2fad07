#ifndef VREXAIFBASEDMODELBASE_H
#define VREXAIFBASEDMODELBASE_H

#include "vrexAIFConvolution.h"
#include "vrexPharmacokineticsExports.h"

#include <vrexModelBase.h>

namespace vrex
{
// Base of the compartment models driven by an arterial input function: the
// AIF (plasma concentration, mM) and its time grid (s) are the static
// parameters "AIF" and "AIFTimeGrid". GetSignal throws vrex::Exception for
// an AIF that CheckAIF refuses. The tissue curve is in mM on the signal
// grid (s), which may differ from the AIF grid.
class VREXPHARMACOKINETICS_EXPORT AIFBasedModelBase : public ModelBase
{
public:
  vrexClassMacro(AIFBasedModelBase, ModelBase);

  static const std::string NAME_STATIC_PARAMETER_AIF;         // "AIF"
  static const std::string NAME_STATIC_PARAMETER_AIFTimeGrid; // "AIFTimeGrid"

  void SetAIF(const itk::Array<double>& aif);
  void SetAIFTimeGrid(const itk::Array<double>& grid);
  const itk::Array<double>& GetAIF() const { return m_AIF; }
  const itk::Array<double>& GetAIFTimeGrid() const { return m_AIFTimeGrid; }

  std::string GetModelType() const override;
  std::string GetYAxisName() const override;
  std::string GetYAxisUnit() const override;
  StaticParameterNamesType GetStaticParameterNames() const override;

protected:
  AIFBasedModelBase();
  ~AIFBasedModelBase() override;
  void SetStaticParameterValue(const StaticParameterNameType& name, const StaticParameterValuesType& values) override;
  StaticParameterValuesType GetStaticParameterValueInternal(const StaticParameterNameType& name) const override;
  // Throws unless the AIF is valid.
  void CheckAIFIsValid() const;

private:
  itk::Array<double> m_AIF;
  itk::Array<double> m_AIFTimeGrid;
};
} // namespace vrex

#endif
