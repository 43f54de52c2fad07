#ifndef VREXFAKERENDERWINDOWPART_H
#define VREXFAKERENDERWINDOWPART_H

#include "vrexWorkbenchTestingExports.h"

#include "orvaneQtEditorPart.h"
#include "vrexIRenderWindowPart.h"

#include <QMap>

namespace vrex
{
namespace testing
{
// A render-window part without GL for plug-in tests: a real editor of the
// harness's page (id "org.vrex.testing.editors.fakerenderwindow", the
// display editor GetRenderWindowPart(OPEN) opens in the harness) with three
// real slice navigation controllers ("axial", "sagittal", "coronal") over
// a world geometry and the views' time navigation controller. The selected
// position is stored, then moves the controllers to the slices through it;
// the selected time point moves the time navigation controller. Update
// requests are counted by request type. GUI thread only.
class VREXWORKBENCHTESTING_EXPORT FakeRenderWindowPart : public orvane::QtEditorPart, public vrex::IRenderWindowPart
{
  Q_OBJECT

public:
  static const char* const EditorId;

  FakeRenderWindowPart();
  ~FakeRenderWindowPart() override;

  void CreateQtPartControl(QWidget* parent) override;
  void SetFocus() override;

  QHash<QString, QvrexRenderWindow*> GetQvrexRenderWindows() const override;
  vrex::Point3D GetSelectedPosition(const QString& id = QString()) const override;
  void SetSelectedPosition(const vrex::Point3D& position, const QString& id = QString()) override;
  vrex::TimePointType GetSelectedTimePoint(const QString& id = QString()) const override;
  void SetSelectedTimePoint(vrex::TimePointType timePoint);
  void RequestUpdate(int requestType = REQUEST_UPDATE_ALL) override;
  vrex::TimeNavigationController* GetTimeNavigationController() const override;
  QHash<QString, vrex::SliceNavigationController*> GetSliceNavigationControllers() const override;

  // The geometry the slice controllers step through; by default an image
  // geometry of 100 × 100 × 100 voxels of 1 mm with its first voxel centre
  // at the origin. Re-selects the slices of the current position.
  void SetWorldGeometry(const vrex::TimeGeometry* geometry);
  vrex::SliceNavigationController* GetSliceNavigationController(const QString& id) const;

  // Update requests of one type, or of all types for -1.
  int GetRequestUpdateCount(int requestType = -1) const;
  void ResetRequestUpdateCount();

private:
  QMap<QString, vrex::SliceNavigationController::Pointer> m_Controllers;
  vrex::Point3D m_Position;
  QMap<int, int> m_UpdateRequests;
};
} // namespace testing
} // namespace vrex

#endif
