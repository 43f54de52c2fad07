/*
 * Checks the intrusive reference count of orvane::Object and the smart pointers built on it.
 * Pointers to different interfaces of one object have to share a single count, compare equal and
 * delete the object once, when the last of them goes. The tests read the count directly and watch
 * g_Deleted, which the destructor of Both raises. The same counting is then tried from four
 * threads and through a list that is itself reference counted.
 */
#include "orvaneObject.h"
#include "orvaneObjectList.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace
{
  // Shared by the tests in this file, so a test that checks it sets it to 0 first.
  int g_Deleted = 0;

  // Virtual inheritance gives Both a single Object base; without it, Both would carry two bases
  // with a count in each.
  class IFirst : public virtual orvane::Object
  {
    orvaneObjectMacro(IFirst, orvane::Object)
  };
  class ISecond : public virtual orvane::Object
  {
    orvaneObjectMacro(ISecond, orvane::Object)
  };
  // Implements two interfaces that share the Object base: one count.
  class Both : public IFirst, public ISecond
  {
    orvaneObjectMacro(Both, IFirst, ISecond)
    ~Both() override { ++g_Deleted; }
  };
  // Unrelated to Both, so casting a Both to it has to give a null pointer.
  class Other : public orvane::Object
  {
    orvaneObjectMacro(Other, orvane::Object)
  };
}

TEST(orvaneObject, SharedCountOverInterfacesDeletesOnce)
{
  g_Deleted = 0;
  {
    IFirst::Pointer first(new Both);
    EXPECT_EQ(first->GetReferenceCount(), 1);
    ISecond::Pointer second = first.Cast<ISecond>();
    ASSERT_FALSE(second.IsNull());
    EXPECT_EQ(first->GetReferenceCount(), 2);
    EXPECT_TRUE(first == second) << "identity across interfaces";
    EXPECT_STREQ(second->GetClassName(), "Both");
    EXPECT_STREQ(Both::GetStaticClassName(), "Both");
    EXPECT_TRUE(first.Cast<Other>().IsNull());
    Both::ConstPointer constant = first.Cast<const Both>();
    EXPECT_EQ(constant->GetReferenceCount(), 3);
    orvane::Object::Pointer base = first;
    EXPECT_TRUE(base == constant);
    // Second, constant and base still hold the object, so it must survive until the block ends.
    first = nullptr;
    EXPECT_EQ(g_Deleted, 0);
  }
  EXPECT_EQ(g_Deleted, 1);
}

TEST(orvaneObject, UnRegisterWithoutDeleteLeavesTheObjectToItsOwner)
{
  g_Deleted = 0;
  Both* object = new Both;
  object->Register();
  // The count falls from 1 to 0 but false suppresses the deletion, so the explicit delete below is
  // the only one.
  object->UnRegister(false);
  EXPECT_EQ(object->GetReferenceCount(), 0);
  EXPECT_EQ(g_Deleted, 0);
  delete object;
  EXPECT_EQ(g_Deleted, 1);
}

TEST(orvaneObject, ComparisonsAndOrderingAreByIdentity)
{
  orvane::Object::Pointer a(new Other);
  orvane::Object::Pointer b(new Other);
  orvane::Object::Pointer a2 = a;
  orvane::Object::Pointer none;
  EXPECT_TRUE(a == a2);
  EXPECT_TRUE(a != b);
  EXPECT_TRUE(none == nullptr);
  EXPECT_TRUE(a != nullptr);
  EXPECT_TRUE(a == a.GetPointer());
  EXPECT_TRUE(*a == a2.GetPointer()) << "content equality defaults to identity";
  EXPECT_FALSE(*a == b.GetPointer());
  // a2 points to the same object as a, so the set keeps two entries out of three.
  std::set<orvane::Object::Pointer> set{a, b, a2};
  EXPECT_EQ(set.size(), 2u);
}

TEST(orvaneObject, CountIsThreadSafe)
{
  g_Deleted = 0;
  {
    IFirst::Pointer shared(new Both);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back(
        [shared]
        {
          for (int i = 0; i < 20000; ++i)
          {
            // Each pass takes a reference through the cast and drops it at the closing brace; a
            // lost update among the 4 * 20000 passes would leave the count off 1 or delete the
            // object early.
            ISecond::Pointer copy = shared.Cast<ISecond>();
          }
        });
    for (auto& thread : threads)
      thread.join();
    EXPECT_EQ(shared->GetReferenceCount(), 1);
  }
  EXPECT_EQ(g_Deleted, 1);
}

TEST(orvaneObject, ObjectListIsAReferenceCountedVector)
{
  using List = orvane::ObjectList<orvane::Object::Pointer>;
  List::Pointer list(new List);
  orvane::Object::Pointer element(new Other);
  list->push_back(element);
  list->push_back(element);
  EXPECT_EQ(list->size(), 2u);
  // One reference from element itself and one from each of the two list entries.
  EXPECT_EQ(element->GetReferenceCount(), 3);
  list = nullptr;
  EXPECT_EQ(element->GetReferenceCount(), 1);
}
