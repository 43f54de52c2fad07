/*
 * Makes the editor and its preference page creatable by class name when the plug-in starts.
 */
#include "vrexMxNMultiWidgetActivator.h"

#include "QvrexMxNMultiWidgetEditor.h"
#include "QvrexMxNMultiWidgetEditorPreferencePage.h"

#include <orvaneExtensionType.h>

namespace vrex
{
ctkPluginContext* MxNMultiWidgetActivator::m_Context = nullptr;

namespace
{
template <class T>
void Register()
{
  // The key is the class name from the meta-object, so T needs its own Q_OBJECT; without it the
  // base class's name would be registered.
  orvane::ExtensionType::registerType(T::staticMetaObject.className(), &orvane::extensionTypeConstructHelper<T>,
                                      &orvane::extensionTypeDeleteHelper<T>);
}
} // namespace

void MxNMultiWidgetActivator::start(ctkPluginContext* context)
{
  m_Context = context;
  Register<QvrexMxNMultiWidgetEditor>();
  Register<QvrexMxNMultiWidgetEditorPreferencePage>();
}

void MxNMultiWidgetActivator::stop(ctkPluginContext*)
{
  m_Context = nullptr;
}

ctkPluginContext* MxNMultiWidgetActivator::GetContext()
{
  return m_Context;
}
} // namespace vrex
