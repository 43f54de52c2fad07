#ifndef VREXMODELFACTORYBASE_H
#define VREXMODELFACTORYBASE_H

#include "vrexConstraintCheckerBase.h"
#include "vrexModelFitInfo.h"
#include "vrexModelParameterizerBase.h"

namespace vrex
{
// Describes a kind of model (its traits, default start values and default
// constraints) and makes parameterizers for it, fresh or rebuilt from the
// information of a stored fit.
class VREXMODELFIT_EXPORT ModelFactoryBase : public itk::Object, public ModelTraitsInterface
{
public:
  vrexClassMacro(ModelFactoryBase, itk::Object);

  virtual ParametersType GetDefaultInitialParameterization() const = 0;
  // Null when the model has no default constraints.
  virtual ConstraintCheckerBase::Pointer GetDefaultConstraints() const;
  // A new parameterizer; with fit information, configured as that fit was
  // (static parameters, function). Throws vrex::Exception when the
  // information does not fit the model.
  ModelParameterizerBase::Pointer CreateParameterizer(const modelFit::ModelFitInfo* fit) const;

protected:
  ModelFactoryBase();
  ~ModelFactoryBase() override;
  virtual ModelParameterizerBase::Pointer DoCreateParameterizer(const modelFit::ModelFitInfo* fit) const = 0;

private:
  ModelFactoryBase(const ModelFactoryBase&) = delete;
  ModelFactoryBase& operator=(const ModelFactoryBase&) = delete;
};
} // namespace vrex

#endif
