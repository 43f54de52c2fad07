/*
 * Makes the browser view known to the extension type registry under its Qt class name when the
 * plugin starts, and keeps the plugin context available until it stops.
 */
#include "org_vrex_gui_qt_coregis_algorithm_browser_Activator.h"

#include "QvrexCoregisBrowser.h"

#include <orvaneExtensionType.h>

ctkPluginContext* org_vrex_gui_qt_coregis_algorithm_browser_Activator::s_Context = nullptr;

void org_vrex_gui_qt_coregis_algorithm_browser_Activator::start(ctkPluginContext* context)
{
  // className() follows the class, so renaming it also requires changing plugin.xml.
  orvane::ExtensionType::registerType(QvrexCoregisBrowser::staticMetaObject.className(),
                                      &orvane::extensionTypeConstructHelper<QvrexCoregisBrowser>,
                                      &orvane::extensionTypeDeleteHelper<QvrexCoregisBrowser>);
  s_Context = context;
}

void org_vrex_gui_qt_coregis_algorithm_browser_Activator::stop(ctkPluginContext*)
{
  s_Context = nullptr;
}

ctkPluginContext* org_vrex_gui_qt_coregis_algorithm_browser_Activator::GetContext()
{
  return s_Context;
}
