#ifndef QVREX_ALGORITHM_LIST_MODEL_H
#define QVREX_ALGORITHM_LIST_MODEL_H

#include "vrexCoregisRegistrationUIExports.h"

#include <crgDeploymentDLLInfo.h>

#include <QAbstractTableModel>

#include <vector>

/** Flat table of deployed algorithm libraries: name, namespace, version and keywords of each
 * record. The user role gives the row of a record in the model's list, so a row picked behind a
 * sorting or filtering proxy leads back to its record. The records are shared and never changed.
 * GUI thread only. */
class VREXCOREGISREGISTRATIONUI_EXPORT QvrexAlgorithmListModel : public QAbstractTableModel
{
  Q_OBJECT

public:
  using AlgorithmListType = std::vector<crg::deployment::DLLInfo::Pointer>;

  explicit QvrexAlgorithmListModel(QObject* parent = nullptr);

  /** Replaces the list inside a model reset. */
  void SetAlgorithms(AlgorithmListType algorithms);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
  AlgorithmListType m_AlgList;
};

#endif
