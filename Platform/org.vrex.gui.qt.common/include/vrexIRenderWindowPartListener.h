#ifndef VREXIRENDERWINDOWPARTLISTENER_H
#define VREXIRENDERWINDOWPARTLISTENER_H

#include "org_vrex_gui_qt_common_Export.h"

namespace vrex
{
class IRenderWindowPart;

// Implemented by views that follow the active render-window part. A
// QvrexAbstractView that implements it gets, once its control exists, every
// later change: on a switch RenderWindowPartDeactivated(old) and then
// RenderWindowPartActivated(new); RenderWindowPartInputChanged when the
// active part's input changes. The part current at creation is not
// announced; the view asks GetRenderWindowPart() for it.
class ORG_VREX_GUI_QT_COMMON_EXPORT IRenderWindowPartListener
{
public:
  virtual ~IRenderWindowPartListener();

  // Each does nothing unless overridden.
  virtual void RenderWindowPartActivated(IRenderWindowPart* renderWindowPart);
  virtual void RenderWindowPartDeactivated(IRenderWindowPart* renderWindowPart);
  virtual void RenderWindowPartInputChanged(IRenderWindowPart* renderWindowPart);
};
} // namespace vrex

#endif
