/*
 * Keeps start values in two layers: a scalar for each parameter, and a map from row to image node
 * that overrides it. A key in the map makes a row an image row, and a null node under the key
 * means the image is still to be chosen. Scalars stay stored beneath image rows, so they reappear
 * when the key goes. Edits arrive through setData and SetRowData, while
 * getInitialParametrizationDelegate joins both layers into one delegate.
 */
#include "QvrexInitialValuesModel.h"

#include <vrexException.h>
#include <vrexImage.h>
#include <vrexImageBasedParameterizationDelegate.h>

#include <cmath>

namespace
{
  enum InitialValueColumnIndex
  {
    // The manager widget attaches its delegates to columns 1 and 2 by number, so these values and
    // that code must change together.
    InitialNameColumn = 0,
    InitialTypeColumn = 1,
    InitialValueColumn = 2,
    InitialColumnCount = 3
  };

  bool HoldsImage(const vrex::DataNode* node)
  {
    return node != nullptr && dynamic_cast<const vrex::Image*>(node->GetData()) != nullptr;
  }
} // namespace

QvrexInitialValuesModel::QvrexInitialValuesModel(QObject* parent)
  : QAbstractTableModel(parent)
{
}

QvrexInitialValuesModel::~QvrexInitialValuesModel() = default;

// With 3 names, lower_bound(3) finds the first key of 3 or more, so image choices for rows 0 to 2
// stay and one for row 4 goes.
void QvrexInitialValuesModel::setInitialValues(const ParameterNamesType& names, const ParametersType& values)
{
  // Checked before beginResetModel, so the exception cannot leave a reset open. data() relies on
  // the equal lengths: rowCount counts the values, yet the same row indexes the names.
  if (names.size() != values.GetSize())
  {
    vrexThrow() << "Error. Cannot set initial value model. Passed parameter names vector and default values vector "
                   "have different size.";
  }
  beginResetModel();
  m_ParameterNames = names;
  m_Values = values;
  // A choice without its row could neither be seen nor fixed, yet would keep the values invalid.
  m_ParameterImageMap.erase(m_ParameterImageMap.lower_bound(names.size()), m_ParameterImageMap.end());
  m_Modified = false;
  endResetModel();
}

void QvrexInitialValuesModel::setInitialValues(const ParameterNamesType& names)
{
  ParametersType values(static_cast<unsigned int>(names.size()));
  values.Fill(0.0);
  setInitialValues(names, values);
}

void QvrexInitialValuesModel::addInitialParameterImage(const vrex::DataNode* node, std::size_t paramIndex)
{
  if (node == nullptr)
  {
    vrexThrow() << "Try to set a null ptr as initial value source image.";
  }
  if (!HoldsImage(node))
  {
    vrexThrow() << "Error. Passed node does not contain an image.";
  }
  beginResetModel();
  // An index beyond the present rows is stored too; the next setInitialValues keeps it if there
  // are then enough names and drops it otherwise.
  m_ParameterImageMap[paramIndex] = node;
  endResetModel();
}

void QvrexInitialValuesModel::resetInitialParameterImage()
{
  beginResetModel();
  m_ParameterImageMap.clear();
  endResetModel();
}

QvrexInitialValuesModel::ParametersType QvrexInitialValuesModel::getInitialValues() const
{
  return m_Values;
}

vrex::InitialParameterizationDelegateBase::Pointer QvrexInitialValuesModel::getInitialParametrizationDelegate() const
{
  auto delegate = vrex::ImageBasedParameterizationDelegate::New();
  delegate->SetInitialParameterization(m_Values);
  for (const auto& [index, node] : m_ParameterImageMap)
  {
    // A row still waiting for its image adds none here, so the delegate gets only its scalar;
    // hasValidInitialValues tells the caller beforehand.
    if (node.IsNotNull())
    {
      delegate->AddInitialParameterImage(dynamic_cast<const vrex::Image*>(node->GetData()), index);
    }
  }
  return delegate.GetPointer();
}

bool QvrexInitialValuesModel::hasValidInitialValues() const
{
  for (const auto& entry : m_ParameterImageMap)
  {
    if (entry.second.IsNull())
    {
      return false;
    }
  }
  return true;
}

bool QvrexInitialValuesModel::isModified() const
{
  // An accepted setData sets this and setInitialValues clears it; adding or resetting images
  // leaves it alone.
  return m_Modified;
}

const vrex::DataNode* QvrexInitialValuesModel::getInitialParameterImageNode(std::size_t paramIndex) const
{
  const auto found = m_ParameterImageMap.find(paramIndex);
  // Null has two meanings here, a scalar row or an image row without a choice; IsImageRow tells
  // them apart.
  return found != m_ParameterImageMap.end() ? found->second.GetPointer() : nullptr;
}

