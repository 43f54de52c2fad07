#include "vrexModelFitPlotData.h"

#include "vrexReadVoxel.h"

#include <cmath>
#include <limits>

namespace vrex
{
PlotDataCurve::PlotDataCurve() = default;
PlotDataCurve::~PlotDataCurve() = default;

void PlotDataCurve::SetValues(const ValuesType& values)
{
  m_Values = values;
  this->Modified();
}

void PlotDataCurve::Reset()
{
  m_Values.clear();
  this->Modified();
}

std::string MODEL_FIT_PLOT_SAMPLE_NAME()
{
  return "Sample";
}

std::string MODEL_FIT_PLOT_SIGNAL_NAME()
{
  return "Signal";
}

std::string MODEL_FIT_PLOT_INTERPOLATED_SIGNAL_NAME()
{
  return "Interpolated signal";
}

ModelFitPlotData::ModelFitPlotData()
  : currentPositionPlots(PlotDataCurveCollection::New())
  , staticPlots(PlotDataCurveCollection::New())
{
}

namespace
{
const PlotDataCurve* FindCurve(const PlotDataCurveCollection* collection, const std::string& name)
{
  if (!collection)
    return nullptr;
  const auto found = collection->CastToSTLConstContainer().find(name);
  return found == collection->CastToSTLConstContainer().end() ? nullptr : found->second.GetPointer();
}

template <class Select>
std::pair<double, double> MinMax(const ModelFitPlotData& data, Select select)
{
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  const auto visit = [&](const PlotDataCurveCollection* collection) {
    if (!collection)
      return;
    for (const auto& [name, curve] : collection->CastToSTLConstContainer())
    {
      if (!curve)
        continue;
      for (const auto& point : curve->GetValues())
      {
        const double value = select(point);
        if (std::isnan(value))
          continue;
        low = std::min(low, value);
        high = std::max(high, value);
      }
    }
  };
  visit(data.currentPositionPlots);
  visit(data.staticPlots);
  for (const auto& entry : data.positionalPlots)
    visit(entry.second.second);
  if (low > high)
    return { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN() };
  return { low, high };
}

PlotDataCurve::Pointer MakeCurve(const ModelTraitsInterface::TimeGridType& x, const itk::Array<double>& y)
{
  auto curve = PlotDataCurve::New();
  PlotDataCurve::ValuesType values;
  for (unsigned int i = 0; i < x.GetSize() && i < y.GetSize(); ++i)
    values.emplace_back(x[i], y[i]);
  curve->SetValues(values);
  return curve;
}
} // namespace

const PlotDataCurve* ModelFitPlotData::GetSamplePlot(const PlotDataCurveCollection* collection)
{
  return FindCurve(collection, MODEL_FIT_PLOT_SAMPLE_NAME());
}

const PlotDataCurve* ModelFitPlotData::GetSignalPlot(const PlotDataCurveCollection* collection)
{
  return FindCurve(collection, MODEL_FIT_PLOT_SIGNAL_NAME());
}

const PlotDataCurve* ModelFitPlotData::GetInterpolatedSignalPlot(const PlotDataCurveCollection* collection)
{
  return FindCurve(collection, MODEL_FIT_PLOT_INTERPOLATED_SIGNAL_NAME());
}

std::pair<double, double> ModelFitPlotData::GetXMinMax() const
{
  return MinMax(*this, [](const std::pair<double, double>& point) { return point.first; });
}

std::pair<double, double> ModelFitPlotData::GetYMinMax() const
{
  return MinMax(*this, [](const std::pair<double, double>& point) { return point.second; });
}

std::string ModelFitPlotData::GetPositionalCollectionName(const PositionalCollectionMap::value_type& entry)
{
  return "Pos. #" + std::to_string(entry.first);
}

PlotDataCurve::Pointer GenerateImageSamplePlotData(const Point3D& position,
                                                   const Image* image,
                                                   const ModelTraitsInterface::TimeGridType& grid)
{
  auto curve = PlotDataCurve::New();
  if (!image || !image->IsInitialized() || grid.GetSize() != image->GetTimeSteps())
    return curve;
  itk::Array<double> values(grid.GetSize());
  for (unsigned int t = 0; t < grid.GetSize(); ++t)
  {
    values[t] = ReadVoxel(image, position, t, true);
    if (std::isnan(values[t]) && t == 0)
      return curve;
  }
  return MakeCurve(grid, values);
}

PlotDataCurve::Pointer GenerateModelSignalPlotData(const Point3D& position,
                                                   const modelFit::ModelFitInfo* fit,
                                                   const ModelTraitsInterface::TimeGridType& grid,
                                                   const ModelParameterizerBase* parameterizer)
{
  auto curve = PlotDataCurve::New();
  if (!fit || !parameterizer)
    return curve;
  const auto names = parameterizer->GetParameterNames();
  ModelBase::ParametersType parameters(static_cast<unsigned int>(names.size()));
  const Image* reference = nullptr;
  for (unsigned int i = 0; i < names.size(); ++i)
  {
    const auto parameter = fit->GetParameter(names[i], modelFit::Parameter::Type::Parameter);
    if (!parameter || !parameter->image)
      return curve;
    parameters[i] = ReadVoxel(parameter->image, position, 0, true);
    if (std::isnan(parameters[i]))
      return curve;
    reference = parameter->image;
  }
  try
  {
    Point3D continuous;
    itk::Index<3> index;
    index.Fill(0);
    if (reference)
    {
      reference->GetGeometry(0)->WorldToIndex(position, continuous);
      for (unsigned int axis = 0; axis < 3; ++axis)
        index[axis] = static_cast<itk::IndexValueType>(std::floor(continuous[axis] + 0.5));
    }
    const ModelBase::Pointer model = parameterizer->GenerateParameterizedModel(index);
    model->SetTimeGrid(grid);
    return MakeCurve(grid, model->GetSignal(parameters));
  }
  catch (const std::exception&)
  {
    // A model that cannot be evaluated has no curve to show.
    return curve;
  }
}

PlotDataCurveCollection::Pointer GenerateAdditionalModelFitPlotData(const Point3D&,
                                                                    const modelFit::ModelFitInfo* fit,
                                                                    const ModelTraitsInterface::TimeGridType& grid)
{
  auto collection = PlotDataCurveCollection::New();
  if (!fit)
    return collection;
  for (const auto& [key, values] : fit->inputData.GetLookupTable())
  {
    ModelTraitsInterface::TimeGridType x = grid;
    const std::string gridName = key + "TimeGrid";
    if (fit->staticParamMap.Contains(gridName))
    {
      const auto& own = fit->staticParamMap.Get(gridName);
      x = ModelTraitsInterface::TimeGridType(static_cast<unsigned int>(own.size()));
      for (unsigned int i = 0; i < own.size(); ++i)
        x[i] = own[i];
    }
    if (x.GetSize() != values.size())
      continue;
    itk::Array<double> y(static_cast<unsigned int>(values.size()));
    for (unsigned int i = 0; i < values.size(); ++i)
      y[i] = values[i];
    collection->InsertElement(key, MakeCurve(x, y));
  }
  return collection;
}

ModelTraitsInterface::TimeGridType GenerateSupersampledTimeGrid(const ModelTraitsInterface::TimeGridType& grid,
                                                                unsigned int factor)
{
  if (factor <= 1 || grid.GetSize() < 2)
    return grid;
  ModelTraitsInterface::TimeGridType result((grid.GetSize() - 1) * factor + 1);
  unsigned int out = 0;
  for (unsigned int i = 0; i + 1 < grid.GetSize(); ++i)
    for (unsigned int k = 0; k < factor; ++k)
      result[out++] = grid[i] + (grid[i + 1] - grid[i]) * k / factor;
  result[out] = grid[grid.GetSize() - 1];
  return result;
}
} // namespace vrex
