/*
 * Keeps registrations in one mutex-guarded list, in the order they were added, which is also the
 * order find() returns. Both removals clear the record's registered flag as well as dropping it
 * from the list, which tells the handles that still share the record that the service is gone.
 */
#include "ctkServiceRegistry.h"

#include <QMutexLocker>

QSharedPointer<ctkServiceRegistrationData> ctkServiceRegistry::add(const QStringList& clazzes, QObject* service,
                                                                   const ctkDictionary& properties,
                                                                   const QString& owner)
{
  auto data = QSharedPointer<ctkServiceRegistrationData>::create();
  data->clazzes = clazzes;
  data->service = service;
  data->properties = properties;
  // Inserted after the caller's properties, so it replaces an objectClass given there.
  data->properties.insert("objectClass", clazzes);
  data->owner = owner;
  data->registry = this;
  QMutexLocker lock(&m_Mutex);
  data->id = m_NextId++;
  data->properties.insert("service.id", static_cast<qlonglong>(data->id));
  m_Registrations.append(data);
  return data;
}

void ctkServiceRegistry::remove(const QSharedPointer<ctkServiceRegistrationData>& data)
{
  QMutexLocker lock(&m_Mutex);
  data->registered = false;
  m_Registrations.removeAll(data);
}

void ctkServiceRegistry::removeAllOf(const QString& owner)
{
  QMutexLocker lock(&m_Mutex);
  for (auto it = m_Registrations.begin(); it != m_Registrations.end();)
  {
    if ((*it)->owner == owner)
    {
      (*it)->registered = false;
      it = m_Registrations.erase(it);
    }
    else
    {
      ++it;
    }
  }
}

QList<QSharedPointer<ctkServiceRegistrationData>> ctkServiceRegistry::find(const QString& clazz) const
{
  QList<QSharedPointer<ctkServiceRegistrationData>> found;
  QMutexLocker lock(&m_Mutex);
  for (const auto& data : m_Registrations)
  {
    // A deleted service is skipped, but its record stays listed until it is removed.
    if (data->clazzes.contains(clazz) && !data->service.isNull())
    {
      found.append(data);
    }
  }
  return found;
}
