// Plot data of inspector size (the current position and 20 bookmarks, each with three curves of 400
// points, plus "ROI" and "AIF"): the plot data table's SetPlotData (the deep copy and the model
// reset) and its text build, against a plain loop that formats the same numbers with
// QString::number. A crosshair move in the fit inspector costs one SetPlotData.
#include "QvrexFitPlotDataModel.h"
#include "vrexModelFitTableExport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QString>

namespace
{
  constexpr int Points = 400;
  constexpr int Bookmarks = 20;

  vrex::PlotDataCurveCollection::Pointer ThreeCurves(double shift)
  {
    auto collection = vrex::PlotDataCurveCollection::New();
    for (const char* name : { "Sample", "Signal", "Interpolated signal" })
    {
      vrex::PlotDataCurve::ValuesType values;
      for (int i = 0; i < Points; ++i)
      {
        values.emplace_back(0.5 * i, shift + 0.001 * i * i);
      }
      auto curve = vrex::PlotDataCurve::New();
      curve->SetValues(values);
      collection->InsertElement(name, curve);
    }
    return collection;
  }

  const vrex::ModelFitPlotData& InspectorPlotData()
  {
    static vrex::ModelFitPlotData data;
    static bool made = false;
    if (!made)
    {
      made = true;
      data.currentPositionPlots = ThreeCurves(0.0);
      for (int b = 0; b < Bookmarks; ++b)
      {
        vrex::Point3D point;
        point.Fill(b);
        data.positionalPlots[static_cast<std::uint64_t>(b)] = { point, ThreeCurves(b + 1.0) };
      }
      auto statics = ThreeCurves(-1.0);
      statics->InsertElement("ROI", statics->ElementAt("Sample"));
      statics->InsertElement("AIF", statics->ElementAt("Signal"));
      statics->DeleteIndex("Sample");
      statics->DeleteIndex("Signal");
      statics->DeleteIndex("Interpolated signal");
      data.staticPlots = statics;
    }
    return data;
  }

  void BM_SetPlotData(benchmark::State& state)
  {
    QvrexFitPlotDataModel model;
    model.SetXName("Time [s]");
    for (auto _ : state)
    {
      model.SetPlotData(&InspectorPlotData());
      benchmark::DoNotOptimize(model.columnCount());
    }
  }

  void BM_PlotDataText(benchmark::State& state)
  {
    QvrexFitPlotDataModel model;
    model.SetXName("Time [s]");
    model.SetPlotData(&InspectorPlotData());
    std::size_t bytes = 0;
    for (auto _ : state)
    {
      const std::string text = vrex::modelFitUI::TableToCsv(model, "");
      bytes = text.size();
      benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
  }

  // The same numbers (row number, x, and one y per curve and row) formatted in a plain loop.
  void BM_PlainFormatting(benchmark::State& state)
  {
    const auto& data = InspectorPlotData();
    std::vector<const vrex::PlotDataCurve*> curves;
    const auto collect = [&curves](const vrex::PlotDataCurveCollection* collection) {
      for (auto it = collection->Begin(); it != collection->End(); ++it)
        if (it.Index() != "Interpolated signal")
          curves.push_back(it.Value());
    };
    collect(data.currentPositionPlots);
    for (const auto& entry : data.positionalPlots)
      collect(entry.second.second);
    collect(data.staticPlots);
    for (auto _ : state)
    {
      QString text;
      for (int row = 0; row < Points; ++row)
      {
        text += QString::number(row);
        text += QString::number(curves.front()->GetValues()[row].first, 'g', 6);
        for (const auto* curve : curves)
          text += QString::number(curve->GetValues()[row].second, 'g', 6);
      }
      benchmark::DoNotOptimize(text.data());
    }
    state.counters["curves"] = static_cast<double>(curves.size());
  }
} // namespace

BENCHMARK(BM_SetPlotData)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlotDataText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainFormatting)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
