#ifndef QVREXCOREGISTESTSUPPORT_H
#define QVREXCOREGISTESTSUPPORT_H

// The algorithm control view as a user meets it: the core helper, browser
// and control plug-ins loaded into the offscreen workbench, the browser
// pointed at the build's algorithm folder, and the widgets of both views
// found by their object names.

#include <CoregisBrowserConstants.h>
#include <vrexCRGAlgorithmInfoSelection.h>

#include <crgDeploymentDLLDirectoryBrowser.h>
#include <QvrexAlgorithmSettingsConfig.h>
#include <QvrexSingleNodeSelectionWidget.h>

#include <vrexIPreferences.h>
#include <vrexLogBackendBase.h>
#include <vrexLogBackendRegistry.h>
#include <vrexRecordingStatusBarImplementation.h>
#include <vrexWorkbenchHarness.h>

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QThreadPool>
#include <QTreeView>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace coregistest
{
const QString ControlViewId = "org.vrex.views.coregis.algorithm.control";
const QString BrowserViewId = "org.vrex.views.coregis.algorithm.browser";

// Records the toolkit log's error records.
class ErrorLogRecorder : public vrex::LogBackendBase
{
public:
  ErrorLogRecorder() { vrex::RegisterBackend(this); }
  ~ErrorLogRecorder() override { vrex::UnregisterBackend(this); }
  void ProcessMessage(const vrex::LogMessage& message) override
  {
    if (message.level != vrex::LogLevel::Error)
      return;
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Errors.push_back(message.message);
  }
  OutputType GetOutputType() const override { return static_cast<OutputType>(7); }
  std::vector<std::string> Errors() const
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Errors;
  }

private:
  mutable std::mutex m_Mutex;
  std::vector<std::string> m_Errors;
};

// The widget of that object name below the form widget of that name.
template <class T>
T* Find(const QString& formName, const QString& name)
{
  for (QWidget* widget : QApplication::allWidgets())
  {
    if (widget->objectName() == formName)
    {
      if (T* child = widget->findChild<T*>(name))
        return child;
    }
  }
  return nullptr;
}

// The controls of the open control view.
struct ControlView
{
  template <class T>
  static T* W(const char* name)
  {
    T* widget = Find<T>("CoregisAdvancedControls", name);
    EXPECT_TRUE(widget) << name;
    return widget;
  }
  QLabel* LoadedName() const { return W<QLabel>("m_lbLoadedAlgorithmName"); }
  QLabel* SelectedName() const { return W<QLabel>("m_lbSelectedAlgorithm"); }
  QPushButton* Load() const { return W<QPushButton>("m_pbLoadSelected"); }
  QPushButton* Start() const { return W<QPushButton>("m_pbStartReg"); }
  QPushButton* Stop() const { return W<QPushButton>("m_pbStopReg"); }
  QPushButton* SaveLog() const { return W<QPushButton>("m_pbSaveLog"); }
  QTextEdit* Log() const { return W<QTextEdit>("m_teLog"); }
  QTabWidget* Tabs() const { return W<QTabWidget>("m_tabs"); }
  QWidget* SelectionTab() const { return W<QWidget>("m_tabSelection"); }
  QGroupBox* Masks() const { return W<QGroupBox>("groupMasks"); }
  QLineEdit* JobName() const { return W<QLineEdit>("m_leRegJobName"); }
  QCheckBox* MapEntity() const { return W<QCheckBox>("m_checkMapEntity"); }
  QCheckBox* ClearLog() const { return W<QCheckBox>("m_checkClearLog"); }
  QProgressBar* LevelBar() const { return W<QProgressBar>("m_progBarLevel"); }
  QProgressBar* IterationBar() const { return W<QProgressBar>("m_progBarIteration"); }
  QvrexSingleNodeSelectionWidget* Moving() const { return W<QvrexSingleNodeSelectionWidget>("movingNodeSelector"); }
  QvrexSingleNodeSelectionWidget* Target() const { return W<QvrexSingleNodeSelectionWidget>("targetNodeSelector"); }
  QvrexSingleNodeSelectionWidget* MovingMask() const
  {
    return W<QvrexSingleNodeSelectionWidget>("movingMaskNodeSelector");
  }
  QvrexSingleNodeSelectionWidget* TargetMask() const
  {
    return W<QvrexSingleNodeSelectionWidget>("targetMaskNodeSelector");
  }
  QvrexAlgorithmSettingsConfig* Settings() const { return W<QvrexAlgorithmSettingsConfig>("m_AlgoConfigurator"); }

