// The fit inspector view in the headless workbench: a synthetic 3D+t series
// "Series" (8 x 8 x 4 voxels, 10 steps of 2 s, y = offset + slope * t per
// voxel) with fits stored through the model-fit library, the input posted as
// the data manager's selection, the fake crosshair, and the curves checked
// against ITK's reading of the series, the fitted maps and Qwt's own items.
#include "ModelFitInspectorView.h"

#include "vrexModelFitImageHelpers.h"
#include <vrexLogTestBackends.h>
#include <vrexPythonTestSupport.h>

#include <QvrexFitPlotDataWidget.h>
#include <QvrexNodeDescriptorManager.h>
#include <QvrexPointListWidget.h>
#include <QvrexSingleNodeSelectionWidget.h>
#include <vrexFakeRenderWindowPart.h>
#include <vrexViewTestSupport.h>
#include <vrexWorkbenchHarness.h>

#include <vrexExtractTimeGrid.h>
#include <vrexGenericParamModelParameterizer.h>
#include <vrexLevenbergMarquardtModelFitFunctor.h>
#include <vrexLinearModelParameterizer.h>
#include <vrexMaskedDynamicImageStatisticsGenerator.h>
#include <vrexModelFitConstants.h>
#include <vrexModelFitResultHelper.h>
#include <vrexNormalizedSumOfSquaredDifferencesFitCostFunction.h>
#include <vrexPixelBasedParameterFitImageGenerator.h>
#include <vrexROIBasedParameterFitImageGenerator.h>
#include <vrexRenderingManager.h>
#include <vrexStandaloneDataStorage.h>
#include <vrexStringProperty.h>
#include <vrexTimeNavigationController.h>

#include <itkImageFileReader.h>

#include <qwt_legend.h>
#include <qwt_legend_data.h>
#include <qwt_legend_label.h>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_scale_div.h>
#include <qwt_symbol.h>

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <sstream>

using namespace vrex::testing;

namespace
{
const QString ViewId = "org.vrex.views.fit.inspector";
// The tests find the shared bookmark node in the storage by this name, so it has to match the name
// the view gives it.
const char* const BookmarkName = "org.vrex.gui.qt.fit.inspector.positions";
// Valid voxel indices run from { 0, 0, 0 } to { 7, 7, 3 }; the tests that want a position inside
// the series choose theirs from this range.
const itk::Size<3> SeriesSize = { { 8, 8, 4 } };

// The time grid 0, 2, ..., 18 s. Other expectations derive from it: ten samples, nine intervals
// and an x axis that ends at 18 s.
std::vector<double> Seconds()
{
  std::vector<double> seconds;
  for (int i = 0; i < 10; ++i)
    seconds.push_back(2.0 * i);
  return seconds;
}
// The coefficients are binary fractions, so the values of the series are exact in floating point.
// Voxel { 3, 4, 1 } gets 0.5 + 0.75 - 0.5 + 0.0625 = 0.8125. Each axis has its own weight, so a
// curve taken from a neighbouring voxel shows up as a wrong slope.
double Slope(const itk::Index<3>& i) { return 0.5 + 0.25 * i[0] - 0.125 * i[1] + 0.0625 * i[2]; }
// Voxel { 3, 4, 1 } gets 10 + 3 + 8 - 1 = 20, so its samples start at 20 and reach 20 + 0.8125 * 2
// = 21.625 at the second time step.
double Offset(const itk::Index<3>& i) { return 10.0 + i[0] + 2.0 * i[1] - i[2]; }

// A fit of the series stored below its node as a fitting view stores it: pixel-based, or on the
// mean curve of a region (with "ROI"); extra input curves go into the record's input data.
vrex::modelFit::ModelFitInfo::Pointer StoreFit(vrex::DataStorage* storage, vrex::DataNode* input,
                                               vrex::ModelParameterizerBase* parameterizer, const std::string& name,
                                               const vrex::Image* mask = nullptr,
                                               const std::map<std::string, std::vector<double>>& inputData = {})
{
  auto* image = dynamic_cast<vrex::Image*>(input->GetData());
  auto functor = vrex::LevenbergMarquardtModelFitFunctor::New();
  // Gives every stored fit an evaluation map besides the parameter maps.
  functor->RegisterEvaluationParameter("Chi^2", vrex::NormalizedSumOfSquaredDifferencesFitCostFunction::New());
  vrex::ParameterFitImageGeneratorBase::Pointer generator;
  vrex::modelFit::ModelFitInfo::Pointer info;
  if (mask == nullptr)
  {
    auto pixel = vrex::PixelBasedParameterFitImageGenerator::New();
    pixel->SetModelParameterizer(parameterizer);
    pixel->SetDynamicImage(image);
    pixel->SetFitFunctor(functor);
    generator = pixel;
    // The record is made from the parameterizer and the image alone, so it can be built before the
    // fit has run. Its type, pixel-based here and region-based below, has to agree with the
    // generator chosen in the same branch.
    info = vrex::modelFit::CreateFitInfoFromModelParameterizer(
      parameterizer, image, vrex::ModelFitConstants::FIT_TYPE_VALUE_PIXELBASED(), name);
  }
  else
  {
    auto statistics = vrex::MaskedDynamicImageStatisticsGenerator::New();
    statistics->SetDynamicImage(image);
    statistics->SetMask(mask);
    // The mean curve exists only after this call, and both the region fit's signal and the "ROI"
    // entry of the record are taken from it.
    statistics->Generate();
    auto region = vrex::ROIBasedParameterFitImageGenerator::New();
    region->SetModelParameterizer(parameterizer);
    region->SetMask(mask);
    region->SetFitFunctor(functor);
    region->SetSignal(statistics->GetMean());
    // The signal is a bare list of values, so the region generator needs the times of the samples
    // separately; they come from the image the mean was computed on.
    region->SetTimeGrid(vrex::ExtractTimeGrid(image));
    generator = region;
    info = vrex::modelFit::CreateFitInfoFromModelParameterizer(
      parameterizer, image, vrex::ModelFitConstants::FIT_TYPE_VALUE_ROIBASED(), name, mask->GetUID());
    const auto mean = statistics->GetMean();
    // The region's mean curve goes into the record under the key "ROI", the name by which the
    // tests expect the view to recognise the region curve.
    info->inputData.SetTableValue("ROI", std::vector<double>(mean.begin(), mean.end()));
  }
  for (const auto& [key, values] : inputData)
    info->inputData.SetTableValue(key, values);
  // The generator has to run before its images are asked for below. The result nodes are then
  // stored under the input node, which is how a fit stays tied to the series it was made on.
  generator->Generate();
  vrex::modelFit::StoreResultsInDataStorage(
    storage,
    vrex::modelFit::CreateResultNodeMap(generator->GetParameterImages(), generator->GetDerivedParameterImages(),
                                        generator->GetCriterionImages(), generator->GetEvaluationParameterImages(),
                                        info),
    input);
  // This is the test's own record. The view builds another one from the properties of the stored
  // nodes, so changing this one after the call does not change what the view lists.
  return info;
}

// The stored map of the fit's parameter.
vrex::DataNode::Pointer ResultNode(vrex::DataStorage* storage, const std::string& uid, const std::string& name)
{
  // The result set is held in a variable because a loop over a dereferenced temporary would walk a
  // set that is already released.
  const auto all = storage->GetAll();
  for (const auto& node : *all)
  {
    // The name alone is not enough: two linear fits of one series both have a map called "slope",
    // and the fit UID tells them apart. The UID is read from the data's property list, not the
    // node's, so nodes without data are passed over first. Without a match the result is null,
    // which callers have to check.
    std::string nodeUID;
    if (node->GetName() == name && node->GetData() &&
        node->GetData()->GetPropertyList()->GetStringProperty(vrex::ModelFitConstants::FIT_UID_PROPERTY_NAME(), nodeUID) &&
        nodeUID == uid)
      return node;
  }
  return nullptr;
}

// A curve as Qwt holds it, with its title copied out. The curve pointer is borrowed from the plot
// and is good only while the plot keeps that item, so the list is taken anew after each change of
// the view.
struct DrawnCurve
{
  QString title;
  const QwtPlotCurve* curve;
};

// Shared set-up for the view tests. SetUp loads the plug-in and adds the series but opens nothing,
// so that a test can first store the fits it needs. The usual order is then StoreFit, Open,
// MoveCrosshair and Select. Each of the last three processes the pending events before it returns,
// so the checks that follow see a view that has handled the change.
class ModelFitInspectorViewTest : public ::testing::Test
{
protected:
  // A failed assertion in here keeps the test body from running, so the bodies can rely on the
  // storage being there.
  void SetUp() override
  {
    ASSERT_TRUE(harness.LoadPlugin(INSPECTOR_PLUGIN_FILE)) << harness.Problems().join("\n").toStdString();
    storage = harness.DataStorage();
    ASSERT_TRUE(storage);
    // The values are a closed formula of voxel and time, and the same series is written to the
    // named file, which a test reads back with ITK to have samples that did not pass through the
    // view.
    seriesImage = MakeSeries(
      SeriesSize, Seconds(), [](const itk::Index<3>& i, double t) { return Offset(i) + Slope(i) * t; },
      "inspected-series.nrrd");
    series = vrex::DataNode::New();
    series->SetName("Series");
    series->SetData(seriesImage);
    storage->Add(series);
  }

