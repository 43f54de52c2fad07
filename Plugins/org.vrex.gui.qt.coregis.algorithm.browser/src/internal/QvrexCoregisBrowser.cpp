/*
 * Scans the configured locations for registration algorithms, lists the results and publishes the
 * record the user clicks. A scan reads the preferences into m_currentSearchPaths, runs a directory
 * browser over them and stores the records in m_DLLInfoList, which also fills the table model. The
 * view shows that model through a sorting and filtering proxy, so a click is mapped back to the
 * list by an index stored in the item data. CreateQtPartControl has to run first, since it creates
 * the models and the selection provider that the other methods use.
 */
#include "QvrexCoregisBrowser.h"

#include "CoregisBrowserConstants.h"

#include <QvrexAlgorithmListModel.h>
#include <crgDeploymentDLLDirectoryBrowser.h>
#include <crgEventObject.h>
#include <crgInvalidDLLEvent.h>
#include <crgValidDLLEvent.h>
#include <itkCommand.h>
#include <orvaneIWorkbenchPartSite.h>
#include <pxGetModuleContext.h>
#include <vrexCoreServices.h>
#include <vrexIPreferences.h>
#include <vrexIPreferencesService.h>
#include <vrexPseudoLogStream.h>
#include <vrexStatusBar.h>

#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QVBoxLayout>

const std::string QvrexCoregisBrowser::VIEW_ID = "org.vrex.views.coregis.algorithm.browser";

namespace
{
// Empty parts are dropped: "/a;;/b;" gives two entries, and an unset preference read as "" gives
// none.
QStringList SplitList(const std::string& text, char separator)
{
  return QString::fromStdString(text).split(separator, Qt::SkipEmptyParts);
}
} // namespace

QvrexCoregisBrowser::QvrexCoregisBrowser() = default;

QvrexCoregisBrowser::~QvrexCoregisBrowser() = default;

void QvrexCoregisBrowser::SetFocus() {}

void QvrexCoregisBrowser::CreateQtPartControl(QWidget* parent)
{
  // The form goes into its own widget: the part's container may have a
  // layout already, which setupUi would not replace.
  auto* controls = new QWidget(parent);
  m_Controls.setupUi(controls);
  if (parent->layout() == nullptr)
    new QVBoxLayout(parent);
  parent->layout()->addWidget(controls);
  m_Parent = parent;

  // Both models are children of parent, so Qt deletes them with it; the members are plain pointers
  // without ownership.
  m_algModel = new QvrexAlgorithmListModel(parent);
  m_filterProxy = new QSortFilterProxyModel(parent);

  m_SelectionProvider = vrex::AlgorithmInfoSelectionProvider::Pointer(new vrex::AlgorithmInfoSelectionProvider);

  m_filterProxy->setSourceModel(m_algModel);
  m_filterProxy->setDynamicSortFilter(true);
  m_filterProxy->setFilterKeyColumn(-1); // every column, the hidden keyword column too

  // The model has to be set before the per-column calls below, because the header has no sections
  // to address until then.
  m_Controls.m_algoTreeView->setModel(m_filterProxy);
  m_Controls.m_algoTreeView->setSelectionMode(QAbstractItemView::SingleSelection);
  m_Controls.m_algoTreeView->header()->setStretchLastSection(false);
  m_Controls.m_algoTreeView->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  // The other shown columns fit their content; the name takes the rest.
  m_Controls.m_algoTreeView->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  m_Controls.m_algoTreeView->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
  // Hiding affects only the view; the proxy still matches the search text against this column.
  m_Controls.m_algoTreeView->setColumnHidden(3, true);
  // Listed A to Z by name, and sortable by any column.
  m_filterProxy->setSortLocaleAware(true);
  m_Controls.m_algoTreeView->setSortingEnabled(true);
  // With the dynamic sort filter on, this order also applies to rows that a later scan brings in.
  m_Controls.m_algoTreeView->sortByColumn(0, Qt::AscendingOrder);

  CreateConnections();
}

