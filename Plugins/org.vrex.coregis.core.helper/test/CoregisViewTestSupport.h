#ifndef COREGISVIEWTESTSUPPORT_H
#define COREGISVIEWTESTSUPPORT_H

// The registration run views as a user meets them: the core helper, the
// browser (when the build has it) and the view plug-ins loaded into the
// offscreen workbench, the browser pointed at one algorithm folder, a run
// started and waited for, and nodes added to the data storage. The general
// view-test tools (vrexViewTestSupport.h) and the log's recording back end
// (vrexLogTestBackends.h) come with it.
//
// Needs the compile definitions CORE_HELPER_LIBRARY (and BROWSER_LIBRARY
// when the build has the browser plug-in).

#include <CoregisBrowserConstants.h>
#include <vrexCRGAlgorithmInfoSelection.h>

#include <crgDeploymentDLLAccess.h>
#include <crgDeploymentDLLDirectoryBrowser.h>

#include <vrexDataNode.h>
#include <vrexDataStorage.h>
#include <vrexIPreferences.h>
#include <vrexLogTestBackends.h>
#include <vrexRecordingStatusBarImplementation.h>
#include <vrexViewTestSupport.h>
#include <vrexWorkbenchHarness.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace coregistest
{
const QString BrowserViewId = "org.vrex.views.coregis.algorithm.browser";

// Presses the view's start button and spins until the view is idle again
// and no job of the pool runs any more; then the pending events are handled.
inline ::testing::AssertionResult StartAndWait(QPushButton* start, const std::function<bool()>& idle,
                                               vrex::testing::WorkbenchHarness& harness)
{
  if (!start->isEnabled())
    return ::testing::AssertionFailure() << "Start is disabled";
  QTest::mouseClick(start, Qt::LeftButton);
  if (idle())
    return ::testing::AssertionFailure() << "the view did not start working";
  if (!vrex::testing::SpinUntil(idle))
    return ::testing::AssertionFailure() << "the view did not become idle again";
  if (!vrex::testing::SpinUntilPoolIdle())
    return ::testing::AssertionFailure() << "a job of the pool still runs";
  harness.ProcessEvents();
  return ::testing::AssertionSuccess();
}

inline vrex::DataNode::Pointer AddNode(vrex::DataStorage* storage, const std::string& name, vrex::BaseData* data,
                                       vrex::DataNode* parent = nullptr)
{
  auto node = vrex::DataNode::New();
  node->SetName(name);
  node->SetData(data);
  storage->Add(node, parent);
  return node;
}

// The string value of a property of the node's data, "<missing>" without it.
inline std::string DataProperty(const vrex::DataNode* node, const std::string& key)
{
  if (node == nullptr || node->GetData() == nullptr)
    return "<no node>";
  const vrex::BaseProperty::Pointer property = node->GetData()->GetProperty(key);
  return property.IsNull() ? "<missing>" : property->GetValueAsString();
}

// The harness with the core helper, the browser and the given view
// plug-ins, the browser's preferences pointing at one algorithm folder.
class RunViewWorkbench
{
public:
  RunViewWorkbench(const QString& algorithmFolder, const QStringList& viewLibraries)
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
    libraries << viewLibraries;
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
    auto* rescan = vrex::testing::FindInForms<QPushButton>("CoregisBrowserControls", "m_pbSearchFolder");
    auto* tree = vrex::testing::FindInForms<QTreeView>("CoregisBrowserControls", "m_algoTreeView");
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

  // A library that disappears after the browser's scan: the library file
  // (libraryPath, of the algorithm libraryName) is copied into the folder,
  // which becomes the browser's search location, the copy's algorithm is
  // chosen in the browser, and the copy is removed again. Answers the text
  // of the exception the deployment raises for the removed file; empty when
  // a step failed. chosenName gets the name the choice answered.
  QString ChooseLibraryThenRemoveIt(const QString& libraryName, const QString& libraryPath, const QString& folder,
                                    QString* chosenName)
  {
    const QString copy = folder + "/" + QFileInfo(libraryPath).fileName();
    if (!QFile::copy(libraryPath, copy))
      return QString();
    SetAlgorithmFolder(folder);
    *chosenName = ChooseInBrowser(libraryName);
    if (chosenName->isEmpty() || !QFile::remove(copy))
      return QString();
    try
    {
      crg::deployment::openDeploymentDLL(copy.toStdString());
    }
    catch (const std::exception& e)
    {
      return QString::fromUtf8(e.what());
    }
    return QString();
  }

  bool OpenView(const QString& viewId) { return harness->OpenView(viewId).IsNotNull(); }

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
