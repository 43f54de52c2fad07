#ifndef VREXAIFBASEDMODELPARAMETERIZERBASE_H
#define VREXAIFBASEDMODELPARAMETERIZERBASE_H

#include "vrexAIFBasedModelBase.h"

#include <vrexConcreteModelParameterizerBase.h>
#include <vrexModelFitInfo.h>

namespace vrex
{
// A parameterizer of an AIF model: the AIF (plasma concentration, mM; from
// AterialInputFunctionGenerator or as the caller has it) and its time grid
// (s) are the global static parameters "AIF" and "AIFTimeGrid" of every
// model it makes, so a stored fit rebuilds its parameterizer from them.
template <class TModel>
class AIFBasedModelParameterizerBase : public ConcreteModelParameterizerBase<TModel>
{
public:
  using Self = AIFBasedModelParameterizerBase;
  using Superclass = ConcreteModelParameterizerBase<TModel>;
  using Pointer = itk::SmartPointer<Self>;
  using ConstPointer = itk::SmartPointer<const Self>;
  using StaticParameterMapType = ModelParameterizerBase::StaticParameterMapType;
  itkTypeMacro(AIFBasedModelParameterizerBase, ConcreteModelParameterizerBase);

  void SetAIF(const itk::Array<double>& aif)
  {
    m_AIF = aif;
    this->Modified();
  }
  void SetAIFTimeGrid(const itk::Array<double>& grid)
  {
    m_AIFTimeGrid = grid;
    this->Modified();
  }
  const itk::Array<double>& GetAIF() const { return m_AIF; }
  const itk::Array<double>& GetAIFTimeGrid() const { return m_AIFTimeGrid; }

  StaticParameterMapType GetGlobalStaticParameters() const override
  {
    return { { AIFBasedModelBase::NAME_STATIC_PARAMETER_AIF,
               std::vector<double>(m_AIF.begin(), m_AIF.end()) },
             { AIFBasedModelBase::NAME_STATIC_PARAMETER_AIFTimeGrid,
               std::vector<double>(m_AIFTimeGrid.begin(), m_AIFTimeGrid.end()) } };
  }

  // Takes "AIF" and "AIFTimeGrid" from the fit's static parameters.
  void ConfigureFromFit(const modelFit::ModelFitInfo& fit)
  {
    const auto toArray = [](const std::vector<double>& values) {
      itk::Array<double> array(static_cast<unsigned int>(values.size()));
      for (unsigned int i = 0; i < values.size(); ++i)
        array[i] = values[i];
      return array;
    };
    this->SetAIF(toArray(fit.staticParamMap.Get(AIFBasedModelBase::NAME_STATIC_PARAMETER_AIF)));
    this->SetAIFTimeGrid(toArray(fit.staticParamMap.Get(AIFBasedModelBase::NAME_STATIC_PARAMETER_AIFTimeGrid)));
  }

protected:
  AIFBasedModelParameterizerBase() = default;
  ~AIFBasedModelParameterizerBase() override = default;

private:
  itk::Array<double> m_AIF;
  itk::Array<double> m_AIFTimeGrid;
};
} // namespace vrex

#endif
