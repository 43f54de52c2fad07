/*
 * Registers the functions that create and delete the view under its class name when the plug-in
 * starts, and holds the plug-in context until it stops.
 */
#include "org_vrex_gui_qt_coregis_algorithmcontrol_Activator.h"

#include "QvrexCoregis.h"

#include <orvaneExtensionType.h>

namespace
{
QObject* ConstructView()
{
  return new QvrexCoregis();
}

void DeleteView(QObject* view)
{
  delete view;
}
} // namespace

ctkPluginContext* org_vrex_gui_qt_coregis_algorithmcontrol_Activator::m_Context = nullptr;

void org_vrex_gui_qt_coregis_algorithmcontrol_Activator::start(ctkPluginContext* context)
{
  orvane::ExtensionType::registerType(QString(QvrexCoregis::staticMetaObject.className()).toLatin1().constData(),
                                      &ConstructView, &DeleteView);
  m_Context = context;
}

void org_vrex_gui_qt_coregis_algorithmcontrol_Activator::stop(ctkPluginContext*)
{
  m_Context = nullptr;
}

// Null before start() and again after stop(), so callers must use it between the two.
ctkPluginContext* org_vrex_gui_qt_coregis_algorithmcontrol_Activator::GetContext()
{
  return m_Context;
}
