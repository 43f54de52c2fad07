/*
 * Shows, for one selected image or fit, the sample and model curves at the crosshair and at each
 * bookmark, plus the fit's details. A selection passes from the selector through OnInputChanged,
 * which fills the fit box, to OnFitSelectionChanged, which rebuilds the model. Crosshair moves
 * enter at OnSliceChanged, where both paths meet: the position is validated, RefreshPlotData
 * recomputes stale curves, and then plot, table and fit information are updated. Time stamps for
 * node, fit, position and last refresh decide what is stale, so a state change must be stamped
 * before the refresh runs. m_PlotCurves holds the curves that drawing, scaling and the table
 * share.
 */
#include "ModelFitInspectorView.h"

#include <QvrexResultViewForm.h>
#include <QvrexSelectionServiceConnector.h>
#include <vrexIRenderWindowPart.h>

#include <vrexExtractTimeGrid.h>
#include <vrexModelFitConstants.h>
#include <vrexModelFitResultHelper.h>
#include <vrexModelFitResultRelationRule.h>
#include <vrexModelGenerator.h>

#include <vrexNodePredicateFunction.h>
#include <vrexPseudoLogStream.h>
#include <vrexRenderingManager.h>

#include <orvaneIWorkbenchWindow.h>

#include <qwt_legend.h>
#include <qwt_plot_curve.h>
#include <qwt_symbol.h>

#include <QBrush>
#include <QPen>
#include <QTableWidgetItem>

#include <cmath>

// The workbench opens and closes the view by this id; the benchmark passes the same string to
// OpenView and CloseView.
const std::string ModelFitInspectorView::VIEW_ID = "org.vrex.views.fit.inspector";

namespace
{
  // EnsureBookmarkPointSet finds an existing bookmark node by this name, and the benchmark looks
  // the node up under the same string, so both must change together.
  const char* const BookmarkNodeName = "org.vrex.gui.qt.fit.inspector.positions";
  // The default titles apply while no fit is selected; a fit brings its own axis names and units.
  const char* const DefaultXAxisTitle = "Time [s]";
  const char* const DefaultYAxisTitle = "Intensity";
  // Used for both the "ROI" curve in the plot and its swatch in the input data table, so that the
  // two match.
  const QColor RoiColor(0, 190, 0);

  /** Colour c of the plot's palette: the hues 85, 170, 255, 340, 65, ... */
  QColor PaletteColor(int index, int value)
  {
    // The step of 85 degrees keeps neighbouring indices far apart in hue. Hues repeat only after
    // 72 indices: index 71 gives 72 * 85 = 6120, which is hue 0, and index 72 gives 85 again. The
    // plot passes the darker value 150, the table 255.
    return QColor::fromHsv(((index + 1) * 85) % 360, 255, value, 255);
  }

  /** The name, followed by " [unit]" for a unit. */
  std::string AxisTitle(const std::string& name, const std::string& unit)
  {
    return unit.empty() ? name : name + " [" + unit + "]";
  }

  // The UID is read from the properties of the node's data, not of the node itself. A null node or
  // one without data counts as not belonging to a fit, and uid is then left as it was.
  bool GetFitUID(const vrex::DataNode* node, std::string& uid)
  {
    const vrex::BaseData* data = node != nullptr ? node->GetData() : nullptr;
    return data != nullptr &&
           data->GetPropertyList()->GetStringProperty(vrex::ModelFitConstants::FIT_UID_PROPERTY_NAME(), uid);
  }

  /** Shows the last curve of the plot with its symbol (or line) in the legend. */
  void SetLastCurveLegend(QwtPlot* plot, QwtPlotCurve::LegendAttribute attribute, bool iconSize)
  {
    // The curve is found by its place at the end of the item list, so this has to be called right
    // after the curve was inserted and before another one follows.
    const auto curves = plot->itemList(QwtPlotItem::Rtti_PlotCurve);
    if (curves.isEmpty())
    {
      return;
    }
    // The cast holds because itemList was asked for curve items only.
    auto* curve = static_cast<QwtPlotCurve*>(curves.back());
    curve->setLegendAttribute(attribute, true);
    if (iconSize)
    {
      // The same 8 x 8 size as the symbols from MakeSymbol, so the legend shows them at the size
      // they have in the plot.
      curve->setLegendIconSize(QSize(8, 8));
    }
  }

  QwtSymbol* MakeSymbol(QwtSymbol::Style style, const QColor& color)
  {
    // The symbol has no owner yet; callers hand it straight to SetCurveSymbol.
    return new QwtSymbol(style, QBrush(color, Qt::SolidPattern), QPen(color), QSize(8, 8));
  }
} // namespace

ModelFitInspectorView::ModelFitInspectorView()
{
  // ValidateAndSetCurrentPosition compares the crosshair with this value on its first run, so it
  // has to be defined by then.
  m_CurrentPosition.Fill(0.0);
}

ModelFitInspectorView::~ModelFitInspectorView() = default;

void ModelFitInspectorView::SetFocus() {}

