// One crosshair move in the fit inspector view on a fitted 64 x 64 x 16 x 40
// series, with no bookmark and with 20 bookmarks: validation of the position,
// the refresh of the stale plot data, drawing, the plot data table and the
// fit information, as the move's events run them. Against it, the library
// calls such a move needs at one position: one sample curve and two model
// curves (the supersampled one that is drawn and the one on the time grid).
#include "ModelFitInspectorView.h"

#include "vrexModelFitImageHelpers.h"

#include <vrexFakeRenderWindowPart.h>
#include <vrexWorkbenchHarness.h>

#include <vrexExtractTimeGrid.h>
#include <vrexLevenbergMarquardtModelFitFunctor.h>
#include <vrexLinearModelParameterizer.h>
#include <vrexModelFitConstants.h>
#include <vrexModelFitPlotData.h>
#include <vrexModelFitResultHelper.h>
#include <vrexModelGenerator.h>
#include <vrexNormalizedSumOfSquaredDifferencesFitCostFunction.h>
#include <vrexPixelBasedParameterFitImageGenerator.h>
#include <vrexPointSet.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <memory>
#include <vector>

namespace
{
const itk::Size<3> SeriesSize = { { 64, 64, 16 } };
constexpr int Steps = 40;
constexpr int PathLength = 64;
const char* const BookmarkName = "org.vrex.gui.qt.fit.inspector.positions";

// The workbench with the view, the fitted series and the positions, made once for all runs.
struct Scene
{
  Scene()
  {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("VREX_PREFERENCES_FILE", QDir::temp().filePath("vrexModelFitInspectorBenchmark.xml").toUtf8());
    application = std::make_unique<QApplication>(argc, argv);
    harness = std::make_unique<vrex::testing::WorkbenchHarness>();
    harness->LoadPlugin(INSPECTOR_PLUGIN_FILE);

    std::vector<double> seconds;
    for (int t = 0; t < Steps; ++t)
      seconds.push_back(1.5 * t);
    image = vrex::testing::MakeSeries(
      SeriesSize, seconds,
      [](const itk::Index<3>& i, double t) { return 100.0 + i[0] + 0.5 * i[1] + (0.2 + 0.01 * i[2]) * t; },
      QDir::temp().filePath("vrexModelFitInspectorBenchmark.nrrd").toStdString());
    auto node = vrex::DataNode::New();
    node->SetName("Series");
    node->SetData(image);
    harness->DataStorage()->Add(node);

    // A linear fit of every voxel, stored below the series as the fitting views store it.
    auto parameterizer = vrex::LinearModelParameterizer::New();
    auto functor = vrex::LevenbergMarquardtModelFitFunctor::New();
    functor->RegisterEvaluationParameter("Chi^2", vrex::NormalizedSumOfSquaredDifferencesFitCostFunction::New());
    auto generator = vrex::PixelBasedParameterFitImageGenerator::New();
    generator->SetModelParameterizer(parameterizer);
    generator->SetDynamicImage(image);
    generator->SetFitFunctor(functor);
    generator->Generate();
    auto info = vrex::modelFit::CreateFitInfoFromModelParameterizer(
      parameterizer, image, vrex::ModelFitConstants::FIT_TYPE_VALUE_PIXELBASED(), "benchmark fit");
    vrex::modelFit::StoreResultsInDataStorage(
      harness->DataStorage(),
      vrex::modelFit::CreateResultNodeMap(generator->GetParameterImages(), generator->GetDerivedParameterImages(),
                                          generator->GetCriterionImages(), generator->GetEvaluationParameterImages(),
                                          info),
      node);
    fit = vrex::modelFit::CreateFitInfoFromNode(info->uid, harness->DataStorage());

    view = dynamic_cast<ModelFitInspectorView*>(harness->OpenView("org.vrex.views.fit.inspector").GetPointer());
    part = harness->OpenFakeRenderWindowPart();
    if (part != nullptr)
      part->SetWorldGeometry(image->GetTimeGeometry());
    harness->ProcessEvents();
    harness->PostDataNodeSelection({ node });
    harness->ProcessEvents();

    // Voxel centres along a diagonal of the series: every move changes slices.
    for (int k = 0; k < PathLength; ++k)
    {
      vrex::Point3D index, world;
      index[0] = k % 64;
      index[1] = (3 * k) % 64;
      index[2] = k % 16;
      image->GetGeometry(0)->IndexToWorld(index, world);
      path.push_back(world);
    }
    if (fit.IsNotNull())
    {
      libraryParameterizer = vrex::ModelGenerator::GenerateModelParameterizer(*fit);
      const auto* provider = vrex::ModelGenerator::GetProviderService(fit->functionClassID);
      grid = provider != nullptr ? provider->GetVariableGrid(fit) : vrex::ExtractTimeGrid(image);
    }
  }

  bool Ready() const { return view != nullptr && part != nullptr && fit.IsNotNull() && Bookmarks() != nullptr; }

