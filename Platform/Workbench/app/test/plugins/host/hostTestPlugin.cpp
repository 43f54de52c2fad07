/*
 * Supplies small views, an editor, an intro part and two preference pages to a workbench, so that
 * a test can watch how the host treats them. The plug-in's start registers each class by its Qt
 * class name. A part then builds its widgets in CreateQtPartControl, giving object names to those
 * that are looked up later. The pages and the intro part append what happens to them to one shared
 * event list, and the pages keep their values in one preferences node.
 */
#include "hostTestPlugin.h"

#include "orvaneAbstractUICTKPlugin.h"
#include "orvaneExtensionType.h"

#include "QvrexSelectionServiceConnector.h"
#include "orvaneIWorkbenchWindow.h"

#include "vrexCoreServices.h"
#include "vrexIPreferences.h"
#include "vrexIPreferencesService.h"
#include "vrexPseudoLogStream.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QThread>
#include <QThreadPool>
#include <QUrl>
#include <QWebEngineView>

namespace
{
vrex::IPreferences* node()
{
  return vrex::CoreServices::GetPreferencesService()->GetSystemPreferences()->Node("org.vrex.test.host");
}
} // namespace

// The list is a function-local static, built on the first call, so callers share one instance
// whatever the initialisation order. Appends take no lock.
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
  // A plain child widget leaves its background unpainted by default; without this the palette
  // colour set below would not show.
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

hostTestSelectionView::hostTestSelectionView() : m_Connector(new QvrexSelectionServiceConnector) {}

// Defined here because the header only forward-declares the connector, and unique_ptr needs the
// complete type to delete it.
hostTestSelectionView::~hostTestSelectionView() = default;

void hostTestSelectionView::CreateQtPartControl(QWidget* parent)
{
  auto* label = new QLabel(parent);
  label->setObjectName("selectionNames");
  parent->layout()->addWidget(label);
  m_Connector->AddPostSelectionListener(GetSite()->GetWorkbenchWindow()->GetSelectionService());
  // The label is also the connection's context object: Qt drops the connection when the label is
  // destroyed, so the captured raw pointer is not used afterwards.
  QObject::connect(m_Connector.get(), &QvrexSelectionServiceConnector::ServiceSelectionChanged, label,
                   [label](const QList<vrex::DataNode::Pointer>& nodes)
                   {
                     QStringList names;
                     for (const auto& node : nodes)
                       names.append(QString::fromStdString(node->GetName()));
                     label->setText(names.join(", "));
                   });
}

void hostTestWebView::CreateQtPartControl(QWidget* parent)
{
  auto* page = new QWebEngineView(parent);
  page->setObjectName("page");
  page->setMinimumSize(160, 120);
  parent->layout()->addWidget(page);
  page->setUrl(QUrl("qrc:/org.vrex.test.host/resources/page.html"));
}

void hostTestJobView::CreateQtPartControl(QWidget* parent)
{
  m_State = new QLabel("running", parent);
  m_State->setObjectName("jobState");
  parent->layout()->addWidget(m_State);
  VREX_INFO << LogText();
  QPointer<QLabel> state = m_State;
  bool given = false;
  const int ms = qEnvironmentVariableIntValue("VREX_TEST_HOST_JOB_MS", &given);
  // The sleep runs on a pool thread, so the GUI thread stays free. A variable of "500" gives 500
  // ms; unset, "abc", "0" or "-5" gives JobMs, 2000.
  QThreadPool::globalInstance()->start(
    [state, ms = given && ms > 0 ? ms : JobMs]()
    {
      QThread::msleep(static_cast<unsigned long>(ms));
      // The label is the GUI thread's, and it may be gone when the view
      // closed: it is looked at there.
      QMetaObject::invokeMethod(
        qApp, [state]() { if (state) state->setText("done"); }, Qt::QueuedConnection);
    });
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
  // As the product's intro: its element names no title, the part names itself here.
  SetPartName("Welcome");
  parent->layout()->addWidget(new QLabel("Welcome", parent));
}

void hostTestPreferencePage::CreateQtControl(QWidget* parent)
{
  // metaObject() is virtual, so the derived page records its own class name although it inherits
  // this method.
  hostTestEvents().push_back(std::string("created ") + metaObject()->className());
  m_Control = new QWidget(parent);
  auto* edit = new QLineEdit(m_Control);
  edit->setObjectName("value");
  // Must come last, as Update looks up the edit named "value" under m_Control.
  Update();
}

// Key() is virtual: the base page writes "editorValue", the second page "topValue", so both share
// the node without overwriting each other.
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
    Register<hostTestSelectionView>();
    Register<hostTestWebView>();
    Register<hostTestJobView>();
    Register<hostTestEditor>();
    Register<hostTestIntroPart>();
    Register<hostTestPreferencePage>();
    Register<hostTestSecondPreferencePage>();
  }

private:
  template <class T>
  static void Register()
  {
    // staticMetaObject is the class's own only if it declares Q_OBJECT; otherwise the inherited
    // one would register it under its base's name.
    orvane::ExtensionType::registerType(T::staticMetaObject.className(), &orvane::extensionTypeDeleteHelper<T>,
                                        &orvane::extensionTypeConstructHelper<T>);
  }
};

#include "hostTestPlugin.moc"
