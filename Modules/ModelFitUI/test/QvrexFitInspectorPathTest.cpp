// The fit inspector's path without the view: a linear fit of a synthetic series through the job,
// stored below its input and rebuilt from the storage, a bookmark node as the inspector keeps it,
// and the three widgets fed in the inspector's order, checked against the series' truth, printf
// and ITK's reading of the series. Also the inspector form's promotion of the three widgets.

#include "ParameterFitBackgroundJob.h"
#include "QvrexFitParameterModel.h"
#include "QvrexFitParameterWidget.h"
#include "QvrexFitPlotDataModel.h"
#include "QvrexFitPlotDataWidget.h"
#include "QvrexInspectionPositionWidget.h"
#include "ui_vrexInspectorPromotionForm.h"
#include "vrexFitJobRecorder.h"
#include "vrexFitTableTestSupport.h"
#include "vrexModelFitImageHelpers.h"

#include <QvrexPointListWidget.h>

#include <vrexExtractTimeGrid.h>
#include <vrexGenericParamModelParameterizer.h>
#include <vrexLevenbergMarquardtModelFitFunctor.h>
#include <vrexLinearModelParameterizer.h>
#include <vrexModelFitConstants.h>
#include <vrexModelGenerator.h>
#include <vrexNormalizedSumOfSquaredDifferencesFitCostFunction.h>
#include <vrexPixelBasedParameterFitImageGenerator.h>
#include <vrexStandaloneDataStorage.h>

#include <itkImageFileReader.h>

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QListWidget>
#include <QSignalSpy>
#include <QTableView>
#include <QTreeView>

namespace
{
  using namespace vrex::testing;
  // Every time is a multiple of 1.5 and so exact in binary, and the table later prints each one as
  // "%g" without a rounding question. The six entries also fix the row count of the plot table.
  const std::vector<double> PathSeconds = { 0, 1.5, 3, 4.5, 6, 7.5 };
  // The weights are powers of two, so the true slopes are exact in binary and short enough for
  // "%g" to print in full. Voxel (3,1,1) has 0.5 + 0.75 - 0.125 + 0.0625 = 1.1875.
  double PathSlope(const itk::Index<3>& i) { return 0.5 + 0.25 * i[0] - 0.125 * i[1] + 0.0625 * i[2]; }
  // Slope and offset are needed together to tell the tested voxels apart. Voxels (1,2,0) and
  // (0,0,0) share the slope 0.5 but have the offsets 15 and 10, while (1,2,0) and (2,2,1) share
  // the offset 15 but have the slopes 0.5 and 0.8125.
  double PathOffset(const itk::Index<3>& i) { return 10.0 + i[0] + 2.0 * i[1] - i[2]; }

  /** Fits the series with the parameterizer through the job, stores the results below the input
   * and rebuilds the fit from the storage, as the inspector finds it. */
  vrex::modelFit::ModelFitInfo::ConstPointer FitAndRebuild(vrex::ModelParameterizerBase* parameterizer,
                                                          const vrex::Image* series, vrex::DataNode* input,
                                                          vrex::DataStorage* storage)
  {
    auto functor = vrex::LevenbergMarquardtModelFitFunctor::New();
    // The extra evaluation parameter gives the rebuilt fit one more image besides the model's own
    // parameters, and with it one more row in the table.
    functor->RegisterEvaluationParameter("Chi^2", vrex::NormalizedSumOfSquaredDifferencesFitCostFunction::New());
    auto generator = vrex::PixelBasedParameterFitImageGenerator::New();
    generator->SetModelParameterizer(parameterizer);
    generator->SetDynamicImage(series);
    generator->SetFitFunctor(functor);
    const auto info = vrex::modelFit::CreateFitInfoFromModelParameterizer(
      parameterizer, series, vrex::ModelFitConstants::FIT_TYPE_VALUE_PIXELBASED(), "inspected");
    auto* job = new ParameterFitBackgroundJob(generator, info, input);
    FitJobRecorder recorder;
    // The results reach the storage only through this callback, so the recorder has to be attached
    // before the job runs. Without it the lookup by UID below would find nothing.
    recorder.onResult = [storage](const vrex::modelFit::ModelFitResultNodeVectorType& nodes, vrex::DataNode* parent) {
      vrex::modelFit::StoreResultsInDataStorage(storage, nodes, parent);
    };
    EXPECT_TRUE(recorder.Attach(job));
    EXPECT_TRUE(RunOnPool(job, recorder));
    // Comparing with an empty list, instead of testing for emptiness, makes a failure print the
    // error texts themselves.
    EXPECT_EQ(recorder.Texts("Error"), std::vector<QString>{});
    EXPECT_TRUE(vrex::modelFit::GetFitUIDsOfNode(input, storage).count(info->uid));
    // Only the UID and the storage go into the returned fit. What the widgets later show has
    // therefore survived the way through the stored nodes and is not the info object that was
    // created above.
    return vrex::modelFit::CreateFitInfoFromNode(info->uid, storage);
  }

