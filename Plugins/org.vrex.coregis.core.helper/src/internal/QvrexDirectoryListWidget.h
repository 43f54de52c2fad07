#ifndef QVREXDIRECTORYLISTWIDGET_H
#define QVREXDIRECTORYLISTWIDGET_H

#include "ui_QvrexPathListWidget.h"

#include <QStringList>
#include <QWidget>

// A labelled list of directories with add, edit and remove buttons; only
// directories that exist and are readable and executable are taken.
// GUI thread only.
class QvrexDirectoryListWidget : public QWidget, public Ui::QvrexPathListWidget
{
  Q_OBJECT

public:
  explicit QvrexDirectoryListWidget(QWidget* parent = nullptr);

  // The listed directories, absolute or as they were given.
  QStringList directories(bool absolute) const;
  void setDirectories(const QStringList& paths);

Q_SIGNALS:
  void pathsChanged(const QStringList& added, const QStringList& removed);

public Q_SLOTS:
  void OnPathsChanged(const QStringList& added, const QStringList& removed);
};

#endif
