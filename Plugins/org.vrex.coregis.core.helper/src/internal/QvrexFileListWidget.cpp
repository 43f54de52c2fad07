/*
 * Wraps the shared path-list form for files, with the inner list holding the entries and this
 * class only forwarding.
 */
#include "QvrexFileListWidget.h"

#include "QvrexPathListSetUp.h"

QvrexFileListWidget::QvrexFileListWidget(QWidget* parent) : QWidget(parent)
{
  QvrexSetUpPathList(*this, this, ctkPathListWidget::FilesOnly);
}

// The set-up function connects the inner list to this slot by name.
void QvrexFileListWidget::OnPathsChanged(const QStringList& added, const QStringList& removed)
{
  emit pathsChanged(added, removed);
}

QStringList QvrexFileListWidget::files(bool absolute) const
{
  return m_PathListWidget->files(absolute);
}

void QvrexFileListWidget::setFiles(const QStringList& paths)
{
  m_PathListWidget->setFiles(paths);
}
