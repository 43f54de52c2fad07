#ifndef VREXISODOSELEVEL_H
#define VREXISODOSELEVEL_H

#include "vrexColor.h"
#include "vrexCommon.h"
#include "vrexDoseValueRel.h"
#include "vrexRTExports.h"

#include <itkObject.h>

namespace vrex
{
// One iso-dose level of a dose display: the relative dose it starts at, its
// colour, and whether its iso line and its colour wash are shown. A new level
// is at dose 0, black, with iso line and colour wash shown.
class VREXRT_EXPORT IsoDoseLevel : public itk::Object
{
public:
  vrexClassMacro(IsoDoseLevel, itk::Object);
  vrexNewMacro(Self);
  vrexCloneMacro(Self);

  static Pointer New(DoseValueRel doseValue, const Color& color, bool visibleIsoLine, bool visibleColorWash);

  DoseValueRel GetDoseValue() const { return m_DoseValue; }
  void SetDoseValue(DoseValueRel doseValue);

  const Color& GetColor() const { return m_Color; }
  void SetColor(const Color& color);

  bool GetVisibleIsoLine() const { return m_VisibleIsoLine; }
  void SetVisibleIsoLine(bool visible);

  bool GetVisibleColorWash() const { return m_VisibleColorWash; }
  void SetVisibleColorWash(bool visible);

protected:
  IsoDoseLevel();
  IsoDoseLevel(const IsoDoseLevel& other);
  ~IsoDoseLevel() override;

  void PrintSelf(std::ostream& os, itk::Indent indent) const override;

private:
  DoseValueRel m_DoseValue = 0.0;
  Color m_Color;
  bool m_VisibleIsoLine = true;
  bool m_VisibleColorWash = true;
};
} // namespace vrex

#endif
