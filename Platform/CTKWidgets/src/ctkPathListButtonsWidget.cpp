/*
 * Puts four tool buttons in a row or column and turns their clicks into calls on a path list owned
 * elsewhere. Adding and editing first run a file dialog, and the list itself decides whether to
 * accept the result. Changes travel back through the list's signals to UpdateButtons, which
 * derives the state of the buttons from the list. Until init is given a list, the click handlers
 * do nothing.
 */
#include "ctkPathListButtonsWidget.h"

#include "ctkPathListWidget.h"

#include <QBoxLayout>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QStyle>
#include <QToolButton>

namespace
{
// The button becomes a child of parent, which deletes it; the object name lets it be found with
// findChild.
QToolButton* MakeButton(QWidget* parent, const QString& name, const QString& tip, QStyle::StandardPixmap icon)
{
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setToolTip(tip);
  button->setIcon(parent->style()->standardIcon(icon));
  return button;
}
} // namespace

ctkPathListButtonsWidget::ctkPathListButtonsWidget(QWidget* parent)
  : QWidget(parent)
  , m_Layout(new QBoxLayout(QBoxLayout::LeftToRight, this))
  , m_AddFiles(MakeButton(this, "AddFilesButton", tr("Add files"), QStyle::SP_FileIcon))
  , m_AddDirectory(MakeButton(this, "AddDirectoryButton", tr("Add a directory"), QStyle::SP_DirIcon))
  , m_Edit(MakeButton(this, "EditPathButton", tr("Edit the current path"), QStyle::SP_FileDialogDetailedView))
  , m_Remove(MakeButton(this, "RemovePathsButton", tr("Remove the selected paths"), QStyle::SP_TrashIcon))
{
  m_Layout->setContentsMargins(0, 0, 0, 0);
  for (QToolButton* button : { m_AddFiles, m_AddDirectory, m_Edit, m_Remove })
    m_Layout->addWidget(button);
  // The stretch takes the spare room, so the buttons stay together at the start of the row or
  // column.
  m_Layout->addStretch();
  connect(m_AddFiles, &QToolButton::clicked, this, &ctkPathListButtonsWidget::onAddFilesClicked);
  connect(m_AddDirectory, &QToolButton::clicked, this, &ctkPathListButtonsWidget::onAddDirectoryClicked);
  connect(m_Edit, &QToolButton::clicked, this, &ctkPathListButtonsWidget::onEditPathClicked);
  connect(m_Remove, &QToolButton::clicked, this, &ctkPathListButtonsWidget::onRemoveClicked);
  // With no list yet, this hides the two add buttons and disables the other two.
  UpdateButtons();
}

ctkPathListButtonsWidget::~ctkPathListButtonsWidget() = default;

void ctkPathListButtonsWidget::init(ctkPathListWidget* pathListWidget)
{
  // Without this, the destruction of a former list would clear the pointer to its successor.
  if (m_List)
    disconnect(m_List, nullptr, this, nullptr);
  m_List = pathListWidget;
  if (m_List)
  {
    connect(m_List, &ctkPathListWidget::pathsChanged, this, &ctkPathListButtonsWidget::UpdateButtons);
    // The signal comes from the QObject destructor, when the list can no longer be asked for
    // paths, so the pointer is cleared before the buttons are updated.
    connect(m_List, &QObject::destroyed, this, [this] {
      m_List = nullptr;
      UpdateButtons();
    });
    // A view has a selection model only once it has a model; the list sets its own in its
    // constructor, so both connections can be made here.
    connect(m_List->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ctkPathListButtonsWidget::UpdateButtons);
    connect(m_List->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &ctkPathListButtonsWidget::UpdateButtons);
  }
  UpdateButtons();
}

Qt::Orientation ctkPathListButtonsWidget::orientation() const
{
  return m_Layout->direction() == QBoxLayout::TopToBottom ? Qt::Vertical : Qt::Horizontal;
}

void ctkPathListButtonsWidget::setOrientation(Qt::Orientation orientation)
{
  m_Layout->setDirection(orientation == Qt::Vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

bool ctkPathListButtonsWidget::isButtonsAutoRaise() const
{
  // The setter gives the four buttons the same value, so one is asked for all.
  return m_AddFiles->autoRaise();
}

void ctkPathListButtonsWidget::setButtonsAutoRaise(bool autoRaise)
{
  for (QToolButton* button : { m_AddFiles, m_AddDirectory, m_Edit, m_Remove })
    button->setAutoRaise(autoRaise);
}

// The mode is read when this runs, so it is best set on the list before init. Mode 2 gives 2 & 1 =
// 0, which hides the file button, and 2 & 2 = 2, which shows the directory button.
void ctkPathListButtonsWidget::UpdateButtons()
{
  const int mode = m_List ? m_List->mode() : 0;
  m_AddFiles->setVisible(mode & ctkPathListWidget::FilesOnly);
  m_AddDirectory->setVisible(mode & ctkPathListWidget::DirectoriesOnly);
  m_Edit->setEnabled(m_List && !m_List->currentPath().isEmpty());
  m_Remove->setEnabled(m_List && !m_List->selectedPaths().isEmpty());
}

// A non-native dialog (the same on every platform, and scriptable in
// tests) for files or a directory.
QStringList ctkPathListButtonsWidget::RunDialog(bool directories, const QString& start, bool multiple)
{
  QFileDialog dialog(this, directories ? tr("Select a directory") : tr("Select files"), start);
  dialog.setObjectName("ctkPathListButtonsWidgetFileDialog");
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  if (directories)
  {
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
  }
  else
  {
    // This branch reads the list's options, so m_List must be set when files are asked for.
    // AnyFile accepts a name that does not exist yet and returns one file, even when multiple is
    // true.
    const bool existing = m_List->fileOptions() & ctkPathListWidget::Exists;
    dialog.setFileMode(existing ? (multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile)
                                : QFileDialog::AnyFile);
  }
  // Callers take the empty list of a cancelled dialog as no change.
  if (dialog.exec() != QDialog::Accepted)
    return QStringList();
  return dialog.selectedFiles();
}

void ctkPathListButtonsWidget::onAddFilesClicked()
{
  if (m_List)
    m_List->addPaths(RunDialog(false, QString(), true));
}

void ctkPathListButtonsWidget::onAddDirectoryClicked()
{
  if (!m_List)
    return;
  const QStringList chosen = RunDialog(true, QString(), false);
  if (!chosen.isEmpty())
    m_List->addPath(chosen.front());
}

void ctkPathListButtonsWidget::onEditPathClicked()
{
  if (!m_List || m_List->currentPath().isEmpty())
    return;
  // Copied before the dialog runs, so the edit applies to the path that was current at the click.
  const QString current = m_List->currentPath();
  // The disk is asked first, then the kind stored in the list. A listed "out/" that does not exist
  // is no directory on disk, but directories() contains it, so the directory dialog opens.
  const bool directory = QFileInfo(m_List->currentPath(true)).isDir() ||
                         m_List->directories().contains(current);
  const QStringList chosen = RunDialog(directory, current, false);
  if (!chosen.isEmpty())
    m_List->editPath(current, chosen.front());
}

void ctkPathListButtonsWidget::onRemoveClicked()
{
  // The list answers with pathsChanged, which updates the buttons.
  if (m_List)
    m_List->removeSelectedPaths();
}
