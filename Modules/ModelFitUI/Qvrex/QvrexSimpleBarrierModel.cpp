/*
 * Presents the constraints of a barrier checker as a flat, editable table. Nothing is cached:
 * data() and rowCount() ask m_Checker at each call, and setData() writes a changed copy of the
 * constraint back to it. Row numbers are the checker's constraint indices, and parameters are
 * stored as indices into m_ParameterNames but exchanged with delegates as names. Changes are
 * announced around the checker calls, so one made to the checker directly does not reach the
 * views.
 */
#include "QvrexSimpleBarrierModel.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace
{
  // These numbers are also the columns the manager widget sets its delegates for.
  // BarrierColumnCount has to stay last, as it is the number of columns.
  enum BarrierColumnIndex
  {
    BarrierParametersColumn = 0,
    BarrierTypeColumn = 1,
    BarrierColumn = 2,
    BarrierWidthColumn = 3,
    BarrierColumnCount = 4
  };

  /** The value as a finite double; false for anything else. */
  bool FiniteNumber(const QVariant& value, double& number)
  {
    bool isNumber = false;
    number = value.toDouble(&isNumber);
    return isNumber && std::isfinite(number);
  }
} // namespace

QvrexSimpleBarrierModel::QvrexSimpleBarrierModel(QObject* parent)
  : QAbstractTableModel(parent)
  , m_Checker(vrex::SimpleBarrierConstraintChecker::New())
{
}

QvrexSimpleBarrierModel::~QvrexSimpleBarrierModel() = default;

void QvrexSimpleBarrierModel::setChecker(vrex::SimpleBarrierConstraintChecker* pChecker,
                                         const ParameterNamesType& names)
{
  // Returning early spares the view a reset, and the modified flag survives. Null never takes this
  // path: it gives a fresh empty checker each time.
  if (pChecker != nullptr && pChecker == m_Checker.GetPointer())
  {
    return;
  }
  beginResetModel();
  // The temporary pointer from New() lives until the end of this statement, so m_Checker has its
  // own reference before that one is dropped.
  m_Checker = pChecker != nullptr ? pChecker : vrex::SimpleBarrierConstraintChecker::New().GetPointer();
  m_ParameterNames = names;
  m_Modified = false;
  endResetModel();
}

void QvrexSimpleBarrierModel::addConstraint()
{
  // Without names no parameter index is known to exist.
  if (m_ParameterNames.empty())
  {
    return;
  }
  // Rows inserted and removed rather than a reset: the list keeps its scroll position and selection.
  const int row = rowCount();
  // The announcement comes before the checker changes and must match it exactly: with two
  // constraints row 2 is announced, and SetLowerBarrier() has to append just one. Otherwise views
  // and checker disagree about the rows.
  beginInsertRows(QModelIndex(), row, row);
  m_Checker->SetLowerBarrier(0, 0.0, 0.0);
  m_Modified = true;
  endInsertRows();
}

void QvrexSimpleBarrierModel::deleteConstraint(const QModelIndex& index)
{
  // Callers may pass an invalid index, as the manager widget does when its table is empty.
  if (!IsInside(index))
  {
    return;
  }
  beginRemoveRows(QModelIndex(), index.row(), index.row());
  m_Checker->DeleteConstraint(static_cast<unsigned int>(index.row()));
  m_Modified = true;
  endRemoveRows();
}

bool QvrexSimpleBarrierModel::isModified() const
{
  return m_Modified;
}

// Guards the checker against bad indices: the row is compared with the present count, so an index
// for row 2 is refused once only two constraints are left. A valid index has no negative row or
// column.
bool QvrexSimpleBarrierModel::IsInside(const QModelIndex& index) const
{
  return index.isValid() && !index.parent().isValid() && index.row() < rowCount() && index.column() < BarrierColumnCount;
}

// Names come in the order of the constraint's own parameter list. The display text and the user
// role both build on this.
QStringList QvrexSimpleBarrierModel::NamesOf(const vrex::SimpleBarrierConstraintChecker::Constraint& constraint) const
{
  QStringList names;
  for (const auto parameter : constraint.parameters)
  {
    // An index without a name (names given for another model) is left out.
    if (parameter < m_ParameterNames.size())
    {
      names << QString::fromStdString(m_ParameterNames[parameter]);
    }
  }
  return names;
}

int QvrexSimpleBarrierModel::rowCount(const QModelIndex& parent) const
{
  // Cells have no children, so a valid parent has no rows.
  return parent.isValid() ? 0 : static_cast<int>(m_Checker->GetNumberOfConstraints());
}

int QvrexSimpleBarrierModel::columnCount(const QModelIndex& parent) const
{
  return parent.isValid() ? 0 : BarrierColumnCount;
}

