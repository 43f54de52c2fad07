/*
 * Edits the switch for the welcome page's tips: Update fills the check box from the preference
 * node, and PerformOk writes it back and has an open welcome page load again. Both leave
 * everything alone until CreateQtControl has built the form.
 */
#include "QvrexVrexWorkbenchIntroPreferencePage.h"

#include "QvrexVrexWorkbenchIntroPart.h"
#include "ui_QvrexVrexWorkbenchIntroPreferencePage.h"
#include "vrexIntroPreferenceKeys.h"

#include <orvaneIIntroManager.h>
#include <orvaneIWorkbench.h>
#include <orvanePlatformUI.h>
#include <pxGetModuleContext.h>
#include <vrexCoreServices.h>
#include <vrexIPreferences.h>
#include <vrexIPreferencesService.h>

using vrex::intro::IntroNode;
using vrex::intro::ShowTipsKey;

namespace
{
vrex::IPreferences* IntroPreferences()
{
  return vrex::CoreServices::GetPreferencesService(px::GetModuleContext())->GetSystemPreferences()->Node(IntroNode);
}
} // namespace

QvrexVrexWorkbenchIntroPreferencePage::QvrexVrexWorkbenchIntroPreferencePage() = default;

QvrexVrexWorkbenchIntroPreferencePage::~QvrexVrexWorkbenchIntroPreferencePage() = default;

void QvrexVrexWorkbenchIntroPreferencePage::Init(orvane::IWorkbench::Pointer) {}

void QvrexVrexWorkbenchIntroPreferencePage::CreateQtControl(QWidget* parent)
{
  m_Control = new QWidget(parent);
  m_Ui = std::make_unique<Ui::QvrexVrexWorkbenchIntroPreferencePage>();
  m_Ui->setupUi(m_Control);
  Update();
}

QWidget* QvrexVrexWorkbenchIntroPreferencePage::GetQtControl() const
{
  return m_Control;
}

bool QvrexVrexWorkbenchIntroPreferencePage::PerformOk()
{
  if (!m_Ui)
    return true; // no control, nothing edited
  // Stored before the reload, because the part reads this key when the load finishes; the other
  // way round the page could follow the old value.
  IntroPreferences()->PutBool(ShowTipsKey, m_Ui->showTipsCheckBox->isChecked());
  orvane::IWorkbench* workbench = orvane::PlatformUI::GetWorkbench();
  orvane::IIntroManager* intros = workbench ? workbench->GetIntroManager() : nullptr;
  const orvane::IIntroPart::Pointer intro = intros ? intros->GetIntro() : orvane::IIntroPart::Pointer();
  // The cast gives null when no intro is open and when the open one is of another class; then only
  // the preference changes.
  if (auto* welcome = dynamic_cast<QvrexVrexWorkbenchIntroPart*>(intro.GetPointer()))
    welcome->ReloadPage();
  return true;
}

void QvrexVrexWorkbenchIntroPreferencePage::PerformCancel() {}

void QvrexVrexWorkbenchIntroPreferencePage::Update()
{
  // A key that was never stored counts as true, the same default the part uses.
  if (m_Ui)
    m_Ui->showTipsCheckBox->setChecked(IntroPreferences()->GetBool(ShowTipsKey, true));
}