  // May be called again after the view was closed: view, form and part are then replaced, while
  // the storage with its series, fits and bookmarks stays as it was.
  void Open()
  {
    view = dynamic_cast<ModelFitInspectorView*>(harness.OpenView(ViewId).GetPointer());
    ASSERT_NE(view, nullptr) << harness.Problems().join("\n").toStdString();
    form = FindForm("ModelFitInspectorViewControls");
    ASSERT_NE(form, nullptr);
    part = harness.OpenFakeRenderWindowPart();
    ASSERT_NE(part, nullptr);
    // The slices step through the series' voxels, so that a move by one voxel changes a slice.
    part->SetWorldGeometry(seriesImage->GetTimeGeometry());
    harness.ProcessEvents();
  }

  // Looks through the whole form, nested widgets included. A missing widget is reported under its
  // name as a test failure and null is returned.
  template <class T>
  T* Get(const char* name) const
  {
    auto* child = form->findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }

  // Goes the way of a click in the data manager: the selection is posted to the workbench and
  // reaches the view through its selection listener, not by a direct call.
  void Select(const vrex::DataNode::Pointer& node)
  {
    harness.PostDataNodeSelection({ node });
    harness.ProcessEvents();
  }

  // A whole-number continuous index denotes the middle of a voxel, so the position stays clear of
  // the borders where rounding could pick the neighbour. The geometry of time step 0 stands for
  // all steps.
  vrex::Point3D Centre(const itk::Index<3>& index) const
  {
    vrex::Point3D continuous, world;
    for (int d = 0; d < 3; ++d)
      continuous[d] = static_cast<double>(index[d]);
    seriesImage->GetGeometry(0)->IndexToWorld(continuous, world);
    return world;
  }

  // Takes world coordinates, not an index, so callers pass voxels through Centre. The events are
  // processed here because the view answers slice changes and not the call itself.
  void MoveCrosshair(const vrex::Point3D& position)
  {
    part->SetSelectedPosition(position);
    harness.ProcessEvents();
  }

  QwtPlot* Plot() const { return Get<QvrexPlotWidget>("widgetPlot")->GetPlot(); }

  // The list holds only items whose run-time type is the plot curve, which makes the static cast
  // valid. It follows the plot's own item order, and some tests rely on the samples coming before
  // the signal.
  std::vector<DrawnCurve> Curves() const
  {
    std::vector<DrawnCurve> curves;
    for (const QwtPlotItem* item : Plot()->itemList(QwtPlotItem::Rtti_PlotCurve))
      curves.push_back({ item->title().text(), static_cast<const QwtPlotCurve*>(item) });
    return curves;
  }

  // Titles are compared exactly, so "ROI", "ROI " and "roi" are three different curves. Null means
  // that no such curve is drawn, which the tests use to check that a curve has gone.
  const QwtPlotCurve* Curve(const QString& title) const
  {
    for (const auto& drawn : Curves())
      if (drawn.title == title)
        return drawn.curve;
    return nullptr;
  }

  QStringList FitTexts() const
  {
    QStringList texts;
    auto* fits = Get<QComboBox>("cmbFit");
    for (int i = 0; i < fits->count(); ++i)
      texts << fits->itemText(i);
    return texts;
  }

  // Reads the headers from the table's model, so the result does not depend on the tab being
  // visible or on what was painted.
  QStringList PlotDataHeaders() const
  {
    const QAbstractItemModel* model = Get<QvrexFitPlotDataWidget>("plotDataWidget")->findChild<QTableView*>("tablePlotData")->model();
    QStringList headers;
    for (int c = 0; c < model->columnCount(); ++c)
      headers << model->headerData(c, Qt::Horizontal).toString();
    return headers;
  }

  // Looks the node up on each call and keeps nothing, so it also works after the view was closed
  // and opened again. The result is null as long as the storage has no bookmark node; the pointer
  // belongs to the node.
  vrex::PointSet* Bookmarks() const
  {
    const auto node = storage->GetNamedNode(BookmarkName);
    return node ? dynamic_cast<vrex::PointSet*>(node->GetData()) : nullptr;
  }

  // Declared first and so destroyed last: the storage pointer, the nodes and the log registration
  // below are gone before the workbench is.
  WorkbenchHarness harness;
  vrex::DataStorage::Pointer storage;
  vrex::Image::Pointer seriesImage;
  vrex::DataNode::Pointer series;
  ModelFitInspectorView* view = nullptr;
  QWidget* form = nullptr;
  FakeRenderWindowPart* part = nullptr;
  // Has to stand before its registration: members are destroyed in reverse order, so the backend
  // is unregistered before it goes.
  RecordingBackend log;
  ScopedRegistration logRegistration{ &log };
};
} // namespace

TEST_F(ModelFitInspectorViewTest, TheFitsOfTheSelectedImageAreListedInUidOrder)
{
  const auto fitA = StoreFit(storage, series, vrex::LinearModelParameterizer::New(), "Fit A");
  // The mask covers 4 x 4 voxels in each of the four slices, 64 in all, which makes the second fit
  // a region fit beside a pixel-based one.
  const auto roi = MakeMask(seriesImage, [](const itk::Index<3>& i) { return i[0] < 4 && i[1] < 4; });
  const auto fitB = StoreFit(storage, series, vrex::LinearModelParameterizer::New(), "Fit B", roi);
  auto formula = vrex::GenericParamModelParameterizer::New();
  formula->SetNumberOfParameters(2);
  formula->SetFunctionString("a + b*x");
  // Stored without a name on purpose, to reach the case where the list has to show the UID
  // instead.
  const auto fitC = StoreFit(storage, series, formula, "");
  std::vector<vrex::modelFit::ModelFitInfo::Pointer> byUID = { fitA, fitB, fitC };
  // The UIDs are made at run time, so the order of the three fits differs from run to run. The
  // expectations are therefore taken from the sorted list and never from "A", "B" or "C".
  std::sort(byUID.begin(), byUID.end(), [](const auto& a, const auto& b) { return a->uid < b->uid; });
  QStringList expected;
  // An entry reads "Fit A (model name)"; the unnamed fit reads "UID (model name)".
  for (const auto& fit : byUID)
    expected << QString::fromStdString((fit->fitName.empty() ? fit->uid : fit->fitName) + " (" + fit->modelName + ")");

  Open();
  MoveCrosshair(Centre({ { 2, 2, 1 } }));
  auto* fits = Get<QComboBox>("cmbFit");
  // The crosshair alone fills nothing: without a selected input there is no image to look up fits
  // for.
  EXPECT_EQ(fits->count(), 0);
  Select(series);
  EXPECT_EQ(Get<QvrexSingleNodeSelectionWidget>("inputNodeSelector")->GetSelectedNode(), series);
  EXPECT_EQ(FitTexts(), expected);
  // A selected series names no particular fit, so the first entry is taken, and the labels below
  // have to show the fit with the lowest UID.
  EXPECT_EQ(fits->currentIndex(), 0);
  EXPECT_EQ(Get<QLabel>("lFitUID")->text().toStdString(), byUID[0]->uid);
  EXPECT_EQ(Get<QLabel>("lFitType")->text().toStdString(), byUID[0]->fitType);
  EXPECT_EQ(Get<QLabel>("lModelName")->text().toStdString(), byUID[0]->modelName);
  EXPECT_EQ(Get<QLabel>("lModelType")->text().toStdString(), byUID[0]->modelType);
  EXPECT_EQ(Plot()->title().text().toStdString(), byUID[0]->modelName);

  // A parameter map of the second fit selects the second entry and inspects the series.
  const auto secondMap = ResultNode(storage, byUID[1]->uid, byUID[1]->GetParameters().front()->name);
  ASSERT_TRUE(secondMap);
  // Comparing the collection's identity tells whether the curves were computed again; their values
  // could be the same either way.
  const auto* before = view->GetPlotData().currentPositionPlots.GetPointer();
  Select(secondMap);
  EXPECT_EQ(fits->currentIndex(), 1);
  EXPECT_EQ(Get<QLabel>("lFitUID")->text().toStdString(), byUID[1]->uid);
  EXPECT_NE(view->GetPlotData().currentPositionPlots.GetPointer(), before);
  ASSERT_TRUE(vrex::ModelFitPlotData::GetSamplePlot(view->GetPlotData().currentPositionPlots));
  // The selected map itself is a 3D image. Ten samples prove that the curve comes from the series
  // the fit was made on.
  EXPECT_EQ(vrex::ModelFitPlotData::GetSamplePlot(view->GetPlotData().currentPositionPlots)->GetValues().size(), 10u);

  // The same node again changes nothing; another map of the current fit rebuilds the list and,
  // as the rebuilt record is a new one, recomputes the plot data.
  before = view->GetPlotData().currentPositionPlots.GetPointer();
  Select(secondMap);
  EXPECT_EQ(view->GetPlotData().currentPositionPlots.GetPointer(), before);
  // The first and the last parameter of the fit have different maps, which the assertion below
  // makes sure of; otherwise this would only repeat the selection of the same node.
  const auto otherMap = ResultNode(storage, byUID[1]->uid, byUID[1]->GetParameters().back()->name);
  ASSERT_TRUE(otherMap);
  ASSERT_NE(otherMap, secondMap);
  Select(otherMap);
  EXPECT_EQ(fits->currentIndex(), 1);
  EXPECT_NE(view->GetPlotData().currentPositionPlots.GetPointer(), before);
  EXPECT_EQ(log.Count(), 0u);

  // The selector offers dynamic images and fit maps (3D ones too), not a plain 3D image.
  auto plain = vrex::DataNode::New();
  plain->SetName("plain");
  // A 3D image without any fit properties. The parameter maps are 3D as well, so the number of
  // dimensions alone cannot be what the selector decides by.
  plain->SetData(MakeMask(seriesImage, [](const itk::Index<3>&) { return true; }));
  storage->Add(plain);
  const auto selectable = Get<QvrexSingleNodeSelectionWidget>("inputNodeSelector")->GetSelectableNodes();
  const auto offered = [&](const vrex::DataNode* node) {
    return std::any_of(selectable.begin(), selectable.end(), [node](const auto& n) { return n == node; });
  };
  EXPECT_TRUE(offered(series));
  EXPECT_TRUE(offered(secondMap));
  EXPECT_FALSE(offered(plain));
}

