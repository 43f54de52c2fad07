#ifndef VREXVTKRESLICEINTERPOLATIONPROPERTY_H
#define VREXVTKRESLICEINTERPOLATIONPROPERTY_H

#include "vrexEnumerationProperty.h"

namespace vrex
{
// How slices are resampled: 0 "Nearest", 1 "Linear", 2 "Cubic" (nearest by
// default). A clone is a plain EnumerationProperty with these entries.
class VREXCORE_EXPORT VtkResliceInterpolationProperty : public EnumerationProperty
{
public:
  vrexClassMacro(VtkResliceInterpolationProperty, EnumerationProperty);
  vrexNewMacro(Self);
  // An id that is no entry leaves the default.
  static Pointer New(int interpolation);

  // VTK's reslice mode of the current entry (VTK_RESLICE_NEAREST 0,
  // LINEAR 1, CUBIC 3).
  virtual int GetInterpolation() const;
  virtual void SetInterpolationToNearest();
  virtual void SetInterpolationToLinear();
  virtual void SetInterpolationToCubic();

protected:
  VtkResliceInterpolationProperty();
  ~VtkResliceInterpolationProperty() override;
};
} // namespace vrex

#endif
