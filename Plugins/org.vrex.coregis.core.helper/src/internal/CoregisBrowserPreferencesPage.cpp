/*
 * Carries the algorithm-search settings between the preferences node and the page's controls.
 * CreateQtControl builds the controls and ends with Update, which reads the node into them;
 * PerformOk goes the other way. The node is looked up again for each transfer, so the controls
 * hold the only copy of unsaved edits. The main control's pointer doubles as the sign that the
 * controls exist, and both transfers do nothing while it is null.
 */
#include "CoregisBrowserPreferencesPage.h"

#include "CoregisBrowserConstants.h"
#include "QvrexDirectoryListWidget.h"
#include "QvrexFileListWidget.h"

#include <pxGetModuleContext.h>
#include <vrexCoreServices.h>
#include <vrexIPreferences.h>
#include <vrexIPreferencesService.h>

#include <QCheckBox>
#include <QFormLayout>

namespace
{
// The algorithm-search node, reached through the core helper's own module.
vrex::IPreferences* RetrievePreferences()
{
  vrex::IPreferencesService* service = vrex::CoreServices::GetPreferencesService(px::GetModuleContext());
  return service->GetSystemPreferences()->Node(CoregisBrowserConstants::VIEW_ID);
}

// The reverse of ConvertToString: "/a;/b" becomes "/a" and "/b". Skipping empty parts makes an
// empty text an empty list instead of a list with one empty entry, and turns "/a;;/b" into two
// entries.
QStringList SplitList(const std::string& text)
{
  return QString::fromStdString(text).split(';', Qt::SkipEmptyParts);
}
} // namespace

CoregisBrowserPreferencesPage::CoregisBrowserPreferencesPage() = default;

CoregisBrowserPreferencesPage::~CoregisBrowserPreferencesPage() = default;

void CoregisBrowserPreferencesPage::Init(orvane::SmartPointer<orvane::IWorkbench>) {}

void CoregisBrowserPreferencesPage::CreateQtControl(QWidget* parent)
{
  // The given parent owns this widget and, through it, every control below; the page's members are
  // plain pointers and delete nothing.
  m_MainControl = new QWidget(parent);

  m_AlgDirectories = new QvrexDirectoryListWidget(m_MainControl);
  m_AlgDirectories->m_Label->setText(tr("Select directories to scan:"));
  m_AlgFiles = new QvrexFileListWidget(m_MainControl);
  m_AlgFiles->m_Label->setText(tr("Select additional executables:"));

  m_DebugOutput = new QCheckBox(m_MainControl);
  m_LoadFromHomeDir = new QCheckBox(m_MainControl);
  m_LoadFromCurrentDir = new QCheckBox(m_MainControl);
  m_LoadFromApplicationDir = new QCheckBox(m_MainControl);
  m_LoadFromAutoLoadPathDir = new QCheckBox(m_MainControl);

  auto* formLayout = new QFormLayout;
  formLayout->addRow(tr("show debug output:"), m_DebugOutput);
  formLayout->addRow(tr("scan home directory:"), m_LoadFromHomeDir);
  formLayout->addRow(tr("scan current directory:"), m_LoadFromCurrentDir);
  formLayout->addRow(tr("scan installation directory:"), m_LoadFromApplicationDir);
  formLayout->addRow(tr("scan CRG_CRGX_LOAD_PATH:"), m_LoadFromAutoLoadPathDir);
  formLayout->addRow(tr("additional algorithm directories:"), m_AlgDirectories);
  formLayout->addRow(tr("additional algorithms:"), m_AlgFiles);
  m_MainControl->setLayout(formLayout);

  // Has to come last: Update writes to all seven controls, and its null check covers the main
  // control only.
  Update();
}

QWidget* CoregisBrowserPreferencesPage::GetQtControl() const
{
  return m_MainControl;
}

// SplitList restores the same list as long as no entry is empty or contains ";", since the
// separator is not escaped.
std::string CoregisBrowserPreferencesPage::ConvertToString(const QStringList& list) const
{
  return list.join(';').toStdString();
}

bool CoregisBrowserPreferencesPage::PerformOk()
{
  if (m_MainControl == nullptr)
    return true; // no control, nothing edited
  vrex::IPreferences* node = RetrievePreferences();
  node->PutBool(CoregisBrowserConstants::DEBUG_OUTPUT_NODE_NAME, m_DebugOutput->isChecked());
  node->PutBool(CoregisBrowserConstants::LOAD_FROM_APPLICATION_DIR, m_LoadFromApplicationDir->isChecked());
  node->PutBool(CoregisBrowserConstants::LOAD_FROM_HOME_DIR, m_LoadFromHomeDir->isChecked());
  node->PutBool(CoregisBrowserConstants::LOAD_FROM_CURRENT_DIR, m_LoadFromCurrentDir->isChecked());
  node->PutBool(CoregisBrowserConstants::LOAD_FROM_AUTO_LOAD_DIR, m_LoadFromAutoLoadPathDir->isChecked());
  // Passing false stores the paths as they were given, so a relative entry is still relative when
  // Update reads it back.
  node->Put(CoregisBrowserConstants::CRXG_DIRECTORIES_NODE_NAME, ConvertToString(m_AlgDirectories->directories(false)));
  node->Put(CoregisBrowserConstants::CRXG_FILES_NODE_NAME, ConvertToString(m_AlgFiles->files(false)));
  return true;
}

void CoregisBrowserPreferencesPage::PerformCancel() {}

void CoregisBrowserPreferencesPage::Update()
{
  if (m_MainControl == nullptr)
    return;
  const vrex::IPreferences* node = RetrievePreferences();
  // The second argument applies while a key has never been stored: then only the installation
  // directory is switched on, plus the load path if its constant says so. PerformOk writes every
  // key, so these defaults no longer count after the first save.
  m_DebugOutput->setChecked(node->GetBool(CoregisBrowserConstants::DEBUG_OUTPUT_NODE_NAME, false));
  m_LoadFromApplicationDir->setChecked(node->GetBool(CoregisBrowserConstants::LOAD_FROM_APPLICATION_DIR, true));
  m_LoadFromHomeDir->setChecked(node->GetBool(CoregisBrowserConstants::LOAD_FROM_HOME_DIR, false));
  m_LoadFromCurrentDir->setChecked(node->GetBool(CoregisBrowserConstants::LOAD_FROM_CURRENT_DIR, false));
  m_LoadFromAutoLoadPathDir->setChecked(node->GetBool(CoregisBrowserConstants::LOAD_FROM_AUTO_LOAD_DIR,
                                            CoregisBrowserConstants::LOAD_FROM_AUTO_LOAD_DIR_DEFAULT));
  m_AlgDirectories->setDirectories(SplitList(node->Get(CoregisBrowserConstants::CRXG_DIRECTORIES_NODE_NAME, "")));
  m_AlgFiles->setFiles(SplitList(node->Get(CoregisBrowserConstants::CRXG_FILES_NODE_NAME, "")));
}
