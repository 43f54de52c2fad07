#ifndef VREXMODELFITPARAMETER_H
#define VREXMODELFITPARAMETER_H

#include "vrexModelFitExports.h"

#include <vrexImage.h>

#include <itkLightObject.h>
#include <itkObjectFactory.h>

namespace vrex
{
namespace modelFit
{
// One output of a fit: name, type (a ModelFitConstants::PARAMETER_TYPE_VALUE_*
// value), unit, scale and, once the fit ran, its result image.
class VREXMODELFIT_EXPORT Parameter : public itk::LightObject
{
public:
  using Self = Parameter;
  using Superclass = itk::LightObject;
  using Pointer = itk::SmartPointer<Self>;
  using ConstPointer = itk::SmartPointer<const Self>;
  itkSimpleNewMacro(Self);
  itkTypeMacro(Parameter, itk::LightObject);

  enum class Type
  {
    Parameter,
    Derived,
    Criterion,
    Evaluation
  };

  std::string name;
  Type type = Type::Parameter;
  std::string unit;
  double scale = 1.0;
  Image::ConstPointer image;

  // The stored text of a type ("parameter", "derived", "criterion",
  // "evaluation"), and back; false for an unknown text.
  static std::string TypeToString(Type type);
  static bool StringToType(const std::string& text, Type& type);

protected:
  Parameter();
  ~Parameter() override;

private:
  Parameter(const Parameter&) = delete;
  Parameter& operator=(const Parameter&) = delete;
};
} // namespace modelFit
} // namespace vrex

#endif
