/*
 * Passes the node events of a data storage, received through one connection object, to the model's
 * own handler methods, and keeps the node predicate. The connection also holds the storage, so the
 * getter asks it and no second pointer can disagree.
 */
#include "QvrexAbstractDataStorageModel.h"

#include "QvrexDataStorageConnection.h"

QvrexAbstractDataStorageModel::QvrexAbstractDataStorageModel(QObject* parent)
  : QAbstractItemModel(parent)
{
  vrex::RegisterQtWidgetsMetaTypes();
  m_Connection = new QvrexDataStorageConnection(this,
                                                { [this](const vrex::DataNode* node) { NodeAdded(node); },
                                                  [this](const vrex::DataNode* node) { NodeChanged(node); },
                                                  [this](const vrex::DataNode* node) { NodeRemoved(node); },
                                                  [this] { DataStorageChanged(); } });
}

QvrexAbstractDataStorageModel::~QvrexAbstractDataStorageModel()
{
  // Detach before the subclass's part is gone.
  delete m_Connection;
}

void QvrexAbstractDataStorageModel::SetDataStorage(vrex::DataStorage* dataStorage)
{
  // Setting the same storage again ends here, so DataStorageChanged runs just for a real switch.
  if (GetDataStorage() == dataStorage)
    return;
  m_Connection->SetDataStorage(dataStorage);
  DataStorageChanged();
}

vrex::DataStorage::Pointer QvrexAbstractDataStorageModel::GetDataStorage() const
{
  return m_Connection->GetDataStorage();
}

void QvrexAbstractDataStorageModel::SetNodePredicate(const vrex::NodePredicateBase* predicate)
{
  // Compares pointers, not content: a predicate altered in place and set again does not reach
  // NodePredicateChanged.
  if (m_Predicate == predicate)
    return;
  m_Predicate = predicate;
  NodePredicateChanged();
}

const vrex::NodePredicateBase* QvrexAbstractDataStorageModel::GetNodePredicate() const
{
  return m_Predicate;
}