QVariant QvrexSimpleBarrierModel::data(const QModelIndex& index, int role) const
{
  if (!IsInside(index))
  {
    return QVariant();
  }
  const auto& constraint = m_Checker->GetConstraint(static_cast<unsigned int>(index.row()));
  if (role == Qt::ToolTipRole)
  {
    switch (index.column())
    {
      case BarrierParametersColumn:
        return QStringLiteral("Parameters that are relevant for this constraint. If more then one parameter is "
                              "specified, it is the sum of all parameters.");
      case BarrierTypeColumn:
        return QStringLiteral("Type of boundary constraint.");
      case BarrierColumn:
        return QStringLiteral("Barrier value for the constraint.");
      // IsInside() has limited the column to 0 to 3, so the default is the width column.
      default:
        return QStringLiteral("Width of the penalty zone before the barrier value. Must be >=0.0.");
    }
  }
  if (role == Qt::UserRole)
  {
    return index.column() == BarrierParametersColumn ? QVariant(NamesOf(constraint)) : QVariant();
  }
  if (role != Qt::DisplayRole && role != Qt::EditRole)
  {
    return QVariant();
  }
  switch (index.column())
  {
    case BarrierParametersColumn:
      // The edit role gives the names to choose from, not the current choice. Reading and writing
      // are therefore not symmetric: passing this list back to setData() would select every
      // parameter.
      if (role == Qt::EditRole)
      {
        QStringList all;
        for (const auto& name : m_ParameterNames)
        {
          all << QString::fromStdString(name);
        }
        return all;
      }
      // Display data must be text for every view (a string list converts only with one entry).
      return NamesOf(constraint).join(QStringLiteral(", "));
    case BarrierTypeColumn:
      if (role == Qt::EditRole)
      {
        return constraint.upperBarrier ? 1 : 0;
      }
      return constraint.upperBarrier ? QStringLiteral("upper") : QStringLiteral("lower");
    case BarrierColumn:
      return constraint.barrier;
    default:
      return constraint.width;
  }
}

bool QvrexSimpleBarrierModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
  if (role != Qt::EditRole || !IsInside(index))
  {
    return false;
  }
  // A copy, not a reference: a refused value returns below before SetConstraint(), and the checker
  // has seen nothing of it.
  auto constraint = m_Checker->GetConstraint(static_cast<unsigned int>(index.row()));
  switch (index.column())
  {
    case BarrierParametersColumn:
    {
      const QStringList chosen = value.toStringList();
      constraint.parameters.clear();
      // Walking the model's names, not the chosen ones, gives ascending indices and drops unknown
      // names. With names k1, k2, k3 and the choice "k3", "k1" the result is 0, 2. An empty choice
      // leaves the list empty.
      for (std::size_t i = 0; i < m_ParameterNames.size(); ++i)
      {
        if (chosen.contains(QString::fromStdString(m_ParameterNames[i]), Qt::CaseSensitive))
        {
          constraint.parameters.push_back(static_cast<unsigned int>(i));
        }
      }
      break;
    }
    case BarrierTypeColumn:
      constraint.upperBarrier = value.toInt() == 1;
      break;
    case BarrierColumn:
      if (!FiniteNumber(value, constraint.barrier))
      {
        return false;
      }
      break;
    default:
      // A negative width would weaken the barrier, an infinite one fail every fit.
      if (!FiniteNumber(value, constraint.width) || constraint.width < 0.0)
      {
        return false;
      }
      break;
  }
  // The row changes in place (a reset would send the list back to its top).
  m_Checker->SetConstraint(static_cast<unsigned int>(index.row()), constraint);
  m_Modified = true;
  // Covers the whole row, whichever cell changed. The method needs this-> because the parameter
  // index hides it.
  Q_EMIT dataChanged(this->index(index.row(), 0), this->index(index.row(), BarrierColumnCount - 1));
  return true;
}

QVariant QvrexSimpleBarrierModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
  {
    return QVariant();
  }
  switch (section)
  {
    case BarrierParametersColumn:
      return QStringLiteral("Parameters");
    case BarrierTypeColumn:
      return QStringLiteral("Type");
    case BarrierColumn:
      return QStringLiteral("Value");
    case BarrierWidthColumn:
      return QStringLiteral("Width");
    // Unlike in data(), the section has not been checked before, so the width has its own case and
    // unknown sections get nothing.
    default:
      return QVariant();
  }
}

Qt::ItemFlags QvrexSimpleBarrierModel::flags(const QModelIndex& index) const
{
  if (!IsInside(index))
  {
    return QAbstractTableModel::flags(index);
  }
  // All four columns are editable; which editor opens is up to the column's delegate.
  return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
}
