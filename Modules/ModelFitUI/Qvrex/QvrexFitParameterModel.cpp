/*
 * Presents fits as a read-only Qt model that is a flat table for one fit and a two-level tree for
 * several. The internal id of an index tells the levels apart, and index(), parent(), rowCount()
 * and data() all depend on that encoding. data() finds the fit that belongs to an index and leaves
 * the cell to FitCell, which picks the position from the column and the parameter from the row.
 * Values are read from the parameter images on request and not cached. The setters wrap their
 * change in a model reset because the shape of the table depends on the fits and bookmarks.
 */
#include "QvrexFitParameterModel.h"

#include "vrexModelFitTableExport.h"

#include <vrexModelFitConstants.h>
#include <vrexReadVoxel.h>

#include <iterator>
#include <string>

namespace
{
  // Bookmark k is shown in column 3 + k, so the first bookmark column must stay the last entry and
  // follow the fixed columns without a gap.
  enum ParameterColumnIndex
  {
    ParameterNameColumn = 0,
    ParameterTypeColumn = 1,
    ParameterValueColumn = 2,
    ParameterFirstBookmarkColumn = 3
  };

  // Fitted parameters come first and static ones after them; FitCell splits the row number in the
  // same order.
  int ParameterRowCount(const vrex::modelFit::ModelFitInfo* fit)
  {
    return static_cast<int>(fit->GetParameters().size() + fit->staticParamMap.GetMapSize());
  }

  // Types without a case of their own are shown as plain parameters.
  std::string TypeText(vrex::modelFit::Parameter::Type type)
  {
    using Constants = vrex::ModelFitConstants;
    switch (type)
    {
      case vrex::modelFit::Parameter::Type::Derived:
        return Constants::PARAMETER_TYPE_VALUE_DERIVED_PARAMETER();
      case vrex::modelFit::Parameter::Type::Criterion:
        return Constants::PARAMETER_TYPE_VALUE_CRITERION();
      case vrex::modelFit::Parameter::Type::Evaluation:
        return Constants::PARAMETER_TYPE_VALUE_EVALUATION_PARAMETER();
      default:
        return Constants::PARAMETER_TYPE_VALUE_PARAMETER();
    }
  }

  QString ValueText(double value)
  {
    return QString::fromStdString(vrex::modelFitUI::FormatNumber(value));
  }
} // namespace

QvrexFitParameterModel::QvrexFitParameterModel(QObject* parent)
  : QAbstractTableModel(parent)
{
  // The point type does not clear its coordinates itself, so the value column would read at an
  // undefined position until setCurrentPosition is called.
  m_CurrentPos.Fill(0.0);
}

QvrexFitParameterModel::~QvrexFitParameterModel() = default;

const QvrexFitParameterModel::FitVectorType& QvrexFitParameterModel::getFits() const
{
  return m_Fits;
}

vrex::Point3D QvrexFitParameterModel::getCurrentPosition() const
{
  return m_CurrentPos;
}

const vrex::PointSet* QvrexFitParameterModel::getPositionBookmarks() const
{
  return m_Bookmarks;
}

bool QvrexFitParameterModel::hasSingleFit() const
{
  return m_Fits.size() == 1;
}

std::size_t QvrexFitParameterModel::getBookmarksCount() const
{
  return m_Bookmarks.IsNotNull() ? static_cast<std::size_t>(m_Bookmarks->GetSize(0)) : 0;
}

bool QvrexFitParameterModel::Bookmark(std::size_t k, vrex::Point3D& point, vrex::PointSet::PointIdentifier& id) const
{
  // Ids have gaps once a bookmark is removed, so the k-th point is counted, not looked up as id k;
  // the set may also have shrunk in place since the last reset.
  if (m_Bookmarks.IsNull() || k >= getBookmarksCount())
  {
    return false;
  }
  // The iterator runs over the points of time step 0 in ascending id order. With ids 0, 2 and 5, k
  // = 1 gives the point with id 2.
  auto it = m_Bookmarks->Begin(0);
  std::advance(it, static_cast<std::ptrdiff_t>(k));
  if (it == m_Bookmarks->End(0))
  {
    return false;
  }
  id = it->Index();
  point = it->Value();
  return true;
}

