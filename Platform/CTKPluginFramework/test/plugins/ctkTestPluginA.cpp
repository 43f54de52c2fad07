/*
 * Publishes a greeter under an interface name when the plug-in starts, so that another plug-in can
 * find it and call it.
 */
#include "ctkTestPluginA.h"
#include "ctkTestPluginLog.h"

#include "ctkPluginActivator.h"

QString ctkTestGreeter::Greet(const QString& name) const
{
  return "hello " + name;
}

namespace
{
  class ctkTestPluginA : public QObject, public ctkPluginActivator
  {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.commontk.pluginfw.pluginactivator")
    Q_INTERFACES(ctkPluginActivator)
  public:
    void start(ctkPluginContext* context) override
    {
      ctkTestPluginLog("start", context);
      // The greeter is a member, so the registered pointer stays valid as long as the activator
      // exists.
      m_Registration = context->registerService("org.vrex.test.IGreeter", &m_Greeter);
    }
    void stop(ctkPluginContext* context) override { ctkTestPluginLog("stop", context); }

  private:
    ctkTestGreeter m_Greeter;
    ctkServiceRegistration m_Registration;
  };
}

#include "ctkTestPluginA.moc"
