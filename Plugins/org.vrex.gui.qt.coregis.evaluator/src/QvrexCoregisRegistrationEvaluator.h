#ifndef QVREXCOREGISREGISTRATIONEVALUATOR_H
#define QVREXCOREGISREGISTRATIONEVALUATOR_H

#include "ui_CoregisRegistrationEvaluatorControls.h"

#include "QvrexRegEvaluationViewState.h"

#include <QvrexAbstractView.h>
#include <QvrexSliceNavigationListener.h>
#include <vrexIRenderWindowPartListener.h>

#include <vrexDataNode.h>

#include <QList>

#include <memory>
#include <string>

// Workbench view that shows how well a registration (identity when none is
// selected) aligns a moving image with a target image: a session adds an
// evaluation helper node that the 2D windows draw in the style the embedded
// settings widget chooses, with the wipe split following the crosshair.
// Removing a relevant node from the storage ends the session. GUI thread only.
class QvrexCoregisRegistrationEvaluator : public QvrexAbstractView, public vrex::IRenderWindowPartListener
{
  Q_OBJECT

public:
  static const std::string VIEW_ID;
  static const std::string HelperNodeName;

  QvrexCoregisRegistrationEvaluator();
  ~QvrexCoregisRegistrationEvaluator() override;

  void SetFocus() override;
  void CreateQtPartControl(QWidget* parent) override;

  void RenderWindowPartActivated(vrex::IRenderWindowPart* part) override;
  void RenderWindowPartDeactivated(vrex::IRenderWindowPart* part) override;

protected slots:
  void OnEvalBtnPushed();
  void OnStopBtnPushed();
  void OnSettingsChanged(vrex::DataNode* node);
  void OnSliceChanged();
  void OnNodeSelectionChanged(QList<vrex::DataNode::Pointer> nodes);

protected:
  void NodeRemoved(const vrex::DataNode* node) override;

  void ConfigureNodePredicates();
  void CheckInputs();
  void ConfigureControls();

private:
  void RequestRenderUpdate();

  Ui::CoregisRegistrationEvaluatorControls m_Controls;
  std::unique_ptr<QvrexRegEvaluationViewState> m_State;
  QvrexSliceNavigationListener m_SliceChangeListener;
  // Kept so that the destructor still reaches the storage of the helper node.
  vrex::DataStorage::Pointer m_Storage;
};

#endif
