/*
 * Accessors over the private record that the framework fills and updates, so getState() shows the
 * result of the latest start or stop.
 */
#include "ctkPlugin.h"

#include "ctkPluginPrivate.h"

#include <QFile>

ctkPlugin::ctkPlugin() : d(new ctkPluginPrivate) {}

ctkPlugin::~ctkPlugin() = default;

QString ctkPlugin::getSymbolicName() const
{
  return d->symbolicName;
}

QString ctkPlugin::getVersion() const
{
  return d->headers.value("Plugin-Version");
}

QString ctkPlugin::getLocation() const
{
  return d->location;
}

QHash<QString, QString> ctkPlugin::getHeaders() const
{
  return d->headers;
}

ctkPlugin::State ctkPlugin::getState() const
{
  return d->state;
}

QStringList ctkPlugin::getRequiredPlugins() const
{
  return d->requires;
}

bool ctkPlugin::isBuiltIn() const
{
  return d->builtIn;
}

// path is relative to the folder named after the plug-in; a file that cannot be opened gives an
// empty array.
QByteArray ctkPlugin::getResource(const QString& path) const
{
  QFile file(":/" + d->symbolicName + "/" + path);
  if (!file.open(QIODevice::ReadOnly))
  {
    return QByteArray();
  }
  return file.readAll();
}