// The number of fits also decides between table and tree, so indexes obtained before this call are
// void afterwards; the reset tells the views so.
void QvrexFitParameterModel::setFits(const FitVectorType& fits)
{
  beginResetModel();
  m_Fits = fits;
  endResetModel();
}

void QvrexFitParameterModel::setCurrentPosition(const vrex::Point3D& currentPos)
{
  beginResetModel();
  m_CurrentPos = currentPos;
  endResetModel();
}

// The set is shared, not copied. Points added or removed in place change columnCount() without a
// reset, which is why Bookmark() checks its range on each call.
void QvrexFitParameterModel::setPositionBookmarks(const vrex::PointSet* bookmarks)
{
  beginResetModel();
  m_Bookmarks = bookmarks;
  endResetModel();
}

QModelIndex QvrexFitParameterModel::index(int row, int column, const QModelIndex& parent) const
{
  // hasIndex tests against rowCount(parent) and columnCount(parent). As rowCount is 0 below a
  // parameter row, the tree cannot get deeper than two levels, and a valid parent here is a fit
  // row.
  if (!hasIndex(row, column, parent))
  {
    return QModelIndex();
  }
  // Root rows carry 0; the parameter rows below fit f carry f + 1.
  return createIndex(row, column, parent.isValid() ? static_cast<quintptr>(parent.row()) + 1 : quintptr(0));
}

QModelIndex QvrexFitParameterModel::parent(const QModelIndex& child) const
{
  if (!child.isValid() || child.internalId() == 0)
  {
    return QModelIndex();
  }
  // Reverses the encoding of index(): id 3 belongs to a row below fit 2, so the parent is root row
  // 2. The parent is given column 0, the one column for which rowCount() reports children.
  return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr(0));
}

QModelIndex QvrexFitParameterModel::sibling(int row, int column, const QModelIndex& index) const
{
  return index.isValid() ? this->index(row, column, parent(index)) : QModelIndex();
}

bool QvrexFitParameterModel::hasChildren(const QModelIndex& parent) const
{
  return rowCount(parent) > 0 && columnCount(parent) > 0;
}

int QvrexFitParameterModel::rowCount(const QModelIndex& parent) const
{
  if (!parent.isValid())
  {
    // A single fit has no row of its own; its parameters move up to the root. Without fits the
    // count is 0.
    return hasSingleFit() ? ParameterRowCount(m_Fits.front()) : static_cast<int>(m_Fits.size());
  }
  // Only the fit rows of several fits have rows below them.
  if (parent.model() != this || parent.internalId() != 0 || parent.column() != 0 || m_Fits.size() < 2 ||
      parent.row() >= static_cast<int>(m_Fits.size()))
  {
    return 0;
  }
  return ParameterRowCount(m_Fits[static_cast<std::size_t>(parent.row())]);
}

// The parent is ignored, so fit rows and parameter rows have the same columns. index() relies on
// this when it checks the columns below a fit.
int QvrexFitParameterModel::columnCount(const QModelIndex&) const
{
  return ParameterFirstBookmarkColumn + static_cast<int>(getBookmarksCount());
}

QVariant QvrexFitParameterModel::data(const QModelIndex& index, int role) const
{
  if (!index.isValid() || index.model() != this)
  {
    return QVariant();
  }
  if (index.internalId() != 0)
  {
    // A nonzero id is the fit number plus one. The check covers an index kept from before the list
    // of fits became shorter.
    const auto fit = static_cast<std::size_t>(index.internalId() - 1);
    return fit < m_Fits.size() ? FitCell(m_Fits[fit], index.row(), index.column(), role) : QVariant();
  }
  if (hasSingleFit())
  {
    return FitCell(m_Fits.front(), index.row(), index.column(), role);
  }
  // From here on the index is a root row of several fits (or of none). Such a row has text in the
  // name column and stays empty in the others.
  if (index.row() >= static_cast<int>(m_Fits.size()) || index.column() != ParameterNameColumn)
  {
    return QVariant();
  }
  const auto& fit = m_Fits[static_cast<std::size_t>(index.row())];
  if (role == Qt::ToolTipRole)
  {
    return QStringLiteral("Name (UID) of the fit.");
  }
  if (role == Qt::DisplayRole || role == Qt::EditRole)
  {
    return QString::fromStdString(fit->fitName + "(" + fit->uid + ")");
  }
  return QVariant();
}

