#include "ctkPluginActivator.h"

#include <QObject>

namespace
{
  // A valid activator in a library built without a manifest.
  class ctkTestPluginNoManifest : public QObject, public ctkPluginActivator
  {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.commontk.pluginfw.pluginactivator")
    Q_INTERFACES(ctkPluginActivator)
  public:
    void start(ctkPluginContext*) override {}
    void stop(ctkPluginContext*) override {}
  };
}

#include "ctkTestPluginNoManifest.moc"
