#ifndef GENERICDATAFITTINGVIEW_H
#define GENERICDATAFITTINGVIEW_H

#include "ui_GeneralDataFittingViewControls.h"

#include <ParameterFitBackgroundJob.h>
#include <vrexFittingViewSupport.h>
#include <QvrexAbstractView.h>

#include <vrexDataNode.h>
#include <vrexImage.h>
#include <vrexModelFactoryBase.h>
#include <vrexModelFitFunctorBase.h>
#include <vrexModelFitInfo.h>
#include <vrexModelParameterizerBase.h>
#include <vrexNodePredicateBase.h>
#include <vrexParameterFitImageGeneratorBase.h>
#include <vrexSimpleBarrierConstraintChecker.h>

#include <QList>
#include <QPointer>
#include <QString>

#include <string>
#include <vector>

// Workbench view that fits a generic model (linear, formula, exponential
// decay and saturation, two- and three-step linear) to a dynamic image,
// voxel by voxel (optionally inside a segmentation's first label) or to the
// mean curve of the mask. The fit runs as a ParameterFitBackgroundJob on
// the global thread pool; its result maps go below the time series selected
// when it started, also when the view is closed meanwhile (the job's
// signals go through a vrex::fitview::FitJobRelay, which outlives the
// view). GUI thread only.
class GenericDataFittingView : public QvrexAbstractView
{
  Q_OBJECT

public:
  static const std::string VIEW_ID;

  GenericDataFittingView();
  ~GenericDataFittingView() override;

  void CreateQtPartControl(QWidget* parent) override;
  void SetFocus() override;

protected slots:
  void OnModellingButtonClicked();
  void OnJobFinished();
  void OnJobError(QString err);
  void OnJobResultsAreAvailable(vrex::modelFit::ModelFitResultNodeVectorType results,
                                const ParameterFitBackgroundJob* pJob);
  void OnJobProgress(double progress);
  void OnJobStatusChanged(QString info);
  void OnModellSet(int);
  void OnNrOfParamsChanged();
  void UpdateGUIControls();

protected:
  void InitModelComboBox() const;
  void OnImageNodeSelectionChanged(QList<vrex::DataNode::Pointer>);
  void OnMaskNodeSelectionChanged(QList<vrex::DataNode::Pointer>);
  void PrepareFitConfiguration();
  bool CheckModelSettings() const;
  /** Why Start cannot fit now (empty when it can), as Start's tip says it. */
  QString StartProblem() const;
  /** Takes why the chosen mask cannot be fitted with; a new reason is written to the info box when report. */
  void UpdateMaskProblem(bool report);
  bool IsGenericParamFactorySelected() const;
  std::string GetDefaultFitName() const;
  std::string GetFitName() const;

  template <class P>
  void SetUpPixelBasedFit(vrex::modelFit::ModelFitInfo::Pointer& fitInfo,
                          vrex::ParameterFitImageGeneratorBase::Pointer& generator);
  template <class P>
  void SetUpRoiBasedFit(vrex::modelFit::ModelFitInfo::Pointer& fitInfo,
                        vrex::ParameterFitImageGeneratorBase::Pointer& generator);
  void ConfigureInitialParametersOfParameterizer(vrex::ModelParameterizerBase* parameterizer) const;
  vrex::ModelFitFunctorBase::Pointer CreateDefaultFitFunctor(const vrex::ModelParameterizerBase* parameterizer) const;
  void DoFit(const vrex::modelFit::ModelFitInfo* fitInfo, vrex::ParameterFitImageGeneratorBase* generator);

private:
  Ui::GeneralDataFittingViewControls m_Controls;
  vrex::DataNode::Pointer m_TimeSeriesNode;
  vrex::DataNode::Pointer m_MaskNode;
  vrex::Image::Pointer m_TimeSeriesImage;
  vrex::Image::Pointer m_MaskImage;
  // Why the chosen mask cannot be fitted with (MaskProblem), taken when the mask or the series changes.
  QString m_MaskProblem;
  vrex::ModelFactoryBase::Pointer m_SelectedFactory;
  vrex::SimpleBarrierConstraintChecker::Pointer m_Constraints;
  bool m_IsFitting = false;
  // The relay of the running fit (null while none runs).
  QPointer<QObject> m_FitRelay;
  // What the result of the running fit says beyond its maps (fits that did not move), shown when it ends.
  /** How the running fit ends: its notes and whether it failed. */
  vrex::fitview::FitEnd m_FitEnd;
  std::vector<vrex::ModelFactoryBase::Pointer> m_Factories;
  vrex::NodePredicateBase::Pointer m_TimeSeriesPredicate;
};

#endif