  /** The world position of the voxel's centre. */
  vrex::Point3D Centre(const vrex::Image* series, const itk::Index<3>& index)
  {
    // The index is passed on as a continuous one, where whole numbers lie on voxel centres. On the
    // grid of MakeSeries, with origin (-10, 5, 2) and spacing (1.5, 2, 2.5), voxel (1,2,0) becomes
    // (-8.5, 9, 2).
    vrex::Point3D continuousIndex;
    for (int d = 0; d < 3; ++d)
    {
      continuousIndex[d] = static_cast<double>(index[d]);
    }
    vrex::Point3D world;
    series->GetGeometry(0)->IndexToWorld(continuousIndex, world);
    return world;
  }
} // namespace

// The blocks build on each other and cannot be reordered: the bookmark set loses id 0 and gains id
// 2 in the middle, and the plot data part expects exactly the remaining ids 1 and 2. The current
// position voxel stays (1,2,0) for the plots, although the position widget has moved on to (2,2,1)
// by then.
TEST(FitInspectorPath, TheThreeWidgetsShowTheStoredFitAtThePositionAndTheBookmarks)
{
  // It is declared first and so destroyed last, which keeps it in place while the widgets and the
  // model testers below are torn down.
  const QtWarningsFail warningsFail;
  const itk::Size<3> size = { { 4, 3, 2 } };
  const auto series = MakeSeries(
    size, PathSeconds, [](const itk::Index<3>& i, double t) { return PathOffset(i) + PathSlope(i) * t; }, "series.nrrd");
  auto storage = vrex::StandaloneDataStorage::New();
  auto input = vrex::DataNode::New();
  input->SetName("series");
  input->SetData(series);
  storage->Add(input);
  const auto fit = FitAndRebuild(vrex::LinearModelParameterizer::New(), series, input, storage);
  ASSERT_TRUE(fit);

  // The bookmarks as the inspector keeps them: one point-set node, a helper object.
  const itk::Index<3> current = { { 1, 2, 0 } };
  // The first two become bookmarks straight away with ids 0 and 1. The third is added later
  // through the button and gets id 2, so an entry's place in this array is also its bookmark id.
  const itk::Index<3> marked[] = { { { 0, 0, 0 } }, { { 3, 1, 1 } }, { { 2, 2, 1 } } };
  auto bookmarks = vrex::PointSet::New();
  bookmarks->InsertPoint(Centre(series, marked[0]), 0);
  bookmarks->InsertPoint(Centre(series, marked[1]), 0);
  auto bookmarkNode = vrex::DataNode::New();
  bookmarkNode->SetName("org.vrex.gui.qt.fit.inspector.positions");
  bookmarkNode->SetBoolProperty("helper object", true);
  bookmarkNode->SetData(bookmarks);
  storage->Add(bookmarkNode);

  QvrexInspectionPositionWidget position;
  // Both position widgets get the same bookmark node, so a change made through one of them must
  // also be announced by the other.
  QvrexInspectionPositionWidget otherView;
  QvrexFitParameterWidget parameters;
  QvrexFitPlotDataWidget plotData;
  // The model is taken from the view and not from the widget, which proves that the view really
  // shows it. The cast gives null if the view holds a model of another class, and the assertion
  // below stops the test then.
  auto* parameterModel =
    qobject_cast<QvrexFitParameterModel*>(parameters.findChild<QTreeView*>("tableFitParameter")->model());
  auto* plotModel = qobject_cast<QvrexFitPlotDataModel*>(plotData.findChild<QTableView*>("tablePlotData")->model());
  ASSERT_TRUE(parameterModel && plotModel);
  // In this mode the testers report a broken model rule as a Qt warning and not as a test failure,
  // so they depend on the warnings guard at the top of the test.
  QAbstractItemModelTester parameterTester(parameterModel, QAbstractItemModelTester::FailureReportingMode::Warning);
  QAbstractItemModelTester plotTester(plotModel, QAbstractItemModelTester::FailureReportingMode::Warning);

  // The order of the inspector: bookmark node and position, x name, then fit, bookmarks, position.
  const vrex::Point3D at = Centre(series, current);
  position.SetPositionBookmarkNode(bookmarkNode);
  otherView.SetPositionBookmarkNode(bookmarkNode);
  position.SetCurrentPosition(at);
  plotData.SetXName("Time [s]");
  parameters.setFits({ fit });
  parameters.setPositionBookmarks(position.GetPositionBookmarks());
  parameters.setCurrentPosition(position.GetCurrentPosition());

  // Rows: the fit's parameters in its order, then the static parameters by name.
  const auto fitted = fit->GetParameters();
  // The numbers of both parameter groups are taken from the rebuilt fit, so the check also holds
  // for models that add derived values or criteria.
  ASSERT_EQ(parameterModel->rowCount(), static_cast<int>(fitted.size() + fit->staticParamMap.GetMapSize()));
  const std::map<vrex::modelFit::Parameter::Type, QString> typeTexts = {
    { vrex::modelFit::Parameter::Type::Parameter, "parameter" },
    { vrex::modelFit::Parameter::Type::Derived, "derived" },
    { vrex::modelFit::Parameter::Type::Criterion, "criterion" },
    { vrex::modelFit::Parameter::Type::Evaluation, "evaluation" },
  };
  // The rows are searched by name because their order belongs to the fit. The value -1 means not
  // found and is caught by the assertions after the loop, before it could serve as a row.
  int slopeRow = -1;
  int offsetRow = -1;
  for (std::size_t row = 0; row < fitted.size(); ++row)
  {
    const int r = static_cast<int>(row);
    EXPECT_EQ(parameterModel->index(r, 0).data().toString().toStdString(), fitted[row]->name);
    EXPECT_EQ(parameterModel->index(r, 1).data().toString(), typeTexts.at(fitted[row]->type));
    slopeRow = fitted[row]->name == "slope" ? r : slopeRow;
    offsetRow = fitted[row]->name == "offset" ? r : offsetRow;
  }
  ASSERT_GE(slopeRow, 0);
  ASSERT_GE(offsetRow, 0);
  // Name, type and the value at the current position come first, followed by one column for each
  // of the two bookmarks.
  ASSERT_EQ(parameterModel->columnCount(), 5);
  // Comparing the "%g" texts allows for the small residue of an iterative fit: a fitted slope of
  // 1.1875001 still prints as 1.1875, because only six significant digits are kept.
  const auto expectValues = [&](int column, const itk::Index<3>& voxel) {
    EXPECT_EQ(parameterModel->index(slopeRow, column).data().toString().toStdString(), Printf("%g", PathSlope(voxel)));
    EXPECT_EQ(parameterModel->index(offsetRow, column).data().toString().toStdString(), Printf("%g", PathOffset(voxel)));
  };
  // The id is passed apart from the column, since the two drift apart once a bookmark is removed.
  // For column 4 and voxel (3,1,1) with id 1 the text is "Value @ Pos 1 (-5.5|7|4.5)".
  const auto expectHeader = [&](int column, int id, const itk::Index<3>& voxel) {
    const auto point = Centre(series, voxel);
    EXPECT_EQ(parameterModel->headerData(column, Qt::Horizontal).toString().toStdString(),
              "Value @ Pos " + std::to_string(id) + " (" + Printf("%.3g", point[0]) + "|" + Printf("%.3g", point[1]) +
                "|" + Printf("%.3g", point[2]) + ")");
  };
  expectValues(2, current);
  expectValues(3, marked[0]);
  expectValues(4, marked[1]);
  expectHeader(3, 0, marked[0]);
  expectHeader(4, 1, marked[1]);

  // A bookmark added at the last position set: one signal, in both views; one more column after
  // the inspector's refresh with the same set.
  QSignalSpy changed(&position, &QvrexInspectionPositionWidget::PositionBookmarksChanged);
  QSignalSpy otherChanged(&otherView, &QvrexInspectionPositionWidget::PositionBookmarksChanged);
  // The add button takes the last position set, so this call has to come before the click.
  position.SetCurrentPosition(Centre(series, marked[2]));
  ClickButton(&position, "btnAdd");
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(otherChanged.count(), 1);
  EXPECT_EQ(bookmarks->GetPoint(2, 0), Centre(series, marked[2]));
  // Nothing connects the position widget to the parameter table in this test. The refresh that the
  // inspector would do on the signal is done by hand here and again after the removal.
  parameters.setPositionBookmarks(position.GetPositionBookmarks());
  ASSERT_EQ(parameterModel->columnCount(), 6);
  expectValues(5, marked[2]);
  // Bookmark 0 removed with the list's remove button: the columns show ids 1 and 2.
  auto* list = position.findChild<QvrexPointListWidget*>("pointlistWidget");
  list->GetListWidget()->setCurrentRow(0);
  list->GetRemoveButton()->click();
  // The spy counts from its creation, so this is the one signal of the adding plus one of the
  // removal.
  EXPECT_EQ(changed.count(), 2);
  parameters.setPositionBookmarks(position.GetPositionBookmarks());
  ASSERT_EQ(parameterModel->columnCount(), 5);
  // The columns move up while the ids stay: column 3 showed id 0 before and now shows id 1.
  expectHeader(3, 1, marked[1]);
  expectHeader(4, 2, marked[2]);
  expectValues(3, marked[1]);
  expectValues(4, marked[2]);

  // Plot data as the inspector builds it, at the position and at each bookmark.
  const auto parameterizer = vrex::ModelGenerator::GenerateModelParameterizer(*fit);
  const auto grid = vrex::ExtractTimeGrid(series);
  // The finer grid is used for the interpolated signal only. The table leaves that curve out, so
  // its rows still follow the six time steps of the series.
  const auto fine = vrex::GenerateSupersampledTimeGrid(grid, 10);
  const auto curvesAt = [&](const vrex::Point3D& point) {
    auto collection = vrex::PlotDataCurveCollection::New();
    collection->InsertElement(vrex::MODEL_FIT_PLOT_SAMPLE_NAME(), vrex::GenerateImageSamplePlotData(point, series, grid));
    collection->InsertElement(vrex::MODEL_FIT_PLOT_SIGNAL_NAME(),
                              vrex::GenerateModelSignalPlotData(point, fit, grid, parameterizer));
    collection->InsertElement(vrex::MODEL_FIT_PLOT_INTERPOLATED_SIGNAL_NAME(),
                              vrex::GenerateModelSignalPlotData(point, fit, fine, parameterizer));
    // Whatever a fit brings in addition would appear as further columns. The expected headers
    // below have none, so this must be empty for the linear fit.
    const auto additional = vrex::GenerateAdditionalModelFitPlotData(point, fit, grid);
    for (auto it = additional->Begin(); it != additional->End(); ++it)
      collection->InsertElement(it.Index(), it.Value());
    return collection;
  };
  vrex::ModelFitPlotData plots;
  plots.currentPositionPlots = curvesAt(at);
  for (auto it = bookmarks->Begin(0); it != bookmarks->End(0); ++it)
  {
    // The key is the bookmark's id and ends up in the header, as in "Sample @ Pos. #1".
    plots.positionalPlots[it->Index()] = { it->Value(), curvesAt(it->Value()) };
  }
  plotData.SetPlotData(&plots);
  const QStringList expectedHeaders = { "#", "Time [s]", "Sample", "Signal", "Sample @ Pos. #1", "Signal @ Pos. #1",
                                        "Sample @ Pos. #2", "Signal @ Pos. #2" };
  ASSERT_EQ(plotModel->columnCount(), expectedHeaders.size());
  for (int column = 0; column < plotModel->columnCount(); ++column)
  {
    EXPECT_EQ(plotModel->headerData(column, Qt::Horizontal).toString(), expectedHeaders[column]);
  }
  // The samples are compared with ITK's reading of the written file and not with the formula, so
  // the expected values do not depend on the code that filled the curves.
  auto reader = itk::ImageFileReader<Series>::New();
  reader->SetFileName("series.nrrd");
  reader->Update();
  const Series* samples = reader->GetOutput();
  ASSERT_EQ(plotModel->rowCount(), static_cast<int>(PathSeconds.size()));
  // The order must follow the table's columns: the current position, then the bookmarks by
  // ascending id.
  const itk::Index<3> sampled[] = { current, marked[1], marked[2] };
  for (int row = 0; row < plotModel->rowCount(); ++row)
  {
    EXPECT_EQ(plotModel->index(row, 0).data().toString(), QString::number(row));
    EXPECT_EQ(plotModel->index(row, 1).data().toString().toStdString(), Printf("%g", PathSeconds[row]));
    for (int k = 0; k < 3; ++k)
    {
      const auto& voxel = sampled[k];
      const double value = samples->GetPixel({ { voxel[0], voxel[1], voxel[2], row } });
      // Each position takes two columns, sample and signal, so the samples are in columns 2, 4 and
      // 6. In row 2, at 3 s, the current voxel has 15 + 0.5 * 3 = 16.5.
      EXPECT_EQ(plotModel->index(row, 2 + 2 * k).data().toString().toStdString(), Printf("%g", value)) << k;
    }
  }

  // A second fit of the series with the formula model has the static parameter "number".
  auto formula = vrex::GenericParamModelParameterizer::New();
  // The count must agree with the two names a and b in the function string. It is also the value 2
  // that the static row has to show.
  formula->SetNumberOfParameters(2);
  formula->SetFunctionString("a + b*x");
  const auto formulaFit = FitAndRebuild(formula, series, input, storage);
  ASSERT_TRUE(formulaFit);
  parameters.setFits({ formulaFit });
  // With an empty table this is -1, the loop does not run, and the flag below reports the missing
  // row.
  const int last = parameterModel->rowCount() - 1;
  bool foundNumber = false;
  for (int row = 0; row <= last; ++row)
  {
    if (parameterModel->index(row, 0).data().toString() == "number")
    {
      foundNumber = true;
      EXPECT_EQ(parameterModel->index(row, 1).data().toString(), "static");
      EXPECT_EQ(parameterModel->index(row, 2).data().toString(), "2");
    }
  }
  EXPECT_TRUE(foundNumber);
  // An empty selection.
  parameters.setFits({});
  EXPECT_EQ(parameterModel->rowCount(), 0);
}

// The lookup matches class and object name together. A plain placeholder widget with the right
// name would not be found, so a wrong class name in the form fails here.
TEST(FitInspectorPath, TheInspectorFormPromotesTheThreeWidgets)
{
  QWidget form;
  Ui::vrexInspectorPromotionForm controls;
  controls.setupUi(&form);
  EXPECT_NE(form.findChild<QvrexFitParameterWidget*>("fitParametersWidget"), nullptr);
  EXPECT_NE(form.findChild<QvrexInspectionPositionWidget*>("inspectionPositionWidget"), nullptr);
  EXPECT_NE(form.findChild<QvrexFitPlotDataWidget*>("plotDataWidget"), nullptr);
}
