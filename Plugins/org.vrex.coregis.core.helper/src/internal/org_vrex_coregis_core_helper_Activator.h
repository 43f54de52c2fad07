#ifndef ORG_VREX_COREGIS_CORE_HELPER_ACTIVATOR_H
#define ORG_VREX_COREGIS_CORE_HELPER_ACTIVATOR_H

#include "org_vrex_coregis_core_helper_Export.h"

#include <orvaneAbstractUICTKPlugin.h>

// Activator of the core helper: registers the algorithm-search preference
// page and gives registration data nodes their name and icon in the data
// views. The plug-in framework creates one instance; getDefault() answers
// it while it exists, getContext() the context from start() to stop().
// GUI thread only.
class ORG_VREX_COREGIS_CORE_HELPER_EXPORT org_vrex_coregis_core_helper_Activator : public orvane::AbstractUICTKPlugin
{
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org.commontk.pluginfw.pluginactivator")
  Q_INTERFACES(ctkPluginActivator)

public:
  org_vrex_coregis_core_helper_Activator();
  ~org_vrex_coregis_core_helper_Activator() override;

  void start(ctkPluginContext* context) override;
  void stop(ctkPluginContext* context) override;

  static org_vrex_coregis_core_helper_Activator* getDefault();
  static ctkPluginContext* getContext();

private:
  static org_vrex_coregis_core_helper_Activator* s_Instance;
  static ctkPluginContext* s_Context;
};

#endif