  vrex::PointSet* Bookmarks() const
  {
    const auto node = harness->DataStorage()->GetNamedNode(BookmarkName);
    return node ? dynamic_cast<vrex::PointSet*>(node->GetData()) : nullptr;
  }

  // Exactly count bookmarks, spread over the series (computed now, outside any timing).
  void SetBookmarks(int count)
  {
    vrex::PointSet* bookmarks = Bookmarks();
    while (bookmarks->GetSize(0) > 0)
      bookmarks->RemovePointIfExists(bookmarks->Begin(0)->Index(), 0);
    for (int k = 0; k < count; ++k)
    {
      vrex::Point3D index, world;
      index[0] = (7 * k + 3) % 64;
      index[1] = (11 * k + 5) % 64;
      index[2] = k % 16;
      image->GetGeometry(0)->IndexToWorld(index, world);
      bookmarks->InsertPoint(world, 0);
    }
    harness->ProcessEvents();
  }

  int argc = 1;
  char name[40] = "vrexModelFitInspectorBenchmark";
  char* argv[2] = { name, nullptr };
  std::unique_ptr<QApplication> application;
  std::unique_ptr<vrex::testing::WorkbenchHarness> harness;
  vrex::Image::Pointer image;
  vrex::modelFit::ModelFitInfo::ConstPointer fit;
  ModelFitInspectorView* view = nullptr;
  vrex::testing::FakeRenderWindowPart* part = nullptr;
  std::vector<vrex::Point3D> path;
  vrex::ModelParameterizerBase::Pointer libraryParameterizer;
  vrex::ModelTraitsInterface::TimeGridType grid;
};

// Made by the first benchmark; closed by main once all have run.
std::unique_ptr<Scene>& SceneHolder()
{
  static std::unique_ptr<Scene> scene;
  return scene;
}

Scene& TheScene()
{
  if (!SceneHolder())
    SceneHolder() = std::make_unique<Scene>();
  return *SceneHolder();
}

// One crosshair move and the events it causes in the view; argument: the number of bookmarks.
void BM_CrosshairMove(benchmark::State& state)
{
  Scene& scene = TheScene();
  if (!scene.Ready())
  {
    state.SkipWithError("the view, the part, the fit or the bookmarks are missing");
    return;
  }
  scene.SetBookmarks(static_cast<int>(state.range(0)));
  if (scene.view->GetPlotData().positionalPlots.size() != static_cast<std::size_t>(state.range(0)))
  {
    state.SkipWithError("the bookmarks were not taken");
    return;
  }
  std::size_t i = 0;
  for (auto _ : state)
  {
    scene.part->SetSelectedPosition(scene.path[i++ % scene.path.size()]);
    scene.harness->ProcessEvents();
  }
  const auto* signal =
    vrex::ModelFitPlotData::GetInterpolatedSignalPlot(scene.view->GetPlotData().currentPositionPlots);
  if (signal == nullptr || signal->GetValues().empty())
    state.SkipWithError("no fitted curve at the crosshair");
  state.counters["bookmarks"] = static_cast<double>(scene.view->GetPlotData().positionalPlots.size());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CrosshairMove)->Arg(0)->Arg(20)->Unit(benchmark::kMicrosecond);

// What a move needs of the library at one position: one sample curve and two model curves.
void BM_PlotDataOfOnePosition(benchmark::State& state)
{
  Scene& scene = TheScene();
  if (!scene.Ready())
  {
    state.SkipWithError("the view, the part, the fit or the bookmarks are missing");
    return;
  }
  const auto supersampled = vrex::GenerateSupersampledTimeGrid(scene.grid, 10);
  std::size_t i = 0;
  for (auto _ : state)
  {
    const vrex::Point3D& position = scene.path[i++ % scene.path.size()];
    auto samples = vrex::GenerateImageSamplePlotData(position, scene.image, scene.grid);
    auto drawn = vrex::GenerateModelSignalPlotData(position, scene.fit, supersampled, scene.libraryParameterizer);
    auto plain = vrex::GenerateModelSignalPlotData(position, scene.fit, scene.grid, scene.libraryParameterizer);
    benchmark::DoNotOptimize(samples);
    benchmark::DoNotOptimize(drawn);
    benchmark::DoNotOptimize(plain);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlotDataOfOnePosition)->Unit(benchmark::kMicrosecond);
} // namespace

// The benchmarks, then the view is closed as its dock's close button does,
// and the workbench and the application go, in this order, while the
// program is still whole.
int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  int result = 0;
  if (std::unique_ptr<Scene>& scene = SceneHolder())
  {
    if (scene->view != nullptr && !scene->harness->CloseView("org.vrex.views.fit.inspector"))
    {
      std::fputs("vrexModelFitInspectorBenchmark: the view could not be closed\n", stderr);
      result = 1;
    }
    scene->view = nullptr;
    scene.reset();
  }
  return result;
}
