#ifndef QVREXPREFERENCESDIALOG_H
#define QVREXPREFERENCESDIALOG_H

#include "vrexWorkbenchHostExports.h"

#include "orvaneIQtPreferencePage.h"
#include "orvaneWorkbench.h"

#include <QDialog>
#include <QHash>

class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

// The preferences dialog: a tree of the started plug-ins'
// "org.orvane.ui.preferencePages" elements under their category ids (a
// category no page provides gets an empty group page named after its id, so
// "org.vrex.EditorsPreferencePage" becomes "Editors"; pages without category
// sit at the top), and the selected page beside it. A page is created when it
// is first selected (construct, Init, CreateQtControl); OK calls PerformOk on
// every created page (one answering false keeps the dialog open) and flushes
// the preferences, Cancel calls PerformCancel on them. The pages are
// destroyed with the dialog. GUI thread only.
class VREXWORKBENCHHOST_EXPORT QvrexPreferencesDialog : public QDialog
{
  Q_OBJECT

public:
  QvrexPreferencesDialog(orvane::Workbench::Pointer workbench, QWidget* parent = nullptr);
  ~QvrexPreferencesDialog() override;

  QTreeWidget* GetTree() const;
  // The tree item of a page or group id; null when there is none.
  QTreeWidgetItem* FindItem(const QString& id) const;
  // Selects (and creates) the page of that id; false when there is none.
  bool SelectPage(const QString& id);
  // The page created for that id, else null.
  orvane::IQtPreferencePage* GetPage(const QString& id) const;
  QStringList GetCreatedPageIds() const;

  // The group name of a category no page provides.
  static QString GroupNameOf(const QString& categoryId);

public slots:
  void accept() override;
  void reject() override;

private:
  struct PageEntry
  {
    QString id;
    QString className;
    QObject* object = nullptr;
    orvane::IQtPreferencePage* page = nullptr;
    QWidget* host = nullptr;
    bool failed = false;
  };

  void BuildTree();
  void OnCurrentItemChanged(QTreeWidgetItem* current);
  void CreatePage(PageEntry& entry);
  void DestroyPages();

  orvane::Workbench::Pointer m_Workbench;
  QTreeWidget* m_Tree;
  QStackedWidget* m_Stack;
  QWidget* m_EmptyPage;
  QHash<QString, QTreeWidgetItem*> m_Items;
  QList<PageEntry> m_Pages;
};

#endif
