/*
 * Shows the curves of a fit plot as a read-only table with an index column, an x column and one
 * column per curve. SetPlotData takes a deep copy and CollectColumns flattens it into m_Columns,
 * the list from which the counts, cells, headers and curve lookups are answered. The entries of
 * m_Columns refer to the stored plot data, so the two must be replaced together within one model
 * reset.
 */
#include "QvrexFitPlotDataModel.h"

#include "vrexModelFitTableExport.h"

#include <vrexException.h>

namespace
{
  /** A collection of new curves with the same names and values; empty for null. */
  vrex::PlotDataCurveCollection::Pointer DeepCopy(const vrex::PlotDataCurveCollection* collection)
  {
    auto copy = vrex::PlotDataCurveCollection::New();
    if (collection != nullptr)
    {
      for (auto it = collection->Begin(); it != collection->End(); ++it)
      {
        auto curve = vrex::PlotDataCurve::New();
        // A null entry still gets a new, empty curve under its name. Columns therefore have a
        // curve to ask for values, which rowCount() and data() do without a null test.
        if (it.Value().IsNotNull())
        {
          curve->SetValues(it.Value()->GetValues());
        }
        copy->InsertElement(it.Index(), curve);
      }
    }
    return copy;
  }

  QString Number(double value)
  {
    return QString::fromStdString(vrex::modelFitUI::FormatNumber(value));
  }
} // namespace

QvrexFitPlotDataModel::QvrexFitPlotDataModel(QObject* parent)
  : QAbstractTableModel(parent)
{
}

QvrexFitPlotDataModel::~QvrexFitPlotDataModel() = default;

const vrex::ModelFitPlotData* QvrexFitPlotDataModel::GetPlotData() const
{
  return &m_PlotData;
}

const std::string& QvrexFitPlotDataModel::GetXName() const
{
  return m_XName;
}

// The copy is completed before the reset starts, so an exception while copying leaves the old
// table in place and no reset open.
void QvrexFitPlotDataModel::SetPlotData(const vrex::ModelFitPlotData* data)
{
  if (data == nullptr)
  {
    vrexThrow() << "Cannot set plot data of the plot data table: the passed plot data is null.";
  }
  // Deep, so that the caller's later changes to its collections do not reach the table unnoticed.
  vrex::ModelFitPlotData copy;
  copy.currentPositionPlots = DeepCopy(data->currentPositionPlots);
  copy.staticPlots = DeepCopy(data->staticPlots);
  for (const auto& [id, entry] : data->positionalPlots)
  {
    copy.positionalPlots[id] = { entry.first, DeepCopy(entry.second) };
  }
  beginResetModel();
  m_PlotData = copy;
  // Must follow the assignment: the columns keep addresses of entries in
  // m_PlotData.positionalPlots, and those of the local copy would dangle after the return.
  CollectColumns();
  endResetModel();
}

void QvrexFitPlotDataModel::SetXName(const std::string& xName)
{
  beginResetModel();
  m_XName = xName;
  endResetModel();
}

// Sets the column order: current position, then the positional plots in map order, then the static
// plots. The interpolated signal is left out of the table in each group. Columns with a null
// position belong to no bookmarked point.
void QvrexFitPlotDataModel::CollectColumns()
{
  m_Columns.clear();
  const std::string interpolated = vrex::MODEL_FIT_PLOT_INTERPOLATED_SIGNAL_NAME();
  const auto collect = [&](const vrex::PlotDataCurveCollection* collection,
                           const vrex::ModelFitPlotData::PositionalCollectionMap::value_type* position) {
    for (auto it = collection->Begin(); it != collection->End(); ++it)
    {
      if (it.Index() != interpolated)
      {
        m_Columns.push_back({ it.Index(), it.Value(), position });
      }
    }
  };
  collect(m_PlotData.currentPositionPlots, nullptr);
  for (const auto& entry : m_PlotData.positionalPlots)
  {
    collect(entry.second.second, &entry);
  }
  collect(m_PlotData.staticPlots, nullptr);
}

