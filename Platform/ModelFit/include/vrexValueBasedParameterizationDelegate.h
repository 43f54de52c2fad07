/*
 * Keeps a single parameter vector and serves it as the starting point of a fit, whichever voxel
 * index is asked for.
 */
#ifndef VREXVALUEBASEDPARAMETERIZATIONDELEGATE_H
#define VREXVALUEBASEDPARAMETERIZATIONDELEGATE_H

#include "vrexInitialParameterizationDelegateBase.h"

namespace vrex
{
// The same start values for every voxel.
class VREXMODELFIT_EXPORT ValueBasedParameterizationDelegate : public InitialParameterizationDelegateBase
{
public:
  vrexClassMacro(ValueBasedParameterizationDelegate, InitialParameterizationDelegateBase);
  vrexNewMacro(Self);

  void SetInitialParameterization(const ParametersType& parameters);
  // Refers to the member itself, so copy the values if they must outlive the delegate.
  const ParametersType& GetInitialParameterizationValues() const { return m_Parameters; }

  using InitialParameterizationDelegateBase::GetInitialParameterization;
  // Declaring this override alone would hide the base's other overloads; the using-declaration
  // keeps them callable on this type.
  ParametersType GetInitialParameterization(const IndexType& currentPosition) const override;

protected:
  ValueBasedParameterizationDelegate();
  ~ValueBasedParameterizationDelegate() override;

private:
  ParametersType m_Parameters;
};
} // namespace vrex

#endif
