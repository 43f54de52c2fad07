#ifndef CTKPATHLISTWIDGET_H
#define CTKPATHLISTWIDGET_H

#include "ctkWidgetsExport.h"

#include <QListView>
#include <QStringList>

class QStandardItemModel;

// A list of file and directory paths. What may be added is set by the mode
// (files, directories or both) and by per-kind options (the path must
// exist, be readable, writable, executable); a path that fails them, or
// that is listed already, is refused: the add returns false and nothing is
// emitted. Paths are kept as given; the absolute forms are available too.
// Every change is announced once by pathsChanged(added, removed) with the
// paths as given. Long entries are elided in the middle. GUI thread only.
class CTK_WIDGETS_EXPORT ctkPathListWidget : public QListView
{
  Q_OBJECT
  Q_PROPERTY(int mode READ mode WRITE setMode)
  Q_PROPERTY(int fileOptions READ fileOptions WRITE setFileOptions)
  Q_PROPERTY(int directoryOptions READ directoryOptions WRITE setDirectoryOptions)

public:
  enum Mode
  {
    FilesOnly = 1,
    DirectoriesOnly = 2,
    Any = FilesOnly | DirectoriesOnly
  };
  Q_ENUM(Mode)

  enum PathOption
  {
    None = 0,
    Exists = 1,
    Readable = 2,
    Writable = 4,
    Executable = 8
  };
  Q_ENUM(PathOption)

  explicit ctkPathListWidget(QWidget* parent = nullptr);
  ~ctkPathListWidget() override;

  int mode() const;
  void setMode(int mode);
  int fileOptions() const;
  void setFileOptions(int options);
  int directoryOptions() const;
  void setDirectoryOptions(int options);

  // Whether path would be accepted as a file or directory (mode and
  // options; a path that does not exist counts as a directory when it ends
  // with "/" or only directories are allowed).
  bool isValidPath(const QString& path) const;
  bool isFile(const QString& path) const;
  bool isDirectory(const QString& path) const;

  int count() const;
  QStringList paths(bool absolute = false) const;
  QStringList files(bool absolute = false) const;
  QStringList directories(bool absolute = false) const;
  QStringList selectedPaths(bool absolute = false) const;
  QString currentPath(bool absolute = false) const;
  QString path(int row, bool absolute = false) const;

public Q_SLOTS:
  bool addPath(const QString& path);
  // The paths added (those refused are left out).
  QStringList addPaths(const QStringList& paths);
  bool removePath(const QString& path);
  QStringList removePaths(const QStringList& paths);
  void removeSelectedPaths();
  // Replaces oldPath by newPath, which must be valid and not listed yet.
  bool editPath(const QString& oldPath, const QString& newPath);
  bool editPath(const QModelIndex& index, const QString& newPath);
  // Replace the whole list (setFiles and setDirectories replace only
  // entries of their kind).
  void setPaths(const QStringList& paths);
  void setFiles(const QStringList& files);
  void setDirectories(const QStringList& directories);
  void clear();

Q_SIGNALS:
  void pathsChanged(const QStringList& added, const QStringList& removed);

private:
  enum Kind
  {
    NoKind,
    FileKind,
    DirectoryKind
  };
  Kind KindOf(const QString& path) const;
  int RowOf(const QString& path) const;
  bool Insert(const QString& path, QStringList& added);
  bool Take(const QString& path, QStringList& removed);
  void Announce(const QStringList& added, const QStringList& removed);
  QStringList PathsOfKind(int kinds, bool absolute) const;
  void ReplaceKind(int kind, const QStringList& paths);

  QStandardItemModel* m_Model;
  int m_Mode = Any;
  int m_FileOptions = None;
  int m_DirectoryOptions = None;
};

#endif
