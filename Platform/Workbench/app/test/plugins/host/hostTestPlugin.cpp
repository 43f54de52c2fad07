#include "hostTestPlugin.h"

#include "orvaneAbstractUICTKPlugin.h"
#include "orvaneExtensionType.h"

#include "vrexCoreServices.h"
#include "vrexIPreferences.h"
#include "vrexIPreferencesService.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>

namespace
{
vrex::IPreferences* node()
{
  return vrex::CoreServices::GetPreferencesService()->GetSystemPreferences()->Node("org.vrex.test.host");
}
} // namespace

std::vector<std::string>& hostTestEvents()
{
  static std::vector<std::string> events;
  return events;
}

std::atomic<int> hostTestColorView::resultsReceived{0};

void hostTestColorView::CreateQtPartControl(QWidget* parent)
{
  auto* area = new QWidget(parent);
  area->setObjectName("colorArea");
  area->setAutoFillBackground(true);
  QPalette palette = area->palette();
  palette.setColor(QPalette::Window, Color());
  area->setPalette(palette);
  area->setMinimumSize(120, 120);
  parent->layout()->addWidget(area);
}

void hostTestColorView::OnJobResult()
{
  ++resultsReceived;
}

void hostTestPlainView::CreateQtPartControl(QWidget* parent)
{
  parent->layout()->addWidget(new QLabel(GetPartName(), parent));
}

void hostTestEditor::CreateQtPartControl(QWidget* parent)
{
  parent->layout()->addWidget(new QLabel("plain editor", parent));
}

hostTestIntroPart::~hostTestIntroPart()
{
  hostTestEvents().push_back("intro destroyed");
}

void hostTestIntroPart::CreateQtPartControl(QWidget* parent)
{
  parent->layout()->addWidget(new QLabel("Welcome", parent));
}

void hostTestPreferencePage::CreateQtControl(QWidget* parent)
{
  hostTestEvents().push_back(std::string("created ") + metaObject()->className());
  m_Control = new QWidget(parent);
  auto* edit = new QLineEdit(m_Control);
  edit->setObjectName("value");
  Update();
}

bool hostTestPreferencePage::PerformOk()
{
  hostTestEvents().push_back(std::string("ok ") + metaObject()->className());
  node()->Put(Key(), m_Control->findChild<QLineEdit*>("value")->text().toStdString());
  return true;
}

void hostTestPreferencePage::PerformCancel()
{
  hostTestEvents().push_back(std::string("cancel ") + metaObject()->className());
}

void hostTestPreferencePage::Update()
{
  m_Control->findChild<QLineEdit*>("value")->setText(QString::fromStdString(node()->Get(Key(), "")));
}

class hostTestPlugin : public orvane::AbstractUICTKPlugin
{
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org_vrex_test_host")
  Q_INTERFACES(ctkPluginActivator)

public:
  void start(ctkPluginContext* context) override
  {
    AbstractUICTKPlugin::start(context);
    Register<hostTestColorView>();
    Register<hostTestPlainView>();
    Register<hostTestEditor>();
    Register<hostTestIntroPart>();
    Register<hostTestPreferencePage>();
    Register<hostTestSecondPreferencePage>();
  }

private:
  template <class T>
  static void Register()
  {
    orvane::ExtensionType::registerType(T::staticMetaObject.className(), &orvane::extensionTypeDeleteHelper<T>,
                                        &orvane::extensionTypeConstructHelper<T>);
  }
};

#include "hostTestPlugin.moc"
