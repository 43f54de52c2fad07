#ifndef CTKPLUGINCONTEXT_H
#define CTKPLUGINCONTEXT_H

#include "ctkServiceReference.h"
#include "ctkServiceRegistration.h"

#include <QObject>
#include <QSharedPointer>

class ctkPlugin;
class ctkServiceRegistry;

// The view a started plug-in has of the framework: its own plug-in, the
// framework properties, and the service registry shared by all plug-ins and
// the host, keyed by interface name (for example
// "org.vrex.service.IDataStorageService"). Valid while the plug-in runs.
class CTK_PLUGINFW_EXPORT ctkPluginContext
{
public:
  ctkPluginContext(QSharedPointer<ctkPlugin> plugin, ctkServiceRegistry* registry, const ctkDictionary* properties);
  ~ctkPluginContext();
  ctkPluginContext(const ctkPluginContext&) = delete;
  ctkPluginContext& operator=(const ctkPluginContext&) = delete;

  QSharedPointer<ctkPlugin> getPlugin() const;
  QVariant getProperty(const QString& key) const;

  // The first service registered under clazz that is still registered; a
  // reference that converts to false when there is none.
  ctkServiceReference getServiceReference(const QString& clazz) const;
  QList<ctkServiceReference> getServiceReferences(const QString& clazz) const;
  // The service object, or null for an invalid reference or a deleted service.
  QObject* getService(const ctkServiceReference& reference) const;
  template <class S>
  S* getService(const ctkServiceReference& reference) const
  {
    return qobject_cast<S*>(getService(reference));
  }

  // Registers service under every name of clazzes; the registration ends
  // with unregister() or when this plug-in stops. The service stays owned by
  // the caller.
  ctkServiceRegistration registerService(const QStringList& clazzes, QObject* service,
                                         const ctkDictionary& properties = {});
  ctkServiceRegistration registerService(const char* clazz, QObject* service, const ctkDictionary& properties = {})
  {
    return registerService(QStringList(QString::fromLatin1(clazz)), service, properties);
  }

private:
  QSharedPointer<ctkPlugin> m_Plugin;
  ctkServiceRegistry* m_Registry;
  const ctkDictionary* m_Properties;
};

#endif
