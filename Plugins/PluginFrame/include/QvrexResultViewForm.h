#ifndef QVREXRESULTVIEWFORM_H
#define QVREXRESULTVIEWFORM_H

#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

// The widget a result view builds its form into: a new child of the part's
// parent widget, placed in the parent's layout (the workbench gives the
// parent one; a parent without layout gets a margin-free one), so the form
// keeps a layout of its own. GUI thread only.
inline QWidget* QvrexCreateResultViewFormWidget(QWidget* parent)
{
  auto* form = new QWidget(parent);
  QLayout* layout = parent->layout();
  if (layout == nullptr)
  {
    layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  layout->addWidget(form);
  return form;
}

#endif