// Builds the form, then configures each widget before connecting it. The fit box, the scaling
// controls and the slice listener all report to slots of this view from here on.
void ModelFitInspectorView::CreateQtPartControl(QWidget* parent)
{
  // The form gets a widget of its own in the part's layout, so that it keeps its own layout.
  m_Controls.setupUi(QvrexCreateResultViewFormWidget(parent));

  m_SelectionConnector = std::make_unique<QvrexSelectionServiceConnector>();
  m_SelectionConnector->AddPostSelectionListener(GetSite()->GetWorkbenchWindow()->GetSelectionService());

  auto* selector = m_Controls.inputNodeSelector;
  selector->SetDataStorage(GetDataStorage());
  selector->SetEmptyInfo(tr("Please select input data to be viewed."));
  selector->SetInvalidInfo(tr("<b><font color=\"red\">No input data is selected</font></b>"));
  selector->SetPopUpTitel(tr("Choose 3D+t input data that should be viewed!"));
  selector->SetSelectionIsOptional(false);
  selector->SetSelectOnlyVisibleNodes(true);
  // Dynamic images, and the result maps of fits (which may be 3D).
  selector->SetNodePredicate(vrex::NodePredicateFunction::New([](const vrex::DataNode* node) {
    // A node without data is refused first, since both tests below read the data.
    const vrex::BaseData* data = node != nullptr ? node->GetData() : nullptr;
    if (data == nullptr)
    {
      return false;
    }
    // A 3D parameter map has a single time step and passes only through its fit UID; an image
    // without that property needs at least two steps.
    return data->GetProperty(vrex::ModelFitConstants::FIT_UID_PROPERTY_NAME()).IsNotNull() ||
           data->GetTimeSteps() >= 2;
  }));

  // The view does not listen to the workbench selection itself: the selector takes it over, and
  // its CurrentSelectionChanged then drives OnInputChanged. A choice made in the selector's own
  // dialog takes the same path.
  connect(m_SelectionConnector.get(), &QvrexSelectionServiceConnector::ServiceSelectionChanged, selector,
          &QvrexAbstractNodeSelectionWidget::SetCurrentSelection);
  connect(selector, &QvrexAbstractNodeSelectionWidget::CurrentSelectionChanged, this,
          &ModelFitInspectorView::OnInputChanged);

  m_SliceListener.RenderWindowPartActivated(GetRenderWindowPart());
  connect(&m_SliceListener, &QvrexSliceNavigationListener::SliceChanged, this, &ModelFitInspectorView::OnSliceChanged);

  // currentIndexChanged is also sent when code fills, clears or sets the box, which is why
  // OnFitSelectionChanged checks m_InternalUpdate.
  connect(m_Controls.cmbFit, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &ModelFitInspectorView::OnFitSelectionChanged);

  // Axis scaling: the fixed bounds are editable only while the axis is fixed.
  for (QWidget* widget : std::initializer_list<QWidget*>{ m_Controls.sbFixMin, m_Controls.sbFixMax,
                                                          m_Controls.labelFixMin, m_Controls.labelFixMax,
                                                          m_Controls.btnScaleToData })
  {
    connect(m_Controls.radioScaleFixed, &QRadioButton::toggled, widget, &QWidget::setEnabled);
  }
  connect(m_Controls.radioScaleFixed, &QRadioButton::toggled, this, &ModelFitInspectorView::OnScaleFixedYChecked);
  connect(m_Controls.btnScaleToData, &QPushButton::clicked, this, &ModelFitInspectorView::OnScaleToDataYClicked);
  // valueChanged comes for values set by code too, so ScaleToData reaches the axis through these
  // connections.
  connect(m_Controls.sbFixMax, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
          &ModelFitInspectorView::OnFixedScalingYChanged);
  connect(m_Controls.sbFixMin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
          &ModelFitInspectorView::OnFixedScalingYChanged);
  for (QWidget* widget : std::initializer_list<QWidget*>{ m_Controls.sbFixMin_x, m_Controls.sbFixMax_x,
                                                          m_Controls.labelFixMin_x, m_Controls.labelFixMax_x,
                                                          m_Controls.btnScaleToData_x })
  {
    connect(m_Controls.radioScaleFixed_x, &QRadioButton::toggled, widget, &QWidget::setEnabled);
  }
  connect(m_Controls.radioScaleFixed_x, &QRadioButton::toggled, this, &ModelFitInspectorView::OnScaleFixedXChecked);
  connect(m_Controls.btnScaleToData_x, &QPushButton::clicked, this, &ModelFitInspectorView::OnScaleToDataXClicked);
  connect(m_Controls.sbFixMax_x, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
          &ModelFitInspectorView::OnFixedScalingXChanged);
  connect(m_Controls.sbFixMin_x, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
          &ModelFitInspectorView::OnFixedScalingXChanged);
  connect(m_Controls.btnFullPlot, &QPushButton::clicked, this, &ModelFitInspectorView::OnFullPlotClicked);

  // The point set and its node must exist before the position widget is given the node in the next
  // step.
  EnsureBookmarkPointSet();
  m_Controls.inspectionPositionWidget->SetPositionBookmarkNode(m_BookmarksNode.Lock());
  connect(m_Controls.inspectionPositionWidget, &QvrexInspectionPositionWidget::PositionBookmarksChanged, this,
          &ModelFitInspectorView::OnPositionBookmarksChanged);

  m_Controls.widgetPlot->GetPlot()->updateAxes();
  m_Controls.cmbFit->clear();

  // Takes up a part that was active before the view was created, as no activation event may follow
  // for it.
  RenderWindowPartActivated(GetRenderWindowPart());
}

// m_CurrentNode holds the input image even when a result map of a fit is selected, so it is the
// removal of the image that empties the selector. The reset itself is done by OnInputChanged for
// the empty list.
void ModelFitInspectorView::NodeRemoved(const vrex::DataNode* node)
{
  if (node != nullptr && node == m_CurrentNode)
  {
    m_Controls.inputNodeSelector->SetCurrentSelection(QList<vrex::DataNode::Pointer>());
  }
}

void ModelFitInspectorView::RenderWindowPartActivated(vrex::IRenderWindowPart* renderWindowPart)
{
  if (m_RenderWindowPart != renderWindowPart)
  {
    m_RenderWindowPart = renderWindowPart;
  }
  m_SliceListener.RenderWindowPartActivated(renderWindowPart);
}

