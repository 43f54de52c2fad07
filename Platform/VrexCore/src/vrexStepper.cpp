/*
 * Keeps a position within a number of steps and reports real changes through Modified and an
 * optional callback.
 */
#include "vrexStepper.h"

#include <algorithm>

namespace vrex
{
Stepper::Stepper() = default;
Stepper::~Stepper() = default;

void Stepper::SetPos(unsigned int pos)
{
  pos = std::min(pos, m_Steps - 1);
  if (pos == m_Pos)
    return;
  m_Pos = pos;
  Changed();
}

void Stepper::SetSteps(unsigned int steps)
{
  // At least one step, so that m_Steps - 1 cannot wrap around.
  steps = std::max(steps, 1u);
  if (steps == m_Steps)
    return;
  m_Steps = steps;
  // Shrinking pulls the position in: at position 9, four steps leave it at 3.
  m_Pos = std::min(m_Pos, m_Steps - 1);
  Changed();
}

void Stepper::Next()
{
  if (m_Pos + 1 < m_Steps)
    SetPos(m_Pos + 1);
}

void Stepper::Previous()
{
  if (m_Pos > 0)
    SetPos(m_Pos - 1);
}

void Stepper::Changed()
{
  this->Modified();
  if (m_ChangeCallback)
    m_ChangeCallback();
}
} // namespace vrex
