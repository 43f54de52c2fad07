/*
 * Implements the shared test element and contributes a preference page that can be created by
 * class name. Starting the plug-in registers the page type; a host then constructs it, and the
 * page's label shows whether Init ran before CreateQtControl.
 */
#include "orvaneTestElement.h"

#include "orvaneAbstractUICTKPlugin.h"
#include "orvaneExtensionType.h"
#include "orvaneIQtPreferencePage.h"

#include <QLabel>
#include <QVBoxLayout>

orvaneTestElement::orvaneTestElement(const QString& label) : m_Label(label) {}

// Defaulted here instead of in the header, so the destructor's code is emitted in this library.
orvaneTestElement::~orvaneTestElement() = default;

QString orvaneTestElement::GetLabel() const
{
  return m_Label;
}

// A preference page contributed by the model plug-in.
class orvaneTestPreferencePage : public QObject, public orvane::IQtPreferencePage
{
  Q_OBJECT
  Q_INTERFACES(orvane::IQtPreferencePage)

public:
  void Init(orvane::IWorkbench::Pointer workbench) override { m_Initialised = true, m_Workbench = workbench; }
  void CreateQtControl(QWidget* parent) override
  {
    m_Control = new QWidget(parent);
    auto* layout = new QVBoxLayout(m_Control);
    // The text is chosen once, so calling Init after this point leaves "not initialised" on
    // display.
    layout->addWidget(new QLabel(m_Initialised ? "initialised" : "not initialised", m_Control));
  }
  QWidget* GetQtControl() const override { return m_Control; }
  bool PerformOk() override { return true; }
  void PerformCancel() override {}
  void Update() override {}

private:
  bool m_Initialised = false;
  orvane::IWorkbench::Pointer m_Workbench;
  // Null until CreateQtControl runs; a parent widget passed there deletes it, not the page.
  QWidget* m_Control = nullptr;
};

class orvaneTestModelPlugin : public orvane::AbstractUICTKPlugin
{
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org_vrex_test_orvane_model")
  Q_INTERFACES(ctkPluginActivator)

public:
  void start(ctkPluginContext* context) override
  {
    AbstractUICTKPlugin::start(context);
    // The key is the Qt class name, "orvaneTestPreferencePage"; the two helpers destroy and
    // construct the page for callers that know only this name.
    orvane::ExtensionType::registerType(orvaneTestPreferencePage::staticMetaObject.className(),
                                        &orvane::extensionTypeDeleteHelper<orvaneTestPreferencePage>,
                                        &orvane::extensionTypeConstructHelper<orvaneTestPreferencePage>);
  }
};

#include "orvaneTestModelPlugin.moc"
