/*
 * Follows a selection from a provider to its listeners and checks the structured selection it
 * carries. Provider stores the new selection under a mutex and then sends an event, and Recorder
 * unpacks that event down to the integer in the first element. Because SetSelection may run on
 * several threads at once, the provider and the recorder each guard their data with a mutex of
 * their own. The second test covers an empty selection, copying, iteration and comparison without
 * a provider.
 */
#include "orvaneISelectionChangedListener.h"
#include "orvaneStructuredSelection.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace
{
  class Element : public orvane::Object
  {
    orvaneObjectMacro(Element, orvane::Object)
    explicit Element(int value) : value(value) {}
    const int value;
  };

  // A provider as plug-ins write them: the listener list is Events.
  class Provider : public orvane::ISelectionProvider
  {
    orvaneObjectMacro(Provider, orvane::ISelectionProvider)

    void AddSelectionChangedListener(orvane::ISelectionChangedListener* listener) override
    {
      events.AddListener(listener);
    }
    void RemoveSelectionChangedListener(orvane::ISelectionChangedListener* listener) override
    {
      events.RemoveListener(listener);
    }
    orvane::ISelection::ConstPointer GetSelection() const override
    {
      std::lock_guard<std::mutex> lock(mutex);
      return selection;
    }
    void SetSelection(orvane::ISelection::ConstPointer newSelection) override
    {
      {
        // Held only for the assignment. The inner block releases it before the event goes out, so
        // a listener may call GetSelection without deadlocking on this non-recursive mutex.
        std::lock_guard<std::mutex> lock(mutex);
        selection = newSelection;
      }
      // The event carries newSelection rather than the member, which another thread may have
      // replaced by now; reading the member could deliver one value twice and lose another.
      // Wrapping this in a Pointer takes a reference, so the provider has to be owned by a smart
      // pointer already, or releasing the event could delete it.
      events.selectionChanged(orvane::SelectionChangedEvent::Pointer(
        new orvane::SelectionChangedEvent(orvane::ISelectionProvider::Pointer(this), newSelection)));
    }

    orvane::ISelectionChangedListener::Events events;
    mutable std::mutex mutex;
    orvane::ISelection::ConstPointer selection;
  };

  class Recorder : public orvane::ISelectionChangedListener
  {
  public:
    void SelectionChanged(const orvane::SelectionChangedEvent::Pointer& event) override
    {
      auto selection = event->GetSelection().Cast<const orvane::IStructuredSelection>();
      // Two sending threads can be in here at once, and neither the set nor the vector allows
      // concurrent changes.
      std::lock_guard<std::mutex> lock(mutex);
      sources.insert(event->GetSelectionProvider().GetPointer());
      // Expects a structured selection whose first element is an Element; neither cast is checked,
      // so an empty selection must not be sent to a Recorder.
      values.push_back(selection->GetFirstElement().Cast<Element>()->value);
    }
    std::mutex mutex;
    std::set<orvane::ISelectionProvider*> sources;
    std::vector<int> values;
  };
}

TEST(orvaneSelection, ProviderEventsDeliverFromTwoThreadsWithoutLoss)
{
  Provider::Pointer provider(new Provider);
  Recorder first, second;
  provider->AddSelectionChangedListener(&first);
  provider->AddSelectionChangedListener(&second);
  // Added twice on purpose: the count stays at 2, and a second registration would double the
  // values checked below.
  provider->AddSelectionChangedListener(&second);
  EXPECT_EQ(provider->events.selectionChanged.GetListenerCount(), 2u);

  const int perThread = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t)
    threads.emplace_back(
      [&, t]
      {
        // The ranges do not overlap: thread 0 sends 0 to 1999 and thread 1 sends 2000 to 3999, so
        // a lost or repeated value shows in the number of distinct ones.
        for (int i = 0; i < perThread; ++i)
          provider->SetSelection(orvane::ISelection::ConstPointer(
            new orvane::StructuredSelection(orvane::Object::Pointer(new Element(t * perThread + i)))));
      });
  for (auto& thread : threads)
    thread.join();

  for (Recorder* recorder : {&first, &second})
  {
    ASSERT_EQ(recorder->values.size(), 2u * perThread);
    std::set<int> distinct(recorder->values.begin(), recorder->values.end());
    EXPECT_EQ(distinct.size(), 2u * perThread) << "every selection arrived once";
    EXPECT_EQ(*distinct.begin(), 0);
    EXPECT_EQ(*distinct.rbegin(), 2 * perThread - 1);
    EXPECT_EQ(recorder->sources, std::set<orvane::ISelectionProvider*>{provider.GetPointer()});
  }

  provider->RemoveSelectionChangedListener(&first);
  // -1 lies outside both ranges, so finding it last in second proves that it came from this call.
  provider->SetSelection(orvane::ISelection::ConstPointer(
    new orvane::StructuredSelection(orvane::Object::Pointer(new Element(-1)))));
  EXPECT_EQ(first.values.size(), 2u * perThread);
  EXPECT_EQ(second.values.back(), -1);
}

TEST(orvaneSelection, StructuredSelectionListsItsElements)
{
  orvane::Object::Pointer a(new Element(1));
  orvane::Object::Pointer b(new Element(2));
  const orvane::StructuredSelection empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_TRUE(empty.GetFirstElement().IsNull());
  EXPECT_EQ(empty.Size(), 0);
  EXPECT_EQ(empty.Begin(), empty.End());
  // A null object counts as nothing selected, not as a selection of one null element.
  EXPECT_TRUE(orvane::StructuredSelection(orvane::Object::Pointer()).IsEmpty());

  orvane::StructuredSelection::Pointer two(new orvane::StructuredSelection(std::vector<orvane::Object::Pointer>{a, b}));
  EXPECT_FALSE(two->IsEmpty());
  EXPECT_EQ(two->Size(), 2);
  EXPECT_TRUE(two->GetFirstElement() == a);
  auto vector = two->ToVector();
  ASSERT_EQ(vector->size(), 2u);
  vector->clear();
  EXPECT_EQ(two->Size(), 2) << "ToVector hands out a copy";
  std::vector<orvane::Object::Pointer> iterated(two->Begin(), two->End());
  EXPECT_TRUE(iterated[1] == b);

  orvane::StructuredSelection same(std::vector<orvane::Object::Pointer>{a, b});
  orvane::StructuredSelection swapped(std::vector<orvane::Object::Pointer>{b, a});
  // Selections compare by their elements in order, unlike the identity default of Object: same is
  // another object with equal contents, while swapped holds the same elements the other way round.
  EXPECT_TRUE(*two == &same);
  EXPECT_FALSE(*two == &swapped);
  EXPECT_FALSE(*two == a.GetPointer());
}
