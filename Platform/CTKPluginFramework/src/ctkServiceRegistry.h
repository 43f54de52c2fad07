#ifndef CTKSERVICEREGISTRY_H
#define CTKSERVICEREGISTRY_H

#include "ctkServiceReference.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>

#include <atomic>

class ctkServiceRegistry;

// One registration: shared by the registry, the registration handle and every
// reference, so that a kept reference stays safe after unregister().
struct ctkServiceRegistrationData
{
  long id = 0;
  QStringList clazzes;
  QPointer<QObject> service;
  ctkDictionary properties;
  QString owner; // symbolic name of the registering plug-in
  std::atomic<bool> registered{true};
  ctkServiceRegistry* registry = nullptr;
};

// Services by interface name, shared by the framework and every plug-in
// context. Thread-safe.
class ctkServiceRegistry
{
public:
  QSharedPointer<ctkServiceRegistrationData> add(const QStringList& clazzes, QObject* service,
                                                 const ctkDictionary& properties, const QString& owner);
  void remove(const QSharedPointer<ctkServiceRegistrationData>& data);
  // Removes every registration of one plug-in (when it stops).
  void removeAllOf(const QString& owner);
  QList<QSharedPointer<ctkServiceRegistrationData>> find(const QString& clazz) const;

private:
  mutable QMutex m_Mutex;
  long m_NextId = 1;
  QList<QSharedPointer<ctkServiceRegistrationData>> m_Registrations;
};

#endif
