#ifndef QVREXFILELISTWIDGET_H
#define QVREXFILELISTWIDGET_H

#include "ui_QvrexPathListWidget.h"

#include <QStringList>
#include <QWidget>

// A labelled list of files with add, edit and remove buttons; only
// files that exist and are readable and executable are taken.
// GUI thread only.
class QvrexFileListWidget : public QWidget, public Ui::QvrexPathListWidget
{
  Q_OBJECT

public:
  explicit QvrexFileListWidget(QWidget* parent = nullptr);

  // The listed files, absolute or as they were given.
  QStringList files(bool absolute) const;
  void setFiles(const QStringList& paths);

Q_SIGNALS:
  void pathsChanged(const QStringList& added, const QStringList& removed);

public Q_SLOTS:
  void OnPathsChanged(const QStringList& added, const QStringList& removed);
};

#endif
