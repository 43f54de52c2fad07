/*
 * Offers three rendering modes as named enum entries and starts on LEVELWINDOW_COLOR; the factory
 * taking a mode first builds a property with that default, then overwrites it through SetValue.
 */
#include "vrexRenderingModeProperty.h"

namespace vrex
{
RenderingModeProperty::RenderingModeProperty()
{
  AddEnum("LevelWindow_Color", LEVELWINDOW_COLOR);
  AddEnum("LookupTable_LevelWindow_Color", LOOKUPTABLE_LEVELWINDOW_COLOR);
  AddEnum("ColorTransferFunction_LevelWindow_Color", COLORTRANSFERFUNCTION_LEVELWINDOW_COLOR);
  SetValue(IdType(LEVELWINDOW_COLOR));
}

RenderingModeProperty::~RenderingModeProperty() = default;

RenderingModeProperty::Pointer RenderingModeProperty::New(IdType mode)
{
  Pointer property = New();
  property->SetValue(mode);
  return property;
}
} // namespace vrex
