/*
 * Wraps a LevelWindow as a BaseProperty; both setters run through SetLevelWindow, so its change
 * check covers either one.
 */
#ifndef VREXLEVELWINDOWPROPERTY_H
#define VREXLEVELWINDOWPROPERTY_H

#include "vrexBaseProperty.h"
#include "vrexLevelWindow.h"

namespace vrex
{
// A property holding a LevelWindow (default level 127.5, window 255). Text
// form "L:<level> W:<window>".
class VREXCORE_EXPORT LevelWindowProperty : public BaseProperty
{
public:
  vrexClassMacro(LevelWindowProperty, BaseProperty);
  vrexNewMacro(Self);
  static Pointer New(const LevelWindow& levelWindow);
  vrexCloneMacro(Self);

  // The reference points into this property: it shows later changes and dangles once the property
  // is destroyed, so copy the LevelWindow to keep a value.
  const LevelWindow& GetLevelWindow() const { return m_LevelWindow; }
  const LevelWindow& GetValue() const { return m_LevelWindow; }
  // Calls Modified() only on a change.
  void SetLevelWindow(const LevelWindow& levelWindow);
  void SetValue(const LevelWindow& levelWindow) { SetLevelWindow(levelWindow); }
  std::string GetValueAsString() const override;

protected:
  LevelWindowProperty();
  // Protected, so outside code cannot copy a property by value.
  LevelWindowProperty(const LevelWindowProperty& other);
  ~LevelWindowProperty() override;

  bool IsEqual(const BaseProperty& other) const override;
  void Assign(const BaseProperty& other) override;

private:
  LevelWindow m_LevelWindow;
};
} // namespace vrex

#endif
