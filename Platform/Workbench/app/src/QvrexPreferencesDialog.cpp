/*
 * Shows preference pages contributed through the extension registry in a dialog, with a tree on
 * the left and a stack of pages on the right. The constructor fills the tree from the registry
 * alone; a page object is constructed when its tree item first becomes current, then kept in its
 * entry for the dialog's life. OK and Cancel go to the pages created so far, and OK closes the
 * dialog only once none of them refuses. Failures of a page are reported to the diagnostics and
 * marked in its entry, so the other pages stay usable.
 */
#include "QvrexPreferencesDialog.h"

#include "orvaneExtensionRegistry.h"
#include "orvaneExtensionType.h"

#include "vrexCoreServices.h"
#include "vrexIPreferencesService.h"
#include "vrexPlatformDiagnostics.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>

namespace
{
// Ties a tree item back to its entry in m_Pages; on a group item it holds the category id, which
// matches no entry.
constexpr int IdRole = Qt::UserRole + 1;
constexpr int IsGroupRole = Qt::UserRole + 2;

// True if item is met on the way from candidate up to its top-level item; a null candidate gives
// false.
bool isAncestorOrSelf(const QTreeWidgetItem* candidate, const QTreeWidgetItem* item)
{
  for (const QTreeWidgetItem* i = candidate; i != nullptr; i = i->parent())
  {
    if (i == item)
      return true;
  }
  return false;
}

void reportFailure(const QString& text)
{
  vrex::platform::Diagnostics::Error(("preferences: " + text).toStdString());
}
} // namespace

QvrexPreferencesDialog::QvrexPreferencesDialog(orvane::Workbench::Pointer workbench, QWidget* parent)
  : QDialog(parent), m_Workbench(workbench)
{
  setObjectName("org.vrex.workbench.preferences");
  setWindowTitle("Preferences");
  resize(800, 560);

  m_Tree = new QTreeWidget;
  m_Tree->setObjectName("pages");
  m_Tree->setHeaderHidden(true);
  m_Tree->setColumnCount(1);
  m_Stack = new QStackedWidget;
  m_Stack->setObjectName("pageStack");
  m_EmptyPage = new QLabel;
  m_EmptyPage->setObjectName("groupPage");
  static_cast<QLabel*>(m_EmptyPage)->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  m_Stack->addWidget(m_EmptyPage);

  auto* splitter = new QSplitter;
  splitter->addWidget(m_Tree);
  splitter->addWidget(m_Stack);
  splitter->setStretchFactor(1, 3);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->setObjectName("buttons");
  connect(buttons, &QDialogButtonBox::accepted, this, &QvrexPreferencesDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QvrexPreferencesDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(splitter, 1);
  layout->addWidget(buttons);

  // The tree is filled before the signal is connected, so pages can be created only from the
  // selection below on, which already creates the first item's page if that item is a page.
  BuildTree();
  connect(m_Tree, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current, QTreeWidgetItem*) { OnCurrentItemChanged(current); });
  m_Tree->expandAll();
  if (m_Tree->topLevelItemCount() > 0)
    m_Tree->setCurrentItem(m_Tree->topLevelItem(0));
}

// The pages go first, while their host widgets still exist: Qt deletes the child widgets only
// after this body has run.
QvrexPreferencesDialog::~QvrexPreferencesDialog()
{
  DestroyPages();
}

QTreeWidget* QvrexPreferencesDialog::GetTree() const
{
  return m_Tree;
}

QTreeWidgetItem* QvrexPreferencesDialog::FindItem(const QString& id) const
{
  return m_Items.value(id, nullptr);
}

// Making the item current runs OnCurrentItemChanged, which creates the page if needed. True means
// only that the id is in the tree: it may be a group or a page that failed.
bool QvrexPreferencesDialog::SelectPage(const QString& id)
{
  QTreeWidgetItem* item = FindItem(id);
  if (item == nullptr)
    return false;
  m_Tree->setCurrentItem(item);
  return true;
}

