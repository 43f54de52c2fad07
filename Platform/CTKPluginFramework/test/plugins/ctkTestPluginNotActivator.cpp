#include <QObject>

namespace
{
  // A Qt plug-in with a manifest whose instance is no activator.
  class ctkTestPluginNotActivator : public QObject
  {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.commontk.pluginfw.pluginactivator")
  };
}

#include "ctkTestPluginNotActivator.moc"