void ModelFitInspectorView::RenderWindowPartDeactivated(vrex::IRenderWindowPart* renderWindowPart)
{
  // Drops the pointer so that it does not outlive the part. The crosshair is not read through it:
  // ValidateAndSetCurrentPosition asks for the part anew on each call.
  m_RenderWindowPart = nullptr;
  m_SliceListener.RenderWindowPartDeactivated(renderWindowPart);
}

// Only the first node counts. A new node rebuilds the fit list and shows its fit or raw data; an
// empty list resets the view, unless it is already empty.
void ModelFitInspectorView::OnInputChanged(const QList<vrex::DataNode::Pointer>& nodes)
{
  if (!nodes.isEmpty())
  {
    const vrex::DataNode::ConstPointer node = nodes.front().GetPointer();
    // After a result map was selected, m_CurrentNode is its input image. Selecting that image next
    // therefore ends here and keeps the fit on show, while selecting another result map of the
    // same image goes on and switches the fit.
    if (node == m_CurrentNode)
    {
      return;
    }
    // Refilling the box sends index changes, the first one as soon as the first entry is added.
    // The flag mutes them, so that OnFitSelectionChanged runs once, below, with the final index.
    m_InternalUpdate = true;
    m_CurrentNode = node;
    std::string uid;
    if (GetFitUID(m_CurrentNode, uid))
    {
      // From here on the input image stands for the selection. The selected result node can still
      // be had from the selector, where ActualizeFitSelectionWidget reads it.
      m_CurrentNode = GetInputNode(m_CurrentNode);
      if (m_CurrentNode.IsNull())
      {
        VREX_WARN << "Model fit Inspector in invalid state. Input image for selected fit cannot be found in data "
                     "storage. Failed fit UID:"
                  << uid;
      }
    }
    const int index = ActualizeFitSelectionWidget();
    m_InternalUpdate = false;
    // Must come before the calls below: this stamp makes ValidateAndSetCurrentPosition check the
    // position against the new image even if the crosshair has not moved.
    m_NodeSelectionTime.Modified();
    if (index != -1)
    {
      OnFitSelectionChanged(index);
    }
    else
    {
      // The previous fit's parameterizer and provider stay; without a fit they are not used.
      m_CurrentFit = nullptr;
      // Marks all curves as stale, so the refresh in OnSliceChanged recomputes them without a
      // model and empties the static plots of the previous fit.
      m_FitSelectionTime.Modified();
      OnSliceChanged();
      m_Controls.plotDataWidget->SetXName(tr(DefaultXAxisTitle).toStdString());
    }
    return;
  }
  // The view is already empty, so there is nothing to reset or redraw.
  if (m_CurrentNode.IsNull())
  {
    return;
  }
  m_InternalUpdate = true;
  m_CurrentNode = nullptr;
  m_CurrentFit = nullptr;
  m_FitInfos.clear();
  m_Controls.cmbFit->clear();
  m_InternalUpdate = false;
  m_NodeSelectionTime.Modified();
  OnFitSelectionChanged(0);
  // OnSliceChanged returns early without a node, so the reset is carried out here directly:
  // RefreshPlotData replaces m_PlotCurves with empty data, which table and plot then show.
  RefreshPlotData();
  m_Controls.plotDataWidget->SetPlotData(&m_PlotCurves);
  m_Controls.fitParametersWidget->setFits(QvrexFitParameterWidget::FitVectorType());
  RenderPlot();
}

// Follows the fit result relation from the result's data to the data it was made from and returns
// the first node found. Null comes back for a null node, a node without data, a missing storage or
// an input that is no longer in the storage.
vrex::DataNode::ConstPointer ModelFitInspectorView::GetInputNode(vrex::DataNode::ConstPointer node) const
{
  const vrex::DataStorage::Pointer storage = GetDataStorage();
  if (node.IsNull() || node->GetData() == nullptr || storage.IsNull())
  {
    return nullptr;
  }
  const auto rule = vrex::ModelFitResultRelationRule::New();
  const auto inputs = storage->GetSubset(rule->GetDestinationsDetector(node->GetData(), 0));
  return inputs->empty() ? nullptr : vrex::DataNode::ConstPointer(inputs->front().GetPointer());
}

