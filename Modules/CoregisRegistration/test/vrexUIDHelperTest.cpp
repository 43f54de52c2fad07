/*
 * Checks how UIDs are created on data objects and nodes and how they are compared. EnsureUID
 * returns the stored UID and creates one only where none exists, while CheckUID compares and never
 * writes. The two kinds of object use separate keys: "data.UID" among the properties of the data,
 * "coregis.UID" among those of the node. They differ with null pointers too, which CheckUID
 * answers with false and EnsureUID with an exception.
 */
#include "vrexUIDHelper.h"

#include "crgTestHelpers.h"

#include <vrexDataNode.h>
#include <vrexException.h>
#include <vrexGenericProperty.h>
#include <vrexPointSet.h>
#include <vrexStringProperty.h>

#include <gtest/gtest.h>

#include <unordered_set>

namespace
{
  // Both overloads throw this same text, so it does not tell whether a node or a data object was
  // null.
  const char* const NullText = "Cannot ensure node UID. Passed node pointer is nullptr.";
}

TEST(UIDHelperTest, DataUIDIsCreatedOnceAsADataProperty)
{
  auto data = vrex::PointSet::New();
  // A missing UID does not match even the empty text, and asking must not create one.
  EXPECT_FALSE(vrex::CheckUID(data, ""));
  EXPECT_EQ(data->GetProperty("data.UID"), nullptr);

  const std::string uid = vrex::EnsureUID(data.GetPointer());
  EXPECT_FALSE(uid.empty());
  auto property = dynamic_cast<vrex::StringProperty*>(data->GetProperty("data.UID").GetPointer());
  ASSERT_NE(property, nullptr);
  EXPECT_EQ(property->GetValueAsString(), uid);

  const auto keys = data->GetPropertyList()->GetMap()->size();
  EXPECT_EQ(vrex::EnsureUID(data.GetPointer()), uid);
  EXPECT_EQ(data->GetPropertyList()->GetMap()->size(), keys);
  // The same property object is still in place, so the second call neither replaced nor rewrote
  // it.
  EXPECT_EQ(data->GetProperty("data.UID").GetPointer(), property);

  // Not the data object's own identifiable UID, and not a property of its node.
  EXPECT_NE(uid, data->vrex::Identifiable::GetUID());
  auto node = vrex::DataNode::New();
  node->SetData(data);
  // This looks at the node's own list, since a look-up through the node could also reach the
  // data's properties.
  EXPECT_EQ(node->GetPropertyList()->GetMap()->count("data.UID"), 0u);
}

TEST(UIDHelperTest, NodeUIDIsCreatedOnceAsANodeProperty)
{
  auto node = vrex::DataNode::New();
  EXPECT_FALSE(vrex::CheckUID(node.GetPointer(), ""));
  const std::string uid = vrex::EnsureUID(node.GetPointer());
  EXPECT_FALSE(uid.empty());
  std::string stored;
  EXPECT_TRUE(node->GetStringProperty("coregis.UID", stored));
  EXPECT_EQ(stored, uid);
  EXPECT_EQ(vrex::EnsureUID(node.GetPointer()), uid);
}