QVariant QvrexFitParameterModel::FitCell(const vrex::modelFit::ModelFitInfo* fit, int row, int column, int role) const
{
  // Tool tips depend on the column alone, so they are answered before row and position are
  // examined.
  if (role == Qt::ToolTipRole)
  {
    switch (column)
    {
      case ParameterNameColumn:
        return QStringLiteral("Name of the parameter.");
      case ParameterTypeColumn:
        return QStringLiteral("Type of the parameter.");
      default:
        return QStringLiteral("Value of a (static) fit parameter");
    }
  }
  if ((role != Qt::DisplayRole && role != Qt::EditRole) || row < 0 || column < 0)
  {
    return QVariant();
  }
  // The position of a value column; the cells of a bookmark the set no longer holds are empty.
  vrex::Point3D position = m_CurrentPos;
  // Columns below the first bookmark keep the current position. Column 4, for example, asks for
  // bookmark 1, and Bookmark() overwrites the position with that point.
  if (column >= ParameterFirstBookmarkColumn)
  {
    vrex::PointSet::PointIdentifier id = 0;
    if (!Bookmark(static_cast<std::size_t>(column - ParameterFirstBookmarkColumn), position, id))
    {
      return QVariant();
    }
  }
  const auto parameters = fit->GetParameters();
  if (static_cast<std::size_t>(row) < parameters.size())
  {
    const auto& parameter = parameters[static_cast<std::size_t>(row)];
    switch (column)
    {
      case ParameterNameColumn:
        return QString::fromStdString(parameter->name);
      case ParameterTypeColumn:
        return QString::fromStdString(TypeText(parameter->type));
      default:
        return ValueText(vrex::ReadVoxel(parameter->image, position, 0, true));
    }
  }
  auto staticEntry = fit->staticParamMap.begin();
  // Rows past the fitted parameters count on into the static ones: with 3 fitted parameters, row 4
  // is static entry 1. The subtraction cannot wrap, because smaller rows have returned above.
  const auto staticRow = static_cast<std::size_t>(row) - parameters.size();
  if (staticRow >= fit->staticParamMap.GetMapSize())
  {
    return QVariant();
  }
  std::advance(staticEntry, static_cast<std::ptrdiff_t>(staticRow));
  switch (column)
  {
    case ParameterNameColumn:
      return QString::fromStdString(staticEntry->first);
    case ParameterTypeColumn:
      return QStringLiteral("static");
    default:
      // A static parameter shows its first value at every position, current or bookmarked; further
      // values are not displayed, and an empty list gives an empty cell.
      return staticEntry->second.empty() ? QVariant() : QVariant(ValueText(staticEntry->second.front()));
  }
}

bool QvrexFitParameterModel::setData(const QModelIndex&, const QVariant&, int)
{
  return false;
}

QVariant QvrexFitParameterModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0)
  {
    return QVariant();
  }
  switch (section)
  {
    case ParameterNameColumn:
      return QStringLiteral("Name");
    case ParameterTypeColumn:
      return QStringLiteral("Type");
    case ParameterValueColumn:
      return QStringLiteral("Value");
    default:
      break;
  }
  // Sections from 3 on are bookmarks. The header shows the id of the point, which can differ from
  // its place in the order: after removals, section 3 may well carry id 2.
  vrex::Point3D point;
  vrex::PointSet::PointIdentifier id = 0;
  if (!Bookmark(static_cast<std::size_t>(section - ParameterFirstBookmarkColumn), point, id))
  {
    return QVariant();
  }
  using vrex::modelFitUI::FormatNumber;
  return QString::fromStdString("Value @ Pos " + std::to_string(id) + " (" + FormatNumber(point[0], 3) + "|" +
                                FormatNumber(point[1], 3) + "|" + FormatNumber(point[2], 3) + ")");
}

Qt::ItemFlags QvrexFitParameterModel::flags(const QModelIndex& index) const
{
  return QAbstractItemModel::flags(index);
}
