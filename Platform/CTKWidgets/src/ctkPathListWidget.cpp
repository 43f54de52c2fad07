/*
 * Keeps paths as rows of an item model, each with the text as given, its absolute form and its
 * kind. New paths pass KindOf, which applies mode and options, and RowOf, which finds duplicates
 * by absolute form. The public calls collect what Insert and Take changed and hand it to Announce
 * at the end, so one call emits at most one signal. Kind and absolute form are stored when a path
 * is added or edited and are not refreshed later.
 */
#include "ctkPathListWidget.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardItemModel>

namespace
{
const int AbsolutePathRole = Qt::UserRole + 1;
const int KindRole = Qt::UserRole + 2;

// Each set bit demands one property and unset bits demand nothing, so options 0 accept a path that
// does not exist.
bool Fulfils(const QFileInfo& info, int options)
{
  if ((options & ctkPathListWidget::Exists) && !info.exists())
    return false;
  if ((options & ctkPathListWidget::Readable) && !info.isReadable())
    return false;
  if ((options & ctkPathListWidget::Writable) && !info.isWritable())
    return false;
  if ((options & ctkPathListWidget::Executable) && !info.isExecutable())
    return false;
  return true;
}

// Makes spellings comparable without resolving symbolic links: in /data, both "a.txt" and
// "x/../a.txt" give "/data/a.txt".
QString Absolute(const QString& path)
{
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}
} // namespace

ctkPathListWidget::ctkPathListWidget(QWidget* parent)
  : QListView(parent)
  , m_Model(new QStandardItemModel(this))
{
  setModel(m_Model);
  setTextElideMode(Qt::ElideMiddle);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Typing into a row would change its text but not its stored absolute form and kind, so edits go
  // through editPath.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
}

ctkPathListWidget::~ctkPathListWidget() = default;

int ctkPathListWidget::mode() const
{
  return m_Mode;
}

void ctkPathListWidget::setMode(int mode)
{
  // Bits other than the two kinds are dropped: 6 & 3 gives 2, directories only. Rows already
  // listed are not checked again.
  m_Mode = mode & Any;
}

int ctkPathListWidget::fileOptions() const
{
  return m_FileOptions;
}

void ctkPathListWidget::setFileOptions(int options)
{
  m_FileOptions = options;
}

int ctkPathListWidget::directoryOptions() const
{
  return m_DirectoryOptions;
}

void ctkPathListWidget::setDirectoryOptions(int options)
{
  m_DirectoryOptions = options;
}

// For an existing path the disk decides the kind; a missing one is judged by its spelling and the
// mode. A missing "out" is a file in mode Any and a directory in mode DirectoriesOnly, while a
// missing "out/" is refused in mode FilesOnly.
ctkPathListWidget::Kind ctkPathListWidget::KindOf(const QString& path) const
{
  if (path.isEmpty())
    return NoKind;
  const QFileInfo info(path);
  bool directory;
  if (info.exists())
    directory = info.isDir();
  else
    directory = path.endsWith('/') || m_Mode == DirectoriesOnly;
  if (directory)
    return (m_Mode & DirectoriesOnly) && Fulfils(info, m_DirectoryOptions) ? DirectoryKind : NoKind;
  return (m_Mode & FilesOnly) && Fulfils(info, m_FileOptions) ? FileKind : NoKind;
}

bool ctkPathListWidget::isValidPath(const QString& path) const
{
  return KindOf(path) != NoKind;
}

bool ctkPathListWidget::isFile(const QString& path) const
{
  return KindOf(path) == FileKind;
}

bool ctkPathListWidget::isDirectory(const QString& path) const
{
  return KindOf(path) == DirectoryKind;
}

int ctkPathListWidget::count() const
{
  return m_Model->rowCount();
}

QString ctkPathListWidget::path(int row, bool absolute) const
{
  // A row outside the list has no item and gives an empty string.
  const QStandardItem* item = m_Model->item(row);
  if (!item)
    return QString();
  return absolute ? item->data(AbsolutePathRole).toString() : item->text();
}

// The kinds have the values 1 and 2, so they work as a mask: 1 | 2 = 3 matches every row.
QStringList ctkPathListWidget::PathsOfKind(int kinds, bool absolute) const
{
  QStringList result;
  for (int row = 0; row < m_Model->rowCount(); ++row)
    if (m_Model->item(row)->data(KindRole).toInt() & kinds)
      result << path(row, absolute);
  return result;
}

QStringList ctkPathListWidget::paths(bool absolute) const
{
  return PathsOfKind(FileKind | DirectoryKind, absolute);
}

QStringList ctkPathListWidget::files(bool absolute) const
{
  return PathsOfKind(FileKind, absolute);
}

QStringList ctkPathListWidget::directories(bool absolute) const
{
  return PathsOfKind(DirectoryKind, absolute);
}

QStringList ctkPathListWidget::selectedPaths(bool absolute) const
{
  QStringList result;
  // Walking the rows gives the paths in list order, not in the order of selection.
  for (int row = 0; row < m_Model->rowCount(); ++row)
    if (selectionModel()->isRowSelected(row, QModelIndex()))
      result << path(row, absolute);
  return result;
}