// Fills m_FitInfos and the fit box with the usable fits of m_CurrentNode and returns the index to
// show, or -1 for raw data only. The caller must have set m_InternalUpdate, and must call
// OnFitSelectionChanged itself afterwards.
int ModelFitInspectorView::ActualizeFitSelectionWidget()
{
  std::string selectedUID;
  bool isFitNode = false;
  if (const vrex::DataNode::Pointer selected = m_Controls.inputNodeSelector->GetSelectedNode())
  {
    // The selector is asked because m_CurrentNode has already been replaced by the input image,
    // which does not tell which of its fits was picked.
    isFitNode = GetFitUID(selected, selectedUID);
  }
  const vrex::DataStorage::Pointer storage = GetDataStorage();
  const auto uids = vrex::modelFit::GetFitUIDsOfNode(m_CurrentNode, storage);

  m_FitInfos.clear();
  m_Controls.cmbFit->clear();
  for (const auto& uid : uids)
  {
    const auto info = vrex::modelFit::CreateFitInfoFromNode(uid, storage);
    if (info.IsNull())
    {
      VREX_ERROR << "Was not able to extract model fit information from storage. Node properties in storage may be "
                    "invalid. Failed fit UID:"
                 << uid;
      continue;
    }
    const std::string name = info->fitName.empty() ? info->uid : info->fitName;
    // The model is rebuilt from the stored properties (of a scene, say) when
    // the fit is selected; a fit whose properties the model refuses cannot
    // be inspected.
    try
    {
      // A trial run whose result is dropped. OnFitSelectionChanged makes the same call without a
      // try block and relies on refused fits never getting into m_FitInfos.
      vrex::ModelGenerator::GenerateModelParameterizer(*info);
    }
    catch (const vrex::Exception& e)
    {
      VREX_ERROR << "The model of the fit \"" << name << "\" cannot be rebuilt from its stored properties: "
                 << e.GetDescription() << " Failed fit UID:" << uid;
      continue;
    }
    // The UID is both the key here and the data of the box entry below; OnFitSelectionChanged uses
    // it to get from the one to the other.
    m_FitInfos.emplace(info->uid, info);
    // A fit named "late" with the model "Linear" reads "late (Linear)"; without a name the UID
    // takes its place.
    m_Controls.cmbFit->addItem(QString::fromStdString(name + " (" + info->modelName + ")"),
                               QVariant(QString::fromStdString(info->uid)));
  }

  // For an image the first usable fit is preselected. For a result map it has to be that map's own
  // fit: if it was skipped above, findData gives -1 and no other fit is shown in its stead.
  int index = m_FitInfos.empty() ? -1 : 0;
  if (isFitNode)
  {
    index = m_Controls.cmbFit->findData(QString::fromStdString(selectedUID), Qt::UserRole, Qt::MatchExactly |
                                                                                         Qt::MatchCaseSensitive);
    if (index == -1)
    {
      VREX_WARN << "Model fit Inspector in invalid state. Selected fit seems to be not available in plugin "
                   "selection. Failed fit UID:"
                << selectedUID;
    }
  }
  m_Controls.cmbFit->setCurrentIndex(index);
  return index;
}

// Turns the box index into a UID and the UID into a fit. An index outside the box leaves the UID
// empty, and a UID that is not in m_FitInfos means that no fit is selected.
void ModelFitInspectorView::OnFitSelectionChanged(int index)
{
  if (m_InternalUpdate)
  {
    return;
  }
  std::string uid;
  if (index >= 0 && index < m_Controls.cmbFit->count())
  {
    uid = m_Controls.cmbFit->itemData(index).toString().toStdString();
  }
  const auto found = m_FitInfos.find(uid);
  const vrex::modelFit::ModelFitInfo::ConstPointer newFit =
    found != m_FitInfos.end() ? found->second : vrex::modelFit::ModelFitInfo::ConstPointer();

  // Fits are compared by pointer, not by UID, and an unchanged one triggers neither a refresh nor
  // a redraw.
  if (newFit != m_CurrentFit)
  {
    m_CurrentParameterizer = nullptr;
    m_CurrentProviderService = nullptr;
    if (newFit.IsNotNull())
    {
      m_CurrentParameterizer = vrex::ModelGenerator::GenerateModelParameterizer(*newFit);
      m_CurrentProviderService = vrex::ModelGenerator::GetProviderService(newFit->functionClassID);
    }
    // Fit and stamp must be set before OnSliceChanged: the input image and the time grid come from
    // the fit, and the stamp has the refresh recompute the current, bookmark and static curves.
    m_CurrentFit = newFit;
    m_FitSelectionTime.Modified();
    if (newFit.IsNotNull())
    {
      m_Controls.plotDataWidget->SetXName(AxisTitle(newFit->xAxisName, newFit->xAxisUnit));
    }
    OnSliceChanged();
  }
}

// Reuses a bookmark node that is already in the storage, so positions kept there carry over to a
// newly opened view. A node of that name whose data is not a point set gets a new, empty one.
// Without a storage nothing is made, and the bookmarks stay null.
void ModelFitInspectorView::EnsureBookmarkPointSet()
{
  if (m_Bookmarks.Lock().IsNotNull() && m_BookmarksNode.Lock().IsNotNull())
  {
    return;
  }
  const vrex::DataStorage::Pointer storage = GetDataStorage();
  if (storage.IsNull())
  {
    return;
  }
  vrex::DataNode::Pointer node = storage->GetNamedNode(BookmarkNodeName);
  if (node.IsNull())
  {
    node = vrex::DataNode::New();
    node->SetName(BookmarkNodeName);
    node->SetBoolProperty("helper object", true);
    storage->Add(node);
  }
  m_BookmarksNode = node;
  vrex::PointSet::Pointer bookmarks = dynamic_cast<vrex::PointSet*>(node->GetData());
  if (bookmarks.IsNull())
  {
    bookmarks = vrex::PointSet::New();
    node->SetData(bookmarks);
  }
  // The storage keeps the node and the node keeps the point set; the members only refer to them.
  // They have to be locked at each use and give null once the objects are gone.
  m_Bookmarks = bookmarks;
}

