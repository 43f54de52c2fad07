#ifndef VREXMODELFITPLOTDATA_H
#define VREXMODELFITPLOTDATA_H

#include "vrexModelFitInfo.h"
#include "vrexModelParameterizerBase.h"

#include <vrexPoint.h>

#include <itkMapContainer.h>

#include <map>
#include <utility>

namespace vrex
{
// A curve of (x, y) points.
class VREXMODELFIT_EXPORT PlotDataCurve : public itk::Object
{
public:
  vrexClassMacro(PlotDataCurve, itk::Object);
  vrexNewMacro(Self);

  using ValuesType = std::vector<std::pair<double, double>>;

  const ValuesType& GetValues() const { return m_Values; }
  void SetValues(const ValuesType& values);
  void Reset();

protected:
  PlotDataCurve();
  ~PlotDataCurve() override;

private:
  ValuesType m_Values;
};

using PlotDataCurveCollection = itk::MapContainer<std::string, PlotDataCurve::Pointer>;

VREXMODELFIT_EXPORT std::string MODEL_FIT_PLOT_SAMPLE_NAME();              // "Sample"
VREXMODELFIT_EXPORT std::string MODEL_FIT_PLOT_SIGNAL_NAME();              // "Signal"
VREXMODELFIT_EXPORT std::string MODEL_FIT_PLOT_INTERPOLATED_SIGNAL_NAME(); // "Interpolated signal"

// The plot data of a fit inspection: the curves at the current position,
// at bookmarked positions (by point id) and the position-independent
// (static) curves. The default constructor creates empty current-position
// and static collections; copies share the collections.
class VREXMODELFIT_EXPORT ModelFitPlotData
{
public:
  using PositionalCollectionMap = std::map<std::uint64_t, std::pair<Point3D, PlotDataCurveCollection::Pointer>>;

  ModelFitPlotData();

  PlotDataCurveCollection::Pointer currentPositionPlots;
  PositionalCollectionMap positionalPlots;
  PlotDataCurveCollection::Pointer staticPlots;

  // The curve under the sample, signal or interpolated-signal name; null
  // when absent or for a null collection.
  static const PlotDataCurve* GetSamplePlot(const PlotDataCurveCollection* collection);
  static const PlotDataCurve* GetSignalPlot(const PlotDataCurveCollection* collection);
  static const PlotDataCurve* GetInterpolatedSignalPlot(const PlotDataCurveCollection* collection);

  // Smallest and largest x (y) over every curve, NaN values skipped; both
  // NaN when there is no value.
  std::pair<double, double> GetXMinMax() const;
  std::pair<double, double> GetYMinMax() const;

  // "Pos. #<id>" — the name of a bookmark's collection.
  static std::string GetPositionalCollectionName(const PositionalCollectionMap::value_type& entry);
};

// The samples of image at the world position, one (grid[t], value) per time
// step; an empty curve outside the image. grid must have one value per
// step (else empty).
VREXMODELFIT_EXPORT PlotDataCurve::Pointer GenerateImageSamplePlotData(const Point3D& position,
                                                                       const Image* image,
                                                                       const ModelTraitsInterface::TimeGridType& grid);
// The fitted model curve at the position on grid: the parameters are read
// from the fit's parameter images at the position, the model from the
// parameterizer at that voxel. Empty outside the images or when a value is
// missing; never throws for a position.
VREXMODELFIT_EXPORT PlotDataCurve::Pointer GenerateModelSignalPlotData(const Point3D& position,
                                                                       const modelFit::ModelFitInfo* fit,
                                                                       const ModelTraitsInterface::TimeGridType& grid,
                                                                       const ModelParameterizerBase* parameterizer);
// One curve per input-data entry of the fit ("ROI", "AIF", ...): entry <key>
// over the fit's static parameter "<key>TimeGrid" when it has one, else over
// grid (entries whose length fits neither are left out).
VREXMODELFIT_EXPORT PlotDataCurveCollection::Pointer GenerateAdditionalModelFitPlotData(
  const Point3D& position, const modelFit::ModelFitInfo* fit, const ModelTraitsInterface::TimeGridType& grid);
// factor - 1 evenly spaced points between each pair of grid points, plus
// the grid points themselves; the grid itself for factor <= 1 or fewer than
// two points.
VREXMODELFIT_EXPORT ModelTraitsInterface::TimeGridType GenerateSupersampledTimeGrid(
  const ModelTraitsInterface::TimeGridType& grid, unsigned int factor);
} // namespace vrex

#endif
