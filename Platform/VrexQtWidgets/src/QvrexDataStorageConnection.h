#ifndef QVREXDATASTORAGECONNECTION_H
#define QVREXDATASTORAGECONNECTION_H

#include <vrexDataStorage.h>
#include <vrexWeakPointer.h>

#include <QObject>

#include <functional>

// How the toolkit's Qt widgets and models follow a data storage: held
// weakly, its add, change and remove messages handed to the owner's
// callbacks in the owner's (GUI) thread. Messages sent in another thread
// are re-posted there with a reference to the node, so the node outlives
// the posting; the storage's death is reported the same way. Detaches on
// destruction. Lives in the GUI thread.
class QvrexDataStorageConnection : public QObject
{
public:
  using NodeCallback = std::function<void(const vrex::DataNode*)>;

  struct Callbacks
  {
    NodeCallback added;
    NodeCallback changed;
    NodeCallback removed;
    std::function<void()> storageDeleted;
  };

  QvrexDataStorageConnection(QObject* owner, Callbacks callbacks);
  ~QvrexDataStorageConnection() override;

  // Listens to storage (null: to none) instead of the previous one.
  void SetDataStorage(vrex::DataStorage* storage);
  // The storage while it lives, else null.
  vrex::DataStorage::Pointer GetDataStorage() const;

private:
  void Detach();
  void OnAdded(const vrex::DataNode* node);
  void OnChanged(const vrex::DataNode* node);
  void OnRemoved(const vrex::DataNode* node);
  void Dispatch(const NodeCallback& callback, const vrex::DataNode* node);

  Callbacks m_Callbacks;
  vrex::WeakPointer<vrex::DataStorage> m_Storage;
};

#endif