// Null for an unknown id, a group, or a page not yet shown; a page whose Init threw is still
// returned.
orvane::IQtPreferencePage* QvrexPreferencesDialog::GetPage(const QString& id) const
{
  for (const PageEntry& entry : m_Pages)
  {
    if (entry.id == id)
      return entry.page;
  }
  return nullptr;
}

QStringList QvrexPreferencesDialog::GetCreatedPageIds() const
{
  QStringList ids;
  for (const PageEntry& entry : m_Pages)
  {
    if (entry.page != nullptr)
      ids.append(entry.id);
  }
  return ids;
}

// Takes the part after the last dot and drops the suffix: "a.b.ViewsPreferencePage" gives "Views".
// A part that is only the suffix stays whole, and an id ending in a dot is returned unchanged.
QString QvrexPreferencesDialog::GroupNameOf(const QString& categoryId)
{
  QString name = categoryId.section('.', -1);
  if (name.endsWith("PreferencePage") && name.size() > int(qstrlen("PreferencePage")))
    name.chop(int(qstrlen("PreferencePage")));
  return name.isEmpty() ? categoryId : name;
}

// Works in two passes, since a page may name a category that the registry lists after it: the
// first makes the items, the second hangs them under their parents.
void QvrexPreferencesDialog::BuildTree()
{
  if (!m_Workbench)
    return;
  struct Placement
  {
    QTreeWidgetItem* item;
    QString category;
  };
  QList<Placement> placements;
  const auto elements =
    m_Workbench->GetExtensionRegistry()->GetConfigurationElementsFor(orvane::ExtensionPoints::PreferencePages);
  for (const auto& element : elements)
  {
    const QString id = element->GetAttribute("id");
    if (element->GetName() != "page" || id.isEmpty())
      continue;
    if (m_Items.contains(id))
    {
      reportFailure(QString("the page id %1 of %2 is used twice; the first is kept").arg(id, element->GetContributor()));
      continue;
    }
    auto* item = new QTreeWidgetItem(QStringList(element->GetAttribute("name").isEmpty() ? id : element->GetAttribute("name")));
    item->setData(0, IdRole, id);
    item->setData(0, IsGroupRole, false);
    m_Items.insert(id, item);
    PageEntry entry;
    entry.id = id;
    entry.className = element->GetAttribute("class");
    m_Pages.append(entry);
    placements.append({item, element->GetAttribute("category")});
  }

  for (const Placement& placement : placements)
  {
    QTreeWidgetItem* parent = nullptr;
    if (!placement.category.isEmpty())
    {
      parent = m_Items.value(placement.category, nullptr);
      // No page has this id, so a top-level group stands in for it; entered in m_Items, it also
      // serves later pages of the same category.
      if (parent == nullptr)
      {
        parent = new QTreeWidgetItem(QStringList(GroupNameOf(placement.category)));
        parent->setData(0, IdRole, placement.category);
        parent->setData(0, IsGroupRole, true);
        m_Items.insert(placement.category, parent);
        m_Tree->addTopLevelItem(parent);
      }
      else if (isAncestorOrSelf(parent, placement.item))
      {
        parent = nullptr; // categories that form a cycle: the page stays at the top
      }
    }
    if (parent != nullptr)
      parent->addChild(placement.item);
    else
      m_Tree->addTopLevelItem(placement.item);
  }
}

void QvrexPreferencesDialog::OnCurrentItemChanged(QTreeWidgetItem* current)
{
  if (current == nullptr)
    return;
  const QString id = current->data(0, IdRole).toString();
  for (PageEntry& entry : m_Pages)
  {
    if (entry.id != id)
      continue;
    // The failed flag keeps a page that could not be constructed from being tried and reported
    // again at each selection.
    if (entry.page == nullptr && !entry.failed)
      CreatePage(entry);
    if (entry.host != nullptr)
    {
      m_Stack->setCurrentWidget(entry.host);
      return;
    }
    break;
  }
  // Groups and pages without a host show just their name.
  static_cast<QLabel*>(m_EmptyPage)->setText(current->text(0));
  m_Stack->setCurrentWidget(m_EmptyPage);
}

