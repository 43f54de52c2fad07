#ifndef ORG_VREX_GUI_QT_COREGIS_FRAMEREG_ACTIVATOR_H
#define ORG_VREX_GUI_QT_COREGIS_FRAMEREG_ACTIVATOR_H

#include <ctkPluginActivator.h>

#include <QObject>

// Activator of the frame correction plug-in: registers the view class
// QvrexCoregisFrameCorrection with the workbench's extension types, so that
// the workbench creates the view when it is opened. The context is kept from
// start() to stop(). GUI thread only.
class org_vrex_gui_qt_coregis_framereg_Activator : public QObject, public ctkPluginActivator
{
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org.commontk.pluginfw.pluginactivator")
  Q_INTERFACES(ctkPluginActivator)

public:
  void start(ctkPluginContext* context) override;
  void stop(ctkPluginContext* context) override;

  static ctkPluginContext* GetContext();

private:
  static ctkPluginContext* m_Context;
};

#endif
