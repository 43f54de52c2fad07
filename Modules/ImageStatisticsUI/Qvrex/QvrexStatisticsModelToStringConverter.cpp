/*
 * Turns the tree into text by walking it depth first. GetString() writes the optional header line
 * and hands the root index to Iterate(). There, an index with children yields the lines of the
 * leaf rows below it, and one without yields the text of a single cell.
 */
#include "QvrexStatisticsModelToStringConverter.h"

#include "QvrexImageStatisticsTreeModel.h"

#include <vrexException.h>

QvrexStatisticsModelToStringConverter::QvrexStatisticsModelToStringConverter() = default;

void QvrexStatisticsModelToStringConverter::SetModel(QvrexImageStatisticsTreeModel* model)
{
  m_statisticsModel = model;
}

// A QModelIndex holds only until the model changes, so set it anew before a conversion. The
// default, an invalid index, stands for the whole model.
void QvrexStatisticsModelToStringConverter::SetRootIndex(QModelIndex rootIndex)
{
  m_rootIndex = rootIndex;
}

void QvrexStatisticsModelToStringConverter::SetRowDelimiter(QChar rowDelimiter)
{
  m_rowDelimiter = rowDelimiter;
}

// Cell texts are written unquoted, so pick a character they do not contain: where commas group
// digits, 1234.5 becomes 1,234.500000.
void QvrexStatisticsModelToStringConverter::SetColumnDelimiter(QChar columnDelimiter)
{
  m_columnDelimiter = columnDelimiter;
}

void QvrexStatisticsModelToStringConverter::SetIncludeHeaderData(bool includeHeaderData)
{
  m_includeHeaderData = includeHeaderData;
}

QString QvrexStatisticsModelToStringConverter::GetString() const
{
  if (m_statisticsModel == nullptr)
    vrexThrow() << "Cannot convert TableModel to String: TableModel is nullptr";

  QString text;
  const int columns = m_statisticsModel->columnCount(QModelIndex());
  if (m_includeHeaderData)
  {
    for (int column = 0; column < columns; ++column)
    {
      if (column > 0)
        text += m_columnDelimiter;
      text += m_statisticsModel->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    text += m_rowDelimiter;
  }
  text += Iterate(m_rootIndex, m_statisticsModel, QString());
  return text;
}

// The label is a copy, so a name appended here reaches the rows below but not the siblings. For a
// row A above a leaf row B with the value 2.5 and the delimiter ';', the call for A extends the
// prefix to "A >> " and writes "A >> B;2.500000".
QString QvrexStatisticsModelToStringConverter::Iterate(const QModelIndex& index,
                                                       const QAbstractItemModel* model,
                                                       QString label) const
{
  QString text;
  if (model->hasChildren(index))
  {
    if (index.isValid())
      label += index.data().toString() + QStringLiteral(" >> ");
    const int columns = model->columnCount(index);
    for (int row = 0; row < model->rowCount(index); ++row)
    {
      const QModelIndex child = model->index(row, 0, index);
      if (model->hasChildren(child))
      {
        // A row with children gets no line of its own: its name goes into the prefix and its other
        // cells are left out.
        text += Iterate(child, model, label);
        continue;
      }
      text += label;
      for (int column = 0; column < columns; ++column)
      {
        if (column > 0)
          text += m_columnDelimiter;
        text += Iterate(model->index(row, column, index), model, label);
      }
      text += m_rowDelimiter;
    }
  }
  else if (index.isValid())
  {
    const QVariant value = index.data();
    if (value.userType() == QMetaType::Double)
      text = QStringLiteral("%L1").arg(value.toDouble(), 0, 'f', -1);
    else
      text = value.toString();
  }
  return text;
}
