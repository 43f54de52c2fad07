#ifndef PERFUSIONCURVEDESCRIPTIONPARAMETERVIEW_H
#define PERFUSIONCURVEDESCRIPTIONPARAMETERVIEW_H

#include "ui_PerfusionCurveDescriptionParameterViewControls.h"

#include <DescriptionParameterBackgroundJob.h>

#include <QvrexAbstractView.h>

#include <vrexCurveDescriptionParameterBase.h>
#include <vrexCurveParameterFunctor.h>
#include <vrexDataNode.h>
#include <vrexImage.h>
#include <vrexModelFitResultHelper.h>
#include <vrexNodePredicateBase.h>

#include <QList>
#include <QString>

#include <map>
#include <string>

// Workbench view that computes curve description parameters (AUC, AUMC,
// MRT, Maximum, TimeToPeak) voxel by voxel for a 3D+t image. Each press of
// "Calculate Parameters" starts one DescriptionParameterBackgroundJob on the
// global thread pool with the ticked parameters; its maps are added below
// the analysed node (at the top level when that node has left the storage).
// Jobs of repeated presses run side by side. GUI thread only.
class PerfusionCurveDescriptionParameterView : public QvrexAbstractView
{
  Q_OBJECT

public:
  static const std::string VIEW_ID;

  PerfusionCurveDescriptionParameterView();
  ~PerfusionCurveDescriptionParameterView() override;

  void SetFocus() override;

protected slots:
  void InitParameterList();

  void OnJobFinished();
  void OnJobError(QString error);
  void OnJobResultsAreAvailable(vrex::modelFit::ModelFitResultNodeVectorType results,
                                const DescriptionParameterBackgroundJob* pJob);
  void OnJobProgress(double progress);
  void OnJobStatusChanged(QString info);

  void OnCalculateParametersButtonClicked();

protected:
  void CreateQtPartControl(QWidget* parent) override;

  void OnNodeSelectionChanged(QList<vrex::DataNode::Pointer> nodes);

  // The time grid of the selected image and the ticked parameters, in the
  // list's order.
  void ConfigureFunctor(vrex::CurveParameterFunctor* functor) const;

  Ui::PerfusionCurveDescriptionParameterViewControls m_Controls;

private:
  using ParameterMapType = std::map<std::string, vrex::CurveDescriptionParameterBase::Pointer>;

  vrex::DataNode::Pointer m_selectedNode;
  vrex::Image::Pointer m_selectedImage;
  ParameterMapType m_parameters;
  vrex::NodePredicateBase::Pointer m_IsTimeSeriesPredicate;
};

#endif