void QvrexCoregisBrowser::CreateConnections()
{
  // These string-based connections are resolved at run time, so a renamed slot still compiles and
  // only gives a warning when the connection is made.
  connect(m_Controls.m_pbSearchFolder, SIGNAL(clicked()), this, SLOT(OnSearchFolderButtonPushed()));
  connect(m_Controls.m_algoTreeView, SIGNAL(clicked(const QModelIndex&)), this,
          SLOT(OnAlgoListSelectionChanged(const QModelIndex&)));
  // Clearing the line emits textChanged, which resets the filter through OnSearchChanged.
  connect(m_Controls.pbClearSearch, SIGNAL(clicked()), m_Controls.lineSearch, SLOT(clear()));
  connect(m_Controls.lineSearch, SIGNAL(textChanged(const QString&)), this, SLOT(OnSearchChanged(const QString&)));
}

void QvrexCoregisBrowser::SetSelectionProvider()
{
  // The provider is null until CreateQtPartControl has created it.
  GetSite()->SetSelectionProvider(m_SelectionProvider);
}

void QvrexCoregisBrowser::OnPreferencesChanged(const vrex::IPreferences*)
{
  // The passed preferences are not needed, since the scan reads all values afresh.
  OnSearchFolderButtonPushed();
}

vrex::IPreferences* QvrexCoregisBrowser::RetrievePreferences() const
{
  vrex::IPreferencesService* service = vrex::CoreServices::GetPreferencesService(px::GetModuleContext());
  // The node is named by the constant in CoregisBrowserConstants, not by this class's own VIEW_ID;
  // code that writes these preferences must use the same node.
  return service->GetSystemPreferences()->Node("/" + CoregisBrowserConstants::VIEW_ID);
}

void QvrexCoregisBrowser::RetrieveAndStorePreferenceValues()
{
  const vrex::IPreferences* preferences = RetrievePreferences();
  // The second argument is the value for a preference never stored, so the application directory
  // is searched by default, the home and current directories are not.
  const bool loadApplicationDir = preferences->GetBool(CoregisBrowserConstants::LOAD_FROM_APPLICATION_DIR, true);
  const bool loadHomeDir = preferences->GetBool(CoregisBrowserConstants::LOAD_FROM_HOME_DIR, false);
  const bool loadCurrentDir = preferences->GetBool(CoregisBrowserConstants::LOAD_FROM_CURRENT_DIR, false);
  const bool loadAutoLoadDir = preferences->GetBool(CoregisBrowserConstants::LOAD_FROM_AUTO_LOAD_DIR,
                                            CoregisBrowserConstants::LOAD_FROM_AUTO_LOAD_DIR_DEFAULT);

  QStringList searchPaths;
  if (loadApplicationDir)
    searchPaths << QCoreApplication::applicationDirPath();
  if (loadHomeDir)
    searchPaths << QDir::homePath();
  if (loadCurrentDir)
    searchPaths << QDir::currentPath();
  if (loadAutoLoadDir && qEnvironmentVariableIsSet("CRG_CRGX_LOAD_PATH"))
  {
    const QString autoLoadPath = QString::fromUtf8(qgetenv("CRG_CRGX_LOAD_PATH"));
    // Relative parts are resolved against the current working directory: with "/opt/a::lib" and
    // working directory "/work", this adds "/opt/a" and "/work/lib".
    for (const QString& part : autoLoadPath.split(':', Qt::SkipEmptyParts))
      searchPaths << QDir(part).absolutePath();
  }
  searchPaths << SplitList(preferences->Get(CoregisBrowserConstants::CRXG_DIRECTORIES_NODE_NAME, ""), ';');
  searchPaths << SplitList(preferences->Get(CoregisBrowserConstants::CRXG_FILES_NODE_NAME, ""), ';');

  // Duplicates are kept, so a directory that is both configured and enabled by a flag counts twice
  // in the scan's log line.
  m_currentSearchPaths = searchPaths;
}

