// The pixel value view's lookup (Update(): the top-most visible image of
// the storage under the crosshair and its value) with 50 image nodes of the
// Colin27 head in the storage, moving along a line through the head,
// against a plain ITK lookup of the same job over the same images
// (TransformPhysicalPointToIndex and GetPixel for each image).
#include "QvrexPixelValueView.h"

#include <vrexFakeRenderWindowPart.h>
#include <vrexWorkbenchHarness.h>

#include <vrexIOUtil.h>
#include <vrexImage.h>

#include <itkImage.h>
#include <itkImageFileReader.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>

#include <memory>
#include <vector>

namespace
{
const char* const ColinHead = "/usr/share/mricron/templates/ch2.nii.gz";
constexpr int NodeCount = 50;
constexpr int PathLength = 64;

using HeadImage = itk::Image<unsigned char, 3>;

// The workbench, the view and the images, made once for all runs.
struct Scene
{
  Scene()
  {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("VREX_PREFERENCES_FILE", QDir::temp().filePath("vrexPixelValueBenchmark.xml").toUtf8());
    application = std::make_unique<QApplication>(argc, argv);
    harness = std::make_unique<vrex::testing::WorkbenchHarness>();
    harness->LoadPlugin(PIXELVALUE_PLUGIN_FILE);
    const auto data = vrex::IOUtil::Load(ColinHead);
    for (int k = 0; k < NodeCount; ++k)
    {
      auto node = vrex::DataNode::New();
      node->SetName("head " + std::to_string(k));
      node->SetData(data.at(0));
      node->SetIntProperty("layer", k);
      harness->DataStorage()->Add(node);
    }
    view = dynamic_cast<QvrexPixelValueView*>(harness->OpenView("org.vrex.views.pixelvalue").GetPointer());
    part = harness->OpenFakeRenderWindowPart();
    harness->ProcessEvents();

    auto reader = itk::ImageFileReader<HeadImage>::New();
    reader->SetFileName(ColinHead);
    reader->Update();
    for (int k = 0; k < NodeCount; ++k)
    {
      // Each its own copy, as the storage's nodes could be.
      HeadImage::Pointer copy = HeadImage::New();
      copy->Graft(reader->GetOutput());
      itkImages.push_back(copy);
    }
    // A line across the head through its centre.
    HeadImage::PointType first, last;
    const auto size = reader->GetOutput()->GetLargestPossibleRegion().GetSize();
    HeadImage::IndexType a = { { 5, 20, 30 } };
    HeadImage::IndexType b = { { static_cast<long>(size[0]) - 5, static_cast<long>(size[1]) - 20,
                                 static_cast<long>(size[2]) - 30 } };
    reader->GetOutput()->TransformIndexToPhysicalPoint(a, first);
    reader->GetOutput()->TransformIndexToPhysicalPoint(b, last);
    for (int i = 0; i < PathLength; ++i)
    {
      const double f = static_cast<double>(i) / (PathLength - 1);
      HeadImage::PointType p;
      for (unsigned int d = 0; d < 3; ++d)
        p[d] = first[d] + f * (last[d] - first[d]);
      path.push_back(p);
    }
  }

  int argc = 1;
  char name[32] = "vrexPixelValueBenchmark";
  char* argv[2] = { name, nullptr };
  std::unique_ptr<QApplication> application;
  std::unique_ptr<vrex::testing::WorkbenchHarness> harness;
  QvrexPixelValueView* view = nullptr;
  vrex::testing::FakeRenderWindowPart* part = nullptr;
  std::vector<HeadImage::Pointer> itkImages;
  std::vector<HeadImage::PointType> path;
};

Scene& TheScene()
{
  static Scene scene;
  return scene;
}

// The view's Update() at each point of the path; moving the part's
// crosshair and handing it to the view's listener is not timed.
void BM_ViewLookup(benchmark::State& state)
{
  Scene& scene = TheScene();
  if (scene.view == nullptr || scene.part == nullptr)
  {
    state.SkipWithError("the view or the part did not open");
    return;
  }
  std::size_t i = 0;
  for (auto _ : state)
  {
    state.PauseTiming();
    const auto& p = scene.path[i++ % scene.path.size()];
    scene.part->SetSelectedPosition(vrex::Point3D(p.GetDataPointer()));
    scene.harness->ProcessEvents();
    state.ResumeTiming();
    scene.view->Update();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ViewLookup)->Unit(benchmark::kMicrosecond);

// The plain ITK lookup: for each image the index of the point and its pixel.
void BM_ITKLookup(benchmark::State& state)
{
  Scene& scene = TheScene();
  std::size_t i = 0;
  for (auto _ : state)
  {
    const auto& p = scene.path[i++ % scene.path.size()];
    double sum = 0.0;
    for (const auto& image : scene.itkImages)
    {
      HeadImage::IndexType index;
      if (image->TransformPhysicalPointToIndex(p, index))
        sum += image->GetPixel(index);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ITKLookup)->Unit(benchmark::kMicrosecond);
} // namespace
