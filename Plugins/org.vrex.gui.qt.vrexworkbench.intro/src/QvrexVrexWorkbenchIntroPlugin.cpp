/*
 * Registers the welcome part and its preference page under their class names when the plug-in
 * starts, so that the workbench can create them by name. The constructor and destructor keep the
 * process-wide pointer through which the links' code reaches the plug-in context.
 */
#include "QvrexVrexWorkbenchIntroPlugin.h"

#include "QvrexVrexWorkbenchIntroPart.h"
#include "QvrexVrexWorkbenchIntroPreferencePage.h"

#include <orvaneExtensionType.h>

QvrexVrexWorkbenchIntroPlugin* QvrexVrexWorkbenchIntroPlugin::inst = nullptr;

namespace
{
template <class T>
void Register()
{
  orvane::ExtensionType::registerType(T::staticMetaObject.className(), &orvane::extensionTypeConstructHelper<T>,
                                      &orvane::extensionTypeDeleteHelper<T>);
}
} // namespace

QvrexVrexWorkbenchIntroPlugin::QvrexVrexWorkbenchIntroPlugin()
{
  inst = this;
}

QvrexVrexWorkbenchIntroPlugin::~QvrexVrexWorkbenchIntroPlugin()
{
  // An older instance that dies late must not clear the pointer of a newer one.
  if (inst == this)
    inst = nullptr;
}

void QvrexVrexWorkbenchIntroPlugin::start(ctkPluginContext* context)
{
  orvane::AbstractUICTKPlugin::start(context);
  Register<QvrexVrexWorkbenchIntroPart>();
  Register<QvrexVrexWorkbenchIntroPreferencePage>();
}

QvrexVrexWorkbenchIntroPlugin* QvrexVrexWorkbenchIntroPlugin::GetDefault()
{
  return inst;
}
