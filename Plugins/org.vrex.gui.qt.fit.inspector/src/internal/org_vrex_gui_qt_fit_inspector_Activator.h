#ifndef ORG_VREX_GUI_QT_FIT_INSPECTOR_ACTIVATOR_H
#define ORG_VREX_GUI_QT_FIT_INSPECTOR_ACTIVATOR_H

#include <ctkPluginActivator.h>

#include <QObject>

class ctkPluginContext;

// Activator of the plug-in "org.vrex.gui.qt.fit.inspector": start makes
// ModelFitInspectorView creatable by its Qt class name, gives the parameter,
// derived-parameter, criterion and evaluation maps of any fit their own node
// icons and keeps the plug-in context; stop forgets the context (the view
// and the descriptors stay registered). The plug-in framework calls both in
// the GUI thread.
class org_vrex_gui_qt_fit_inspector_Activator : public QObject, public ctkPluginActivator
{
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org_vrex_gui_qt_fit_inspector")
  Q_INTERFACES(ctkPluginActivator)

public:
  void start(ctkPluginContext* context) override;
  void stop(ctkPluginContext* context) override;

  // The context while the plug-in runs; null before start and after stop.
  static ctkPluginContext* GetContext();

private:
  static ctkPluginContext* m_Context;
};

#endif
