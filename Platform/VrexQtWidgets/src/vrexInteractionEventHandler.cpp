/*
 * Decides what a mouse button does in a render window and converts drag distances into zoom
 * factors and slice steps. The interaction scheme and the PACS left button action are the state
 * behind GetAction; the left button in a 2D window is the one case that depends on them.
 */
#include "vrexInteractionEventHandler.h"

#include <cmath>

namespace vrex
{
InteractionEventHandler::InteractionEventHandler(QObject* parent)
  : QObject(parent)
{
}

InteractionEventHandler::~InteractionEventHandler() = default;

bool InteractionEventHandler::SetInteractionScheme(InteractionSchemeSwitcher::InteractionScheme scheme)
{
  if (scheme != InteractionSchemeSwitcher::Standard && scheme != InteractionSchemeSwitcher::PACS)
    return false;
  if (scheme != m_Scheme)
  {
    m_Scheme = scheme;
    Q_EMIT InteractionSchemeChanged(scheme);
  }
  // Also true when the scheme was already set; the signal is sent on a change only.
  return true;
}

bool InteractionEventHandler::SetPACSLeftButtonAction(MouseAction action)
{
  if (action != SelectPosition && action != Scroll && action != Zoom && action != Pan)
    return false;
  if (action != m_PACSLeftButtonAction)
  {
    m_PACSLeftButtonAction = action;
    Q_EMIT PACSLeftButtonActionChanged(action);
  }
  return true;
}

InteractionEventHandler::MouseAction InteractionEventHandler::GetAction(Qt::MouseButton button, bool threeD) const
{
  switch (button)
  {
    case Qt::LeftButton:
      if (threeD)
        return Rotate;
      return m_Scheme == InteractionSchemeSwitcher::PACS ? m_PACSLeftButtonAction : SelectPosition;
    case Qt::RightButton:
      return Zoom;
    case Qt::MiddleButton:
      return Pan;
    default:
      return NoAction;
  }
}

double InteractionEventHandler::ZoomFactorForDrag(int dy)
{
  // Dragging up 100 pixels (dy = -100) gives 2, down 100 gives 0.5. Factors of partial drags
  // multiply to that of the whole drag.
  return std::pow(2.0, -dy / 100.0);
}

int InteractionEventHandler::SlicesForDrag(int& accumulatedPixels)
{
  // Screen y grows downwards; an upward drag (negative pixels) goes up.
  const int slices = -accumulatedPixels / PixelsPerSlice;
  // Keeps the remainder for the next move: were PixelsPerSlice 10, -25 would give 2 slices and
  // leave -5.
  accumulatedPixels += slices * PixelsPerSlice;
  return slices;
}
} // namespace vrex
