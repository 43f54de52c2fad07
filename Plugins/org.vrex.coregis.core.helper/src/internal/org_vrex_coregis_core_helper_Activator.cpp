#include "org_vrex_coregis_core_helper_Activator.h"

#include "CoregisBrowserPreferencesPage.h"

#include <QvrexNodeDescriptor.h>
#include <QvrexNodeDescriptorManager.h>
#include <QvrexStyleManager.h>
#include <orvaneExtensionType.h>
#include <vrexNodePredicateDataType.h>

#include <crgLogbook.h>

#include <QDir>

namespace
{
QObject* CreatePreferencesPage()
{
  return new CoregisBrowserPreferencesPage();
}

void DeletePreferencesPage(QObject* page)
{
  delete page;
}

// The framework's log of a workbench run goes to a file of the user's, not
// into whatever folder the workbench was started from (which may be
// read-only, shared or the user's home): Coregis.log in the folder "vrex"
// of $XDG_STATE_HOME (by default ~/.local/state; the preferences are in
// ~/.config/vrex). Where that folder cannot be made, the framework's
// default (the working folder) stays.
void UseTheUsersLogFile()
{
  QString state = qEnvironmentVariable("XDG_STATE_HOME");
  if (state.isEmpty() || !QDir::isAbsolutePath(state))
    state = QDir::homePath() + "/.local/state";
  const QString folder = state + "/vrex";
  if (QDir().mkpath(folder))
    crg::core::Logbook::setDefaultLogFileName(QDir(folder).filePath("Coregis.log").toStdString());
}
} // namespace

org_vrex_coregis_core_helper_Activator* org_vrex_coregis_core_helper_Activator::s_Instance = nullptr;
ctkPluginContext* org_vrex_coregis_core_helper_Activator::s_Context = nullptr;

org_vrex_coregis_core_helper_Activator::org_vrex_coregis_core_helper_Activator()
{
  s_Instance = this;
}

org_vrex_coregis_core_helper_Activator::~org_vrex_coregis_core_helper_Activator()
{
  s_Instance = nullptr;
}

void org_vrex_coregis_core_helper_Activator::start(ctkPluginContext* context)
{
  AbstractUICTKPlugin::start(context);
  orvane::ExtensionType::registerType(CoregisBrowserPreferencesPage::staticMetaObject.className(),
                                      &CreatePreferencesPage, &DeletePreferencesPage);
  s_Context = context;
  UseTheUsersLogFile();

  // The manager owns the descriptor (its Qt parent), the descriptor keeps
  // the predicate alive; both outlive this plug-in's stop on purpose.
  QvrexNodeDescriptorManager* manager = QvrexNodeDescriptorManager::GetInstance();
  const vrex::NodePredicateDataType::Pointer isRegistration = vrex::NodePredicateDataType::New("CRGRegistrationWrapper");
  auto* descriptor =
    new QvrexNodeDescriptor(QObject::tr("CRGRegistrationWrapper"),
                            QvrexStyleManager::ThemeIcon(":/QvrexCoregisCore/CRGRegData.svg"), isRegistration, manager);
  manager->AddDescriptor(descriptor);
}

void org_vrex_coregis_core_helper_Activator::stop(ctkPluginContext* context)
{
  s_Context = nullptr;
  AbstractUICTKPlugin::stop(context);
}

org_vrex_coregis_core_helper_Activator* org_vrex_coregis_core_helper_Activator::getDefault()
{
  return s_Instance;
}

ctkPluginContext* org_vrex_coregis_core_helper_Activator::getContext()
{
  return s_Context;
}