TEST_F(ModelFitInspectorViewTest, ASeriesWithoutFitsShowsItsSamplesOnly)
{
  Open();
  const itk::Index<3> voxel = { { 2, 5, 1 } };
  MoveCrosshair(Centre(voxel));
  Select(series);
  EXPECT_EQ(Get<QComboBox>("cmbFit")->count(), 0);
  // There is no "Signal" column because without a fit there is no model to evaluate.
  EXPECT_EQ(PlotDataHeaders(), QStringList({ "#", "Time [s]", "Sample" }));
  const auto curves = Curves();
  ASSERT_EQ(curves.size(), 1u);
  EXPECT_EQ(curves[0].title, "Sample");
  // With no model name to show, the title falls back on the name of the inspected node.
  EXPECT_EQ(Plot()->title().text(), "Raw data plot: Series");
  EXPECT_EQ(Plot()->axisTitle(QwtPlot::xBottom).text(), "Time [s]");
  EXPECT_EQ(Plot()->axisTitle(QwtPlot::yLeft).text(), "Intensity");
  EXPECT_EQ(Get<QLabel>("lInfo")->text(), "No fit selected. Only raw image data is plotted.");
  EXPECT_TRUE(Get<QLabel>("lFitUID")->text().isEmpty());
  // The check is isHidden and not isVisible: it asks for the widget's own state, whereas a widget
  // on a tab that is not in front is invisible in any case.
  EXPECT_TRUE(Get<QWidget>("fitParametersWidget")->isHidden());
  EXPECT_TRUE(Get<QWidget>("groupSettings")->isHidden());
  EXPECT_TRUE(Get<QWidget>("widgetPlot")->isEnabled());
}

TEST_F(ModelFitInspectorViewTest, TheCurvesAtTheCrosshairAreTheSeriesAndTheFittedLine)
{
  // A pixel-based fit, so each voxel has its own line. The voxel used below has slope 0.8125 and
  // offset 20.
  const auto fit = StoreFit(storage, series, vrex::LinearModelParameterizer::New(), "Fit A");
  Open();
  const itk::Index<3> voxel = { { 3, 4, 1 } };
  MoveCrosshair(Centre(voxel));
  Select(series);

  // Samples: the voxel's values read with ITK, over the time grid in seconds.
  auto reader = itk::ImageFileReader<Series>::New();
  reader->SetFileName("inspected-series.nrrd");
  reader->Update();
  const auto& plots = view->GetPlotData();
  const auto* sample = vrex::ModelFitPlotData::GetSamplePlot(plots.currentPositionPlots);
  ASSERT_NE(sample, nullptr);
  const auto seconds = Seconds();
  ASSERT_EQ(sample->GetValues().size(), seconds.size());
  for (std::size_t t = 0; t < seconds.size(); ++t)
  {
    EXPECT_DOUBLE_EQ(sample->GetValues()[t].first, seconds[t]);
    // Exact equality is meant: the view has to plot the stored voxel values and must not
    // interpolate between voxels.
    EXPECT_EQ(sample->GetValues()[t].second,
              reader->GetOutput()->GetPixel({ { voxel[0], voxel[1], voxel[2], static_cast<long>(t) } }));
  }
  // The drawn model curve: 10 points per grid interval on the fitted line at that voxel.
  const auto map = [&](const char* name) {
    const auto node = ResultNode(storage, fit->uid, name);
    // A missing map gives NaN, which fails both comparisons below, so the lambda needs no
    // assertion of its own.
    return node ? ToItk(dynamic_cast<vrex::Image*>(node->GetData()))->GetPixel(voxel) : std::nan("");
  };
  const double slope = map("slope");
  const double offset = map("offset");
  // These two lines check the fit against the formula of the series. The limits allow for the
  // iterative fit and the precision of the stored maps.
  EXPECT_NEAR(slope, Slope(voxel), 1e-6);
  EXPECT_NEAR(offset, Offset(voxel), 1e-5);
  const auto* signal = vrex::ModelFitPlotData::GetInterpolatedSignalPlot(plots.currentPositionPlots);
  ASSERT_NE(signal, nullptr);
  // The ten time steps have nine intervals; ten points for each and the end point at 18 s make 91,
  // spaced 0.2 s apart.
  ASSERT_EQ(signal->GetValues().size(), 91u);
  for (std::size_t i = 0; i < signal->GetValues().size(); ++i)
  {
    EXPECT_NEAR(signal->GetValues()[i].first, 0.2 * i, 1e-12);
    // The expected value comes from the fitted maps and not from the series' formula. The fit's
    // own error drops out, so the limit can be much tighter than the one for the parameters above.
    EXPECT_NEAR(signal->GetValues()[i].second, slope * 0.2 * i + offset, 1e-9);
  }
  // The plain-grid signal reaches the plot data table only.
  ASSERT_NE(vrex::ModelFitPlotData::GetSignalPlot(plots.currentPositionPlots), nullptr);
  EXPECT_EQ(PlotDataHeaders(), QStringList({ "#", "Time [s]", "Sample", "Signal" }));

  // Drawn: samples as red 8 x 8 diamonds without line, the signal as a black line of width 2.
  const auto curves = Curves();
  // The data hold three curves for this position, but the signal on the plain time grid is not
  // drawn, which leaves two.
  ASSERT_EQ(curves.size(), 2u);
  EXPECT_EQ(curves[0].title, "Sample");
  EXPECT_EQ(curves[1].title, "Signal");
  const QwtPlotCurve* samples = curves[0].curve;
  EXPECT_EQ(samples->pen().style(), Qt::NoPen);
  ASSERT_NE(samples->symbol(), nullptr);
  EXPECT_EQ(samples->symbol()->style(), QwtSymbol::Diamond);
  EXPECT_EQ(samples->symbol()->brush().color(), QColor(Qt::red));
  EXPECT_EQ(samples->symbol()->pen().color(), QColor(Qt::red));
  EXPECT_EQ(samples->symbol()->size(), QSize(8, 8));
  // Together with the icon size this makes the legend show the diamond itself, as the curve has no
  // line by which it could be recognised.
  EXPECT_TRUE(samples->testLegendAttribute(QwtPlotCurve::LegendShowSymbol));
  EXPECT_EQ(samples->legendIconSize(), QSize(8, 8));
  ASSERT_EQ(samples->dataSize(), sample->GetValues().size());
  const QwtPlotCurve* line = curves[1].curve;
  EXPECT_EQ(line->pen().color(), QColor(Qt::black));
  EXPECT_EQ(line->pen().widthF(), 2.0);
  EXPECT_EQ(line->symbol(), nullptr);
  EXPECT_TRUE(line->testLegendAttribute(QwtPlotCurve::LegendShowLine));
  EXPECT_EQ(line->dataSize(), 91u);
  EXPECT_EQ(Plot()->title().text().toStdString(), fit->modelName);
  // The unit is put in brackets after the axis name, and the brackets go as well when the unit is
  // empty.
  EXPECT_EQ(Plot()->axisTitle(QwtPlot::xBottom).text().toStdString(),
            fit->xAxisUnit.empty() ? fit->xAxisName : fit->xAxisName + " [" + fit->xAxisUnit + "]");
  EXPECT_EQ(Plot()->axisTitle(QwtPlot::yLeft).text().toStdString(),
            fit->yAxisUnit.empty() ? fit->yAxisName : fit->yAxisName + " [" + fit->yAxisUnit + "]");
  EXPECT_TRUE(Get<QLabel>("lInfo")->text().isEmpty());
  EXPECT_FALSE(Get<QWidget>("fitParametersWidget")->isHidden());

  // The picture: red diamond pixels at the sample points, black pixels along the model curve.
  form->resize(721, 865);
  harness.ProcessEvents();
  // The replot brings the picture and the axis scales up to date, so that the maps taken below
  // belong to the grabbed image.
  Plot()->replot();
  auto* canvas = Plot()->canvas();
  const QImage grab = canvas->grab().toImage();
  SaveScreenshot(Get<QWidget>("widgetPlot")->grab().toImage(), "fit-inspector-plot");
  const QwtScaleMap xMap = Plot()->canvasMap(QwtPlot::xBottom);
  const QwtScaleMap yMap = Plot()->canvasMap(QwtPlot::yLeft);
  // The scale maps give logical coordinates while the grabbed image has device pixels, so
  // positions are multiplied by this ratio.
  const qreal ratio = grab.devicePixelRatio();
  int redPoints = 0;
  for (const auto& [x, y] : sample->GetValues())
  {
    const QPoint at(qRound(xMap.transform(x) * ratio), qRound(yMap.transform(y) * ratio));
    // Looks three pixels above the centre. The diamond is 8 pixels high, so this is still inside
    // it, while the centre itself is crossed by the black model line.
    const QColor pixel = grab.pixelColor(at + QPoint(0, -3));
    redPoints += pixel.red() > 200 && pixel.green() < 60 && pixel.blue() < 60 ? 1 : 0;
  }
  EXPECT_EQ(redPoints, static_cast<int>(sample->GetValues().size()));
  int blackPoints = 0;
  // The positions lie between the sample times, for example 1.1 s between 0 and 2 s, so no diamond
  // covers the line there.
  for (double x : { 1.1, 5.1, 9.1, 13.1, 16.9 })
  {
    const QPoint at(qRound(xMap.transform(x) * ratio), qRound(yMap.transform(slope * x + offset) * ratio));
    bool dark = false;
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        dark = dark || grab.pixelColor(at + QPoint(dx, dy)).lightness() < 80;
    blackPoints += dark ? 1 : 0;
  }
  EXPECT_EQ(blackPoints, 5);
}

