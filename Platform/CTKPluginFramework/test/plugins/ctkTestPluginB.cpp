/*
 * Finds the greeter that another plug-in registered and calls it, which turns a wrong start order
 * into a failed start.
 */
#include "ctkTestPluginA.h"
#include "ctkTestPluginLog.h"

#include "ctkPluginActivator.h"

#include <stdexcept>

namespace
{
  // Requires A: A's service must be there when B starts.
  class ctkTestPluginB : public QObject, public ctkPluginActivator
  {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org_vrex_test_b")
    Q_INTERFACES(ctkPluginActivator)
  public:
    void start(ctkPluginContext* context) override
    {
      // A missing service and an object of another type both end as null here.
      auto* greeter = context->getService<ctkTestGreeter>(context->getServiceReference("org.vrex.test.IGreeter"));
      if (greeter == nullptr)
        throw std::runtime_error("B started before A's greeter service");
      // Logs "test-plugin greeting hello B", ahead of the start entry.
      vrex::platform::Diagnostics::Info("test-plugin greeting " + greeter->Greet("B").toStdString());
      ctkTestPluginLog("start", context);
    }
    void stop(ctkPluginContext* context) override { ctkTestPluginLog("stop", context); }
  };
}

#include "ctkTestPluginB.moc"
