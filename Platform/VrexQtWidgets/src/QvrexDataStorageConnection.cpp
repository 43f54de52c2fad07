/*
 * Registers three methods with a storage's node events and passes each message to the matching
 * callback through Dispatch, which calls it directly or queues it, depending on the sending
 * thread. SetDataStorage and Detach build their delegates from the same object and methods, so the
 * two lists must be kept in step. The storage's death takes its own path, through a callback on
 * the weak pointer.
 */
#include "QvrexDataStorageConnection.h"

#include <QPointer>
#include <QThread>

QvrexDataStorageConnection::QvrexDataStorageConnection(QObject* owner, Callbacks callbacks)
  : QObject(owner)
  , m_Callbacks(std::move(callbacks))
{
}

QvrexDataStorageConnection::~QvrexDataStorageConnection()
{
  Detach();
}

vrex::DataStorage::Pointer QvrexDataStorageConnection::GetDataStorage() const
{
  return m_Storage.Lock();
}

void QvrexDataStorageConnection::Detach()
{
  // Held strongly while the listeners are removed. If the storage is already gone, there is
  // nothing to unregister from.
  vrex::DataStorage::Pointer storage = m_Storage.Lock();
  if (storage)
  {
    storage->AddNodeEvent.RemoveListener(
      vrex::MessageDelegate1<QvrexDataStorageConnection, const vrex::DataNode*>(this, &QvrexDataStorageConnection::OnAdded));
    storage->ChangedNodeEvent.RemoveListener(vrex::MessageDelegate1<QvrexDataStorageConnection, const vrex::DataNode*>(
      this, &QvrexDataStorageConnection::OnChanged));
    storage->RemoveNodeEvent.RemoveListener(vrex::MessageDelegate1<QvrexDataStorageConnection, const vrex::DataNode*>(
      this, &QvrexDataStorageConnection::OnRemoved));
  }
  m_Storage = nullptr;
}

void QvrexDataStorageConnection::SetDataStorage(vrex::DataStorage* storage)
{
  if (m_Storage == storage && storage)
    return;
  // A null storage gets this far too, which makes it a plain unsubscribe.
  Detach();
  if (!storage)
    return;
  m_Storage = storage;
  // The connection may be destroyed before the storage, so the callback holds a guarded pointer
  // instead of this.
  QPointer<QvrexDataStorageConnection> self(this);
  m_Storage.SetDeleteEventCallback([self, storage]() {
    // In the deleting thread; reported in the GUI thread, unless the
    // connection moved on to another storage meanwhile.
    QObject* target = self.data();
    if (!target)
      return;
    QMetaObject::invokeMethod(
      target,
      [self] {
        if (self && !self->m_Storage.Lock() && self->m_Callbacks.storageDeleted)
          self->m_Callbacks.storageDeleted();
      },
      Qt::AutoConnection);
  });
  storage->AddNodeEvent.AddListener(
    vrex::MessageDelegate1<QvrexDataStorageConnection, const vrex::DataNode*>(this, &QvrexDataStorageConnection::OnAdded));
  storage->ChangedNodeEvent.AddListener(
    vrex::MessageDelegate1<QvrexDataStorageConnection, const vrex::DataNode*>(this, &QvrexDataStorageConnection::OnChanged));
  storage->RemoveNodeEvent.AddListener(
    vrex::MessageDelegate1<QvrexDataStorageConnection, const vrex::DataNode*>(this, &QvrexDataStorageConnection::OnRemoved));
}

void QvrexDataStorageConnection::Dispatch(const NodeCallback& callback, const vrex::DataNode* node)
{
  if (!callback)
    return;
  if (QThread::currentThread() == thread())
  {
    callback(node);
    return;
  }
  vrex::DataNode::ConstPointer keep(node);
  // With this as the context object, Qt drops the call if the connection is destroyed first. By
  // the time it runs, the node may have left the storage, so receivers have to check that
  // themselves.
  QMetaObject::invokeMethod(this, [callback, keep] { callback(keep); }, Qt::QueuedConnection);
}

void QvrexDataStorageConnection::OnAdded(const vrex::DataNode* node)
{
  Dispatch(m_Callbacks.added, node);
}

void QvrexDataStorageConnection::OnChanged(const vrex::DataNode* node)
{
  Dispatch(m_Callbacks.changed, node);
}

void QvrexDataStorageConnection::OnRemoved(const vrex::DataNode* node)
{
  Dispatch(m_Callbacks.removed, node);
}