TEST_F(ModelFitInspectorViewTest, BookmarksGetThePaletteAndTheExtraInputsTheirTable)
{
  const auto roi = MakeMask(seriesImage, [](const itk::Index<3>& i) { return i[0] < 4 && i[1] < 4; });
  std::vector<double> aif;
  for (double t : Seconds())
    aif.push_back(5.0 * t * std::exp(-t / 4.0));
  // StoreFit adds "ROI" itself because a mask is given, so the record has four input curves. "roi"
  // and "ROI " differ from it only in case and in a trailing space, which tests that the region
  // curve is recognised by the exact name.
  const auto fit = StoreFit(storage, series, vrex::LinearModelParameterizer::New(), "Tofts-like", roi,
                            { { "AIF", aif }, { "roi", aif }, { "ROI ", aif } });
  Open();
  MoveCrosshair(Centre({ { 1, 1, 1 } }));
  Select(series);

  // Two bookmarks by the add button: one refresh each (the bookmark collections are new ones).
  auto* add = Get<QvrexInspectionPositionWidget>("inspectionPositionWidget")->findChild<QPushButton*>("btnAdd");
  ASSERT_NE(add, nullptr);
  // Held, so that a new collection cannot take the old one's address.
  const vrex::PlotDataCurveCollection::Pointer current = view->GetPlotData().currentPositionPlots;
  // The button stores the place where the crosshair is at that moment, so the crosshair has to be
  // moved first for each bookmark.
  MoveCrosshair(Centre({ { 5, 6, 2 } }));
  add->click();
  EXPECT_EQ(view->GetPlotData().positionalPlots.size(), 1u);
  MoveCrosshair(Centre({ { 6, 2, 3 } }));
  add->click();
  ASSERT_EQ(view->GetPlotData().positionalPlots.size(), 2u);
  // The crosshair has moved since the pointer was taken, so the current position's curves must be
  // new ones.
  EXPECT_NE(view->GetPlotData().currentPositionPlots.GetPointer(), current.GetPointer());

  // Static curves by name ("AIF", "ROI", "ROI ", "roi"): only "ROI" is the region curve.
  const auto color = [](int hue, int value) { return QColor::fromHsv(hue, 255, value, 255); };
  // In the plot the region curve has its fixed green and uses up no palette colour, so "ROI " gets
  // the second hue, 170, although it is the third name.
  const std::map<QString, QColor> triangles = {
    { "AIF", color(85, 150) }, { "ROI", QColor(0, 190, 0) }, { "ROI ", color(170, 150) }, { "roi", color(255, 150) }
  };
  for (const auto& [name, expected] : triangles)
  {
    SCOPED_TRACE(name.toStdString());
    const QwtPlotCurve* curve = Curve(name);
    ASSERT_NE(curve, nullptr);
    ASSERT_NE(curve->symbol(), nullptr);
    EXPECT_EQ(curve->symbol()->style(), QwtSymbol::Triangle);
    EXPECT_EQ(curve->symbol()->brush().color(), expected);
    // The region curve is the only static curve that also has a line; the others show their
    // triangles alone.
    EXPECT_EQ(curve->pen().style(), name == "ROI" ? Qt::SolidLine : Qt::NoPen);
    if (name == "ROI")
      EXPECT_EQ(curve->pen().color(), QColor(0, 190, 0));
  }
  // The bookmarks take the next colours in id order.
  const int hues[] = { 340, 65 };
  // The three coloured static curves have used 85, 170 and 255, so the first bookmark starts at
  // 340 and the second gets 65.
  int k = 0;
  for (const auto& entry : view->GetPlotData().positionalPlots)
  {
    const QString suffix = QString::fromStdString(" @ " + vrex::ModelFitPlotData::GetPositionalCollectionName(entry));
    // The number in a curve's title is the point's id in the point set, not its place in the list.
    EXPECT_EQ(suffix, QString(" @ Pos. #%1").arg(entry.first));
    const QwtPlotCurve* samples = Curve("Sample" + suffix);
    const QwtPlotCurve* signal = Curve("Signal" + suffix);
    ASSERT_TRUE(samples && signal) << suffix.toStdString();
    EXPECT_EQ(samples->symbol()->brush().color(), color(hues[k], 150));
    EXPECT_EQ(signal->pen().color(), color(hues[k], 150));
    ++k;
  }
  // The table counts every row, "ROI" included, at value 255.
  auto* table = Get<QTableWidget>("tableInputData");
  EXPECT_FALSE(Get<QWidget>("groupSettings")->isHidden());
  ASSERT_EQ(table->rowCount(), 4);
  const QStringList names = { "AIF", "ROI", "ROI ", "roi" };
  // Here "ROI" does count, though it shows its fixed green: it takes the place of hue 170, so "ROI
  // " gets 255 and "roi" 340. The same curve can thus have another hue in the table than in the
  // plot.
  const QColor swatches[] = { color(85, 255), QColor(0, 190, 0), color(255, 255), color(340, 255) };
  for (int row = 0; row < 4; ++row)
  {
    EXPECT_EQ(table->item(row, 0)->text(), names[row]);
    EXPECT_EQ(table->item(row, 1)->background().color(), swatches[row]) << row;
  }

  // Closed and opened again: the one bookmark node, its bookmarks drawn.
  ASSERT_TRUE(harness.CloseView(ViewId));
  Open();
  int bookmarkNodes = 0;
  const auto all = storage->GetAll();
  for (const auto& node : *all)
    bookmarkNodes += node->GetName() == BookmarkName ? 1 : 0;
  EXPECT_EQ(bookmarkNodes, 1);
  bool helper = false;
  // As a helper object the node is kept out of the ordinary data list.
  EXPECT_TRUE(storage->GetNamedNode(BookmarkName)->GetBoolProperty("helper object", helper) && helper);
  // The reopened view has no input yet, so the series is selected again before any curves can be
  // expected.
  Select(series);
  ASSERT_EQ(view->GetPlotData().positionalPlots.size(), 2u);
  // The collections are ordered by id, so the last one belongs to the bookmark added last.
  const auto lastId = view->GetPlotData().positionalPlots.rbegin()->first;
  EXPECT_NE(Curve(QString("Sample @ Pos. #%1").arg(lastId)), nullptr);
  // Deleting the last bookmark removes its curves at the refresh that follows.
  Bookmarks()->RemovePointIfExists(lastId, 0);
  // The point set only reports its change; the curves go when the refresh has run in the event
  // loop.
  harness.ProcessEvents();
  EXPECT_EQ(view->GetPlotData().positionalPlots.size(), 1u);
  EXPECT_EQ(Curve(QString("Sample @ Pos. #%1").arg(lastId)), nullptr);
}

