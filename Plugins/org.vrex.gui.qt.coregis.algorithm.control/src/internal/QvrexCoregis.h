#ifndef QVREXCOREGIS_H
#define QVREXCOREGIS_H

#include "ui_QvrexCoregisControls.h"

#include <QvrexAbstractView.h>
#include <QvrexMappingJob.h>
#include <QvrexRegistrationJob.h>

#include <crgDeploymentDLLHandle.h>
#include <crgDeploymentDLLInfo.h>
#include <crgRegistrationAlgorithmBase.h>
#include <orvaneISelection.h>
#include <orvaneIWorkbenchPart.h>
#include <orvaneSelectionChangedAdapter.h>
#include <vrexBaseData.h>
#include <vrexCRGRegistrationWrapper.h>
#include <vrexDataNode.h>
#include <vrexImage.h>

#include <itkVectorContainer.h>

#include <QList>
#include <QString>

#include <memory>
#include <string>

// The algorithm control view: shows the algorithm chosen in the algorithm
// browser, loads it on request, lets the user pick moving and target data
// (and masks when the algorithm takes them) and adjust the algorithm's
// parameters, and runs the registration as a job on the application's thread
// pool. The registration is stored as a node with its provenance, and the
// moving data mapped through it when asked. The view holds the loaded library
// and algorithm until another is loaded or the view is closed; libraries are
// never closed. GUI thread only; the jobs report through queued signals.
class QvrexCoregis : public QvrexAbstractView
{
  Q_OBJECT

public:
  static const std::string VIEW_ID;

  QvrexCoregis();
  ~QvrexCoregis() override;

  void CreateQtPartControl(QWidget* parent) override;
  void SetFocus() override;

public Q_SLOTS:
  virtual void CreateConnections();
  void OnLoadAlgorithmButtonPushed();
  void OnSelectedAlgorithmChanged();
  void OnNodeSelectionChanged(QList<vrex::DataNode::Pointer> nodes);
  void OnStartRegBtnPushed();
  void OnStopRegBtnPushed();
  void OnSaveLogBtnPushed();
  void OnRegJobError(QString err);
  void OnRegResultIsAvailable(vrex::CRGRegistrationWrapper::Pointer spResultRegistration,
                              const QvrexRegistrationJob* pRegJob);
  void OnRegJobFinished();
  void OnMapJobError(QString err);
  void OnMapResultIsAvailable(vrex::BaseData::Pointer spMappedData, const QvrexMappingJob* job);
  void OnAlgorithmIterated(QString info, bool hasIterationCount, unsigned long currentIteration);
  void OnLevelChanged(QString info, bool hasLevelCount, unsigned long currentLevel);
  void OnAlgorithmStatusChanged(QString info);
  void OnAlgorithmInfo(QString info);

protected:
  using NodeVectorType = itk::VectorContainer<unsigned int, vrex::DataNode::Pointer>;

  void OnAlgorithmSelectionChanged(const orvane::SmartPointer<orvane::IWorkbenchPart>& sourcepart,
                                   const orvane::SmartPointer<const orvane::ISelection>& selection);
  void UpdateAlgorithmSelection(orvane::SmartPointer<const orvane::ISelection> selection);

  // Status bar, error log record and a red line in the view's log.
  void Error(QString msg);
  // The data selectors' predicates and texts, from the loaded algorithm's interfaces and dimensions.
  void ConfigureNodeSelectors();
  // Takes the selectors' nodes as inputs (first frames of dynamic images); true when moving and target data are set.
  bool CheckInputs();
  void ConfigureRegistrationControls();
  void ConfigureProgressInfos();

  // The registration nodes of the data storage.
  NodeVectorType::Pointer GetRegNodes() const;
  // "Reg #" with the first number, from the registration count + 1 on, that names no node.
  std::string GetDefaultRegJobName() const;

  QWidget* m_Parent = nullptr;
  std::unique_ptr<orvane::SelectionChangedAdapter<QvrexCoregis>> m_SelectionListener;
  crg::deployment::DLLHandle::Pointer m_LoadedDLLHandle;
  crg::algorithm::RegistrationAlgorithmBase::Pointer m_LoadedAlgorithm;
  crg::deployment::DLLInfo::ConstPointer m_SelectedAlgorithmInfo;
  vrex::DataNode::Pointer m_TargetNode;
  vrex::DataNode::Pointer m_MovingNode;
  vrex::BaseData::Pointer m_TargetData;
  vrex::BaseData::Pointer m_MovingData;
  vrex::DataNode::Pointer m_TargetMaskNode;
  vrex::DataNode::Pointer m_MovingMaskNode;
  vrex::Image::Pointer m_TargetMaskImage;
  vrex::Image::Pointer m_MovingMaskImage;
  bool m_CanLoadAlgorithm = false;
  bool m_InputsValid = false;
  bool m_Working = false;
  Ui::CoregisAdvancedControls m_Controls;
};

#endif
