/*
 * Prepares the form shared by both path-list widgets; setupUi has to run first because it creates
 * the list and buttons used afterwards.
 */
#include "QvrexPathListSetUp.h"

void QvrexSetUpPathList(Ui::QvrexPathListWidget& form, QWidget* widget, int mode)
{
  form.setupUi(widget);
  form.m_PathListWidget->setMode(mode);
  const int options = ctkPathListWidget::Exists | ctkPathListWidget::Readable | ctkPathListWidget::Executable;
  if (mode == ctkPathListWidget::DirectoriesOnly)
    form.m_PathListWidget->setDirectoryOptions(options);
  else
    form.m_PathListWidget->setFileOptions(options);
  form.m_PathListButtonsWidget->init(form.m_PathListWidget);
  form.m_PathListButtonsWidget->setOrientation(Qt::Vertical);
  // The connection is matched by text at run time, so renaming the slot would still compile but
  // stop the relay.
  QObject::connect(form.m_PathListWidget, SIGNAL(pathsChanged(QStringList, QStringList)), widget,
                   SLOT(OnPathsChanged(QStringList, QStringList)));
}