// However the view goes (closed as its dock's close button does, closed
// while a reference to it is kept, after its plot widget, or with the
// workbench), its plot goes cleanly and completely: the legend before the
// curves, so that no legend is updated while the plot's curves are detached.
TEST_F(ModelFitInspectorViewTest, ThePlotGoesCleanlyInEveryOrderOfTeardown)
{
  StoreFit(storage, series, vrex::LinearModelParameterizer::New(), "Fit A");
  enum class Teardown
  {
    CloseView,
    KeptReference,
    PlotWidgetFirst,
    CloseWorkbench
  };
  // Each row runs the same preparation and then its own way of closing. The workbench row has to
  // remain the last one.
  const struct
  {
    const char* name;
    Teardown teardown;
  } rows[] = { { "closed as its dock's close button does", Teardown::CloseView },
               { "closed while a reference is kept", Teardown::KeptReference },
               { "its plot widget destroyed first", Teardown::PlotWidgetFirst },
               { "closed with the workbench (last: nothing opens after it)", Teardown::CloseWorkbench } };
  for (const auto& row : rows)
  {
    SCOPED_TRACE(row.name);
    Open();
    MoveCrosshair(Centre({ { 5, 6, 2 } }));
    Select(series);
    // A bookmark away from the later crosshair position gives the plot a second pair of curves, so
    // that more than the current position's curves have to be taken down.
    Get<QvrexInspectionPositionWidget>("inspectionPositionWidget")->findChild<QPushButton*>("btnAdd")->click();
    MoveCrosshair(Centre({ { 3, 4, 1 } }));
    QwtPlot* plot = Plot();
    ASSERT_NE(plot, nullptr);
    // QPointer turns null when its object is destroyed, so the checks at the end can ask for both
    // objects without touching freed memory.
    const QPointer<QwtPlot> plotAlive(plot);
    const QPointer<QwtLegend> legend(qobject_cast<QwtLegend*>(plot->legend()));
    ASSERT_FALSE(legend.isNull());
    const int curves = plot->itemList(QwtPlotItem::Rtti_PlotCurve).size();
    // At least four and not exactly four, because bookmarks of earlier rows stay in the storage
    // when the view is closed.
    ASSERT_GE(curves, 4) << "the current position's and the bookmark's samples and signals";

    int detached = 0;
    int detachedWithTheLegend = 0;
    // The context object of the connection below. It is declared after everything the lambda
    // refers to, so it goes first and cuts the connection before those variables leave scope.
    QObject watcher;
    QObject::connect(plot, &QwtPlot::legendDataChanged, &watcher,
                     [&](const QVariant&, const QList<QwtLegendData>& data) {
                       if (!data.isEmpty())
                         return;
                       ++detached;
                       // Adds one when the legend still exists at the moment a curve is detached,
                       // which is the order the test rules out.
                       detachedWithTheLegend += !legend.isNull();
                     });
    switch (row.teardown)
    {
      case Teardown::CloseView:
        ASSERT_TRUE(harness.CloseView(ViewId));
        break;
      case Teardown::KeptReference:
      {
        // The reference lives to the end of this block, so the view is closed while the object is
        // still held and released just before the common checks.
        orvane::IViewPart::Pointer kept = harness.GetPage()->FindView(ViewId);
        ASSERT_TRUE(kept);
        ASSERT_TRUE(harness.CloseView(ViewId));
        harness.ProcessEvents();
        break;
      }
      case Teardown::PlotWidgetFirst:
        // Nothing runs in between: the view is closed right after.
        delete Get<QvrexPlotWidget>("widgetPlot");
        ASSERT_TRUE(harness.CloseView(ViewId));
        break;
      case Teardown::CloseWorkbench:
        ASSERT_TRUE(harness.CloseWorkbench());
        break;
    }
    // Deletions that were put off to the event loop have to happen before the pointers are
    // checked.
    harness.ProcessEvents();
    // The fixture's pointer would refer to a closed view; the next row's Open sets it again.
    view = nullptr;
    EXPECT_TRUE(plotAlive.isNull());
    EXPECT_TRUE(legend.isNull());
    // Each curve reports its detachment exactly once: a smaller number would mean that curves were
    // left attached, a larger one that some were reported twice.
    EXPECT_EQ(detached, curves);
    EXPECT_EQ(detachedWithTheLegend, 0);
  }
}

TEST_F(ModelFitInspectorViewTest, OnlyTheStaleGroupsAreRecomputed)
{
  const auto roi = MakeMask(seriesImage, [](const itk::Index<3>& i) { return i[0] < 4; });
  const auto first = StoreFit(storage, series, vrex::LinearModelParameterizer::New(), "first", roi);
  // Both fits are region fits, so each record has an "ROI" curve and the group of static curves is
  // not empty for either.
  const auto second = StoreFit(storage, series, vrex::LinearModelParameterizer::New(), "second", roi);
  Open();
  // The bookmark is put straight into the shared point set, as another inspector would do it. It
  // is the first point and has id 0, hence "Pos. #0" below.
  Bookmarks()->InsertPoint(Centre({ { 1, 2, 3 } }), 0);
  MoveCrosshair(Centre({ { 4, 4, 2 } }));
  Select(series);
  ASSERT_EQ(view->GetPlotData().positionalPlots.size(), 1u);
  // The collections are held, so that a new one cannot take the address of a released one.
  struct Identities
  {
    vrex::PlotDataCurveCollection::Pointer current;
    vrex::PlotDataCurveCollection::Pointer bookmark;
    vrex::PlotDataCurveCollection::Pointer statics;
  };
  const auto identities = [this]() {
    // Copies three smart pointers, one for each group that can go stale by itself. Taking the
    // first bookmark is valid because the assertion above found one.
    const auto& plots = view->GetPlotData();
    return Identities{ plots.currentPositionPlots, plots.positionalPlots.begin()->second.second, plots.staticPlots };
  };
  Identities before = identities();
  const auto drawnTitles = [this] {
    QStringList titles;
    for (const auto& drawn : Curves())
      titles << drawn.title;
    return titles;
  };
  const QStringList titlesBefore = drawnTitles();
  MoveCrosshair(Centre({ { 5, 4, 2 } }));
  Identities after = identities();
  // Only the crosshair moved, so one identity changes and two stay. The same pattern, with the
  // groups exchanged, is checked for each kind of change below.
  EXPECT_NE(after.current, before.current);
  EXPECT_EQ(after.bookmark, before.bookmark);
  EXPECT_EQ(after.statics, before.statics);
  // What is drawn after the move: the same curves, the current ones with the new position's points.
  EXPECT_EQ(drawnTitles(), titlesBefore);
  // As many legend labels as curves: an update in place must neither lose an entry nor leave a
  // double one.
  EXPECT_EQ(Plot()->findChildren<QwtLegendLabel*>().size(), titlesBefore.size());
  // The data pointers belong to the collections held in "after", which must stay unchanged until
  // the loop below is done.
  const std::pair<const char*, const vrex::PlotDataCurve*> currentCurves[] = {
    { "Sample", vrex::ModelFitPlotData::GetSamplePlot(after.current) },
    { "Signal", vrex::ModelFitPlotData::GetInterpolatedSignalPlot(after.current) },
    { "Sample @ Pos. #0", vrex::ModelFitPlotData::GetSamplePlot(after.bookmark) }
  };
  for (const auto& [title, data] : currentCurves)
  {
    SCOPED_TRACE(title);
    const QwtPlotCurve* drawn = Curve(title);
    ASSERT_TRUE(drawn && data);
    ASSERT_EQ(drawn->dataSize(), data->GetValues().size());
    // The drawn points are compared with the new data one by one, because a curve that kept its
    // old points would still have the right title and size.
    for (std::size_t i = 0; i < data->GetValues().size(); ++i)
      EXPECT_EQ(drawn->sample(i), QPointF(data->GetValues()[i].first, data->GetValues()[i].second)) << i;
  }

  before = after;
  // Moves the existing bookmark and keeps its id, so the number of collections is the same and
  // only the curves' identity shows the change.
  Bookmarks()->SetPoint(Bookmarks()->Begin(0)->Index(), Centre({ { 2, 2, 2 } }), 0);
  harness.ProcessEvents();
  after = identities();
  EXPECT_EQ(after.current, before.current);
  EXPECT_NE(after.bookmark, before.bookmark);
  EXPECT_EQ(after.statics, before.statics);

  before = after;
  // The second entry is another fit in any case, whichever of the two UIDs is lower. A new fit
  // brings its own model and input curves, so all three groups have to change.
  Get<QComboBox>("cmbFit")->setCurrentIndex(1);
  harness.ProcessEvents();
  after = identities();
  EXPECT_NE(after.current, before.current);
  EXPECT_NE(after.bookmark, before.bookmark);
  EXPECT_NE(after.statics, before.statics);

  // The same position at another time step is validated (and computed) again.
  vrex::RenderingManager::GetInstance()->GetTimeNavigationController()->SetInputWorldTimeGeometry(
    seriesImage->GetTimeGeometry());
  harness.ProcessEvents();
  // Taken again after the time geometry was set, so that a refresh caused by the setting itself is
  // not counted as an effect of the time step.
  before = identities();
  // Step 3 lies at 6 s. The position is the same as before, so the time step alone has to make the
  // current curves stale.
  part->SetSelectedTimePoint(seriesImage->GetTimeGeometry()->TimeStepToTimePoint(3));
  harness.ProcessEvents();
  after = identities();
  EXPECT_NE(after.current, before.current);
  // The bookmarks' curves run over the whole time grid and do not depend on the selected step.
  EXPECT_EQ(after.bookmark, before.bookmark);
  // The time controller is the process's: back to the first step, without a geometry.
  part->SetSelectedTimePoint(0);
  vrex::RenderingManager::GetInstance()->GetTimeNavigationController()->SetInputWorldTimeGeometry(nullptr);
  harness.ProcessEvents();
  (void)first;
  (void)second;
}

