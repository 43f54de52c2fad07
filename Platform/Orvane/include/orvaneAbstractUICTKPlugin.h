#ifndef ORVANEABSTRACTUICTKPLUGIN_H
#define ORVANEABSTRACTUICTKPLUGIN_H

#include "orvaneExports.h"

#include "ctkPluginActivator.h"

#include <QObject>

namespace orvane
{
  // Base of the activators of UI plug-ins: keeps the plug-in context from
  // start() to stop(). Subclasses call AbstractUICTKPlugin::start first.
  class ORVANE_EXPORT AbstractUICTKPlugin : public QObject, public ctkPluginActivator
  {
    Q_OBJECT
    Q_INTERFACES(ctkPluginActivator)

  public:
    AbstractUICTKPlugin();
    ~AbstractUICTKPlugin() override;

    void start(ctkPluginContext* context) override;
    void stop(ctkPluginContext* context) override;

    // The context of the running plug-in; null before start and after stop.
    ctkPluginContext* GetPluginContext() const;

  private:
    ctkPluginContext* m_Context = nullptr;
  };
}

#endif
