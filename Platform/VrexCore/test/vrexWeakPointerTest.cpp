/*
 * Checks that a weak pointer follows an object without keeping it alive. Deleting the object
 * empties the weak pointers that observe it and runs a callback if one is set; Lock gives either a
 * strong reference or null. Copies, moves and reassignment must keep track of the right object,
 * and the last test lets Lock compete with a deletion in another thread.
 */
#include "vrexWeakPointer.h"

#include "vrexPropertyList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
TEST(vrexWeakPointer, ClearsWhenTheObjectIsDeleted)
{
  auto object = vrex::PropertyList::New();
  vrex::WeakPointer<vrex::PropertyList> weak = object;
  vrex::WeakPointer<const vrex::PropertyList> constWeak(object.GetPointer());
  EXPECT_FALSE(weak.IsExpired());
  EXPECT_EQ(object, weak.Lock());
  EXPECT_EQ(1, object->GetReferenceCount()); // weak references do not own
  int callbacks = 0;
  weak.SetDeleteEventCallback([&callbacks] { ++callbacks; });
  // Drops the only strong reference, which deletes the object and fires the callback once.
  object = nullptr;
  EXPECT_TRUE(weak.IsExpired());
  EXPECT_TRUE(constWeak.IsExpired());
  EXPECT_EQ(nullptr, weak.Lock());
  EXPECT_EQ(1, callbacks);
  EXPECT_FALSE(weak);
}

TEST(vrexWeakPointer, CopiesAndReassignment)
{
  auto a = vrex::PropertyList::New();
  auto b = vrex::PropertyList::New();
  vrex::WeakPointer<vrex::PropertyList> w1 = a;
  vrex::WeakPointer<vrex::PropertyList> w2 = w1;
  EXPECT_TRUE(w1 == w2);
  w2 = b;
  EXPECT_TRUE(w2 == b.GetPointer());
  vrex::WeakPointer<vrex::PropertyList> moved = std::move(w1);
  EXPECT_TRUE(moved == a.GetPointer());
  // The observation must have moved along with the pointer, or moved would not learn of this
  // deletion.
  a = nullptr;
  EXPECT_TRUE(moved.IsExpired());
  EXPECT_FALSE(w2.IsExpired());
  w2 = nullptr;
  EXPECT_TRUE(w2.IsExpired());
  EXPECT_FALSE(vrex::WeakPointer<vrex::PropertyList>());
  // A weak pointer that was reassigned no longer observes the old object.
  {
    vrex::WeakPointer<vrex::PropertyList> w = b;
    w = vrex::PropertyList::New().GetPointer(); // dies at once
    EXPECT_TRUE(w.IsExpired());
  }
  b = nullptr; // no callback into the destroyed weak pointer
}

TEST(vrexWeakPointer, LockRacesWithDeletionInAnotherThread)
{
  for (int round = 0; round < 200; ++round)
  {
    auto object = vrex::PropertyList::New();
    object->SetIntProperty("n", round);
    vrex::WeakPointer<vrex::PropertyList> weak = object;
    std::atomic<bool> go{ false };
    std::thread deleter([&] {
      while (!go)
        ;
      // Once go is set, only this thread touches object; the main thread works through the weak
      // pointer alone.
      object = nullptr;
    });
    go = true;
    for (;;)
    {
      // While strong is held, the object cannot die between the check and the reads, even if the
      // deleter has already let go. The loop ends when Lock returns null.
      auto strong = weak.Lock();
      if (!strong)
        break;
      int n = -1;
      ASSERT_TRUE(strong->GetIntProperty("n", n)); // a locked object is alive
      ASSERT_EQ(round, n);
    }
    deleter.join();
    EXPECT_TRUE(weak.IsExpired());
  }
}
} // namespace
