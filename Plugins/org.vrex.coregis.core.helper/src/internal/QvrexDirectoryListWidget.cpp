/*
 * Wraps the shared path-list form for directories: the set-up function fills the inherited form
 * members, and the methods pass calls on to the list.
 */
#include "QvrexDirectoryListWidget.h"

#include "QvrexPathListSetUp.h"

QvrexDirectoryListWidget::QvrexDirectoryListWidget(QWidget* parent) : QWidget(parent)
{
  QvrexSetUpPathList(*this, this, ctkPathListWidget::DirectoriesOnly);
}

// Relays the inner list's change as this widget's own signal.
void QvrexDirectoryListWidget::OnPathsChanged(const QStringList& added, const QStringList& removed)
{
  emit pathsChanged(added, removed);
}

QStringList QvrexDirectoryListWidget::directories(bool absolute) const
{
  return m_PathListWidget->directories(absolute);
}

void QvrexDirectoryListWidget::setDirectories(const QStringList& paths)
{
  m_PathListWidget->setDirectories(paths);
}
