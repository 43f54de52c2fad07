/*
 * Test views that turn the callbacks they receive into a shared, ordered text log, plus the
 * plug-in that registers them. Each hook passes its event to Log, which prefixes the view's site
 * id and appends under a mutex, so entries from different threads keep one order. The derived
 * views build on the recording view and also keep the render-window part they got while their
 * control was built. The plug-in publishes its context between start and stop.
 */
#include "qtcTestViews.h"

#include <orvaneAbstractUICTKPlugin.h>
#include <orvaneExtensionType.h>
#include <orvaneIEditorPart.h>
#include <orvaneIWorkbenchWindow.h>
#include <vrexIPreferences.h>

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QThread>

#include <mutex>

namespace
{
std::mutex& LogMutex()
{
  static std::mutex mutex;
  return mutex;
}
} // namespace

std::vector<qtcLogEntry>& qtcLog()
{
  static std::vector<qtcLogEntry> log;
  return log;
}

std::vector<std::string> qtcLogTexts()
{
  // Held while the texts are copied, so a concurrent Log call cannot grow the vector during the
  // loop; the caller gets an independent snapshot.
  std::lock_guard<std::mutex> lock(LogMutex());
  std::vector<std::string> texts;
  for (const auto& entry : qtcLog())
    texts.push_back(entry.text);
  return texts;
}

std::string qtcPartName(vrex::IRenderWindowPart* part)
{
  // A cross-cast: null and a part that is not an editor both end as "none", while an editor
  // lacking an input gives "no input".
  auto* editor = dynamic_cast<orvane::IEditorPart*>(part);
  if (editor == nullptr)
    return "none";
  return editor->GetEditorInput() ? editor->GetEditorInput()->GetName().toStdString() : "no input";
}

qtcRecordingView::qtcRecordingView() = default;

qtcRecordingView::~qtcRecordingView()
{
  // Runs before "destroyed" is logged and while the base is still intact, so a removal callback
  // arriving here can still be logged by this class.
  if (m_RemoveOnDestruction)
  {
    if (const vrex::DataStorage::Pointer storage = GetDataStorage())
      storage->Remove(m_RemoveOnDestruction);
  }
  Log("destroyed");
}

void qtcRecordingView::SetFocus() {}

void qtcRecordingView::CreateQtPartControl(QWidget* parent)
{
  auto* label = new QLabel(GetPartName(), parent);
  if (parent->layout() != nullptr)
    parent->layout()->addWidget(label);
  Log("created");
}

void qtcRecordingView::Log(const std::string& event, const vrex::DataNode* node)
{
  // For a view with id V, event "added" and a node named a, the text becomes "V added a".
  std::string text = GetSite()->GetId().toStdString() + " " + event;
  if (node != nullptr)
    text += " " + node->GetName();
  std::lock_guard<std::mutex> lock(LogMutex());
  qtcLog().push_back({ text, QThread::currentThread() == QApplication::instance()->thread() });
}

void qtcRecordingView::RemoveOwnNode(vrex::DataNode* node)
{
  // The flag is up only for the duration of Remove, so NodeRemoved can tell a notification
  // delivered inside the call from a later one.
  m_InOwnRemoval = true;
  GetDataStorage()->Remove(node);
  m_InOwnRemoval = false;
}

void qtcRecordingView::SetNodeToRemoveOnDestruction(vrex::DataNode* node)
{
  m_RemoveOnDestruction = node;
}

void qtcRecordingView::OnPreferencesChanged(const vrex::IPreferences* preferences)
{
  Log("preferences " + (preferences ? preferences->AbsolutePath() : std::string("null")));
}

void qtcRecordingView::NodeAdded(const vrex::DataNode* node)
{
  Log("added", node);
}

void qtcRecordingView::NodeChanged(const vrex::DataNode* node)
{
  Log("changed", node);
}

void qtcRecordingView::NodeRemoved(const vrex::DataNode* node)
{
  // Stays true once set; nothing here resets it between removals.
  if (m_InOwnRemoval)
    removedDuringOwnRemoval = true;
  Log("removed", node);
}

void qtcListeningView::CreateQtPartControl(QWidget* parent)
{
  // The base goes first, so "created" is logged before the part is requested.
  qtcRecordingView::CreateQtPartControl(parent);
  partAtCreation = GetRenderWindowPart();
  connector.AddPostSelectionListener(GetSite()->GetWorkbenchWindow()->GetSelectionService());
  // With this view as context object, Qt drops the connection when the view is destroyed.
  QObject::connect(&connector, &QvrexSelectionServiceConnector::ServiceSelectionChanged, this,
                   [this](QList<vrex::DataNode::Pointer> nodes) { selections.append(nodes); });
}

void qtcListeningView::RenderWindowPartActivated(vrex::IRenderWindowPart* part)
{
  Log("activated " + qtcPartName(part));
}

void qtcListeningView::RenderWindowPartDeactivated(vrex::IRenderWindowPart* part)
{
  Log("deactivated " + qtcPartName(part));
}

void qtcListeningView::RenderWindowPartInputChanged(vrex::IRenderWindowPart* part)
{
  Log("inputchanged " + qtcPartName(part));
}

void qtcOpeningView::CreateQtPartControl(QWidget* parent)
{
  qtcRecordingView::CreateQtPartControl(parent);
  partAtCreation = GetRenderWindowPart(vrex::WorkbenchUtil::OPEN);
  Log("opened " + qtcPartName(partAtCreation));
}

class qtcTestPlugin : public orvane::AbstractUICTKPlugin
{
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org_vrex_test_qtcommon")
  Q_INTERFACES(ctkPluginActivator)

public:
  static ctkPluginContext* context;

  void start(ctkPluginContext* pluginContext) override
  {
    AbstractUICTKPlugin::start(pluginContext);
    context = pluginContext;
    Register<qtcRecordingView>();
    Register<qtcListeningView>();
    Register<qtcOpeningView>();
  }
  void stop(ctkPluginContext* pluginContext) override
  {
    // Cleared before the base stops, so qtcPluginContext already returns null during the base's
    // shutdown.
    context = nullptr;
    AbstractUICTKPlugin::stop(pluginContext);
  }

private:
  template <class T>
  static void Register()
  {
    // The registered name comes from the class's own meta-object, so T needs Q_OBJECT; otherwise
    // it would register under its base's name.
    orvane::ExtensionType::registerType(T::staticMetaObject.className(), &orvane::extensionTypeDeleteHelper<T>,
                                        &orvane::extensionTypeConstructHelper<T>);
  }
};

ctkPluginContext* qtcTestPlugin::context = nullptr;

QTCTEST_EXPORT ctkPluginContext* qtcPluginContext()
{
  return qtcTestPlugin::context;
}

#include "qtcTestViews.moc"
