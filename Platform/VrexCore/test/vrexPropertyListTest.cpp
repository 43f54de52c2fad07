/*
 * Checks a property list: which object it stores under a key, how typed reads and writes treat the
 * class of that object, how its modification time reflects the contained properties, and how it
 * clones, merges and sorts. Lists share the objects they are given; only Clone makes copies. The
 * last test runs writers and readers on one list at the same time.
 */
#include "vrexPropertyList.h"

#include "vrexProperties.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
TEST(vrexPropertyList, MTimeFollowsContainedProperties)
{
  auto list = vrex::PropertyList::New();
  auto opacity = vrex::FloatProperty::New(1.0f);
  list->SetProperty("opacity", opacity);
  const auto t0 = list->GetMTime();
  opacity->SetValue(0.5f); // changed inside, not through the list
  EXPECT_GT(list->GetMTime(), t0);
  const auto t1 = list->GetMTime();
  // The value is 0.5 already, so neither the property nor the list may report a change.
  opacity->SetValue(0.5f);
  EXPECT_EQ(t1, list->GetMTime());
  list->RemoveProperty("opacity");
  // The removed property no longer adds its own time, so the list has to record the removal
  // itself. Otherwise its time could stand still or go back.
  EXPECT_GT(list->GetMTime(), t1);
}

TEST(vrexPropertyList, SetPropertyStoresTheGivenObject)
{
  auto list = vrex::PropertyList::New();
  auto first = vrex::IntProperty::New(1);
  auto second = vrex::IntProperty::New(2);
  list->SetProperty("n", first);
  list->SetProperty("n", second);
  EXPECT_EQ(second.GetPointer(), list->GetProperty("n"));
  // Had the list copied the new value into the stored property, first would now hold 2.
  EXPECT_EQ(1, first->GetValue()); // not assigned
  list->ReplaceProperty("n", first);
  EXPECT_EQ(first.GetPointer(), list->GetProperty("n"));
  // A null property removes the entry, so the RemoveProperty below finds nothing and returns
  // false.
  list->SetProperty("n", nullptr);
  EXPECT_EQ(nullptr, list->GetProperty("n"));
  EXPECT_FALSE(list->RemoveProperty("n"));
  EXPECT_TRUE(list->IsEmpty());
}

TEST(vrexPropertyList, TypedReadsNeedTheExactClass)
{
  auto list = vrex::PropertyList::New();
  list->SetProperty("i", vrex::IntProperty::New(3));
  list->SetProperty("u", vrex::UIntProperty::New(4));
  list->SetProperty("f", vrex::FloatProperty::New(0.5f));
  list->SetProperty("d", vrex::DoubleProperty::New(0.25));
  list->SetProperty("b", vrex::BoolProperty::New(true));
  list->SetProperty("s", vrex::StringProperty::New("text"));
  list->SetProperty("ts", vrex::TemporoSpatialStringProperty::New("slice"));

  int i = -1;
  float f = -1;
  double d = -1;
  bool b = false;
  std::string s = "unchanged";
  EXPECT_TRUE(list->GetIntProperty("i", i));
  EXPECT_EQ(3, i);
  EXPECT_FALSE(list->GetIntProperty("u", i));
  EXPECT_FALSE(list->GetIntProperty("f", i));
  EXPECT_FALSE(list->GetIntProperty("missing", i));
  // The failed reads above must leave the output variable as it was, so a caller can preset a
  // default and ignore the result.
  EXPECT_EQ(3, i);
  EXPECT_TRUE(list->GetFloatProperty("f", f));
  EXPECT_FALSE(list->GetFloatProperty("d", f));
  EXPECT_EQ(0.5f, f);
  EXPECT_TRUE(list->GetDoubleProperty("d", d));
  EXPECT_FALSE(list->GetDoubleProperty("f", d));
  EXPECT_EQ(0.25, d);
  EXPECT_TRUE(list->GetBoolProperty("b", b));
  EXPECT_FALSE(list->GetBoolProperty("i", b));
  EXPECT_TRUE(b);
  EXPECT_FALSE(list->GetStringProperty("i", s));
  EXPECT_EQ("unchanged", s);
  EXPECT_TRUE(list->GetStringProperty("s", s));
  EXPECT_EQ("text", s);
  EXPECT_TRUE(list->GetStringProperty("ts", s)); // a string property too
  EXPECT_EQ("slice", s);
}

