#ifndef VREXRESULTVIEWFORMTESTSUPPORT_H
#define VREXRESULTVIEWFORMTESTSUPPORT_H

// The fixture base that drives a result view's form in the headless
// workbench: the form's widgets by their object names (FormChild of
// vrexViewTestSupport.h), a node chosen in a selector, a click on a button.

#include <QvrexSingleNodeSelectionWidget.h>
#include <vrexViewTestSupport.h>
#include <vrexWorkbenchHarness.h>

#include <vrexDataNode.h>
#include <vrexDataStorage.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>
#include <QWidget>

namespace vrex::testing
{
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
