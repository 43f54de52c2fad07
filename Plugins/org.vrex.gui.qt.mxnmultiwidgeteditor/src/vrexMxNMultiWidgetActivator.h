#ifndef VREXMXNMULTIWIDGETACTIVATOR_H
#define VREXMXNMULTIWIDGETACTIVATOR_H

#include <ctkPluginActivator.h>

#include <QObject>

namespace vrex
{
// The MxN editor plug-in's activator: registers the editor and its
// preference page and keeps the plug-in context while the plug-in runs.
class MxNMultiWidgetActivator : public QObject, public ctkPluginActivator
{
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org_vrex_gui_qt_mxnmultiwidgeteditor")
  Q_INTERFACES(ctkPluginActivator)

public:
  void start(ctkPluginContext* context) override;
  void stop(ctkPluginContext* context) override;

  // Null before start and after stop.
  static ctkPluginContext* GetContext();

private:
  static ctkPluginContext* m_Context;
};
} // namespace vrex

#endif