QString ctkPathListWidget::currentPath(bool absolute) const
{
  return currentIndex().isValid() ? path(currentIndex().row(), absolute) : QString();
}

// Compares absolute forms, so another spelling of a listed path finds its row; -1 means not
// listed.
int ctkPathListWidget::RowOf(const QString& path) const
{
  const QString absolute = Absolute(path);
  for (int row = 0; row < m_Model->rowCount(); ++row)
    if (m_Model->item(row)->data(AbsolutePathRole).toString() == absolute)
      return row;
  return -1;
}

bool ctkPathListWidget::Insert(const QString& path, QStringList& added)
{
  const Kind kind = KindOf(path);
  if (kind == NoKind || RowOf(path) >= 0)
    return false;
  auto* item = new QStandardItem(path);
  // A relative path is resolved against the working directory of this moment, and the result stays
  // with the row.
  item->setData(Absolute(path), AbsolutePathRole);
  item->setData(static_cast<int>(kind), KindRole);
  item->setToolTip(path);
  // The model takes ownership of the item, which is complete before views learn of the row.
  m_Model->appendRow(item);
  added << path;
  return true;
}

bool ctkPathListWidget::Take(const QString& path, QStringList& removed)
{
  const int row = RowOf(path);
  if (row < 0)
    return false;
  // Reports the spelling that was listed, which may differ from the argument, and must read it
  // before removeRow deletes the item.
  removed << m_Model->item(row)->text();
  m_Model->removeRow(row);
  return true;
}

void ctkPathListWidget::Announce(const QStringList& added, const QStringList& removed)
{
  if (!added.isEmpty() || !removed.isEmpty())
    emit pathsChanged(added, removed);
}

bool ctkPathListWidget::addPath(const QString& path)
{
  return !addPaths(QStringList() << path).isEmpty();
}

QStringList ctkPathListWidget::addPaths(const QStringList& paths)
{
  QStringList added;
  // A path given twice is added once, since the first copy is already in the model when the second
  // is checked.
  for (const QString& path : paths)
    Insert(path, added);
  Announce(added, QStringList());
  return added;
}

bool ctkPathListWidget::removePath(const QString& path)
{
  return !removePaths(QStringList() << path).isEmpty();
}

QStringList ctkPathListWidget::removePaths(const QStringList& paths)
{
  QStringList removed;
  for (const QString& path : paths)
    Take(path, removed);
  Announce(QStringList(), removed);
  return removed;
}

void ctkPathListWidget::removeSelectedPaths()
{
  // Works on a copied list of paths because row numbers shift with each removal.
  removePaths(selectedPaths());
}

bool ctkPathListWidget::editPath(const QModelIndex& index, const QString& newPath)
{
  // A row number from another model would point at an unrelated path here.
  if (!index.isValid() || index.model() != m_Model)
    return false;
  return editPath(path(index.row()), newPath);
}

bool ctkPathListWidget::editPath(const QString& oldPath, const QString& newPath)
{
  const int row = RowOf(oldPath);
  const Kind kind = KindOf(newPath);
  if (row < 0 || kind == NoKind)
    return false;
  const int existing = RowOf(newPath);
  // Finding the edited row itself is allowed, so "a.txt" can become "./a.txt" although both have
  // the same absolute form.
  if (existing >= 0 && existing != row)
    return false;
  QStandardItem* item = m_Model->item(row);
  const QString removed = item->text();
  // The same text counts as success but emits nothing.
  if (removed == newPath)
    return true;
  // The row is changed in place and keeps its position; the signal follows once text, absolute
  // form and kind agree.
  item->setText(newPath);
  item->setToolTip(newPath);
  item->setData(Absolute(newPath), AbsolutePathRole);
  item->setData(static_cast<int>(kind), KindRole);
  Announce(QStringList() << newPath, QStringList() << removed);
  return true;
}

// Old entries go first, or Insert would refuse those that are listed again. With a and b listed,
// setting b and c first gives removed a, b and added b, c; after b is cancelled out, the signal
// reports c added and a removed.
void ctkPathListWidget::ReplaceKind(int kinds, const QStringList& paths)
{
  QStringList removed, added;
  for (const QString& path : PathsOfKind(kinds, false))
    Take(path, removed);
  // The mask leaves out paths of the other kind, so setFiles ignores a directory, and it drops
  // refused paths, whose kind is 0.
  for (const QString& path : paths)
    if (KindOf(path) & kinds)
      Insert(path, added);
  // A path both removed and added again is no change.
  for (const QString& path : QStringList(added))
    if (removed.removeOne(path))
      added.removeOne(path);
  Announce(added, removed);
}

void ctkPathListWidget::setPaths(const QStringList& paths)
{
  ReplaceKind(FileKind | DirectoryKind, paths);
}

void ctkPathListWidget::setFiles(const QStringList& files)
{
  ReplaceKind(FileKind, files);
}

void ctkPathListWidget::setDirectories(const QStringList& directories)
{
  ReplaceKind(DirectoryKind, directories);
}

void ctkPathListWidget::clear()
{
  // Nothing is added, so the signal lists the former rows as removed; an empty list emits nothing.
  setPaths(QStringList());
}
