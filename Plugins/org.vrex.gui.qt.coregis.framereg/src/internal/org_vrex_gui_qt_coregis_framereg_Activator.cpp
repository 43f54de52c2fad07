/*
 * Registers two plain functions under the view's class name, taken from its meta-object, so that
 * the workbench can build and delete the view through QObject pointers. GetContext() returns the
 * context kept between start() and stop(), and null outside that span.
 */
#include "org_vrex_gui_qt_coregis_framereg_Activator.h"

#include "QvrexCoregisFrameCorrection.h"

#include <orvaneExtensionType.h>

namespace
{
QObject* ConstructView()
{
  return new QvrexCoregisFrameCorrection();
}

void DeleteView(QObject* view)
{
  delete view;
}
} // namespace

ctkPluginContext* org_vrex_gui_qt_coregis_framereg_Activator::m_Context = nullptr;

void org_vrex_gui_qt_coregis_framereg_Activator::start(ctkPluginContext* context)
{
  orvane::ExtensionType::registerType(
    QString(QvrexCoregisFrameCorrection::staticMetaObject.className()).toLatin1().constData(), &ConstructView,
    &DeleteView);
  m_Context = context;
}

void org_vrex_gui_qt_coregis_framereg_Activator::stop(ctkPluginContext*)
{
  m_Context = nullptr;
}

ctkPluginContext* org_vrex_gui_qt_coregis_framereg_Activator::GetContext()
{
  return m_Context;
}
