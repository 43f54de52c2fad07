// The data side of a large layout's life, twenty times in one process: 256
// headless renderers (a 16 x 16 layout, three of four 2D on the three view
// directions, every fourth 3D) over three image nodes of one storage, each
// renderer showing one node of its own (its renderer-specific "visible"
// properties) and drawn once, then all renderers end. A session stays as
// fast as a new one when the last cycle costs what the first did: the
// counters give the first and the last cycle and their ratio, and the
// renderer lists the nodes still hold after the last cycle (0).

#include "vrexBaseRenderer.h"
#include "vrexDataNode.h"
#include "vrexImage.h"
#include "vrexSliceNavigationController.h"
#include "vrexStandaloneDataStorage.h"

#include <itkImage.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace
{
constexpr int Windows = 16 * 16;
constexpr int Cycles = 20;

vrex::Image::Pointer Volume(unsigned int size)
{
  auto volume = vrex::Image::New();
  const unsigned int dims[3] = { size, size, size };
  volume->Initialize(vrex::MakeScalarPixelType<itk::Image<short, 3>>(), 3, dims);
  auto* pixels = static_cast<short*>(volume->GetVolumeData()->GetData());
  for (std::size_t i = 0; i < std::size_t(size) * size * size; ++i)
    pixels[i] = static_cast<short>(i % 1000);
  return volume;
}

void BM_LayoutCycleOverThreeNodes(benchmark::State& state)
{
  auto storage = vrex::StandaloneDataStorage::New();
  std::vector<vrex::DataNode::Pointer> nodes;
  for (int i = 0; i < 3; ++i)
  {
    auto node = vrex::DataNode::New();
    node->SetData(Volume(32 + 8 * i));
    node->SetName("image " + std::to_string(i));
    storage->Add(node);
    nodes.push_back(node);
  }
  const vrex::SliceNavigationController::ViewDirection directions[] = {
    vrex::SliceNavigationController::Axial, vrex::SliceNavigationController::Sagittal,
    vrex::SliceNavigationController::Coronal
  };

  std::vector<double> seconds;
  for (auto _ : state)
  {
    const auto start = std::chrono::steady_clock::now();
    {
      std::vector<vrex::BaseRenderer::Pointer> renderers;
      renderers.reserve(Windows);
      for (int w = 0; w < Windows; ++w)
      {
        auto renderer = vrex::BaseRenderer::New("cycle");
        renderer->SetDataStorage(storage);
        if (w % 4 == 3)
          renderer->SetMapperID(vrex::BaseRenderer::Standard3D);
        else
        {
          auto* navigation = renderer->GetSliceNavigationController();
          navigation->SetInputWorldTimeGeometry(nodes[0]->GetData()->GetTimeGeometry());
          navigation->SetViewDirection(directions[w % 4]);
          navigation->Update();
        }
        for (std::size_t n = 0; n < nodes.size(); ++n)
          nodes[n]->SetVisibility(static_cast<int>(n) == w % 3, renderer);
        renderers.push_back(renderer);
      }
      for (const auto& renderer : renderers)
        renderer->PrepareRender();
    }
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::size_t lists = 0;
  for (const auto& node : nodes)
    lists += node->GetNumberOfRendererPropertyLists();
  if (!seconds.empty())
  {
    state.counters["first cycle ms"] = 1000 * seconds.front();
    state.counters["last cycle ms"] = 1000 * seconds.back();
    state.counters["last / first"] = seconds.back() / seconds.front();
  }
  state.counters["lists left"] = static_cast<double>(lists);
}
BENCHMARK(BM_LayoutCycleOverThreeNodes)->Unit(benchmark::kMillisecond)->Iterations(Cycles);
} // namespace
