#ifndef CTKSERVICEREFERENCE_H
#define CTKSERVICEREFERENCE_H

#include "ctkPluginFrameworkExport.h"

#include <QHash>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

using ctkDictionary = QHash<QString, QVariant>;

struct ctkServiceRegistrationData;

// A handle on a registered service. Converts to false when no service was
// found, and (for a copy kept longer) once the service is unregistered.
class CTK_PLUGINFW_EXPORT ctkServiceReference
{
public:
  ctkServiceReference();
  explicit ctkServiceReference(QSharedPointer<ctkServiceRegistrationData> data);

  explicit operator bool() const;

  // The property given at registration; "objectClass" lists the interface names.
  QVariant getProperty(const QString& key) const;
  QStringList getPropertyKeys() const;

  bool operator==(const ctkServiceReference& other) const;
  bool operator!=(const ctkServiceReference& other) const { return !(*this == other); }

  const QSharedPointer<ctkServiceRegistrationData>& data() const { return m_Data; }

private:
  QSharedPointer<ctkServiceRegistrationData> m_Data;
};

#endif
