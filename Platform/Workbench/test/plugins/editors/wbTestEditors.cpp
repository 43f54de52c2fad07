/*
 * Provides an editor, an intro and a preference page that leave traces a test can check. The
 * editor logs the part events it hears from the page, the intro logs its standby changes and
 * writes a diagnostics line when destroyed, and the preference page moves one check box to and
 * from the system preferences. Inputs compare by name, so a test can look up an open editor with a
 * freshly made input.
 */
#include "wbTestEditors.h"

#include "orvaneAbstractUICTKPlugin.h"
#include "orvaneExtensionType.h"
#include "orvaneIQtPreferencePage.h"
#include "orvaneIWorkbench.h"
#include "orvaneIWorkbenchPage.h"
#include "orvaneIWorkbenchWindow.h"

#include "vrexCoreServices.h"
#include "vrexIPreferences.h"
#include "vrexIPreferencesService.h"
#include "vrexPlatformDiagnostics.h"
#include "vrexStatusBar.h"

#include <QCheckBox>
#include <QLabel>
#include <QLayout>

wbTestEditorInput::wbTestEditorInput(const QString& name) : m_Name(name) {}
wbTestEditorInput::~wbTestEditorInput() = default;

QString wbTestEditorInput::GetName() const
{
  return m_Name;
}

// A null pointer and an input of another class both fail the cast and compare as unequal.
bool wbTestEditorInput::operator==(const orvane::Object* other) const
{
  const auto* input = dynamic_cast<const wbTestEditorInput*>(other);
  return input != nullptr && input->m_Name == m_Name;
}

wbTestEditor::wbTestEditor() = default;

// Reaches the page through the site, so the editor must be destroyed while both still exist.
// Without the removal, the page would keep a pointer to a dead listener.
wbTestEditor::~wbTestEditor()
{
  GetSite()->GetPage()->RemovePartListener(this);
}

void wbTestEditor::CreateQtPartControl(QWidget* parent)
{
  // The caller must have given the parent a layout. An editor without an input shows an empty
  // label.
  parent->layout()->addWidget(new QLabel(GetEditorInput() ? GetEditorInput()->GetName() : QString(), parent));
  GetSite()->GetPage()->AddPartListener(this);
}

void wbTestEditor::PartOpened(const orvane::IWorkbenchPartReference::Pointer& reference)
{
  events.push_back("opened " + reference->GetPartName());
}

void wbTestEditor::PartClosed(const orvane::IWorkbenchPartReference::Pointer& reference)
{
  events.push_back("closed " + reference->GetPartName());
}

// Makes a new input object even when the name stays the same, so ChangeInput("one") on an editor
// showing "one" still goes through the notification.
void wbTestEditor::ChangeInput(const QString& name)
{
  SetInputWithNotify(orvane::IEditorInput::Pointer(new wbTestEditorInput(name)));
}

wbTestIntroPart::~wbTestIntroPart()
{
  // Read in the destructor, so the site, window and workbench must outlive the intro.
  const bool closing = GetIntroSite()->GetWorkbenchWindow()->GetWorkbench()->IsClosing();
  // The harness test cuts the "wbtest " prefix and compares the rest literally, so the wording is
  // part of the test.
  vrex::platform::Diagnostics::Info(std::string("wbtest destroyed intro closing=") + (closing ? "true" : "false"));
}

void wbTestIntroPart::CreateQtPartControl(QWidget* parent)
{
  parent->layout()->addWidget(new QLabel("Welcome", parent));
}

void wbTestIntroPart::StandbyStateChanged(bool standby)
{
  standbyStates.push_back(standby);
}

// A preference page with one check box, stored under "org.vrex.test.editors"/"checked".
class wbTestPreferencePage : public QObject, public orvane::IQtPreferencePage
{
  Q_OBJECT
  Q_INTERFACES(orvane::IQtPreferencePage)

public:
  void Init(orvane::IWorkbench::Pointer) override {}
  void CreateQtControl(QWidget* parent) override
  {
    // Both widgets hang below the parent, which deletes them; the page keeps plain pointers and
    // has no clean-up of its own.
    m_Control = new QWidget(parent);
    m_Box = new QCheckBox("Checked", m_Control);
    m_Box->setObjectName("checkedBox");
    // Needs m_Box, so it comes after the check box has been created.
    Update();
  }
  QWidget* GetQtControl() const override { return m_Control; }
  bool PerformOk() override
  {
    Node()->PutBool("checked", m_Box->isChecked());
    vrex::StatusBar::GetInstance()->DisplayText("editor preferences stored");
    return true;
  }
  // Cancel reads the stored value back into the box and so drops unsaved clicks.
  void PerformCancel() override { Update(); }
  // A key that was never stored reads as false, so a fresh preferences file shows an unchecked
  // box.
  void Update() override { m_Box->setChecked(Node()->GetBool("checked", false)); }

private:
  static vrex::IPreferences* Node()
  {
    return vrex::CoreServices::GetPreferencesService()->GetSystemPreferences()->Node("org.vrex.test.editors");
  }
  QWidget* m_Control = nullptr;
  QCheckBox* m_Box = nullptr;
};

class wbTestEditorsPlugin : public orvane::AbstractUICTKPlugin
{
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org.commontk.pluginfw.pluginactivator")
  Q_INTERFACES(ctkPluginActivator)

public:
  void start(ctkPluginContext* context) override
  {
    AbstractUICTKPlugin::start(context);
    using namespace orvane;
    ExtensionType::registerType(wbTestEditor::staticMetaObject.className(), &extensionTypeDeleteHelper<wbTestEditor>,
                                &extensionTypeConstructHelper<wbTestEditor>);
    ExtensionType::registerType(wbTestIntroPart::staticMetaObject.className(),
                                &extensionTypeDeleteHelper<wbTestIntroPart>,
                                &extensionTypeConstructHelper<wbTestIntroPart>);
    ExtensionType::registerType(wbTestPreferencePage::staticMetaObject.className(),
                                &extensionTypeDeleteHelper<wbTestPreferencePage>,
                                &extensionTypeConstructHelper<wbTestPreferencePage>);
  }
};

#include "wbTestEditors.moc"
