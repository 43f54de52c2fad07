#ifndef VREXINTERACTIONEVENTHANDLER_H
#define VREXINTERACTIONEVENTHANDLER_H

#include "vrexQtWidgetsExports.h"
#include "vrexQtWidgetsMetaTypes.h"

#include <vrexInteractionSchemeSwitcher.h>

#include <QObject>

namespace vrex
{
// The mouse interaction of the render windows of one multi-widget: which
// action a mouse button starts in the current scheme, and how far a drag
// zooms or scrolls. Standard scheme: the left button selects the position
// (the crosshair), the right button zooms, the middle button pans, the
// wheel moves one slice per step; a 3D window rotates its camera with the
// left button. PACS scheme: the left button does the chosen left-button
// action, the other buttons as in the standard scheme. GUI thread only.
class VREXQTWIDGETS_EXPORT InteractionEventHandler : public QObject
{
  Q_OBJECT

public:
  enum MouseAction
  {
    NoAction,
    SelectPosition,
    Scroll,
    Zoom,
    Pan,
    Rotate
  };
  Q_ENUM(MouseAction)

  explicit InteractionEventHandler(QObject* parent = nullptr);
  ~InteractionEventHandler() override;

  InteractionSchemeSwitcher::InteractionScheme GetInteractionScheme() const { return m_Scheme; }
  // Values other than Standard and PACS are refused (false, nothing changes).
  bool SetInteractionScheme(InteractionSchemeSwitcher::InteractionScheme scheme);

  MouseAction GetPACSLeftButtonAction() const { return m_PACSLeftButtonAction; }
  // SelectPosition, Scroll, Zoom or Pan; anything else is refused.
  bool SetPACSLeftButtonAction(MouseAction action);

  // The action a press of button starts in a 2D window (threeD false) or in
  // the 3D window.
  MouseAction GetAction(Qt::MouseButton button, bool threeD) const;

  // Zoom factor of a vertical drag by dy pixels (screen y grows downwards):
  // upwards (dy < 0) zooms in (> 1), downwards out; 100 pixels double or
  // halve the size.
  static double ZoomFactorForDrag(int dy);
  // Slices moved by a vertical scroll drag from accumulated pixels: one
  // slice per PixelsPerSlice pixels, upwards to higher slices; the rest is
  // left in accumulated.
  static int SlicesForDrag(int& accumulatedPixels);
  static constexpr int PixelsPerSlice = 4;

Q_SIGNALS:
  void InteractionSchemeChanged(vrex::InteractionSchemeSwitcher::InteractionScheme scheme);
  void PACSLeftButtonActionChanged(vrex::InteractionEventHandler::MouseAction action);

private:
  InteractionSchemeSwitcher::InteractionScheme m_Scheme = InteractionSchemeSwitcher::Standard;
  MouseAction m_PACSLeftButtonAction = SelectPosition;
};
} // namespace vrex

#endif