QvrexFitPlotDataModel::CurveEntry QvrexFitPlotDataModel::GetCurveByColumn(int column) const
{
  // Columns 0 and 1 are not curves and fall back to the first one, which supplies the x values.
  // Column 4 gives entry 2. Without a matching entry the result is an empty name and a null curve.
  const int curve = column < 2 ? 0 : column - 2;
  if (curve < 0 || curve >= static_cast<int>(m_Columns.size()))
  {
    return { std::string(), nullptr };
  }
  return { m_Columns[static_cast<std::size_t>(curve)].name, m_Columns[static_cast<std::size_t>(curve)].curve };
}

const vrex::ModelFitPlotData::PositionalCollectionMap::value_type* QvrexFitPlotDataModel::GetPositionalCurvePoint(
  const vrex::PlotDataCurve* curve) const
{
  // Curves are compared by address, since the same name can occur at several positions. The result
  // points into m_PlotData and is void after the next SetPlotData; null means an unknown curve or
  // one without a position.
  for (const auto& column : m_Columns)
  {
    if (column.curve == curve && column.position != nullptr)
    {
      return column.position;
    }
  }
  return nullptr;
}

int QvrexFitPlotDataModel::rowCount(const QModelIndex& parent) const
{
  if (parent.isValid() || m_Columns.empty())
  {
    return 0;
  }
  // The first curve sets the number of rows. Longer curves are cut off at that length, and shorter
  // ones leave empty cells at the end.
  return static_cast<int>(m_Columns.front().curve->GetValues().size());
}

int QvrexFitPlotDataModel::columnCount(const QModelIndex& parent) const
{
  // The index and x columns exist even without curves, when rowCount() is 0.
  return parent.isValid() ? 0 : 2 + static_cast<int>(m_Columns.size());
}

QVariant QvrexFitPlotDataModel::data(const QModelIndex& index, int role) const
{
  // The row test also covers the case without curves: there are no rows then, so GetCurveByColumn
  // below cannot return a null curve.
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
  {
    return QVariant();
  }
  if (role == Qt::ToolTipRole)
  {
    switch (index.column())
    {
      case 0:
        return QStringLiteral("Index in plot.");
      case 1:
        return QStringLiteral("x value in plot.");
      default:
        return QStringLiteral("This is a value of the respective curve.");
    }
  }
  if (role != Qt::DisplayRole && role != Qt::EditRole)
  {
    return QVariant();
  }
  const auto row = static_cast<std::size_t>(index.row());
  if (index.column() == 0)
  {
    return QString::number(index.row());
  }
  const auto& values = GetCurveByColumn(index.column()).second->GetValues();
  if (row >= values.size())
  {
    return QVariant();
  }
  // The x column shows the x values of the first curve for the whole table. A curve sampled at
  // other x values is still listed by point number, not aligned to them.
  return Number(index.column() == 1 ? values[row].first : values[row].second);
}

bool QvrexFitPlotDataModel::setData(const QModelIndex&, const QVariant&, int)
{
  return false;
}

QVariant QvrexFitPlotDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
  {
    return QVariant();
  }
  if (section == 0)
  {
    return QStringLiteral("#");
  }
  if (section == 1)
  {
    return QString::fromStdString(m_XName);
  }
  // Sections 0 and 1 are handled above and the upper bound was tested first, so section - 2 is a
  // valid entry: section 2 is the first curve.
  const Column& column = m_Columns[static_cast<std::size_t>(section - 2)];
  std::string header = column.name;
  // Curves of different positions can share a name; the added position name keeps their headers
  // apart.
  if (column.position != nullptr)
  {
    header += " @ " + vrex::ModelFitPlotData::GetPositionalCollectionName(*column.position);
  }
  return QString::fromStdString(header);
}

Qt::ItemFlags QvrexFitPlotDataModel::flags(const QModelIndex& index) const
{
  return QAbstractItemModel::flags(index);
}
