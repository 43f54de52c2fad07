#ifndef VREXRENDERINGMODEPROPERTY_H
#define VREXRENDERINGMODEPROPERTY_H

#include "vrexEnumerationProperty.h"

namespace vrex
{
// How an image is coloured: 0 "LevelWindow_Color" (default),
// 1 "LookupTable_LevelWindow_Color", 2
// "ColorTransferFunction_LevelWindow_Color". A clone is a plain
// EnumerationProperty with these entries.
class VREXCORE_EXPORT RenderingModeProperty : public EnumerationProperty
{
public:
  vrexClassMacro(RenderingModeProperty, EnumerationProperty);
  vrexNewMacro(Self);
  // An id that is no entry leaves the default.
  static Pointer New(IdType mode);

  enum ImageRenderingMode
  {
    LEVELWINDOW_COLOR = 0,
    LOOKUPTABLE_LEVELWINDOW_COLOR = 1,
    COLORTRANSFERFUNCTION_LEVELWINDOW_COLOR = 2
  };

  virtual int GetRenderingMode() const { return static_cast<int>(GetValueAsId()); }

protected:
  RenderingModeProperty();
  ~RenderingModeProperty() override;
};
} // namespace vrex

#endif
