#ifndef QVREXCOREGISREGISTRATIONMANIPULATOR_H
#define QVREXCOREGISREGISTRATIONMANIPULATOR_H

#include "ui_CoregisRegistrationManipulatorControls.h"

#include "QvrexRegEvaluationViewState.h"

#include <QvrexMappingJob.h>

#include <QvrexAbstractView.h>
#include <QvrexSliceNavigationListener.h>
#include <vrexIRenderWindowPartListener.h>

#include <vrexCRGRegistrationWrapper.h>

#include <crgRegistration.h>

#include <vrexDataNode.h>

#include <QList>
#include <QString>

#include <memory>
#include <string>

// Workbench view for manual registration: a session edits a rigid transform
// (on its own, or on top of a selected 3D registration) with the
// manipulation widget while the 2D windows show the moving image mapped
// through it over the target image. Confirming stores the combined
// registration with its provenance and, when asked, the mapped moving image
// (mapped on the thread pool); cancelling discards the session. A base
// registration is never changed. GUI thread only (the mapping job reports
// its result through a blocking-queued connection).
class QvrexCoregisRegistrationManipulator : public QvrexAbstractView, public vrex::IRenderWindowPartListener
{
  Q_OBJECT

public:
  static const std::string VIEW_ID;
  static const std::string HelperNodeName;

  QvrexCoregisRegistrationManipulator();
  ~QvrexCoregisRegistrationManipulator() override;

  void SetFocus() override;
  void CreateQtPartControl(QWidget* parent) override;

  void RenderWindowPartActivated(vrex::IRenderWindowPart* part) override;
  void RenderWindowPartDeactivated(vrex::IRenderWindowPart* part) override;

protected slots:
  void OnStartBtnPushed();
  void OnCancelBtnPushed();
  void OnStoreBtnPushed();
  void OnSettingsChanged(vrex::DataNode* node);
  void OnRegSourceChanged();
  void OnNodeSelectionChanged(QList<vrex::DataNode::Pointer> nodes);
  void OnRegistrationChanged();
  void OnCenterTypeChanged(int index);
  void OnSliceChanged();
  void OnMapResultIsAvailable(vrex::BaseData::Pointer spMappedData, const QvrexMappingJob* job);
  void Error(QString message);

protected:
  void NodeRemoved(const vrex::DataNode* node) override;

  void ConfigureNodePredicates();
  void CheckInputs();
  void StopSession();
  void ConfigureControls();
  void InitSession();
  void ConfigureTransformCenter(int index);

private:
  void RequestRenderUpdate();
  vrex::Point3D MovingCenter() const;

  Ui::CoregisRegistrationManipulatorControls m_Controls;
  std::unique_ptr<QvrexRegEvaluationViewState> m_State;
  QvrexSliceNavigationListener m_SliceChangeListener;
  vrex::DataStorage::Pointer m_Storage;
  crg::core::Registration<3, 3>::Pointer m_SelectedPreReg;
  crg::core::RegistrationBase::Pointer m_CurrentRegistration;
  vrex::CRGRegistrationWrapper::Pointer m_CurrentRegistrationWrapper;
};

#endif
