#ifndef VREXRESULTVIEWFORMTESTSUPPORT_H
#define VREXRESULTVIEWFORMTESTSUPPORT_H

// The fixture base that drives a result view's form in the headless
// workbench: the form's widgets by their object names (FormChild of
// vrexViewTestSupport.h), a node chosen in a selector, a click on a button,
// the children of a node.

#include <QvrexSingleNodeSelectionWidget.h>
#include <vrexViewTestSupport.h>
#include <vrexWorkbenchHarness.h>

#include <vrexDataNode.h>
#include <vrexDataStorage.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>
#include <QWidget>

#include <vector>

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

    // The direct children of the node in the storage.
    std::vector<vrex::DataNode::Pointer> Children(const vrex::DataNode* node) const
    {
      std::vector<vrex::DataNode::Pointer> children;
      const auto derivations = storage->GetDerivations(node);
      for (const auto& child : *derivations)
        children.push_back(child);
      return children;
    }

    WorkbenchHarness harness;
    vrex::DataStorage::Pointer storage;
    QWidget* controls = nullptr;
  };
} // namespace vrex::testing

#endif
