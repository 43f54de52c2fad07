/*
 * Answers from the record it shares with the registry, so a kept reference notices when the
 * service is unregistered or its object deleted.
 */
#include "ctkServiceReference.h"

#include "ctkServiceRegistry.h"

ctkServiceReference::ctkServiceReference() = default;

ctkServiceReference::ctkServiceReference(QSharedPointer<ctkServiceRegistrationData> data) : m_Data(std::move(data)) {}

ctkServiceReference::operator bool() const
{
  return m_Data && m_Data->registered && !m_Data->service.isNull();
}

QVariant ctkServiceReference::getProperty(const QString& key) const
{
  return m_Data ? m_Data->properties.value(key) : QVariant();
}

QStringList ctkServiceReference::getPropertyKeys() const
{
  return m_Data ? m_Data->properties.keys() : QStringList();
}

// Compares records, not service objects: one object registered twice gives two unequal references.
bool ctkServiceReference::operator==(const ctkServiceReference& other) const
{
  return m_Data == other.m_Data;
}