bool QvrexInitialValuesModel::IsImageRow(std::size_t row) const
{
  return m_ParameterImageMap.count(row) > 0;
}

int QvrexInitialValuesModel::rowCount(const QModelIndex& parent) const
{
  return parent.isValid() ? 0 : static_cast<int>(m_Values.GetSize());
}

int QvrexInitialValuesModel::columnCount(const QModelIndex& parent) const
{
  return parent.isValid() ? 0 : InitialColumnCount;
}

QVariant QvrexInitialValuesModel::data(const QModelIndex& index, int role) const
{
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= InitialColumnCount)
  {
    return QVariant();
  }
  const auto row = static_cast<std::size_t>(index.row());
  const bool isImage = IsImageRow(row);
  if (role == Qt::ToolTipRole)
  {
    switch (index.column())
    {
      case InitialNameColumn:
        return QStringLiteral("Name of the parameter.");
      case InitialTypeColumn:
        return QStringLiteral("type of the inital value.");
      default:
        return QStringLiteral("Initial values for the parameter.");
    }
  }
  if (role == Qt::UserRole)
  {
    return index.column() == InitialValueColumn ? QVariant(isImage ? 1 : 0) : QVariant();
  }
  if (role != Qt::DisplayRole && role != Qt::EditRole)
  {
    return QVariant();
  }
  switch (index.column())
  {
    case InitialNameColumn:
      return QString::fromStdString(m_ParameterNames[row]);
    case InitialTypeColumn:
      if (role == Qt::EditRole)
      {
        // These numbers match the order of the choices in the type delegate, scalar first and
        // image second.
        return isImage ? 1 : 0;
      }
      return isImage ? QStringLiteral("image") : QStringLiteral("scalar");
    default:
      if (!isImage)
      {
        return m_Values[static_cast<unsigned int>(row)];
      }
      if (const vrex::DataNode* node = getInitialParameterImageNode(row))
      {
        return QString::fromStdString(node->GetName());
      }
      return QStringLiteral("Invalid. Select image.");
  }
}

bool QvrexInitialValuesModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
  if (role != Qt::EditRole || !index.isValid() || index.row() >= rowCount() ||
      (index.column() != InitialTypeColumn && index.column() != InitialValueColumn))
  {
    return false;
  }
  Q_EMIT dataChanged(index, index);
  beginResetModel();
  const bool changed = SetRowData(index, value);
  if (changed)
  {
    m_Modified = true;
  }
  // The reset is closed for a refused value too, since each beginResetModel needs its
  // endResetModel.
  endResetModel();
  return changed;
}

bool QvrexInitialValuesModel::SetRowData(const QModelIndex& index, const QVariant& value)
{
  const auto row = static_cast<std::size_t>(index.row());
  if (index.column() == InitialTypeColumn)
  {
    if (value.toInt() != 0)
    {
      // Setting the type to image again also clears an image already chosen, and
      // hasValidInitialValues is false until a new one is set.
      m_ParameterImageMap[row] = nullptr;
    }
    else
    {
      m_ParameterImageMap.erase(row);
    }
    return true;
  }
  if (IsImageRow(row))
  {
    // The value delegate hands the chosen node over as an untyped pointer; anything else is no choice.
    if (value.userType() != QMetaType::VoidStar)
    {
      return false;
    }
    // The cast cannot check what the pointer refers to, so the sender must have put in a
    // vrex::DataNode pointer, as the value delegate does.
    const auto* node = static_cast<const vrex::DataNode*>(value.value<void*>());
    if (!HoldsImage(node))
    {
      return false;
    }
    m_ParameterImageMap[row] = node;
    return true;
  }
  bool isNumber = false;
  const double number = value.toDouble(&isNumber);
  // The text "2.5" is stored as 2.5, "abc" fails the conversion, and "inf" converts but is not
  // finite.
  if (!isNumber || !std::isfinite(number))
  {
    return false;
  }
  m_Values[static_cast<unsigned int>(row)] = number;
  return true;
}

QVariant QvrexInitialValuesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
  {
    return QVariant();
  }
  switch (section)
  {
    case InitialNameColumn:
      return QStringLiteral("Parameters");
    case InitialTypeColumn:
      return QStringLiteral("Type");
    case InitialValueColumn:
      return QStringLiteral("Value");
    default:
      return QVariant();
  }
}

Qt::ItemFlags QvrexInitialValuesModel::flags(const QModelIndex& index) const
{
  // An index outside the table keeps these base flags. Inside it the name column can be selected
  // but not edited, in line with setData, which refuses that column.
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  if (index.isValid() && index.row() < rowCount() && index.column() < InitialColumnCount)
  {
    flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (index.column() != InitialNameColumn)
    {
      flags |= Qt::ItemIsEditable;
    }
  }
  return flags;
}
