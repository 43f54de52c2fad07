// Layouts up to 16 x 16 of the MxN multi-widget on the Colin27 head of
// mricron-data, from a 1 x 1 layout until every window has been drawn, the
// way back to 1 x 1, and that cycle twenty times over three nodes. Needs a display: run it by hand under xvfb-run.
#include "QvrexMxNMultiWidget.h"
#include "QvrexRenderWindow.h"

#include <QVTKOpenGLNativeWidget.h>
#include <vrexDataNode.h>
#include <vrexIOUtil.h>
#include <vrexStandaloneDataStorage.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSurfaceFormat>
#include <QTest>

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

namespace
{
const char* const kHead = "/usr/share/mricron/templates/ch2.nii.gz";

// The process's resident memory (VmRSS) in MB.
double ResidentMB()
{
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0)
      return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// Spins the event loop until no window waits for its drawing (at most 60 s).
bool SpinUntilDrawn(const QvrexMxNMultiWidget& widget)
{
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 60000)
  {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    bool pending = false;
    for (QvrexRenderWindow* window : widget.GetRenderWindows())
      pending = pending || !window->isVisible() || window->IsFramePending();
    if (!pending)
      return true;
  }
  return false;
}

// The head (copies nodes of it, named "ch2", "ch2 1", ...) in a shown 1 x 1
// grid of 1600 x 1200 pixels; false (and the benchmark skipped) without the
// head or a display.
bool ShowHead(QvrexMxNMultiWidget& widget, vrex::DataStorage* storage, benchmark::State& state, int copies = 1)
{
  for (int copy = 0; copy < copies; ++copy)
  {
    const auto data = vrex::IOUtil::Load(kHead);
    if (data.size() != 1)
    {
      state.SkipWithError("mricron-data is not installed");
      return false;
    }
    auto node = vrex::DataNode::New();
    node->SetData(data[0]);
    node->SetName(copy == 0 ? std::string("ch2") : "ch2 " + std::to_string(copy));
    storage->Add(node);
  }
  widget.SetDataStorage(storage);
  widget.InitializeMultiWidget();
  widget.resize(1600, 1200);
  widget.show();
  if (!QTest::qWaitForWindowExposed(&widget) || !SpinUntilDrawn(widget))
  {
    state.SkipWithError("no display");
    return false;
  }
  return true;
}

// From 1 x 1 to n x n (4, 8, 16), until every window is drawn; counts the
// frames drawn per window.
void BM_MxNLayout(benchmark::State& state)
{
  auto storage = vrex::StandaloneDataStorage::New();
  QvrexMxNMultiWidget widget(nullptr, Qt::WindowFlags(), "mxn");
  if (!ShowHead(widget, storage, state))
    return;
  double framesPerWindow = 0;
  for (auto _ : state)
  {
    const int extent = static_cast<int>(state.range(0));
    widget.SetLayout(extent, extent);
    if (!SpinUntilDrawn(widget))
      state.SkipWithError("the windows were not drawn within 60 s");
    state.PauseTiming();
    unsigned long frames = 0;
    for (QvrexRenderWindow* window : widget.GetRenderWindows())
      frames += window->GetFrameCount();
    framesPerWindow += double(frames) / widget.GetRenderWindows().size();
    widget.SetLayout(1, 1);
    SpinUntilDrawn(widget);
    state.ResumeTiming();
  }
  state.counters["frames per window"] = framesPerWindow / state.iterations();
}
BENCHMARK(BM_MxNLayout)->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(4)->Arg(8)->Arg(16);

// A long session's cycle, twenty times in one process: from 1 x 1 to
// 16 x 16 over three nodes until every window is drawn, and back to 1 x 1.
// The counters give the first and the last build and the process's
// resident memory after the first and the last cycle: a session stays as
// fast and as large as a new one.
void BM_MxNLayoutCycle(benchmark::State& state)
{
  auto storage = vrex::StandaloneDataStorage::New();
  QvrexMxNMultiWidget widget(nullptr, Qt::WindowFlags(), "mxn");
  if (!ShowHead(widget, storage, state, 3))
    return;
  std::vector<double> builds;
  std::vector<double> residentMB;
  for (auto _ : state)
  {
    QElapsedTimer timer;
    timer.start();
    widget.SetLayout(16, 16);
    if (!SpinUntilDrawn(widget))
      state.SkipWithError("the windows were not drawn within 60 s");
    builds.push_back(timer.elapsed());
    widget.SetLayout(1, 1);
    SpinUntilDrawn(widget);
    state.PauseTiming();
    QApplication::processEvents();
    residentMB.push_back(ResidentMB());
    state.ResumeTiming();
  }
  if (builds.empty())
    return;
  state.counters["first build ms"] = builds.front();
  state.counters["last build ms"] = builds.back();
  state.counters["last / first build"] = builds.back() / builds.front();
  state.counters["MB after first"] = residentMB.front();
  state.counters["MB after last"] = residentMB.back();
}
BENCHMARK(BM_MxNLayoutCycle)->Unit(benchmark::kMillisecond)->Iterations(20);

// From 16 x 16 back to 1 x 1, until the one window is drawn.
void BM_MxNLayoutBackTo1x1(benchmark::State& state)
{
  auto storage = vrex::StandaloneDataStorage::New();
  QvrexMxNMultiWidget widget(nullptr, Qt::WindowFlags(), "mxn");
  if (!ShowHead(widget, storage, state))
    return;
  for (auto _ : state)
  {
    state.PauseTiming();
    widget.SetLayout(16, 16);
    SpinUntilDrawn(widget);
    state.ResumeTiming();
    widget.SetLayout(1, 1);
    SpinUntilDrawn(widget);
  }
}
BENCHMARK(BM_MxNLayoutBackTo1x1)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

int main(int argc, char** argv)
{
  QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