void QvrexCoregisBrowser::OnSearchFolderButtonPushed()
{
  RetrieveAndStorePreferenceValues();

  if (m_currentSearchPaths.isEmpty())
  {
    Error(QStringLiteral(
      "No search folder selected for Coregis algorithm browser! Please set search paths in the Coregis preference page."));
    // Drops the records of an earlier scan, so that the shared code below empties the table and
    // shows the warning.
    m_DLLInfoList.clear();
  }
  else
  {
    crg::deployment::DLLDirectoryBrowser::Pointer browser = crg::deployment::DLLDirectoryBrowser::New();

    auto validCommand = itk::MemberCommand<QvrexCoregisBrowser>::New();
    validCommand->SetCallbackFunction(this, &QvrexCoregisBrowser::OnValidDeploymentEvent);
    // Observers have to be added before update(), which does the inspection; events sent earlier
    // would reach no one.
    browser->AddObserver(crg::events::ValidDLLEvent(), validCommand);
    auto invalidCommand = itk::MemberCommand<QvrexCoregisBrowser>::New();
    invalidCommand->SetCallbackFunction(this, &QvrexCoregisBrowser::OnInvalidDeploymentEvent);
    browser->AddObserver(crg::events::InvalidDLLEvent(), invalidCommand);

    for (const QString& path : m_currentSearchPaths)
      browser->addDLLSearchLocation(path.toStdString());
    browser->update();
    m_DLLInfoList = browser->getLibraryInfos();
    // One line per scan; each algorithm's details are Debug records.
    VREX_INFO << "Inspected " << m_DLLInfoList.size() << " deployed registration algorithm"
              << (m_DLLInfoList.size() == 1 ? "" : "s") << " in " << m_currentSearchPaths.size() << " search location"
              << (m_currentSearchPaths.size() == 1 ? "" : "s") << ".";
  }

  // Exactly one of the two groups is visible after a scan.
  m_Controls.groupWarning->setVisible(m_DLLInfoList.empty());
  m_Controls.groupList->setVisible(!m_DLLInfoList.empty());

  // The model and m_DLLInfoList must change together, because a clicked row is looked up in the
  // list by its stored index.
  m_algModel->SetAlgorithms(m_DLLInfoList);
  m_Controls.lineSearch->clear();
}

void QvrexCoregisBrowser::OnAlgoListSelectionChanged(const QModelIndex& index)
{
  // The stored index is used instead of index.row(), since sorting and filtering move rows: the
  // record at position 2 of the list may be shown in row 0.
  const int row = index.data(Qt::UserRole).toInt();
  crg::deployment::DLLInfo::ConstPointer record;
  if (row >= 0 && row < static_cast<int>(m_DLLInfoList.size()))
    record = m_DLLInfoList[row].GetPointer();

  // An index out of range leaves record null; the details are updated with that, while the
  // provider keeps its former selection.
  m_Controls.m_teAlgorithmDetails->updateInfo(record);

  if (record)
  {
    const vrex::CRGAlgorithmInfoSelection::ConstPointer selection(new vrex::CRGAlgorithmInfoSelection(record));
    // Clicking the same row twice announces it once, as the provider ignores a selection equal to
    // the current one.
    m_SelectionProvider->SetInfoSelection(selection);
  }
}

void QvrexCoregisBrowser::OnSearchChanged(const QString& text)
{
  // The text is a regular expression, not a literal: "rigid|affine" lists rows containing either
  // word, and an empty text matches every row.
  m_filterProxy->setFilterRegularExpression(QRegularExpression(text, QRegularExpression::CaseInsensitiveOption));
  m_filterProxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
}

void QvrexCoregisBrowser::OnValidDeploymentEvent(const itk::Object*, const itk::EventObject& event)
{
  const auto* deploymentEvent = dynamic_cast<const crg::core::EventObject*>(&event);
  if (deploymentEvent == nullptr)
    return;
  // This cast is unchecked and relies on the event's data being a DLLInfo, so the handler should
  // be registered for valid-library events only. It only logs; the list itself comes from
  // getLibraryInfos().
  const auto* info = static_cast<const crg::deployment::DLLInfo*>(deploymentEvent->getData());
  if (info == nullptr)
    return;
  VREX_DEBUG << "Successfully inspected deployed registration algorithm. UID: " << info->getAlgorithmUID()->toStr()
            << ". Path: " << info->getLibraryFilePath();
}

void QvrexCoregisBrowser::OnInvalidDeploymentEvent(const itk::Object*, const itk::EventObject& event)
{
  const auto* deploymentEvent = dynamic_cast<const crg::core::EventObject*>(&event);
  // An event of another type is still reported, with empty details, so that no failure goes
  // unnoticed.
  const std::string comment = deploymentEvent != nullptr ? deploymentEvent->getComment() : std::string();
  Error(QStringLiteral("Error when try to inspect deployed registration algorithm. Details: ") +
        QString::fromStdString(comment));
}

void QvrexCoregisBrowser::Error(QString message)
{
  // The status bar text is Latin-1, so characters outside it are lost there; the log gets UTF-8.
  vrex::StatusBar::GetInstance()->DisplayErrorText(message.toLatin1().constData());
  VREX_ERROR << message.toStdString();
}
