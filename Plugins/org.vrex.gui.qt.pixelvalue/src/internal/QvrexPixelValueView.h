#ifndef QVREXPIXELVALUEVIEW_H
#define QVREXPIXELVALUEVIEW_H

#include <QvrexAbstractView.h>
#include <QvrexSliceNavigationListener.h>
#include <vrexIRenderWindowPartListener.h>

#include <vrexPoint.h>

#include <memory>
#include <string>

namespace Ui
{
class QvrexPixelValueView;
}

// Workbench view that shows the name of the top-most visible image under
// the crosshair of the active render-window part and its value there at the
// selected time point (a 3D image counts at every time point, as it is drawn): one number for scalar and vector voxels (the node's
// "Image.Displayed Component"), the components of colour voxels, a pointer
// to the ODF view for tensors. A segmentation is named but valued by its
// visible source image. Reads that would leave the volume show no value.
// GUI thread only.
class QvrexPixelValueView : public QvrexAbstractView, public vrex::IRenderWindowPartListener
{
  Q_OBJECT

public:
  static const std::string VIEW_ID;

  explicit QvrexPixelValueView(QObject* parent = nullptr);
  ~QvrexPixelValueView() override;

  void SetFocus() override;
  void CreateQtPartControl(QWidget* parent) override;

  void RenderWindowPartActivated(vrex::IRenderWindowPart* part) override;
  void RenderWindowPartDeactivated(vrex::IRenderWindowPart* part) override;
  void RenderWindowPartInputChanged(vrex::IRenderWindowPart* part) override;

  // Recomputes both texts from the listener's position and time point and
  // the data storage as it is now.
  void Update();
  // Empties both texts.
  void Clear();

  // The value text: two decimals, in scientific notation below 0.01 and
  // above 1000000 in magnitude (0 too), in the "C" locale.
  static std::string FormatValue(double value);

protected:
  // Nodes that come, go, change, are shown or hidden may change the image
  // under the crosshair.
  void NodeAdded(const vrex::DataNode* node) override;
  void NodeChanged(const vrex::DataNode* node) override;
  void NodeRemoved(const vrex::DataNode* node) override;

private:
  // Update without the node that is being removed (still in the storage).
  void Refresh(const vrex::DataNode* leaving);
  void OnSelectedPositionChanged(const vrex::Point<double, 3>& position);
  void OnSelectedTimePointChanged(const double& timePoint);

  QvrexSliceNavigationListener m_SliceNavigationListener;
  std::unique_ptr<Ui::QvrexPixelValueView> m_Controls;
  bool m_Created = false;
  // A render-window part has given the listener a crosshair position.
  bool m_HasCrosshair = false;
};

#endif