// Takes over crosshair and time step and decides whether the point lies in the input image.
// m_PositionTime is stamped only if something changed, which is how RefreshPlotData learns of a
// move. Without a render window part the last position and its validity stay.
void ModelFitInspectorView::ValidateAndSetCurrentPosition()
{
  vrex::IRenderWindowPart* part = GetRenderWindowPart(vrex::WorkbenchUtil::OPEN);
  if (part == nullptr)
  {
    return;
  }
  const vrex::Point3D position = part->GetSelectedPosition();
  const auto timeStep =
    static_cast<unsigned int>(vrex::RenderingManager::GetInstance()->GetTimeNavigationController()->GetSelectedTimeStep());
  // The position stamp must also be at least as new as the node stamp. With a node stamp of 12 and
  // a position stamp of 9 the check runs again for an unmoved crosshair, since the image may be
  // another one.
  if (position == m_CurrentPosition && timeStep == m_CurrentTimeStep &&
      m_NodeSelectionTime.GetMTime() <= m_PositionTime.GetMTime())
  {
    return;
  }
  m_CurrentPosition = position;
  m_CurrentTimeStep = timeStep;
  m_PositionTime.Modified();
  // Invalid until shown otherwise, so that each early return below leaves the position invalid.
  m_PositionIsValid = false;

  const vrex::Image::ConstPointer image = GetCurrentInputImage();
  if (image.IsNull() || image->GetTimeGeometry() == nullptr)
  {
    return;
  }
  vrex::BaseGeometry::Pointer geometry = image->GetTimeGeometry()->GetGeometryForTimeStep(m_CurrentTimeStep);
  if (geometry.IsNull())
  {
    // The time navigation may stand at a step for which this image has no geometry; the geometry
    // of the first step is used then.
    geometry = image->GetTimeGeometry()->GetGeometryForTimeStep(0);
  }
  if (geometry.IsNull())
  {
    return;
  }
  m_PositionIsValid = geometry->IsInside(m_CurrentPosition);
}

// The image of the fit goes first. Without a fit the selected node must hold an image with more
// than one time step, as a single step gives no curve over time; otherwise the result is null.
vrex::Image::ConstPointer ModelFitInspectorView::GetCurrentInputImage() const
{
  if (m_CurrentFit.IsNotNull())
  {
    return m_CurrentFit->inputImage;
  }
  if (m_CurrentNode.IsNotNull())
  {
    const auto* image = dynamic_cast<const vrex::Image*>(m_CurrentNode->GetData());
    if (image != nullptr && image->GetTimeSteps() > 1)
    {
      return image;
    }
  }
  return nullptr;
}

// The common end of a crosshair move and of a fit change. The position is validated first, because
// RefreshPlotData reads its stamp and validity, and drawing uses the refreshed curves. If nothing
// is stale, plot, table and fit information are left alone.
void ModelFitInspectorView::OnSliceChanged()
{
  ValidateAndSetCurrentPosition();
  m_Controls.widgetPlot->setEnabled(m_PositionIsValid);
  // Without a node there is nothing to plot; OnInputChanged has already cleared the display.
  if (m_CurrentNode.IsNull())
  {
    return;
  }
  m_Controls.inspectionPositionWidget->SetCurrentPosition(m_CurrentPosition);
  if (RefreshPlotData())
  {
    // A move mostly changes the current position's curves alone: those are given their new
    // points in place, so that the bookmarks' and static curves and the legend stay as drawn.
    if (!m_OnlyCurrentPositionChanged || !UpdateCurrentPositionCurves())
      RenderPlot();
    m_Controls.plotDataWidget->SetPlotData(&m_PlotCurves);
    RenderFitInfo();
  }
}

// Added or removed bookmarks change the number of curves, so the plot is drawn in full here and
// not updated in place.
void ModelFitInspectorView::OnPositionBookmarksChanged()
{
  if (RefreshPlotData())
  {
    RenderPlot();
    m_Controls.plotDataWidget->SetPlotData(&m_PlotCurves);
    RenderFitInfo();
  }
}

// The provider of the fit's model supplies the x values if there is one; otherwise they are the
// time points of the image. The test for a fit is needed as well, because the provider of an
// earlier fit may still be set.
vrex::ModelTraitsInterface::TimeGridType ModelFitInspectorView::GetCurrentTimeGrid() const
{
  if (m_CurrentProviderService != nullptr && m_CurrentFit.IsNotNull())
  {
    return m_CurrentProviderService->GetVariableGrid(m_CurrentFit);
  }
  return vrex::ExtractTimeGrid(GetCurrentInputImage());
}

// Computes the curves of one position: the samples if there is an image, and two model curves if
// there is a fit. A missing input leaves its curves out of the collection, and the drawing code
// skips them.
vrex::PlotDataCurveCollection::Pointer ModelFitInspectorView::RefreshPlotDataCurveCollection(
  const vrex::Point3D& position, const vrex::Image* input, const vrex::modelFit::ModelFitInfo* fitInfo,
  const vrex::ModelTraitsInterface::TimeGridType& timeGrid, vrex::ModelParameterizerBase* parameterizer)
{
  auto collection = vrex::PlotDataCurveCollection::New();
  if (input != nullptr)
  {
    collection->InsertElement(vrex::MODEL_FIT_PLOT_SAMPLE_NAME(),
                              vrex::GenerateImageSamplePlotData(position, input, timeGrid));
  }
  if (fitInfo != nullptr)
  {
    // The finer grid gives a smooth line between the samples, and this is the model curve that
    // RenderPlotCurve draws. The one on the plain grid is not drawn; it goes to the plot data
    // widget with the collection.
    const auto supersampled = vrex::GenerateSupersampledTimeGrid(timeGrid, 10);
    collection->InsertElement(vrex::MODEL_FIT_PLOT_INTERPOLATED_SIGNAL_NAME(),
                              vrex::GenerateModelSignalPlotData(position, fitInfo, supersampled, parameterizer));
    collection->InsertElement(vrex::MODEL_FIT_PLOT_SIGNAL_NAME(),
                              vrex::GenerateModelSignalPlotData(position, fitInfo, timeGrid, parameterizer));
  }
  return collection;
}

