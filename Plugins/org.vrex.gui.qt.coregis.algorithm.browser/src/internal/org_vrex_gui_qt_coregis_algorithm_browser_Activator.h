#ifndef ORG_VREX_GUI_QT_COREGIS_ALGORITHM_BROWSER_ACTIVATOR_H
#define ORG_VREX_GUI_QT_COREGIS_ALGORITHM_BROWSER_ACTIVATOR_H

#include <ctkPluginActivator.h>

#include <QObject>

// Activator of the algorithm browser: registers the view class, so that
// the workbench can create the view by the class its plugin.xml names.
// GetContext() answers the context from start() to stop(). GUI thread only.
class __attribute__((visibility("default"))) org_vrex_gui_qt_coregis_algorithm_browser_Activator
  : public QObject,
    public ctkPluginActivator
{
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org.commontk.pluginfw.pluginactivator")
  Q_INTERFACES(ctkPluginActivator)

public:
  void start(ctkPluginContext* context) override;
  void stop(ctkPluginContext* context) override;

  static ctkPluginContext* GetContext();

private:
  static ctkPluginContext* s_Context;
};

#endif
