/*
 * Connects untyped preference page controls to Qt widgets, and keeps the plugin context from start
 * to stop, so that GetPluginContext returns null after stop.
 */
#include "orvaneAbstractUICTKPlugin.h"
#include "orvaneIQtPreferencePage.h"
#include "orvaneIWorkbench.h"

namespace orvane
{
  IWorkbench::~IWorkbench() = default;
  IPreferencePage::~IPreferencePage() = default;
  IQtPreferencePage::~IQtPreferencePage() = default;

  void IQtPreferencePage::CreateControl(void* parent)
  {
    // The void pointer must have been made from a QWidget*, since the cast cannot check it.
    CreateQtControl(static_cast<QWidget*>(parent));
  }

  void* IQtPreferencePage::GetControl() const
  {
    return GetQtControl();
  }

  AbstractUICTKPlugin::AbstractUICTKPlugin() = default;
  AbstractUICTKPlugin::~AbstractUICTKPlugin() = default;

  void AbstractUICTKPlugin::start(ctkPluginContext* context)
  {
    m_Context = context;
  }

  void AbstractUICTKPlugin::stop(ctkPluginContext*)
  {
    m_Context = nullptr;
  }

  ctkPluginContext* AbstractUICTKPlugin::GetPluginContext() const
  {
    return m_Context;
  }
}