// Recomputes the parts of m_PlotCurves whose stamps are newer than the last refresh and returns
// whether there is something new to show. It also sets m_OnlyCurrentPositionChanged, from which
// OnSliceChanged chooses between an update in place and a full redraw.
bool ModelFitInspectorView::RefreshPlotData()
{
  if (m_CurrentNode.IsNull())
  {
    m_PlotCurves = vrex::ModelFitPlotData();
    const bool changed = m_LastRefreshTime.GetMTime() < m_NodeSelectionTime.GetMTime();
    m_LastRefreshTime.Modified();
    return changed;
  }
  const vrex::Image::ConstPointer image = GetCurrentInputImage();
  const auto grid = GetCurrentTimeGrid();
  const auto lastRefresh = m_LastRefreshTime.GetMTime();
  const bool fitChanged = m_FitSelectionTime.GetMTime() > lastRefresh;
  bool changed = false;
  m_OnlyCurrentPositionChanged = false;

  if (fitChanged || m_PositionTime.GetMTime() > lastRefresh)
  {
    // An invalid position gets an empty collection, not a null one. UpdateCurrentPositionCurves
    // then finds drawn curves without new data and asks for a full redraw, which removes them.
    m_PlotCurves.currentPositionPlots =
      m_PositionIsValid
        ? RefreshPlotDataCurveCollection(m_CurrentPosition, image, m_CurrentFit, grid, m_CurrentParameterizer)
        : vrex::PlotDataCurveCollection::New();
    changed = true;
    m_OnlyCurrentPositionChanged = !fitChanged;
  }

  if (const vrex::PointSet::Pointer bookmarks = m_Bookmarks.Lock())
  {
    // The point set's own modification time reveals added, moved or removed bookmarks. All
    // bookmark curves are then recomputed: with an image and a fit, 20 bookmarks mean 60 curves. A
    // mere crosshair move skips this.
    if (fitChanged || bookmarks->GetMTime() > lastRefresh)
    {
      m_OnlyCurrentPositionChanged = false;
      m_PlotCurves.positionalPlots.clear();
      for (auto it = bookmarks->Begin(0); it != bookmarks->End(0); ++it)
      {
        m_PlotCurves.positionalPlots.emplace(
          it->Index(),
          std::make_pair(it->Value(), RefreshPlotDataCurveCollection(it->Value(), image, m_CurrentFit, grid,
                                                                     m_CurrentParameterizer)));
      }
      changed = true;
    }
  }
  else
  {
    // The curves of the vanished bookmarks are still in the plot, and an update in place would
    // leave them there.
    if (!m_PlotCurves.positionalPlots.empty())
      m_OnlyCurrentPositionChanged = false;
    m_PlotCurves.positionalPlots.clear();
  }

  if (fitChanged)
  {
    // Emptied in place, so that staticPlots still points to a collection when no fit follows;
    // RenderPlot dereferences it without a check.
    m_PlotCurves.staticPlots->clear();
    if (m_CurrentFit.IsNotNull())
    {
      m_PlotCurves.staticPlots = vrex::GenerateAdditionalModelFitPlotData(m_CurrentPosition, m_CurrentFit, grid);
    }
    changed = true;
  }

  // Stamped last, after the comparisons with the previous refresh, so the next call sees only
  // later changes as stale.
  m_LastRefreshTime.Modified();
  return changed;
}

// Draws the whole plot anew from m_PlotCurves, which must be up to date: static curves, then
// bookmarks, then the current position.
void ModelFitInspectorView::RenderPlot()
{
  QvrexPlotWidget* plot = m_Controls.widgetPlot;
  // The old legend goes first: while it is attached, every curve removed, added or styled
  // below would rebuild its entry; the new legend is built once, from the finished curves.
  plot->GetPlot()->insertLegend(nullptr);
  plot->Clear();
  // Clear has removed the curves these ids stood for. -1 means "not drawn"; RenderPlotCurve sets
  // the ids again for the curves it adds.
  m_CurrentSampleCurveId = m_CurrentSignalCurveId = -1;

  std::string xTitle = DefaultXAxisTitle;
  std::string yTitle = DefaultYAxisTitle;
  std::string title = "Raw data plot: no data";
  if (m_CurrentFit.IsNotNull())
  {
    xTitle = AxisTitle(m_CurrentFit->xAxisName, m_CurrentFit->xAxisUnit);
    yTitle = AxisTitle(m_CurrentFit->yAxisName, m_CurrentFit->yAxisUnit);
    title = m_CurrentFit->modelName;
  }
  else if (m_CurrentNode.IsNotNull())
  {
    title = "Raw data plot: " + m_CurrentNode->GetName();
  }
  plot->SetAxisTitle(QwtPlot::xBottom, QString::fromStdString(xTitle));
  plot->SetAxisTitle(QwtPlot::yLeft, QString::fromStdString(yTitle));
  plot->SetPlotTitle(QString::fromStdString(title));

  // The count runs on from the static curves to the bookmarks, so they do not start over with the
  // same colours. After two static curves with hues 85 and 170 the first bookmark gets 255.
  int colorIndex = 0;
  for (auto it = m_PlotCurves.staticPlots->Begin(); it != m_PlotCurves.staticPlots->End(); ++it)
  {
    // The "ROI" curve is drawn as a line with symbols in its fixed colour and uses up no palette
    // index; other static curves show symbols only.
    const bool isRoi = it.Index() == "ROI";
    const unsigned int id = plot->InsertCurve(QString::fromStdString(it.Index()));
    plot->SetCurveData(id, it.Value()->GetValues());
    QColor color = RoiColor;
    if (isRoi)
    {
      plot->SetCurvePen(id, QPen(RoiColor));
    }
    else
    {
      plot->SetCurvePen(id, QPen(Qt::NoPen));
      color = PaletteColor(colorIndex++, 150);
    }
    plot->SetCurveSymbol(id, MakeSymbol(QwtSymbol::Triangle, color));
    SetLastCurveLegend(plot->GetPlot(), QwtPlotCurve::LegendShowSymbol, true);
  }

  for (const auto& entry : m_PlotCurves.positionalPlots)
  {
    const QColor color = PaletteColor(colorIndex++, 150);
    RenderPlotCurve(entry.second.second, color, color,
                    " @ " + vrex::ModelFitPlotData::GetPositionalCollectionName(entry));
  }
  // Inserted last, so that it lies over the other curves. The empty suffix keeps its legend names
  // free of a position.
  RenderPlotCurve(m_PlotCurves.currentPositionPlots, Qt::red, Qt::black, "");

  auto* legend = new QwtLegend();
  legend->setFrameShape(QFrame::Box);
  legend->setFrameShadow(QFrame::Sunken);
  legend->setLineWidth(1);
  // In Qwt a ratio of zero or less stands for the default share of the legend.
  plot->SetLegend(legend, QwtPlot::BottomLegend, -1);
  plot->Replot();
}

