#ifndef VREXRESULTVIEWFORMTESTSUPPORT_H
#define VREXRESULTVIEWFORMTESTSUPPORT_H

// The form a result view builds, for the view tests: found among the
// application's widgets by its object name, and its widgets by theirs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

namespace vrex::testing
{
  // The last widget of that object name (null when there is none).
  inline QWidget* FindForm(const char* objectName)
  {
    QWidget* form = nullptr;
    for (QWidget* widget : QApplication::allWidgets())
      if (widget->objectName() == objectName)
        form = widget;
    return form;
  }

  // The form's widget of that name and type; a test failure when it is missing.
  template <class T>
  T* FormChild(const QWidget* form, const char* name)
  {
    T* widget = form != nullptr ? form->findChild<T*>(name) : nullptr;
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
} // namespace vrex::testing

#endif
