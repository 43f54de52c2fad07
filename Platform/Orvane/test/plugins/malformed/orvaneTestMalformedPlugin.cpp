/*
 * Supplies an activator whose start and stop do nothing, so starting it registers no service or
 * extension type.
 */
#include "ctkPluginActivator.h"

#include <QObject>

class orvaneTestMalformedPlugin : public QObject, public ctkPluginActivator
{
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org_vrex_test_orvane_malformed")
  Q_INTERFACES(ctkPluginActivator)

public:
  void start(ctkPluginContext*) override {}
  void stop(ctkPluginContext*) override {}
};

#include "orvaneTestMalformedPlugin.moc"
