#ifndef QVREXSTATISTICSMODELTOSTRINGCONVERTER_H
#define QVREXSTATISTICSMODELTOSTRINGCONVERTER_H

#include "vrexImageStatisticsUIExports.h"

#include <QChar>
#include <QModelIndex>
#include <QString>

class QAbstractItemModel;
class QvrexImageStatisticsTreeModel;

// Writes the statistics tree model as delimited text: one line per leaf row,
// made of its ancestors' first-column texts each followed by " >> ", then
// its cells separated by the column delimiter; optionally a header line
// first. Doubles are written with six decimals in the application's default
// locale (its decimal point and digit grouping), other values as their text.
class VREXIMAGESTATISTICSUI_EXPORT QvrexStatisticsModelToStringConverter
{
public:
  QvrexStatisticsModelToStringConverter();

  void SetModel(QvrexImageStatisticsTreeModel* model);
  void SetRootIndex(QModelIndex rootIndex);
  void SetRowDelimiter(QChar rowDelimiter);
  void SetColumnDelimiter(QChar columnDelimiter);
  void SetIncludeHeaderData(bool includeHeaderData);

  // The text of the model below the root index. Throws vrex::Exception
  // without a model.
  QString GetString() const;
  // The text of the index and everything below it, each line starting with
  // the prefix.
  QString Iterate(const QModelIndex& index, const QAbstractItemModel* model, QString label) const;

private:
  QvrexImageStatisticsTreeModel* m_statisticsModel = nullptr;
  QModelIndex m_rootIndex;
  QChar m_rowDelimiter = QChar('\n');
  QChar m_columnDelimiter = QChar(',');
  bool m_includeHeaderData = false;
};

#endif
