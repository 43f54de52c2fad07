#ifndef VREXWORKBENCHUTIL_H
#define VREXWORKBENCHUTIL_H

#include "org_vrex_gui_qt_common_Export.h"

namespace vrex
{
class ORG_VREX_GUI_QT_COMMON_EXPORT WorkbenchUtil
{
public:
  // How QvrexAbstractView::GetRenderWindowPart treats the page: NONE only
  // answers the active render-window part, BRING_TO_FRONT and ACTIVATE
  // activate it on the page, OPEN opens the default display editor when no
  // render-window part is open.
  enum IRenderWindowPartStrategy
  {
    NONE = 0x00000000,
    BRING_TO_FRONT = 0x00000001,
    ACTIVATE = 0x00000002,
    OPEN = 0x00000004
  };

  // A set of strategies. Built from a strategy, from the literal 0 (no
  // strategy), or combined with |. A plain class rather than QFlags, whose
  // construction from 0 Qt 5.15 marks deprecated.
  class ORG_VREX_GUI_QT_COMMON_EXPORT IRenderWindowPartStrategies
  {
  public:
    constexpr IRenderWindowPartStrategies() noexcept = default;
    constexpr IRenderWindowPartStrategies(IRenderWindowPartStrategy strategy) noexcept : m_Value(strategy) {}
    // Only a null pointer constant converts, so `0` compiles and `3` does not.
    constexpr IRenderWindowPartStrategies(decltype(nullptr)) noexcept {}

    constexpr bool testFlag(IRenderWindowPartStrategy strategy) const noexcept
    {
      return strategy == NONE ? m_Value == 0 : (m_Value & strategy) == strategy;
    }
    constexpr explicit operator bool() const noexcept { return m_Value != 0; }
    constexpr int toInt() const noexcept { return m_Value; }

    constexpr IRenderWindowPartStrategies operator|(IRenderWindowPartStrategies other) const noexcept
    {
      return FromInt(m_Value | other.m_Value);
    }
    constexpr IRenderWindowPartStrategies operator&(IRenderWindowPartStrategies other) const noexcept
    {
      return FromInt(m_Value & other.m_Value);
    }
    IRenderWindowPartStrategies& operator|=(IRenderWindowPartStrategies other) noexcept
    {
      m_Value |= other.m_Value;
      return *this;
    }
    constexpr bool operator==(IRenderWindowPartStrategies other) const noexcept { return m_Value == other.m_Value; }
    constexpr bool operator!=(IRenderWindowPartStrategies other) const noexcept { return m_Value != other.m_Value; }

  private:
    static constexpr IRenderWindowPartStrategies FromInt(int value) noexcept
    {
      IRenderWindowPartStrategies strategies;
      strategies.m_Value = value;
      return strategies;
    }
    int m_Value = 0;
  };

  WorkbenchUtil() = delete;
};

constexpr WorkbenchUtil::IRenderWindowPartStrategies operator|(WorkbenchUtil::IRenderWindowPartStrategy a,
                                                               WorkbenchUtil::IRenderWindowPartStrategy b) noexcept
{
  return WorkbenchUtil::IRenderWindowPartStrategies(a) | b;
}
} // namespace vrex

#endif
