/*
 * Fails each start with an exception before anything is logged, so a start entry for this plug-in
 * cannot appear; stop logs as usual if called.
 */
#include "ctkTestPluginLog.h"

#include "ctkPluginActivator.h"

#include <stdexcept>

namespace
{
  class ctkTestPluginD : public QObject, public ctkPluginActivator
  {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.commontk.pluginfw.pluginactivator")
    Q_INTERFACES(ctkPluginActivator)
  public:
    void start(ctkPluginContext* context) override { throw std::runtime_error("D refuses to start"); }
    void stop(ctkPluginContext* context) override { ctkTestPluginLog("stop", context); }
  };
}

#include "ctkTestPluginD.moc"
