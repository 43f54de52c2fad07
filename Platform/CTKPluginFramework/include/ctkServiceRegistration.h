#ifndef CTKSERVICEREGISTRATION_H
#define CTKSERVICEREGISTRATION_H

#include "ctkServiceReference.h"

// What registerService hands back: unregister() removes the service from the
// registry (a second call does nothing). Services a plug-in registered are
// also removed when it stops.
class CTK_PLUGINFW_EXPORT ctkServiceRegistration
{
public:
  ctkServiceRegistration();
  explicit ctkServiceRegistration(QSharedPointer<ctkServiceRegistrationData> data);

  explicit operator bool() const;
  ctkServiceReference getReference() const;
  void unregister();

private:
  QSharedPointer<ctkServiceRegistrationData> m_Data;
};

#endif