// Draws the samples as symbols and the model as a line, skipping a curve the collection does not
// have. posString tells the bookmarks apart in the legend.
void ModelFitInspectorView::RenderPlotCurve(const vrex::PlotDataCurveCollection* curveCollection,
                                            const QColor& sampleColor, const QColor& signalColor,
                                            const std::string& posString)
{
  QvrexPlotWidget* plot = m_Controls.widgetPlot;
  if (const vrex::PlotDataCurve* sample = vrex::ModelFitPlotData::GetSamplePlot(curveCollection))
  {
    const unsigned int id = plot->InsertCurve(QString::fromStdString(vrex::MODEL_FIT_PLOT_SAMPLE_NAME() + posString));
    plot->SetCurveData(id, sample->GetValues());
    plot->SetCurvePen(id, QPen(Qt::NoPen));
    plot->SetCurveSymbol(id, MakeSymbol(QwtSymbol::Diamond, sampleColor));
    SetLastCurveLegend(plot->GetPlot(), QwtPlotCurve::LegendShowSymbol, true);
    // Only the collection of the current position, recognised by its pointer, leaves its ids
    // behind; bookmark curves are not updated in place.
    if (curveCollection == m_PlotCurves.currentPositionPlots)
      m_CurrentSampleCurveId = static_cast<int>(id);
  }
  if (const vrex::PlotDataCurve* signal = vrex::ModelFitPlotData::GetInterpolatedSignalPlot(curveCollection))
  {
    // The data are those of the supersampled curve, but the legend shows the name of the plain
    // signal.
    const unsigned int id = plot->InsertCurve(QString::fromStdString(vrex::MODEL_FIT_PLOT_SIGNAL_NAME() + posString));
    plot->SetCurveData(id, signal->GetValues());
    plot->SetCurvePen(id, QPen(QBrush(signalColor, Qt::SolidPattern), 2, Qt::SolidLine));
    SetLastCurveLegend(plot->GetPlot(), QwtPlotCurve::LegendShowLine, false);
    if (curveCollection == m_PlotCurves.currentPositionPlots)
      m_CurrentSignalCurveId = static_cast<int>(id);
  }
}

// Gives the drawn curves of the current position new points and returns false, with the plot
// untouched, if curves would have to be added or removed. That happens when the crosshair leaves
// the image: the ids are still set, but the new collection is empty.
bool ModelFitInspectorView::UpdateCurrentPositionCurves()
{
  const vrex::PlotDataCurve* sample = vrex::ModelFitPlotData::GetSamplePlot(m_PlotCurves.currentPositionPlots);
  const vrex::PlotDataCurve* signal =
    vrex::ModelFitPlotData::GetInterpolatedSignalPlot(m_PlotCurves.currentPositionPlots);
  // The same curves must be drawn before and after, else the plot is drawn anew.
  if ((sample != nullptr) != (m_CurrentSampleCurveId >= 0) || (signal != nullptr) != (m_CurrentSignalCurveId >= 0))
    return false;
  QvrexPlotWidget* plot = m_Controls.widgetPlot;
  if (sample != nullptr)
    plot->SetCurveData(static_cast<unsigned int>(m_CurrentSampleCurveId), sample->GetValues());
  if (signal != nullptr)
    plot->SetCurveData(static_cast<unsigned int>(m_CurrentSignalCurveId), signal->GetValues());
  plot->Replot();
  return true;
}

