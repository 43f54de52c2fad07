#ifndef VREXRESULTVIEWFORMTESTSUPPORT_H
#define VREXRESULTVIEWFORMTESTSUPPORT_H

// The form a result view builds, for the view tests: found among the
// application's widgets by its object name, and its widgets by theirs; and
// the fixture base that drives a form in the headless workbench.

#include <QvrexSingleNodeSelectionWidget.h>
#include <vrexWorkbenchHarness.h>

#include <vrexDataNode.h>
#include <vrexDataStorage.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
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

  // A view test in the workbench harness: the form's widgets by name, a node
  // chosen in one of its selectors, a click on one of its buttons.
  class ResultViewFormTest : public ::testing::Test
  {
  protected:
    template <class T>
    T* Get(const char* name) const
    {
      return FormChild<T>(controls, name);
    }

    void Select(const char* selector, vrex::DataNode* node)
    {
      QList<vrex::DataNode::Pointer> nodes;
      if (node != nullptr)
        nodes << node;
      Get<QvrexSingleNodeSelectionWidget>(selector)->SetCurrentSelection(nodes);
      harness.ProcessEvents();
    }

    // A user can only click what is shown and enabled.
    void Click(const char* button)
    {
      auto* push = Get<QAbstractButton>(button);
      ASSERT_TRUE(push->isVisible() && push->isEnabled()) << button;
      QTest::mouseClick(push, Qt::LeftButton);
      harness.ProcessEvents();
    }

    WorkbenchHarness harness;
    vrex::DataStorage::Pointer storage;
    QWidget* controls = nullptr;
  };
} // namespace vrex::testing

#endif