TEST_F(ModelFitInspectorViewTest, PositionsOutsideAndRemovedNodes)
{
  // The constant "AIF" curve gives a pixel-based fit one static curve, whose survival can be
  // checked when the current position becomes invalid.
  const auto fit = StoreFit(storage, series, vrex::LinearModelParameterizer::New(), "Fit A", nullptr,
                            { { "AIF", std::vector<double>(10, 1.0) } });
  Open();
  Bookmarks()->InsertPoint(Centre({ { 1, 2, 3 } }), 0);
  MoveCrosshair(Centre({ { 4, 4, 2 } }));
  Select(series);
  ASSERT_FALSE(Curves().empty());

  // Outside the image (the world reaches beyond it): plot disabled, current curves gone, bookmark
  // and static curves kept.
  const auto wider = MakeSeries({ { 48, 8, 4 } }, { 0.0, 2.0 }, [](const itk::Index<3>&, double) { return 0.0; },
                                "wider.nrrd");
  part->SetWorldGeometry(wider->GetTimeGeometry());
  harness.ProcessEvents();
  // Index 40 lies within the 48 voxels of the wider world, but far beyond the series, whose last
  // index in x is 7.
  MoveCrosshair(Centre({ { 40, 4, 2 } }));
  EXPECT_FALSE(Get<QWidget>("widgetPlot")->isEnabled());
  // The collection is empty and not null, so code that reads the plot data can go on asking it.
  EXPECT_EQ(view->GetPlotData().currentPositionPlots->size(), 0u);
  EXPECT_EQ(Get<QLabel>("lInfo")->text(),
            "Current position is outside of the input image of the selected fit.\nInspector is deactivated.");
  EXPECT_TRUE(Get<QWidget>("fitParametersWidget")->isHidden());
  EXPECT_EQ(Curve("Sample"), nullptr);
  EXPECT_NE(Curve("AIF"), nullptr);
  // A bookmark is checked by its own position and stays plotted while the crosshair is outside.
  EXPECT_EQ(view->GetPlotData().positionalPlots.size(), 1u);
  MoveCrosshair(Centre({ { 4, 4, 2 } }));
  // The disabled state is not final: the next valid position brings the plot back without a new
  // selection.
  EXPECT_TRUE(Get<QWidget>("widgetPlot")->isEnabled());

  // Removing another node changes nothing; removing the series resets the view.
  auto other = vrex::DataNode::New();
  other->SetName("other");
  storage->Add(other);
  storage->Remove(other);
  harness.ProcessEvents();
  // The view hears of the removal of each node, so it has to tell its own input from the others;
  // the list with its one fit stays.
  EXPECT_EQ(Get<QComboBox>("cmbFit")->count(), 1);
  storage->Remove(series);
  harness.ProcessEvents();
  EXPECT_EQ(Get<QComboBox>("cmbFit")->count(), 0);
  // The title's fallback has a second step for the case without an input node.
  EXPECT_EQ(Plot()->title().text(), "Raw data plot: no data");
  EXPECT_TRUE(Curves().empty());
  // Leaving the image and removing nodes are ordinary events, and neither may write to the log.
  EXPECT_EQ(log.Count(), 0u);
}

TEST_F(ModelFitInspectorViewTest, FitsThatCannotBeReadAreReported)
{
  const auto fit = StoreFit(storage, series, vrex::LinearModelParameterizer::New(), "Fit A");
  const auto broken = StoreFit(storage, series, vrex::LinearModelParameterizer::New(), "broken");
  // One required property removed from every map of the broken fit.
  const auto all = storage->GetAll();
  for (const auto& node : *all)
  {
    // All maps of the fit are changed, since any one of them could be the node the record is read
    // from.
    std::string uid;
    if (node->GetData() &&
        node->GetData()->GetPropertyList()->GetStringProperty(vrex::ModelFitConstants::FIT_UID_PROPERTY_NAME(), uid) &&
        uid == broken->uid)
      node->GetData()->GetPropertyList()->RemoveProperty(vrex::ModelFitConstants::MODEL_NAME_PROPERTY_NAME());
  }
  // A formula fit whose stored parameter count (as a scene may hold it) the
  // model refuses.
  const auto refused = StoreFit(storage, series, vrex::LinearModelParameterizer::New(), "refused");
  const auto withRefused = storage->GetAll();
  for (const auto& node : *withRefused)
  {
    std::string uid;
    // The nodes without data, such as a scene may hold, are passed over before the property list
    // is asked for the UID.
    if (node->GetData() &&
        node->GetData()->GetPropertyList()->GetStringProperty(vrex::ModelFitConstants::FIT_UID_PROPERTY_NAME(), uid) &&
        uid == refused->uid)
    {
      // Naming the generic model's class makes the view rebuild a formula model, which needs a
      // parameter count among its static parameters. The value set below parses as a number but
      // lies outside 1 to 10.
      node->GetData()->SetProperty(vrex::ModelFitConstants::MODEL_FUNCTION_CLASS_PROPERTY_NAME(),
                                   vrex::StringProperty::New("org.vrex.models.generic"));
      node->GetData()->SetProperty(vrex::ModelFitConstants::FIT_STATIC_PARAMETERS_PROPERTY_NAME() + ".number",
                                   vrex::StringProperty::New("1e300"));
    }
  }
  Open();
  Select(series);
  // The two unusable fits are left out and the good one is still listed: one bad record must not
  // stop the others from being read.
  EXPECT_EQ(FitTexts(), QStringList({ QString::fromStdString("Fit A (" + fit->modelName + ")") }));
  const std::vector<std::string> errors = log.Texts(vrex::LogLevel::Error);
  ASSERT_EQ(errors.size(), 2u);
  const std::string unreadable = std::string("Was not able to extract model fit information from storage. Node "
                                             "properties in storage may be invalid. Failed fit UID:") +
                                 broken->uid;
  const std::string unbuildable = "The model of the fit \"refused\" cannot be rebuilt from its stored properties: The "
                                  "fit's static parameter \"number\" is no parameter count from 1 to 10. Failed fit "
                                  "UID:" +
                                  refused->uid;
  // The fits are handled in UID order and the UIDs are made at run time, so either message can
  // come first.
  EXPECT_TRUE((errors == std::vector<std::string>{ unreadable, unbuildable }) ||
              (errors == std::vector<std::string>{ unbuildable, unreadable }))
    << errors[0] << "\n" << errors[1];
  EXPECT_EQ(log.Messages().front().moduleName, "org_vrex_gui_qt_fit_inspector");

  // A result map whose input image is not in the storage.
  log.Clear();
  auto orphanImage = MakeSeries(
    SeriesSize, Seconds(), [](const itk::Index<3>& i, double t) { return Offset(i) - Slope(i) * t; }, "orphan.nrrd");
  auto orphanInput = vrex::DataNode::New();
  orphanInput->SetData(orphanImage);
  // The fit is stored in a storage of its own, so its input image never enters the one the view
  // looks at.
  auto scratch = vrex::StandaloneDataStorage::New();
  scratch->Add(orphanInput);
  const auto orphanFit = StoreFit(scratch, orphanInput, vrex::LinearModelParameterizer::New(), "orphan");
  auto orphanMap = ResultNode(scratch, orphanFit->uid, "slope");
  ASSERT_TRUE(orphanMap);
  // The map is taken out of the scratch storage before it is added to the other one, so the node
  // is in one storage at a time.
  scratch->Remove(orphanMap);
  storage->Add(orphanMap);
  Select(orphanMap);
  EXPECT_EQ(Get<QComboBox>("cmbFit")->count(), 0);
  EXPECT_FALSE(Get<QWidget>("widgetPlot")->isEnabled());
  // Two messages in this order: the input image is looked for first, and then, as no image means
  // no fit list, the selected fit is not found either.
  EXPECT_EQ(log.Texts(vrex::LogLevel::Warn),
            std::vector<std::string>(
              { std::string("Model fit Inspector in invalid state. Input image for selected fit cannot be found in data "
                            "storage. Failed fit UID:") + orphanFit->uid,
                std::string("Model fit Inspector in invalid state. Selected fit seems to be not available in plugin "
                            "selection. Failed fit UID:") + orphanFit->uid }));
}

