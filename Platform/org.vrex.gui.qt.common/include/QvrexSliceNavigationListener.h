#ifndef QVREXSLICENAVIGATIONLISTENER_H
#define QVREXSLICENAVIGATIONLISTENER_H

#include "org_vrex_gui_qt_common_Export.h"

#include <vrexPoint.h>
#include <vrexQtWidgetsMetaTypes.h>
#include <vrexTypes.h>

#include <QObject>

#include <memory>

namespace vrex
{
class IRenderWindowPart;
}

// Follows the crosshair and the time of one render-window part (the one a
// view hands it) and tells what really changed. It observes the part's
// slice navigation controllers and its time navigation controller; the
// events of one event-loop turn (a crosshair move shifts several planes)
// are looked at once, from the event loop: when the part's selected
// position or time point differs from the last one seen, SliceChanged() is
// emitted once, with SelectedPositionChanged and SelectedTimePointChanged
// for what changed. A position or time point that did not change gives
// nothing. The part handed over first gives the starting values without a
// signal; a later part is compared with the last values. A part that closes
// is dropped. GUI thread only.
class ORG_VREX_GUI_QT_COMMON_EXPORT QvrexSliceNavigationListener : public QObject
{
  Q_OBJECT

public:
  explicit QvrexSliceNavigationListener(QObject* parent = nullptr);
  ~QvrexSliceNavigationListener() override;

  // Follows part (null: none) instead of the one before.
  void RenderWindowPartActivated(vrex::IRenderWindowPart* part);
  // Stops following part when it is the followed one.
  void RenderWindowPartDeactivated(vrex::IRenderWindowPart* part);
  // The part's windows or controllers may have changed: observed anew.
  void RenderWindowPartInputChanged(vrex::IRenderWindowPart* part);

  vrex::Point3D GetCurrentSelectedPosition() const;
  vrex::TimePointType GetCurrentSelectedTimePoint() const;

Q_SIGNALS:
  void SliceChanged();
  void SelectedPositionChanged(const vrex::Point<double, 3>& position);
  void SelectedTimePointChanged(const double& timePoint);

private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

#endif
