#ifndef QVREXCOREGISFRAMECORRECTION_H
#define QVREXCOREGISFRAMECORRECTION_H

#include "ui_QvrexCoregisFrameCorrectionControls.h"

#include <QvrexAbstractView.h>
#include <QvrexFramesRegistrationJob.h>

#include <crgDeploymentDLLHandle.h>
#include <crgDeploymentDLLInfo.h>
#include <crgRegistrationAlgorithmBase.h>
#include <orvaneISelection.h>
#include <orvaneIWorkbenchPart.h>
#include <orvaneSelectionChangedAdapter.h>
#include <vrexBaseData.h>
#include <vrexDataNode.h>
#include <vrexImage.h>

#include <QList>
#include <QString>

#include <memory>
#include <string>

// The frame correction view: shows the algorithm chosen in the algorithm
// browser, loads it on request, lets the user pick a dynamic image (and a
// mask of its first frame when the algorithm takes masks), the frames to
// correct and the mapping settings, and runs the correction as a job on the
// application's thread pool. Every checked frame is registered onto the
// first frame and mapped into its geometry; the corrected image is stored
// as a child of the input image node. A run cannot be stopped. The view
// holds the loaded library and algorithm until another is loaded or the view
// is closed; libraries are never closed. GUI thread only; the job reports
// through queued signals.
class QvrexCoregisFrameCorrection : public QvrexAbstractView
{
  Q_OBJECT

public:
  static const std::string VIEW_ID;

  using IgnoreListType = QvrexFramesRegistrationJob::IgnoreListType;

  QvrexCoregisFrameCorrection();
  ~QvrexCoregisFrameCorrection() override;

  void CreateQtPartControl(QWidget* parent) override;
  void SetFocus() override;

public Q_SLOTS:
  virtual void CreateConnections();
  void OnLoadAlgorithmButtonPushed();
  void OnSelectedAlgorithmChanged();
  void OnStartRegBtnPushed();
  void OnSaveLogBtnPushed();
  void OnFramesSelectAllPushed();
  void OnFramesDeSelectAllPushed();
  void OnFramesInvertPushed();
  void OnRegJobError(QString err);
  void OnRegJobFinished();
  void OnMapResultIsAvailable(vrex::Image::Pointer spMappedData, const QvrexFramesRegistrationJob* job);
  void OnAlgorithmIterated(QString info, bool hasIterationCount, unsigned long currentIteration);
  void OnLevelChanged(QString info, bool hasLevelCount, unsigned long currentLevel);
  void OnAlgorithmStatusChanged(QString info);
  void OnAlgorithmInfo(QString info);
  void OnFrameProcessed(double progress);
  void OnFrameRegistered(double progress);
  void OnFrameMapped(double progress);
  void OnNodeSelectionChanged(QList<vrex::DataNode::Pointer> nodes);

protected:
  void OnAlgorithmSelectionChanged(const orvane::SmartPointer<orvane::IWorkbenchPart>& sourcepart,
                                   const orvane::SmartPointer<const orvane::ISelection>& selection);
  void UpdateAlgorithmSelection(orvane::SmartPointer<const orvane::ISelection> selection);

  // Status bar, error log record and a red line in the view's log.
  void Error(QString msg);
  // Only 4D images; masks (3D or 4D) with the geometry of the first frame of
  // the image taken by the last CheckInputs.
  void ConfigureNodeSelectorPredicates();
  // Takes the selectors' nodes as inputs (only with a loaded algorithm) and
  // rebuilds the frame list when the image node changed.
  void CheckInputs();
  // CheckInputs, then the selector predicates from the image just taken.
  void TakeInputs();
  void ConfigureRegistrationControls();
  void ConfigureProgressInfos();
  // One checked item per frame but the first, with its time span.
  void ConfigureFrameList();
  // "<image node name>corrected #" with the first number from 1 on that names no node.
  std::string GetDefaultJobName() const;
  // The frames of the unchecked items, ascending.
  IgnoreListType GenerateIgnoreList() const;
  // Shows the job's progress (0..1) on the frame bar and logs the step.
  void ReportFrameStep(const QString& step, double progress);

  QWidget* m_Parent = nullptr;
  std::unique_ptr<orvane::SelectionChangedAdapter<QvrexCoregisFrameCorrection>> m_SelectionListener;
  crg::deployment::DLLHandle::Pointer m_LoadedDLLHandle;
  crg::algorithm::RegistrationAlgorithmBase::Pointer m_LoadedAlgorithm;
  crg::deployment::DLLInfo::ConstPointer m_SelectedAlgorithmInfo;
  vrex::DataNode::Pointer m_TargetNode;
  vrex::BaseData::Pointer m_TargetData;
  vrex::DataNode::Pointer m_TargetMaskNode;
  vrex::Image::Pointer m_TargetMaskImage;
  bool m_CanLoadAlgorithm = false;
  bool m_Working = false;
  Ui::CoregisFrameCorrectionControls m_Controls;
};

#endif
