#ifndef CTKPATHLISTBUTTONSWIDGET_H
#define CTKPATHLISTBUTTONSWIDGET_H

#include "ctkWidgetsExport.h"

#include <QWidget>

class QBoxLayout;
class QToolButton;
class ctkPathListWidget;

// Buttons that edit a ctkPathListWidget: add files and add a directory
// (each shown when the list's mode allows that kind), edit the current
// path and remove the selected paths. The file dialogs honour the list's
// mode and options (existing files only when the list asks for existing
// files); what the list refuses is not added. GUI thread only.
class CTK_WIDGETS_EXPORT ctkPathListButtonsWidget : public QWidget
{
  Q_OBJECT
  Q_PROPERTY(bool buttonsAutoRaise READ isButtonsAutoRaise WRITE setButtonsAutoRaise)
  Q_PROPERTY(Qt::Orientation orientation READ orientation WRITE setOrientation)

public:
  explicit ctkPathListButtonsWidget(QWidget* parent = nullptr);
  ~ctkPathListButtonsWidget() override;

  // The list the buttons work on (not owned).
  void init(ctkPathListWidget* pathListWidget);

  Qt::Orientation orientation() const;
  void setOrientation(Qt::Orientation orientation);
  bool isButtonsAutoRaise() const;
  void setButtonsAutoRaise(bool autoRaise);

  QToolButton* buttonAddFiles() const { return m_AddFiles; }
  QToolButton* buttonAddDirectory() const { return m_AddDirectory; }
  QToolButton* buttonEditPath() const { return m_Edit; }
  QToolButton* buttonRemovePaths() const { return m_Remove; }

public Q_SLOTS:
  void onAddFilesClicked();
  void onAddDirectoryClicked();
  void onEditPathClicked();
  void onRemoveClicked();

private:
  void UpdateButtons();
  QStringList RunDialog(bool directories, const QString& start, bool multiple);

  ctkPathListWidget* m_List = nullptr;
  QBoxLayout* m_Layout;
  QToolButton* m_AddFiles;
  QToolButton* m_AddDirectory;
  QToolButton* m_Edit;
  QToolButton* m_Remove;
};

#endif