TEST(vrexPropertyList, TypedWritesReuseOrReplace)
{
  auto list = vrex::PropertyList::New();
  list->SetIntProperty("n", 1);
  // A write of the same class changes the stored object in place, so others holding that property
  // see the new value. This pointer is of no use after the class changes below, since the list
  // then lets go of the object.
  auto* stored = list->GetProperty("n");
  list->SetIntProperty("n", 2);
  EXPECT_EQ(stored, list->GetProperty("n"));
  int n = 0;
  EXPECT_TRUE(list->GetIntProperty("n", n));
  EXPECT_EQ(2, n);
  list->SetFloatProperty("n", 1.5f); // another class: replaced
  EXPECT_STREQ("FloatProperty", list->GetProperty("n")->GetNameOfClass());
  list->SetStringProperty("s", "a");
  list->SetBoolProperty("b", true);
  list->SetDoubleProperty("d", 2.0);
  EXPECT_EQ((std::vector<std::string>{ "b", "d", "n", "s" }), list->GetPropertyKeys());
}

TEST(vrexPropertyList, MapIsInByteOrder)
{
  auto list = vrex::PropertyList::New();
  for (const char* key : { "b", "B", "a", "_x", "A", "a.b" })
    list->SetStringProperty(key, key);
  std::vector<std::string> keys;
  for (const auto& entry : *list->GetMap())
    keys.push_back(entry.first);
  // Capital letters (from 0x41) sort before the underscore (0x5f), and that before small letters
  // (from 0x61). A prefix comes before its longer forms, so "a" precedes "a.b".
  EXPECT_EQ((std::vector<std::string>{ "A", "B", "_x", "a", "a.b", "b" }), keys);
}

TEST(vrexPropertyList, CloneIsDeep)
{
  auto list = vrex::PropertyList::New();
  list->SetProperty("c", vrex::ColorProperty::New(1, 0, 0));
  list->SetIntProperty("n", 5);
  auto clone = list->Clone();
  ASSERT_EQ(2u, clone->GetMap()->size());
  EXPECT_NE(list->GetProperty("c"), clone->GetProperty("c"));
  EXPECT_TRUE(*list->GetProperty("c") == *clone->GetProperty("c"));
  clone->SetIntProperty("n", 6);
  int n = 0;
  list->GetIntProperty("n", n);
  EXPECT_EQ(5, n);
}

TEST(vrexPropertyList, Concatenation)
{
  auto a = vrex::PropertyList::New();
  auto b = vrex::PropertyList::New();
  a->SetIntProperty("kept", 1);
  b->SetIntProperty("kept", 2);
  b->SetIntProperty("added", 3);
  // By default an existing key keeps its property and only missing ones are added. With true as
  // second argument the other list wins.
  a->ConcatenatePropertyList(b);
  int v = 0;
  a->GetIntProperty("kept", v);
  EXPECT_EQ(1, v);
  // Merging shares the property, so a later change to it shows in both lists.
  EXPECT_EQ(b->GetProperty("added"), a->GetProperty("added")); // the same object
  a->ConcatenatePropertyList(b, true);
  a->GetIntProperty("kept", v);
  EXPECT_EQ(2, v);
  a->ConcatenatePropertyList(nullptr);
  // Merging with null or with the list itself must leave the two entries as they are.
  a->ConcatenatePropertyList(a);
  EXPECT_EQ(2u, a->GetMap()->size());
  a->Clear();
  EXPECT_TRUE(a->IsEmpty());
}

TEST(vrexPropertyList, ConcurrentWritersAndReaders)
{
  auto list = vrex::PropertyList::New();
  std::vector<std::thread> threads;
  // The threads capture the list pointer by value and so hold it alive themselves.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([list, t] {
      for (int i = 0; i < 2000; ++i)
      {
        // The offset t makes the threads work on neighboring keys out of the same 50, so they keep
        // meeting on the same entries. For i = 49, thread 0 uses k49 and thread 1 uses k0.
        const std::string key = "k" + std::to_string((i + t) % 50);
        list->SetIntProperty(key, i);
        int value = 0;
        // The result is not checked, because another thread may have replaced or removed the key
        // since the write.
        list->GetIntProperty(key, value);
        list->GetMTime();
        if (i % 7 == 0)
          list->RemoveProperty(key);
      }
    });
  for (auto& t : threads)
    t.join();
  // Removals make the final count depend on timing, so only the upper limit of 50 keys is certain.
  EXPECT_LE(list->GetPropertyKeys().size(), 50u);
}
} // namespace
