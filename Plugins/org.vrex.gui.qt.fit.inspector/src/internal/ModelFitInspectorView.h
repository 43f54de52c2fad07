#ifndef MODELFITINSPECTORVIEW_H
#define MODELFITINSPECTORVIEW_H

#include "ui_ModelFitInspectorViewControls.h"

#include <QvrexAbstractView.h>
#include <QvrexSliceNavigationListener.h>
#include <vrexIRenderWindowPartListener.h>

#include <vrexIModelFitProvider.h>
#include <vrexModelFitInfo.h>
#include <vrexModelFitPlotData.h>
#include <vrexModelParameterizerBase.h>

#include <vrexDataNode.h>
#include <vrexImage.h>
#include <vrexPointSet.h>
#include <vrexWeakPointer.h>

#include <itkTimeStamp.h>

#include <QColor>
#include <QList>

#include <map>
#include <memory>
#include <string>

class QvrexSelectionServiceConnector;

// Workbench view that shows the time course of a dynamic image at the
// crosshair and at the bookmarked positions, with the fits computed on that
// image: the measured samples, the fitted model curve, the curves the fit
// carries as extra input, the parameter values and the plot data. The input
// is a dynamic image or a fit result map (whose input image is inspected);
// the bookmarks live in one point-set node of the storage shared by every
// inspector view. Only what changed since the last refresh is recomputed: a
// crosshair move the current position's curves, a bookmark change the
// bookmarks' curves, a new fit everything. GUI thread only.
class ModelFitInspectorView : public QvrexAbstractView, public vrex::IRenderWindowPartListener
{
  Q_OBJECT

public:
  static const std::string VIEW_ID;

  ModelFitInspectorView();
  ~ModelFitInspectorView() override;

  void SetFocus() override;
  void CreateQtPartControl(QWidget* parent) override;

  void RenderWindowPartActivated(vrex::IRenderWindowPart* renderWindowPart) override;
  void RenderWindowPartDeactivated(vrex::IRenderWindowPart* renderWindowPart) override;

  // The curves of the last refresh (read-only; the plot data table keeps its own copy).
  const vrex::ModelFitPlotData& GetPlotData() const { return m_PlotCurves; }

protected Q_SLOTS:
  void OnSliceChanged();
  void OnFitSelectionChanged(int index);
  void OnInputChanged(const QList<vrex::DataNode::Pointer>& nodes);
  void OnPositionBookmarksChanged();
  void OnScaleFixedYChecked(bool checked);
  void OnScaleToDataYClicked();
  void OnFixedScalingYChanged(double value);
  void OnScaleFixedXChecked(bool checked);
  void OnScaleToDataXClicked();
  void OnFixedScalingXChanged(double value);
  void OnFullPlotClicked(bool checked);

protected:
  void NodeRemoved(const vrex::DataNode* node) override;

  // The input image node of a fit result; null when the storage holds none.
  vrex::DataNode::ConstPointer GetInputNode(vrex::DataNode::ConstPointer node) const;
  // Refills the fit list; the index selected, -1 for none.
  int ActualizeFitSelectionWidget();
  // Finds or makes the shared bookmark node and its point set.
  void EnsureBookmarkPointSet();
  // Takes the crosshair position and time step and checks the position against the input image.
  void ValidateAndSetCurrentPosition();
  // The dynamic image whose samples are plotted; null without one.
  vrex::Image::ConstPointer GetCurrentInputImage() const;

  // Recomputes the stale groups of the plot data; true when any was recomputed.
  bool RefreshPlotData();
  vrex::PlotDataCurveCollection::Pointer RefreshPlotDataCurveCollection(
    const vrex::Point3D& position, const vrex::Image* input, const vrex::modelFit::ModelFitInfo* fitInfo,
    const vrex::ModelTraitsInterface::TimeGridType& timeGrid, vrex::ModelParameterizerBase* parameterizer);
  vrex::ModelTraitsInterface::TimeGridType GetCurrentTimeGrid() const;
  void RenderPlot();
  void RenderPlotCurve(const vrex::PlotDataCurveCollection* curveCollection, const QColor& sampleColor,
                       const QColor& signalColor, const std::string& posString);
  void RenderFitInfo();
  // Gives the drawn current-position curves the points of the current plot data; false (nothing
  // changed) when the drawn curves are not the ones the data has.
  bool UpdateCurrentPositionCurves();

private:
  // Applies the data's range, less and more 1 % of each bound's magnitude, to the two spin
  // boxes; without finite values they keep what they hold.
  void ScaleToData(const std::pair<double, double>& range, QDoubleSpinBox* minBox, QDoubleSpinBox* maxBox);
  void ApplyFixedScale(int axis, const QDoubleSpinBox* minBox, const QDoubleSpinBox* maxBox);

  Ui::ModelFitInspectorViewControls m_Controls;
  vrex::IRenderWindowPart* m_RenderWindowPart = nullptr;
  bool m_InternalUpdate = false;

  std::map<std::string, vrex::modelFit::ModelFitInfo::ConstPointer> m_FitInfos;
  vrex::modelFit::ModelFitInfo::ConstPointer m_CurrentFit;
  vrex::ModelParameterizerBase::Pointer m_CurrentParameterizer;
  const vrex::IModelFitProvider* m_CurrentProviderService = nullptr;

  vrex::Point3D m_CurrentPosition;
  bool m_PositionIsValid = false;
  unsigned int m_CurrentTimeStep = 0;
  vrex::DataNode::ConstPointer m_CurrentNode;
  vrex::WeakPointer<vrex::DataNode> m_BookmarksNode;
  vrex::WeakPointer<vrex::PointSet> m_Bookmarks;

  itk::TimeStamp m_NodeSelectionTime;
  itk::TimeStamp m_FitSelectionTime;
  itk::TimeStamp m_PositionTime;
  itk::TimeStamp m_LastRefreshTime;

  vrex::ModelFitPlotData m_PlotCurves;
  // Whether the last refresh recomputed the current position's curves and nothing else.
  bool m_OnlyCurrentPositionChanged = false;
  // The plot's ids of the drawn current-position sample and signal curves; -1 when not drawn.
  int m_CurrentSampleCurveId = -1;
  int m_CurrentSignalCurveId = -1;
  std::unique_ptr<QvrexSelectionServiceConnector> m_SelectionConnector;
  QvrexSliceNavigationListener m_SliceListener;
};

#endif
