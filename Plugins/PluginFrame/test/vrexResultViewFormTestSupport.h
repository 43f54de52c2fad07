#ifndef VREXRESULTVIEWFORMTESTSUPPORT_H
#define VREXRESULTVIEWFORMTESTSUPPORT_H

// The fixture base that drives a result view's form in the headless
// workbench: the form's widgets by their object names (FormChild of
// vrexViewTestSupport.h), a node chosen in a selector, a click on a button,
// the form's scroll area and the wheel over it, the children of a node.

#include <QvrexSingleNodeSelectionWidget.h>
#include <vrexViewTestSupport.h>
#include <vrexWorkbenchHarness.h>

#include <vrexDataNode.h>
#include <vrexDataStorage.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>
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

    // The scroll area the workbench shows the form in, made lower than the
    // form so that it scrolls (null outside a scroll area).
    QScrollArea* ScrolledFormArea(int height = 150)
    {
      QScrollArea* area = nullptr;
      for (QWidget* widget = controls; widget != nullptr && area == nullptr; widget = widget->parentWidget())
        area = qobject_cast<QScrollArea*>(widget);
      if (area != nullptr)
      {
        area->setMaximumHeight(height);
        harness.ProcessEvents();
      }
      return area;
    }

    // One notch of the wheel over the widget, scrolled into the lower form
    // (ScrolledFormArea) while the widget has no focus: whether the form
    // scrolled on.
    bool WheelScrollsTheForm(QWidget* widget)
    {
      QScrollArea* area = ScrolledFormArea();
      if (area == nullptr || area->verticalScrollBar()->maximum() <= 0)
      {
        ADD_FAILURE() << "the form does not scroll";
        return false;
      }
      QScrollBar* bar = area->verticalScrollBar();
      area->setFocus();
      bar->setValue(0);
      area->ensureWidgetVisible(widget, 0, 0);
      harness.ProcessEvents();
      const int shown = bar->value();
      TurnWheel(widget);
      harness.ProcessEvents();
      return bar->value() > shown;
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
