#ifndef VREXSTEPPER_H
#define VREXSTEPPER_H

#include "vrexCommon.h"
#include "vrexCoreExports.h"

#include <itkObject.h>

#include <functional>

namespace vrex
{
// A position among a number of steps (slices or time steps). Positions are
// clamped to [0, steps - 1]; Modified() and the change callback run only on
// a real change of the position or the step count.
class VREXCORE_EXPORT Stepper : public itk::Object
{
public:
  vrexClassMacro(Stepper, itk::Object);
  vrexNewMacro(Self);

  unsigned int GetPos() const { return m_Pos; }
  void SetPos(unsigned int pos);
  unsigned int GetSteps() const { return m_Steps; }
  // At least 1; the position is clamped into the new count.
  void SetSteps(unsigned int steps);
  void Next();
  void Previous();

  // Called after each change (the owning controller follows it).
  void SetChangeCallback(std::function<void()> callback) { m_ChangeCallback = std::move(callback); }

protected:
  Stepper();
  ~Stepper() override;

private:
  Stepper(const Stepper&) = delete;
  Stepper& operator=(const Stepper&) = delete;
  void Changed();

  unsigned int m_Pos = 0;
  unsigned int m_Steps = 1;
  std::function<void()> m_ChangeCallback;
};
} // namespace vrex

#endif