void QvrexPreferencesDialog::CreatePage(PageEntry& entry)
{
  QObject* object = orvane::ExtensionType::construct(entry.className);
  // The cast gives null both for a null object and for one of another type, so one test covers
  // both.
  auto* page = qobject_cast<orvane::IQtPreferencePage*>(object);
  if (page == nullptr)
  {
    entry.failed = true;
    reportFailure(QString("page %1: class '%2' is %3")
                    .arg(entry.id, entry.className,
                         object == nullptr ? "not registered" : "no preference page"));
    orvane::ExtensionType::destroy(object);
    return;
  }
  page->Register(); // kept by the dialog; deleted through its delete function
  // Stored before Init runs, so that DestroyPages also reaches a page that throws below.
  entry.object = object;
  entry.page = page;
  entry.host = new QWidget;
  entry.host->setObjectName(entry.id);
  auto* layout = new QVBoxLayout(entry.host);
  layout->setContentsMargins(0, 0, 0, 0);
  m_Stack->addWidget(entry.host);
  try
  {
    page->Init(orvane::IWorkbench::Pointer(m_Workbench.GetPointer()));
    page->CreateQtControl(entry.host);
    if (QWidget* control = page->GetQtControl())
    {
      // A control the page has placed inside another widget stays there; adding it to this layout
      // would reparent it.
      if (control->parentWidget() == entry.host)
        layout->addWidget(control);
    }
  }
  catch (const std::exception& e)
  {
    reportFailure(QString("page %1 could not be created: %2").arg(entry.id, QString::fromLocal8Bit(e.what())));
    entry.failed = true;
  }
}

// Asks the created pages in registry order and stops at the first that returns false or throws.
// Pages before it have already run PerformOk and run it again at the next OK.
void QvrexPreferencesDialog::accept()
{
  for (PageEntry& entry : m_Pages)
  {
    if (entry.page == nullptr || entry.failed)
      continue;
    bool ok = false;
    try
    {
      ok = entry.page->PerformOk();
    }
    catch (const std::exception& e)
    {
      reportFailure(QString("page %1 could not store its values: %2").arg(entry.id, QString::fromLocal8Bit(e.what())));
    }
    if (!ok)
    {
      // The page keeps the dialog open so that the user can correct it.
      SelectPage(entry.id);
      return;
    }
  }
  // A failed flush is only reported; the dialog closes all the same.
  try
  {
    vrex::CoreServices::GetPreferencesService()->Flush();
  }
  catch (const std::exception& e)
  {
    reportFailure(QString("the preferences could not be written: %1").arg(QString::fromLocal8Bit(e.what())));
  }
  QDialog::accept();
}

// Unlike accept, a page that throws here stops neither the remaining pages nor the closing.
void QvrexPreferencesDialog::reject()
{
  for (PageEntry& entry : m_Pages)
  {
    if (entry.page == nullptr || entry.failed)
      continue;
    try
    {
      entry.page->PerformCancel();
    }
    catch (const std::exception& e)
    {
      reportFailure(QString("page %1 failed to cancel: %2").arg(entry.id, QString::fromLocal8Bit(e.what())));
    }
  }
  QDialog::reject();
}

// Clears the pointers as it goes, so a second call finds nothing to destroy.
void QvrexPreferencesDialog::DestroyPages()
{
  for (PageEntry& entry : m_Pages)
  {
    if (entry.object != nullptr)
      orvane::ExtensionType::destroy(entry.object);
    entry.object = nullptr;
    entry.page = nullptr;
  }
}
