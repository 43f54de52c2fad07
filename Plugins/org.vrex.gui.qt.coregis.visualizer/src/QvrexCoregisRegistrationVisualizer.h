#ifndef QVREXCOREGISREGISTRATIONVISUALIZER_H
#define QVREXCOREGISREGISTRATIONVISUALIZER_H

#include "ui_CoregisRegVisControls.h"

#include <QvrexAbstractView.h>

#include <vrexDataNode.h>

#include <QList>
#include <QString>

#include <string>

namespace vrex
{
class CRGRegistrationWrapper;
}

// Workbench view that edits how a registration node is drawn: the
// "coregis.RegVis.*" properties of the selected node (grid or glyphs,
// direction, colours, field of view). Selecting a node adds the missing
// defaults and fills the controls from the node; "Update visualization"
// writes the controls back, gives the registration its grid geometry and
// redraws every render window. The field of view can follow a reference
// image. Everything runs in the GUI thread.
class QvrexCoregisRegistrationVisualizer : public QvrexAbstractView
{
  Q_OBJECT

public:
  static const std::string VIEW_ID;

  QvrexCoregisRegistrationVisualizer();
  ~QvrexCoregisRegistrationVisualizer() override;

  void CreateQtPartControl(QWidget* parent) override;
  void SetFocus() override;

  // The spacing that keeps at most about maxCells grid cells over an extent
  // of extent index units at the given spacing.
  double GetSaveSpacing(double extent, double spacing, unsigned int maxCells) const;

protected slots:
  virtual void CreateConnections();
  void OnStyleButtonPushed();
  void OnDirectionChanged(int index);
  void OnUpdateBtnPushed();
  void OnColorInterpolationChecked(bool checked);
  void OnNodeSelectionChanged(QList<vrex::DataNode::Pointer> nodes);
  void TransferFOVRefGeometry();

protected:
  void ConfigureNodePredicates();
  void ConfigureVisualizationControls();
  void InitRegNode();
  void LoadStateFromNode();
  void StoreStateInNode();
  void ActualizeRegInfo(vrex::CRGRegistrationWrapper* registration);
  void CheckAndSetDefaultFOVRef();
  vrex::DataNode::Pointer GetRefNodeOfReg(bool target) const;
  void UpdateOrientationMatrixWidget();
  vrex::CRGRegistrationWrapper* GetCurrentRegistration();
  vrex::DataNode::Pointer GetSelectedRegNode() const;
  vrex::DataNode::Pointer GetSelectedDataNode();
  // False (after telling the user) when the grid of the controls' field of
  // view has more points than the registration display draws.
  bool CheckGridSize();
  void Error(QString message);

private:
  Ui::CoregisRegVisControls m_Controls;
  QWidget* m_Parent = nullptr;
  bool m_InternalUpdate = false;
  vrex::DataNode::Pointer m_spSelectedRegNode;
  vrex::DataNode::Pointer m_spSelectedFOVRefNode;
  double m_FOVRefOrientation[3][3] = { { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 } };
};

#endif
