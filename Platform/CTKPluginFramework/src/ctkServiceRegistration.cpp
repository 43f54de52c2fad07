/*
 * Lets the registering side withdraw its service through the registry pointer in the shared
 * record.
 */
#include "ctkServiceRegistration.h"

#include "ctkServiceRegistry.h"

ctkServiceRegistration::ctkServiceRegistration() = default;

ctkServiceRegistration::ctkServiceRegistration(QSharedPointer<ctkServiceRegistrationData> data)
  : m_Data(std::move(data))
{
}

ctkServiceRegistration::operator bool() const
{
  return m_Data && m_Data->registered;
}

ctkServiceReference ctkServiceRegistration::getReference() const
{
  return ctkServiceReference(m_Data);
}

void ctkServiceRegistration::unregister()
{
  // The flag is also cleared when the plug-in stops, so unregistering afterwards does nothing.
  if (m_Data && m_Data->registered)
  {
    m_Data->registry->remove(m_Data);
  }
}
