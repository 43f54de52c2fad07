#ifndef QVREX_FIT_PLOT_DATA_MODEL_H
#define QVREX_FIT_PLOT_DATA_MODEL_H

#include "vrexModelFitUIExports.h"

#include <vrexModelFitPlotData.h>

#include <QAbstractTableModel>

#include <string>
#include <utility>
#include <vector>

/** The curves of the fit inspector's plot as numbers, one row per point of the first curve:
 * column 0 the row number, column 1 the first curve's x, then one column per curve (the curves at
 * the current position, those of each bookmark in id order with " @ Pos. #<id>" in their header,
 * then the static curves; within a collection by name; interpolated signals left out). The model
 * keeps a deep copy of the plot data, so the caller may change its collections afterwards.
 * Read-only; every setter resets the model. GUI thread only. */
class VREXMODELFITUI_EXPORT QvrexFitPlotDataModel : public QAbstractTableModel
{
  Q_OBJECT

public:
  using CurveEntry = std::pair<std::string, const vrex::PlotDataCurve*>;

  explicit QvrexFitPlotDataModel(QObject* parent = nullptr);
  ~QvrexFitPlotDataModel() override;

  /** The model's own copy. */
  const vrex::ModelFitPlotData* GetPlotData() const;
  const std::string& GetXName() const;
  /** The (name, curve) of a column (columns 0 and 1: the first curve); a null curve when there is
   * none. */
  CurveEntry GetCurveByColumn(int column) const;
  /** The entry of the bookmark collection the curve belongs to; null when it belongs to none. */
  const vrex::ModelFitPlotData::PositionalCollectionMap::value_type* GetPositionalCurvePoint(
    const vrex::PlotDataCurve* curve) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

public Q_SLOTS:
  /** Copies the collections and their curves (a null collection counts as empty). A null pointer
   * throws vrex::Exception and changes nothing. */
  void SetPlotData(const vrex::ModelFitPlotData* data);
  void SetXName(const std::string& xName);

private:
  struct Column
  {
    std::string name;
    const vrex::PlotDataCurve* curve;
    const vrex::ModelFitPlotData::PositionalCollectionMap::value_type* position; // null: not positional
  };
  void CollectColumns();

  vrex::ModelFitPlotData m_PlotData;
  std::string m_XName;
  std::vector<Column> m_Columns;
};

#endif
