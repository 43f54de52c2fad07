/*
 * Offers three interpolation modes as enumeration ids 0 to 2 and translates the selected id into
 * the code that GetInterpolation returns. The two numberings differ for cubic, whose id 2 becomes
 * code 3.
 */
#include "vrexVtkResliceInterpolationProperty.h"

namespace vrex
{
VtkResliceInterpolationProperty::VtkResliceInterpolationProperty()
{
  AddEnum("Nearest", 0);
  AddEnum("Linear", 1);
  AddEnum("Cubic", 2);
  SetValue(IdType(0));
}

VtkResliceInterpolationProperty::~VtkResliceInterpolationProperty() = default;

VtkResliceInterpolationProperty::Pointer VtkResliceInterpolationProperty::New(int interpolation)
{
  Pointer property = New();
  // A negative argument keeps the constructor's Nearest. The argument is an enumeration id, not a
  // GetInterpolation code, so cubic is 2 here.
  if (interpolation >= 0)
    property->SetValue(static_cast<IdType>(interpolation));
  return property;
}

int VtkResliceInterpolationProperty::GetInterpolation() const
{
  switch (GetValueAsId())
  {
    case 1:
      return 1;
    case 2:
      return 3;
    default:
      return 0;
  }
}

void VtkResliceInterpolationProperty::SetInterpolationToNearest()
{
  SetValue(IdType(0));
}

void VtkResliceInterpolationProperty::SetInterpolationToLinear()
{
  SetValue(IdType(1));
}

void VtkResliceInterpolationProperty::SetInterpolationToCubic()
{
  SetValue(IdType(2));
}
} // namespace vrex