TEST_F(ModelFitInspectorViewTest, TheAxisTableScalesToTheDataAndFixesTheAxes)
{
  // No input is selected at first, so there is no range to scale to and the boxes have to keep
  // what was typed.
  Open();
  auto* fixedY = Get<QRadioButton>("radioScaleFixed");
  auto* minY = Get<QDoubleSpinBox>("sbFixMin");
  auto* maxY = Get<QDoubleSpinBox>("sbFixMax");
  auto* toDataY = Get<QPushButton>("btnScaleToData");
  EXPECT_FALSE(minY->isEnabled());
  EXPECT_FALSE(toDataY->isEnabled());
  EXPECT_EQ(toDataY->toolTip(), "Sets the min and max to the current range of data +-10%");
  // Without plot data the boxes keep their values, and the axis takes them.
  minY->setValue(-3);
  maxY->setValue(7);
  fixedY->click();
  // The boxes and the button can be used in fixed mode only, and turning it on also applies the
  // boxes' values to the axis at once.
  EXPECT_TRUE(minY->isEnabled());
  EXPECT_TRUE(toDataY->isEnabled());
  EXPECT_EQ(minY->value(), -3);
  EXPECT_EQ(maxY->value(), 7);
  EXPECT_FALSE(Plot()->axisAutoScale(QwtPlot::yLeft));
  EXPECT_EQ(Plot()->axisScaleDiv(QwtPlot::yLeft).lowerBound(), -3);
  EXPECT_EQ(Plot()->axisScaleDiv(QwtPlot::yLeft).upperBound(), 7);
  Get<QRadioButton>("radioScaleAuto")->click();
  EXPECT_TRUE(Plot()->axisAutoScale(QwtPlot::yLeft));
  EXPECT_FALSE(minY->isEnabled());

  // Series whose values run from 0 to 10 and from -5 to -1, and one beyond the boxes' range.
  struct Case
  {
    double low, high, expectedMin, expectedMax;
  };
  // Each bound moves outwards by 1 % of its own magnitude. From -5 to -1 gives -5 - 0.05 = -5.05
  // and -1 + 0.01 = -0.99, so a negative upper bound rises towards zero. The third case gives 99
  // and 20200, and the spin box cuts the latter down to its maximum of 9999.
  const Case cases[] = { { 0, 10, 0, 10.1 }, { -5, -1, -5.05, -0.99 }, { 100, 20000, 99, 9999 } };
  int n = 0;
  for (const auto& c : cases)
  {
    SCOPED_TRACE(n);
    auto image = MakeSeries(
      SeriesSize, Seconds(),
      [&c](const itk::Index<3>& i, double t) { return i[0] == 0 && t == 0 ? c.high : c.low; },
      "range" + std::to_string(n) + ".nrrd");
    auto node = vrex::DataNode::New();
    node->SetName("range" + std::to_string(n++));
    node->SetData(image);
    storage->Add(node);
    // A bookmark at the voxel with the high value, the crosshair elsewhere.
    while (Bookmarks()->GetSize(0) > 0)
      Bookmarks()->RemovePointIfExists(Bookmarks()->Begin(0)->Index(), 0);
    vrex::Point3D continuous, world;
    continuous.Fill(0);
    image->GetGeometry(0)->IndexToWorld(continuous, world);
    // The bookmark sits at voxel { 0, 0, 0 }, the crosshair goes to { 3, 0, 0 }. The expected
    // upper bound can thus only be reached when the range includes the bookmarks' curves and not
    // just the current position's.
    Bookmarks()->InsertPoint(world, 0);
    continuous[0] = 3;
    image->GetGeometry(0)->IndexToWorld(continuous, world);
    MoveCrosshair(world);
    Select(node);
    // Turning on the fixed mode fills the boxes from the data first and then sets the axis from
    // them, so both are checked against the same numbers.
    fixedY->click();
    EXPECT_DOUBLE_EQ(minY->value(), c.expectedMin);
    EXPECT_DOUBLE_EQ(maxY->value(), c.expectedMax);
    EXPECT_DOUBLE_EQ(Plot()->axisScaleDiv(QwtPlot::yLeft).lowerBound(), c.expectedMin);
    EXPECT_DOUBLE_EQ(Plot()->axisScaleDiv(QwtPlot::yLeft).upperBound(), c.expectedMax);
    // "Scale to data" after the boxes were changed by hand sets them again.
    minY->setValue(-1000);
    toDataY->click();
    EXPECT_DOUBLE_EQ(minY->value(), c.expectedMin);
    // Back to automatic scaling, so that the click in the next round turns the fixed mode on again
    // and does not hit a button that is already checked.
    Get<QRadioButton>("radioScaleAuto")->click();
  }

  // X works the same way: the time grid runs from 0 to 18 s.
  Get<QRadioButton>("radioScaleFixed_x")->click();
  EXPECT_DOUBLE_EQ(Get<QDoubleSpinBox>("sbFixMin_x")->value(), 0);
  // 18 + 1 % of 18 = 18.18, while the lower bound 0 has no magnitude and stays where it is.
  EXPECT_DOUBLE_EQ(Get<QDoubleSpinBox>("sbFixMax_x")->value(), 18.18);
  EXPECT_DOUBLE_EQ(Plot()->axisScaleDiv(QwtPlot::xBottom).upperBound(), 18.18);
  EXPECT_FALSE(Plot()->axisAutoScale(QwtPlot::xBottom));

  // The full-screen toggle hides the five tabs and shows them again.
  auto* full = Get<QPushButton>("btnFullPlot");
  full->click();
  EXPECT_TRUE(Get<QTabWidget>("tabWidget")->isHidden());
  full->click();
  EXPECT_FALSE(Get<QTabWidget>("tabWidget")->isHidden());
  EXPECT_EQ(Get<QTabWidget>("tabWidget")->count(), 5);
}

