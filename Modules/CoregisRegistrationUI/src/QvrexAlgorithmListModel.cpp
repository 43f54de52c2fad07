/*
 * Presents a list of DLLInfo records as a read-only table with one row per record. SetAlgorithms
 * swaps the whole list inside a model reset, and data reads the UID or the profile text of a row's
 * record on demand, so no cell text is stored here.
 */
#include "QvrexAlgorithmListModel.h"

#include <crgAlgorithmProfileHelper.h>

namespace
{
  // The enumerators are the column positions used by data and headerData alike; ColumnCount stays
  // last so that it yields 4.
  enum Column
  {
    NameColumn = 0,
    NamespaceColumn,
    VersionColumn,
    KeywordsColumn,
    ColumnCount
  };

  QString joinKeywords(const std::string& profileText)
  {
    QStringList keywords;
    for (const auto& keyword : crg::algorithm::profile::getKeywords(profileText))
    {
      keywords << QString::fromStdString(keyword);
    }
    return keywords.join(QStringLiteral("; "));
  }
}

QvrexAlgorithmListModel::QvrexAlgorithmListModel(QObject* parent) : QAbstractTableModel(parent) {}

void QvrexAlgorithmListModel::SetAlgorithms(AlgorithmListType algorithms)
{
  // Views drop their old indexes between the two reset calls, so the list may change length only
  // in between.
  beginResetModel();
  m_AlgList = std::move(algorithms);
  endResetModel();
}

int QvrexAlgorithmListModel::rowCount(const QModelIndex& parent) const
{
  return parent.isValid() ? 0 : static_cast<int>(m_AlgList.size());
}

int QvrexAlgorithmListModel::columnCount(const QModelIndex& parent) const
{
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant QvrexAlgorithmListModel::data(const QModelIndex& index, int role) const
{
  if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= m_AlgList.size())
  {
    return QVariant();
  }

  // Gives the position in m_AlgList for any column, so a view behind a sorting proxy can still
  // find the record it shows.
  if (role == Qt::UserRole)
  {
    return QVariant(index.row());
  }
  if (role != Qt::DisplayRole)
  {
    return QVariant();
  }

  const crg::deployment::DLLInfo* info = m_AlgList[index.row()];
  // A null record keeps its row, with empty cells.
  if (info == nullptr)
  {
    return QVariant();
  }
  const crg::algorithm::UID* uid = info->getAlgorithmUID();
  switch (index.column())
  {
    case NameColumn:
      return QString::fromStdString(uid->getName());
    case NamespaceColumn:
      return QString::fromStdString(uid->getNamespace());
    case VersionColumn:
      return QString::fromStdString(uid->getVersion());
    case KeywordsColumn:
      // Parsed anew on every request: records are small and rarely shown.
      return joinKeywords(info->getAlgorithmProfileStr());
    default:
      return QVariant();
  }
}

Qt::ItemFlags QvrexAlgorithmListModel::flags(const QModelIndex& index) const
{
  return QAbstractTableModel::flags(index);
}

QVariant QvrexAlgorithmListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
  {
    return QVariant();
  }
  switch (section)
  {
    case NameColumn:
      return tr("Name");
    case NamespaceColumn:
      return tr("Namespace");
    case VersionColumn:
      return tr("Version");
    case KeywordsColumn:
      return tr("Keywords");
    default:
      return QVariant();
  }
}
