#ifndef QVREXPATHLISTSETUP_H
#define QVREXPATHLISTSETUP_H

#include "ui_QvrexPathListWidget.h"

// Builds the path-list form into widget (which carries the form's members)
// and prepares the list for one kind of entry: the list's mode (files or
// directories only), entries that must exist, be readable and executable,
// and the buttons bound to the list in vertical orientation; the list's
// pathsChanged reaches the widget's slot OnPathsChanged(QStringList, QStringList).
void QvrexSetUpPathList(Ui::QvrexPathListWidget& form, QWidget* widget, int mode);

#endif
