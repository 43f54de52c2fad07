/*
 * Logs its start and stop under the symbolic name taken from the context, so the log shows whether
 * the plug-in was started at all.
 */
#include "ctkTestPluginLog.h"

#include "ctkPluginActivator.h"

#include <stdexcept>

namespace
{
  class ctkTestPluginCycle1 : public QObject, public ctkPluginActivator
  {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.commontk.pluginfw.pluginactivator")
    Q_INTERFACES(ctkPluginActivator)
  public:
    void start(ctkPluginContext* context) override { ctkTestPluginLog("start", context); }
    void stop(ctkPluginContext* context) override { ctkTestPluginLog("stop", context); }
  };
}

#include "ctkTestPluginCycle1.moc"
