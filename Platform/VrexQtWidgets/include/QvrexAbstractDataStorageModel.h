#ifndef QVREXABSTRACTDATASTORAGEMODEL_H
#define QVREXABSTRACTDATASTORAGEMODEL_H

#include "vrexQtWidgetsMetaTypes.h"

#include <vrexDataStorage.h>
#include <vrexNodePredicateBase.h>

#include <QAbstractItemModel>

class QvrexDataStorageConnection;

// Base of item models over a data storage. The storage is held weakly; the
// model listens to its messages and hands them to NodeAdded, NodeChanged
// and NodeRemoved in the model's (GUI) thread: messages sent in another
// thread (data changed in pool threads) are re-posted there, with a
// reference to the node held until they are handled. NodeRemoved is called
// while the node is still in the storage when the removal happens in the
// GUI thread, later otherwise. When the storage dies, DataStorageChanged is
// called with no storage. The model detaches on destruction.
class VREXQTWIDGETS_EXPORT QvrexAbstractDataStorageModel : public QAbstractItemModel
{
  Q_OBJECT

public:
  ~QvrexAbstractDataStorageModel() override;

  // Calls DataStorageChanged().
  void SetDataStorage(vrex::DataStorage* dataStorage);
  vrex::DataStorage::Pointer GetDataStorage() const;
  // Calls NodePredicateChanged().
  void SetNodePredicate(const vrex::NodePredicateBase* predicate);
  const vrex::NodePredicateBase* GetNodePredicate() const;

protected:
  explicit QvrexAbstractDataStorageModel(QObject* parent = nullptr);

  virtual void DataStorageChanged() = 0;
  virtual void NodePredicateChanged() = 0;
  virtual void NodeAdded(const vrex::DataNode* node) = 0;
  virtual void NodeChanged(const vrex::DataNode* node) = 0;
  virtual void NodeRemoved(const vrex::DataNode* node) = 0;

private:
  QvrexDataStorageConnection* m_Connection;
  vrex::NodePredicateBase::ConstPointer m_Predicate;
};

#endif