  // Idle: the view left its working state (the selection tab is usable again).
  bool Idle() const { return SelectionTab()->isEnabled(); }
};

// Spins the event loop until the condition holds; false after the timeout.
inline bool SpinUntil(const std::function<bool()>& condition, int timeoutMs = 180000)
{
  QElapsedTimer timer;
  timer.start();
  while (!condition())
  {
    if (timer.elapsed() > timeoutMs)
      return false;
    QTest::qWait(10);
  }
  return true;
}

// Spins until no job of the application-wide pool runs any more (jobs
// whose result signals block on the GUI thread need the spinning).
inline bool SpinUntilPoolIdle(int timeoutMs = 180000)
{
  return SpinUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, timeoutMs);
}

// The harness with the three plug-ins, the browser's preferences pointing
// at one algorithm folder.
class CoregisWorkbench
{
public:
  explicit CoregisWorkbench(const QString& algorithmFolder)
  {
    harness.reset(new vrex::testing::WorkbenchHarness);
    vrex::IPreferences* node = harness->Preferences()->Node(CoregisBrowserConstants::VIEW_ID);
    node->PutBool(CoregisBrowserConstants::LOAD_FROM_APPLICATION_DIR, false);
    node->Put(CoregisBrowserConstants::CRXG_DIRECTORIES_NODE_NAME, algorithmFolder.toStdString());
    m_Folder = algorithmFolder;
    QStringList libraries = { CORE_HELPER_LIBRARY };
#ifdef BROWSER_LIBRARY
    libraries << BROWSER_LIBRARY;
#endif
    libraries << CONTROL_LIBRARY;
    for (const QString& library : libraries)
      EXPECT_TRUE(harness->LoadPlugin(library)) << harness->Problems().join("\n").toStdString();
  }

  void SetAlgorithmFolder(const QString& folder)
  {
    m_Folder = folder;
    harness->Preferences()
      ->Node(CoregisBrowserConstants::VIEW_ID)
      ->Put(CoregisBrowserConstants::CRXG_DIRECTORIES_NODE_NAME, folder.toStdString());
    harness->ProcessEvents();
  }

  // The user's choice of the library "<prefix>VREX_<libraryName><suffix>" of
  // the algorithm folder: the browser is opened, rescanned and the row of
  // the library's algorithm clicked. Without the browser plug-in in the
  // build, the folder is scanned by the deployment as the browser does and
  // the record is posted as the browser's selection. Answers the name part
  // of the algorithm's UID (empty when the choice failed).
  QString ChooseInBrowser(const QString& libraryName)
  {
    auto scanner = crg::deployment::DLLDirectoryBrowser::New();
    scanner->addDLLSearchLocation(m_Folder.toStdString());
    scanner->update();
    crg::deployment::DLLInfo::ConstPointer record;
    for (const auto& info : scanner->getLibraryInfos())
    {
      if (QFileInfo(QString::fromStdString(info->getLibraryFilePath())).fileName().contains("VREX_" + libraryName + "."))
        record = info.GetPointer();
    }
    if (record.IsNull())
      return QString();
    const QString algorithmName = QString::fromStdString(record->getAlgorithmUID()->getName());
#ifndef BROWSER_LIBRARY
    harness->PostSelection(BrowserViewId, orvane::ISelection::ConstPointer(new vrex::CRGAlgorithmInfoSelection(record)));
    harness->ProcessEvents();
    return algorithmName;
#else
    if (harness->OpenView(BrowserViewId).IsNull())
      return QString();
    auto* rescan = Find<QPushButton>("CoregisBrowserControls", "m_pbSearchFolder");
    auto* tree = Find<QTreeView>("CoregisBrowserControls", "m_algoTreeView");
    if (rescan == nullptr || tree == nullptr)
      return QString();
    QTest::mouseClick(rescan, Qt::LeftButton);
    harness->ProcessEvents();
    const QModelIndexList found =
      tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole, algorithmName, 1, Qt::MatchExactly);
    if (found.isEmpty())
      return QString();
    tree->scrollTo(found.front());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(found.front()).center());
    harness->ProcessEvents();
    return algorithmName;
#endif
  }

  bool OpenControl() { return harness->OpenView(ControlViewId).IsNotNull(); }

  std::vector<std::string> StatusErrors() const
  {
    return harness->StatusBar()->GetTexts(vrex::RecordingStatusBarImplementation::Kind::Error);
  }

  std::unique_ptr<vrex::testing::WorkbenchHarness> harness;

private:
  QString m_Folder;
};
} // namespace coregistest

#endif
