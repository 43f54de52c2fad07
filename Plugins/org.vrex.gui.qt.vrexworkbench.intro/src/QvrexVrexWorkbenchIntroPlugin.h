#ifndef QVREXVREXWORKBENCHINTROPLUGIN_H
#define QVREXVREXWORKBENCHINTROPLUGIN_H

#include <orvaneAbstractUICTKPlugin.h>

// The welcome page plug-in's activator: registers the intro part and its
// preference page; the one instance of the process is GetDefault(). The
// plug-in framework calls it in the GUI thread.
class QvrexVrexWorkbenchIntroPlugin : public orvane::AbstractUICTKPlugin
{
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org_vrex_gui_qt_vrexworkbench_intro")
  Q_INTERFACES(ctkPluginActivator)

public:
  QvrexVrexWorkbenchIntroPlugin();
  ~QvrexVrexWorkbenchIntroPlugin() override;

  void start(ctkPluginContext* context) override;

  // Null before the activator exists.
  static QvrexVrexWorkbenchIntroPlugin* GetDefault();

private:
  static QvrexVrexWorkbenchIntroPlugin* inst;
};

#endif