// Shows the details of the fit, the parameter values at the position and the list of static
// curves. Without a fit or with an invalid position, a message takes the place of the values.
void ModelFitInspectorView::RenderFitInfo()
{
  if (m_CurrentFit.IsNotNull())
  {
    m_Controls.lFitType->setText(QString::fromUtf8(m_CurrentFit->fitType.c_str()));
    m_Controls.lFitUID->setText(QString::fromUtf8(m_CurrentFit->uid.c_str()));
    m_Controls.lModelName->setText(QString::fromUtf8(m_CurrentFit->modelName.c_str()));
    m_Controls.lModelType->setText(QString::fromUtf8(m_CurrentFit->modelType.c_str()));
  }
  else
  {
    m_Controls.lFitType->setText(QString());
    m_Controls.lFitUID->setText(QString());
    m_Controls.lModelName->setText(QString());
    m_Controls.lModelType->setText(QString());
  }
  // Both are hidden first and shown again only in the branches that fill them, so no values of an
  // earlier fit or position stay visible.
  m_Controls.fitParametersWidget->hide();
  m_Controls.groupSettings->hide();

  QString info;
  if (m_CurrentFit.IsNull())
  {
    info = tr("No fit selected. Only raw image data is plotted.");
  }
  else if (!m_PositionIsValid)
  {
    info = tr("Current position is outside of the input image of the selected fit.\nInspector is deactivated.");
  }
  else
  {
    m_Controls.fitParametersWidget->show();
    m_Controls.fitParametersWidget->setFits({ m_CurrentFit });
    m_Controls.fitParametersWidget->setPositionBookmarks(m_Bookmarks.Lock());
    m_Controls.fitParametersWidget->setCurrentPosition(m_CurrentPosition);
  }

  QTableWidget* table = m_Controls.tableInputData;
  table->clearContents();
  if (m_CurrentFit.IsNotNull())
  {
    m_Controls.groupSettings->show();
    // clearContents keeps the rows, and setItem needs an existing row, so the count is set before
    // the items.
    table->setRowCount(static_cast<int>(m_PlotCurves.staticPlots->size()));
    int row = 0;
    for (auto it = m_PlotCurves.staticPlots->Begin(); it != m_PlotCurves.staticPlots->End(); ++it, ++row)
    {
      table->setItem(row, 0, new QTableWidgetItem(QString::fromUtf8(it.Index().c_str())));
      const QColor color = it.Index() == "ROI" ? RoiColor : PaletteColor(row, 255);
      auto* swatch = new QTableWidgetItem();
      swatch->setBackground(QBrush(color, Qt::SolidPattern));
      table->setItem(row, 1, swatch);
    }
  }
  m_Controls.lInfo->setText(info);
}

void ModelFitInspectorView::ScaleToData(const std::pair<double, double>& range, QDoubleSpinBox* minBox,
                                        QDoubleSpinBox* maxBox)
{
  // Plot data without any value give NaN bounds: the boxes keep their values then.
  if (!std::isfinite(range.first) || !std::isfinite(range.second))
  {
    return;
  }
  // Widens the range by 1 % of each bound's size: 100 to 250 becomes 99 to 252.5. The absolute
  // value makes negative bounds move outwards too, as from -50 to -50.5 for a minimum; a bound of
  // 0 stays. The boxes may still round or limit the values.
  minBox->setValue(range.first - std::abs(range.first) * 0.01);
  maxBox->setValue(range.second + std::abs(range.second) * 0.01);
}

// In Qwt a step of 0 leaves the choice of the tick step to the plot, and setting a scale ends
// automatic scaling of that axis. It should therefore run only while the axis is meant to be
// fixed.
void ModelFitInspectorView::ApplyFixedScale(int axis, const QDoubleSpinBox* minBox, const QDoubleSpinBox* maxBox)
{
  QwtPlot* plot = m_Controls.widgetPlot->GetPlot();
  plot->setAxisScale(axis, minBox->value(), maxBox->value(), 0);
  plot->replot();
}

void ModelFitInspectorView::OnScaleFixedYChecked(bool checked)
{
  QwtPlot* plot = m_Controls.widgetPlot->GetPlot();
  plot->setAxisAutoScale(QwtPlot::yLeft, !checked);
  if (checked)
  {
    ScaleToData(m_PlotCurves.GetYMinMax(), m_Controls.sbFixMin, m_Controls.sbFixMax);
    // Unchanged values send no valueChanged: the axis takes the boxes' values here.
    ApplyFixedScale(QwtPlot::yLeft, m_Controls.sbFixMin, m_Controls.sbFixMax);
  }
  // After a switch back to automatic scaling, this is the replot that fits the axis to the curves
  // again.
  plot->replot();
}

void ModelFitInspectorView::OnScaleToDataYClicked()
{
  // No call for the axis is needed: changed box values reach it through OnFixedScalingYChanged,
  // and for unchanged ones it already has that scale.
  ScaleToData(m_PlotCurves.GetYMinMax(), m_Controls.sbFixMin, m_Controls.sbFixMax);
}

// The sent value is ignored, since either box may have changed and the axis needs both bounds.
void ModelFitInspectorView::OnFixedScalingYChanged(double /*value*/)
{
  ApplyFixedScale(QwtPlot::yLeft, m_Controls.sbFixMin, m_Controls.sbFixMax);
}

// Works for the x axis as OnScaleFixedYChecked does for y, including the direct call that covers
// unchanged box values.
void ModelFitInspectorView::OnScaleFixedXChecked(bool checked)
{
  QwtPlot* plot = m_Controls.widgetPlot->GetPlot();
  plot->setAxisAutoScale(QwtPlot::xBottom, !checked);
  if (checked)
  {
    ScaleToData(m_PlotCurves.GetXMinMax(), m_Controls.sbFixMin_x, m_Controls.sbFixMax_x);
    ApplyFixedScale(QwtPlot::xBottom, m_Controls.sbFixMin_x, m_Controls.sbFixMax_x);
  }
  plot->replot();
}

void ModelFitInspectorView::OnScaleToDataXClicked()
{
  // The axis follows through valueChanged, as for y.
  ScaleToData(m_PlotCurves.GetXMinMax(), m_Controls.sbFixMin_x, m_Controls.sbFixMax_x);
}

void ModelFitInspectorView::OnFixedScalingXChanged(double /*value*/)
{
  ApplyFixedScale(QwtPlot::xBottom, m_Controls.sbFixMin_x, m_Controls.sbFixMax_x);
}

// The tabs give way to the plot while the button is down. This needs a checkable button, as
// clicked otherwise passes false.
void ModelFitInspectorView::OnFullPlotClicked(bool checked)
{
  m_Controls.tabWidget->setVisible(!checked);
}
