#ifndef CTKPLUGINACTIVATOR_H
#define CTKPLUGINACTIVATOR_H

#include "ctkPluginFrameworkExport.h"

#include <QtPlugin>

class ctkPluginContext;

// Entry point of a plug-in. A plug-in library exports one QObject that also
// derives from ctkPluginActivator (Q_INTERFACES(ctkPluginActivator)) with
// Q_PLUGIN_METADATA; the framework accepts any IID there and only checks that
// the instance casts to ctkPluginActivator.
// start() runs when the framework starts the plug-in, after every plug-in it
// requires; an exception leaves the plug-in (and its dependants) not started.
// stop() runs in reverse start order. Both are called in the framework's thread.
class CTK_PLUGINFW_EXPORT ctkPluginActivator
{
public:
  virtual ~ctkPluginActivator();

  virtual void start(ctkPluginContext* context) = 0;
  virtual void stop(ctkPluginContext* context) = 0;
};

Q_DECLARE_INTERFACE(ctkPluginActivator, "org.commontk.pluginfw.pluginactivator")

#endif
