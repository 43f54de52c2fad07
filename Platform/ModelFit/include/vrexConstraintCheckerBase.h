#ifndef VREXCONSTRAINTCHECKERBASE_H
#define VREXCONSTRAINTCHECKERBASE_H

#include "vrexModelTraitsInterface.h"

#include <vrexCommon.h>

#include <itkObject.h>

namespace vrex
{
// Constraints on fit parameters as penalties: one value per constraint,
// 0 where the parameters are allowed and growing where they come close to
// or cross a limit. A fit functor adds the penalties to its residuals.
// GetPenalties is const and may run from several threads at once.
class VREXMODELFIT_EXPORT ConstraintCheckerBase : public itk::Object
{
public:
  vrexClassMacro(ConstraintCheckerBase, itk::Object);

  using ParametersType = ModelTraitsInterface::ParametersType;
  using PenaltyArrayType = itk::Array<double>;
  using PenaltyValueType = double;

  // One penalty per constraint.
  virtual PenaltyArrayType GetPenalties(const ParametersType& parameters) const = 0;
  virtual unsigned int GetNumberOfConstraints() const = 0;
  // The penalty of parameters beyond a constraint.
  virtual PenaltyValueType GetFailedConstraintValue() const = 0;

protected:
  ConstraintCheckerBase();
  ~ConstraintCheckerBase() override;

private:
  ConstraintCheckerBase(const ConstraintCheckerBase&) = delete;
  ConstraintCheckerBase& operator=(const ConstraintCheckerBase&) = delete;
};
} // namespace vrex

#endif
