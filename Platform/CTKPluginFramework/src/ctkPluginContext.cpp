/*
 * Forwards a plug-in's lookups and registrations to the shared service registry and tags each
 * registration with the plug-in's symbolic name, by which the framework removes them at stop. The
 * registry and the properties are raw pointers that must outlive the context.
 */
#include "ctkPluginContext.h"

#include "ctkPlugin.h"
#include "ctkServiceRegistry.h"

ctkPluginContext::ctkPluginContext(QSharedPointer<ctkPlugin> plugin, ctkServiceRegistry* registry,
                                   const ctkDictionary* properties)
  : m_Plugin(std::move(plugin)), m_Registry(registry), m_Properties(properties)
{
}

ctkPluginContext::~ctkPluginContext() = default;

QSharedPointer<ctkPlugin> ctkPluginContext::getPlugin() const
{
  return m_Plugin;
}

// Reads the framework's live dictionary, so a property set after the context was created is
// visible too.
QVariant ctkPluginContext::getProperty(const QString& key) const
{
  return m_Properties->value(key);
}

ctkServiceReference ctkPluginContext::getServiceReference(const QString& clazz) const
{
  const auto found = m_Registry->find(clazz);
  return found.isEmpty() ? ctkServiceReference() : ctkServiceReference(found.first());
}

QList<ctkServiceReference> ctkPluginContext::getServiceReferences(const QString& clazz) const
{
  QList<ctkServiceReference> references;
  for (const auto& data : m_Registry->find(clazz))
  {
    references.append(ctkServiceReference(data));
  }
  return references;
}

QObject* ctkPluginContext::getService(const ctkServiceReference& reference) const
{
  // The bool conversion checks for a null record, an unregistered service and a deleted object
  // before the record is dereferenced.
  return reference ? reference.data()->service.data() : nullptr;
}

ctkServiceRegistration ctkPluginContext::registerService(const QStringList& clazzes, QObject* service,
                                                         const ctkDictionary& properties)
{
  if (service == nullptr || clazzes.isEmpty())
  {
    return ctkServiceRegistration();
  }
  return ctkServiceRegistration(m_Registry->add(clazzes, service, properties, m_Plugin->getSymbolicName()));
}