TEST_F(ModelFitInspectorViewTest, ResultMapsHaveTheIconsOfTheirParameterType)
{
  const auto fit = StoreFit(storage, series, vrex::LinearModelParameterizer::New(), "Fit A");
  auto* manager = QvrexNodeDescriptorManager::GetInstance();
  const std::pair<vrex::modelFit::Parameter::Type, const char*> types[] = {
    { vrex::modelFit::Parameter::Type::Parameter, "parameter_image.png" },
    { vrex::modelFit::Parameter::Type::Derived, "derived_image.png" },
    { vrex::modelFit::Parameter::Type::Criterion, "criterion_image.png" },
    { vrex::modelFit::Parameter::Type::Evaluation, "eval_image.png" },
  };
  for (const auto& [type, file] : types)
  {
    SCOPED_TRACE(file);
    auto node = vrex::DataNode::New();
    node->SetData(seriesImage);
    // The type is set on the node itself and the data are the plain series, so nothing but this
    // property can decide which descriptor is found.
    node->SetStringProperty(vrex::ModelFitConstants::PARAMETER_TYPE_PROPERTY_NAME(),
                            vrex::modelFit::Parameter::TypeToString(type));
    const QvrexNodeDescriptor* descriptor = manager->GetDescriptor(node);
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(descriptor->GetNameOfClass(), "Image");
    const QImage expected(QString(":/ModelFitVisualization/") + file);
    // The size is checked first because the icon is requested at 24 x 24 below; a picture of
    // another size would be scaled and could not be equal.
    ASSERT_EQ(expected.size(), QSize(24, 24));
    // QImage's comparison also looks at the pixel format, so the icon is converted to the format
    // of the expected picture.
    const QImage icon = descriptor->GetIcon(node).pixmap(QSize(24, 24)).toImage().convertToFormat(expected.format());
    EXPECT_EQ(icon, expected);
  }
  // A node without the property keeps the image descriptor.
  const QvrexNodeDescriptor* plain = manager->GetDescriptor(series);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->GetNameOfClass(), "Image");
  EXPECT_NE(plain->GetPredicate(), nullptr);
  // The name and the predicate's presence do not tell this descriptor from the four others, so the
  // icon has to differ as well.
  EXPECT_NE(plain->GetIcon(series).pixmap(QSize(24, 24)).toImage().convertToFormat(QImage::Format_ARGB32),
            QImage(":/ModelFitVisualization/parameter_image.png").convertToFormat(QImage::Format_ARGB32));
  (void)fit;
}

// The road of one fit across two views: the generic fitting view fits a series voxel by voxel, the
// data manager's selection brings the series to the inspector, which lists the new fit and plots
// the samples and the fitted line at the crosshair. The series is a line plus a ripple, so that the
// fitted line is the least-squares line of the samples, which numpy computes on its own.
TEST_F(ModelFitInspectorViewTest, AFitMadeInTheGenericViewIsInspectedAtTheCrosshair)
{
  ASSERT_TRUE(harness.LoadPlugin(GENERICFITTING_PLUGIN_FILE)) << harness.Problems().join("\n").toStdString();
  // The ripple stays within 0.75 of the line and its phase depends on the voxel, so the samples no
  // longer lie on a straight line and the fit has something to balance out.
  const auto ripple = [](const itk::Index<3>& i, double t) { return 0.75 * std::sin(1.3 * t + i[0] + 2.0 * i[1]); };
  auto noisyImage = MakeSeries(
    SeriesSize, Seconds(), [&](const itk::Index<3>& i, double t) { return Offset(i) + Slope(i) * t + ripple(i, t); },
    "rippled-series.nrrd");
  auto noisy = vrex::DataNode::New();
  noisy->SetName("Rippled");
  noisy->SetData(noisyImage);
  storage->Add(noisy);

  // The user's steps in the generic view: the series, the linear model, "Start Modelling".
  ASSERT_NE(harness.OpenView("org.vrex.views.fit.genericfitting").GetPointer(), nullptr) << harness.Problems().join("\n").toStdString();
  QWidget* fitting = FindForm("GeneralDataFittingViewControls");
  ASSERT_NE(fitting, nullptr);
  auto* seriesSelector = FormChild<QvrexSingleNodeSelectionWidget>(fitting, "timeSeriesNodeSelector");
  ASSERT_NE(seriesSelector, nullptr);
  seriesSelector->SetCurrentSelection({ noisy });
  harness.ProcessEvents();
  auto* models = FormChild<QComboBox>(fitting, "comboModel");
  ASSERT_NE(models, nullptr);
  const int linear = models->findText(QString::fromStdString(vrex::LinearModelParameterizer::New()->GetModelDisplayName()));
  // A missing entry would give -1. Index 0 is ruled out too, so that setting the index below is a
  // real change from the first entry.
  ASSERT_GT(linear, 0);
  models->setCurrentIndex(linear);
  harness.ProcessEvents();
  auto* start = FormChild<QPushButton>(fitting, "btnModelling");
  ASSERT_TRUE(start && start->isVisible() && start->isEnabled());
  QTest::mouseClick(start, Qt::LeftButton);
  auto* infoBox = FormChild<QTextEdit>(fitting, "infoBox");
  // The fit runs in the background, so the test keeps the event loop going until the view reports
  // the end.
  ASSERT_TRUE(SpinUntil([infoBox] { return infoBox->toPlainText().contains("Fitting finished"); }))
    << infoBox->toPlainText().toStdString();
  // The message alone does not say that the worker has finished; the pool has to be idle before
  // the stored results are counted.
  ASSERT_TRUE(SpinUntilPoolIdle());
  harness.ProcessEvents();
  const auto uids = vrex::modelFit::GetFitUIDsOfNode(noisy, storage);
  // Exactly one fit: the set must hold the new one and no second one from the same click.
  ASSERT_EQ(uids.size(), 1u);
  const auto fit = vrex::modelFit::CreateFitInfoFromNode(*uids.begin(), storage);
  ASSERT_TRUE(fit);

  // The inspector, the crosshair on a voxel, the series selected in the data manager.
  Open();
  // Without the ripple this voxel would have slope 0.5 + 1.25 - 0.25 + 0.1875 = 1.6875 and offset
  // 10 + 5 + 4 - 3 = 16.
  const itk::Index<3> voxel = { { 5, 2, 3 } };
  MoveCrosshair(Centre(voxel));
  Select(noisy);
  EXPECT_EQ(FitTexts(), QStringList({ QString::fromStdString(fit->fitName + " (" + fit->modelName + ")") }));
  EXPECT_EQ(Get<QLabel>("lFitUID")->text().toStdString(), fit->uid);
  EXPECT_EQ(Plot()->title().text().toStdString(), fit->modelName);

  // The samples: ITK's reading of the written series at the voxel.
  auto reader = itk::ImageFileReader<Series>::New();
  reader->SetFileName("rippled-series.nrrd");
  reader->Update();
  const auto& plots = view->GetPlotData();
  const auto* sample = vrex::ModelFitPlotData::GetSamplePlot(plots.currentPositionPlots);
  ASSERT_NE(sample, nullptr);
  const auto seconds = Seconds();
  ASSERT_EQ(sample->GetValues().size(), seconds.size());
  std::ostringstream values;
  // Seventeen significant digits bring a double through text unchanged, so numpy fits exactly the
  // samples that were plotted.
  values.precision(17);
  for (std::size_t t = 0; t < seconds.size(); ++t)
  {
    const float read = reader->GetOutput()->GetPixel({ { voxel[0], voxel[1], voxel[2], static_cast<long>(t) } });
    EXPECT_DOUBLE_EQ(sample->GetValues()[t].first, seconds[t]);
    EXPECT_EQ(sample->GetValues()[t].second, read) << t;
    values << (t ? " " : "") << static_cast<double>(read);
  }
  std::ostringstream times;
  for (std::size_t t = 0; t < seconds.size(); ++t)
    times << (t ? " " : "") << seconds[t];

  // The fitted line against numpy's least-squares line of the same samples.
  const auto python = RunPython("import sys, numpy\n"
                                "t = numpy.array(sys.argv[1].split(), float)\n"
                                "y = numpy.array(sys.argv[2].split(), float)\n"
                                "slope, offset = numpy.polyfit(t, y, 1)\n"
                                "print(repr(float(slope)), repr(float(offset)))\n",
                                { times.str(), values.str() });
  ASSERT_EQ(python.exitCode, 0) << python.err;
  double slope = 0, offset = 0;
  std::istringstream(python.out) >> slope >> offset;
  // Makes sure that the comparison below means something: if the ripple left the line where it
  // was, a view that drew the formula's line would pass too.
  ASSERT_GT(std::abs(slope - Slope(voxel)), 1e-4) << "the ripple moves the line off the truth";
  const auto* signal = vrex::ModelFitPlotData::GetInterpolatedSignalPlot(plots.currentPositionPlots);
  ASSERT_NE(signal, nullptr);
  ASSERT_EQ(signal->GetValues().size(), 91u);
  for (const auto& [x, y] : signal->GetValues())
    EXPECT_NEAR(y, slope * x + offset, 1e-4) << x;
  const auto* plain = vrex::ModelFitPlotData::GetSignalPlot(plots.currentPositionPlots);
  ASSERT_NE(plain, nullptr);
  // The plain signal has one value for each sample, unlike the drawn curve with its 91 points, but
  // both have to lie on the same line.
  ASSERT_EQ(plain->GetValues().size(), seconds.size());
  for (const auto& [x, y] : plain->GetValues())
    EXPECT_NEAR(y, slope * x + offset, 1e-4) << x;
  EXPECT_NE(Curve("Sample"), nullptr);
  EXPECT_NE(Curve("Signal"), nullptr);
  EXPECT_TRUE(Get<QWidget>("widgetPlot")->isEnabled());
  EXPECT_TRUE(log.Texts(vrex::LogLevel::Error).empty());
}
