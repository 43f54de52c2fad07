#ifndef CTKPLUGINPRIVATE_H
#define CTKPLUGINPRIVATE_H

#include "ctkPlugin.h"
#include "ctkPluginActivator.h"
#include "ctkPluginContext.h"

#include <QPluginLoader>

#include <memory>

struct ctkPluginPrivate
{
  QString symbolicName;
  QString location;
  QHash<QString, QString> headers;
  QStringList requires;
  bool builtIn = false;
  bool eager = false;
  bool startFailed = false; // its start threw; never retried
  ctkPlugin::State state = ctkPlugin::INSTALLED;
  // The library is never unloaded (PreventUnloadHint): classes and objects
  // it handed out may be in use until the process ends.
  std::unique_ptr<QPluginLoader> loader;
  ctkPluginActivator* activator = nullptr;
  std::unique_ptr<ctkPluginContext> context;
};

#endif