TEST(UIDHelperTest, CheckUIDTable)
{
  auto withUID = vrex::PointSet::New();
  withUID->SetProperty("data.UID", vrex::StringProperty::New("abc"));
  auto withEmptyUID = vrex::PointSet::New();
  withEmptyUID->SetProperty("data.UID", vrex::StringProperty::New(""));
  auto withIntUID = vrex::PointSet::New();
  withIntUID->SetProperty("data.UID", vrex::IntProperty::New(42));
  auto withoutUID = vrex::PointSet::New();

  auto nodeWithUID = vrex::DataNode::New();
  nodeWithUID->SetStringProperty("coregis.UID", "abc");
  auto nodeWithEmptyUID = vrex::DataNode::New();
  nodeWithEmptyUID->SetStringProperty("coregis.UID", "");
  auto nodeWithIntUID = vrex::DataNode::New();
  nodeWithIntUID->SetIntProperty("coregis.UID", 42);
  auto nodeWithoutUID = vrex::DataNode::New();

  // Each row runs through both overloads, so data and node must agree on every case listed.
  struct Case
  {
    const vrex::BaseData* data;
    const vrex::DataNode* node;
    std::string uid;
    bool expected;
  };
  // Comparison is exact in case and blanks. A stored empty UID matches "", a missing one does not.
  const Case cases[] = {
    { withUID, nodeWithUID, "abc", true },
    { withUID, nodeWithUID, "ABC", false },
    { withUID, nodeWithUID, "abc ", false },
    { withUID, nodeWithUID, "", false },
    { withEmptyUID, nodeWithEmptyUID, "", true },
    { withEmptyUID, nodeWithEmptyUID, "abc", false },
    { withoutUID, nodeWithoutUID, "", false },
    { nullptr, nullptr, "", false },
    { nullptr, nullptr, "abc", false },
  };
  for (const auto& c : cases)
  {
    EXPECT_EQ(vrex::CheckUID(c.data, c.uid), c.expected) << "data, uid '" << c.uid << "'";
    EXPECT_EQ(vrex::CheckUID(c.node, c.uid), c.expected) << "node, uid '" << c.uid << "'";
  }
  // A data UID of another property type is compared as text; a node UID must be a string.
  EXPECT_TRUE(vrex::CheckUID(withIntUID.GetPointer(), "42"));
  // The data check turns the integer 42 into text, the node check accepts string properties only;
  // hence the opposite results.
  EXPECT_FALSE(vrex::CheckUID(nodeWithIntUID.GetPointer(), "42"));
  // The checks create nothing.
  EXPECT_EQ(withoutUID->GetProperty("data.UID"), nullptr);
  EXPECT_EQ(nodeWithoutUID->GetProperty("coregis.UID"), nullptr);
}

// An existing property counts as a UID whatever its type: its text is returned and the integer
// stays as it is.
TEST(UIDHelperTest, EnsureUIDKeepsAPropertyOfAnotherType)
{
  auto data = vrex::PointSet::New();
  auto property = vrex::IntProperty::New(42);
  data->SetProperty("data.UID", property);
  EXPECT_EQ(vrex::EnsureUID(data.GetPointer()), "42");
  EXPECT_EQ(data->GetProperty("data.UID").GetPointer(), property.GetPointer());
  EXPECT_EQ(property->GetValue(), 42);
}

TEST(UIDHelperTest, CheckAfterEnsure)
{
  auto data = vrex::PointSet::New();
  auto node = vrex::DataNode::New();
  EXPECT_TRUE(vrex::CheckUID(data.GetPointer(), vrex::EnsureUID(data.GetPointer())));
  EXPECT_TRUE(vrex::CheckUID(node.GetPointer(), vrex::EnsureUID(node.GetPointer())));
}

TEST(UIDHelperTest, NullPointersAreRefused)
{
  // The cast selects the overload; a bare nullptr would fit both pointer types and be ambiguous.
  EXPECT_EQ(crg::testing::thrownDescription<vrex::Exception>(
              [] { vrex::EnsureUID(static_cast<vrex::DataNode*>(nullptr)); }),
            NullText);
  EXPECT_EQ(crg::testing::thrownDescription<vrex::Exception>(
              [] { vrex::EnsureUID(static_cast<vrex::BaseData*>(nullptr)); }),
            NullText);
}

// The set drops repeated texts, so a single collision among the 100000 UIDs makes its size smaller
// than the count.
TEST(UIDHelperTest, ManyDataObjectsGetDistinctUIDs)
{
  constexpr std::size_t count = 100000;
  std::unordered_set<std::string> uids;
  uids.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
  {
    auto data = vrex::PointSet::New();
    uids.insert(vrex::EnsureUID(data.GetPointer()));
  }
  EXPECT_EQ(uids.size(), count);
}
