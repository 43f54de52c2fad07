#ifndef VREXIRENDERWINDOWPART_H
#define VREXIRENDERWINDOWPART_H

#include "vrexRenderingManager.h"
#include "org_vrex_gui_qt_common_Export.h"

#include <vrexPoint.h>
#include <vrexSliceNavigationController.h>
#include <vrexTimeNavigationController.h>

#include <QHash>
#include <QString>

class QvrexRenderWindow;

namespace vrex
{
// A workbench part (an editor) that shows the data storage in render
// windows: the crosshair position, the time point, update requests and the
// navigation controllers that move them. The page's current editor is the
// active render-window part when it implements this interface (see
// RenderWindowPartTracker). Ids name render windows ("axial", ...); an empty
// id means the part's active or only position. GUI thread only.
//
// Contract for implementations: a move of the selected position stores the
// new position before it moves the slice navigation controllers, so that
// GetSelectedPosition answers the new position by the time the controllers
// send their GeometrySliceEvent.
class ORG_VREX_GUI_QT_COMMON_EXPORT IRenderWindowPart
{
public:
  // The default update request: every window.
  static constexpr int REQUEST_UPDATE_ALL = RenderingManager::REQUEST_UPDATE_ALL;

  virtual ~IRenderWindowPart();

  virtual QvrexRenderWindow* GetActiveQvrexRenderWindow() const;
  virtual QHash<QString, QvrexRenderWindow*> GetQvrexRenderWindows() const = 0;
  virtual QvrexRenderWindow* GetQvrexRenderWindow(const QString& id) const;

  virtual Point3D GetSelectedPosition(const QString& id = QString()) const = 0;
  virtual void SetSelectedPosition(const Point3D& position, const QString& id = QString()) = 0;
  // In ms.
  virtual TimePointType GetSelectedTimePoint(const QString& id = QString()) const = 0;

  virtual void RequestUpdate(int requestType = REQUEST_UPDATE_ALL) = 0;
  // Renders at once; by default the same as RequestUpdate.
  virtual void ForceImmediateUpdate(int requestType = REQUEST_UPDATE_ALL);

  virtual TimeNavigationController* GetTimeNavigationController() const = 0;
  // The controllers of the part's 2D windows by window id; the crosshair
  // moves them.
  virtual QHash<QString, SliceNavigationController*> GetSliceNavigationControllers() const = 0;
};
} // namespace vrex

#endif
