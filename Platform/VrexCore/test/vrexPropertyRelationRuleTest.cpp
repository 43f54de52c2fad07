/*
 * Exercises a relation rule that ties a source to destinations through string properties. Connect
 * stores the destination's UID and the rule's ID under a numbered pair of keys in the source
 * data's property list. The queries, Disconnect and the node detectors work from those stored
 * pairs, so a relation goes wherever the properties go. The tests check the keys first, then a
 * cloned list, then lookups through a data storage, and last the input that is refused.
 */
#include "vrexGenericIDRelationRule.h"

#include "vrexException.h"
#include "vrexImage.h"
#include "vrexPointSet.h"
#include "vrexStandaloneDataStorage.h"
#include "vrexStringProperty.h"

#include <itkImage.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
vrex::DataNode::Pointer NodeWith(vrex::BaseData* data, const std::string& name)
{
  auto node = vrex::DataNode::New();
  node->SetData(data);
  node->SetName(name);
  return node;
}

// Keeps the order of the set, so comparing the result with a list checks the order of the nodes as
// well as their names.
std::vector<std::string> Names(const vrex::DataStorage::SetOfObjects* nodes)
{
  std::vector<std::string> names;
  for (const auto& node : *nodes)
    names.push_back(node->GetName());
  return names;
}

TEST(vrexPropertyRelationRule, ConnectWritesPlainPropertiesOnTheSource)
{
  auto rule = vrex::GenericIDRelationRule::New("statisticsToImage", "Statistics to image");
  EXPECT_EQ("IDRelation_statisticsToImage", rule->GetRuleID());
  EXPECT_EQ("Statistics to image", rule->GetDisplayName());
  // The ID handed to New gets the prefix "IDRelation_", and it doubles as the display name when
  // none is given.
  EXPECT_EQ("IDRelation_x", vrex::GenericIDRelationRule::New("x")->GetRuleID());
  EXPECT_EQ("x", vrex::GenericIDRelationRule::New("x")->GetDisplayName());

  auto source = vrex::PointSet::New();
  auto first = vrex::Image::New();
  auto second = vrex::Image::New();
  // The numbers are shared by the rules on one source: first gets 1, the repeat adds nothing,
  // second gets 2, and the relation of the rule "other" gets 3 although it has the same
  // destination.
  rule->Connect(source, first);
  rule->Connect(source, first); // already related: nothing new
  rule->Connect(source, second);
  vrex::GenericIDRelationRule::New("other")->Connect(source, second);

  const std::vector<std::string> keys = source->GetPropertyList()->GetPropertyKeys();
  // The comparison depends on order: by number, and within a number destinationUID before ruleID.
  const std::vector<std::string> expectedKeys = {
    "VREX.relations.1.destinationUID", "VREX.relations.1.ruleID", "VREX.relations.2.destinationUID",
    "VREX.relations.2.ruleID",         "VREX.relations.3.destinationUID", "VREX.relations.3.ruleID",
  };
  EXPECT_EQ(expectedKeys, keys);
  std::string text;
  ASSERT_TRUE(source->GetPropertyList()->GetStringProperty("VREX.relations.2.destinationUID", text));
  EXPECT_EQ(second->GetUID(), text);
  ASSERT_TRUE(source->GetPropertyList()->GetStringProperty("VREX.relations.3.ruleID", text));
  EXPECT_EQ("IDRelation_other", text);

  EXPECT_EQ((std::vector<std::string>{ first->GetUID(), second->GetUID() }), rule->GetDestinationUIDs(source));
  EXPECT_TRUE(rule->HasRelation(source, first));
  // Relations have a direction. The pair is stored on the source alone, so asking with the roles
  // swapped finds nothing.
  EXPECT_FALSE(rule->HasRelation(first, source));
  EXPECT_TRUE(rule->IsSource(source));
  EXPECT_FALSE(rule->IsSource(first));

  // Disconnecting frees the number for the next relation.
  rule->Disconnect(source, first);
  EXPECT_FALSE(rule->HasRelation(source, first));
  EXPECT_TRUE(rule->HasRelation(source, second));
  auto third = vrex::Image::New();
  rule->Connect(source, third);
  // Numbers 2 and 3 are still taken, so the new relation fills the gap at 1 instead of continuing
  // with 4.
  ASSERT_TRUE(source->GetPropertyList()->GetStringProperty("VREX.relations.1.destinationUID", text));
  EXPECT_EQ(third->GetUID(), text);
  // Without a destination, Disconnect removes the relations of this rule only: numbers 1 and 2 go,
  // and number 3 of the rule "other" keeps its two keys.
  rule->Disconnect(source);
  EXPECT_FALSE(rule->IsSource(source));
  EXPECT_EQ(2u, source->GetPropertyList()->GetPropertyKeys().size()); // the other rule's relation stays
}

TEST(vrexPropertyRelationRule, RelationsSurviveACloneOfTheProperties)
{
  auto rule = vrex::GenericIDRelationRule::New("copy");
  auto source = vrex::PointSet::New();
  auto destination = vrex::Image::New();
  rule->Connect(source, destination);
  auto copy = vrex::PointSet::New();
  // The copy was never passed to Connect. The cloned property list alone makes it a source of the
  // same destination.
  copy->SetPropertyList(source->GetPropertyList()->Clone());
  EXPECT_TRUE(rule->HasRelation(copy, destination));
}

TEST(vrexPropertyRelationRule, DetectorsFindTheRelatedNodesAmongMany)
{
  auto storage = vrex::StandaloneDataStorage::New();
  auto rule = vrex::GenericIDRelationRule::New("resultToInput");
  std::vector<vrex::DataNode::Pointer> nodes;
  for (int i = 0; i < 100; ++i)
  {
    nodes.push_back(NodeWith(vrex::Image::New(), "image" + std::to_string(i)));
    storage->Add(nodes.back());
  }
  auto result = NodeWith(vrex::PointSet::New(), "result");
  // Nodes stand for their data on both sides.
  rule->Connect(result, nodes[42]);
  rule->Connect(result->GetData(), nodes[7]->GetData());
  storage->Add(result);
  EXPECT_FALSE(result->GetData()->GetPropertyList()->IsEmpty());
  // The relation lives on the data, not on the node's own list.
  for (const auto& key : result->GetPropertyList()->GetPropertyKeys())
    EXPECT_EQ(std::string::npos, key.find("relations")) << key;

  // image42 was connected first, yet image7 leads: the result does not follow the order of the
  // Connect calls. image7 was added to the storage earlier.
  EXPECT_EQ((std::vector<std::string>{ "image7", "image42" }),
            Names(storage->GetSubset(rule->GetDestinationsDetector(result, 0))));
  EXPECT_EQ((std::vector<std::string>{ "image7", "image42" }),
            Names(storage->GetSubset(rule->GetDestinationsDetector(result->GetData()))));
  EXPECT_EQ((std::vector<std::string>{ "result" }), Names(storage->GetSubset(rule->GetConnectedSourcesDetector())));
  EXPECT_EQ((std::vector<std::string>{ "result" }), Names(storage->GetSubset(rule->GetSourcesDetector(nodes[7]))));
  // An unrelated destination gives an empty set, not a null one, so the result can be used without
  // a check.
  EXPECT_TRUE(storage->GetSubset(rule->GetSourcesDetector(nodes[8]))->empty());
  // Another rule sees none of these relations.
  auto other = vrex::GenericIDRelationRule::New("else");
  EXPECT_TRUE(storage->GetSubset(other->GetDestinationsDetector(result))->empty());
  EXPECT_TRUE(storage->GetSubset(other->GetConnectedSourcesDetector())->empty());
}

TEST(vrexPropertyRelationRule, RefusesWhatCannotBeRelated)
{
  auto rule = vrex::GenericIDRelationRule::New("r");
  auto data = vrex::Image::New();
  // A node without data has no property list of data to write to and no data UID to point at, so
  // Connect refuses it on either side.
  auto empty = vrex::DataNode::New();
  EXPECT_THROW(rule->Connect(nullptr, data), vrex::Exception);
  EXPECT_THROW(rule->Connect(data, nullptr), vrex::Exception);
  EXPECT_THROW(rule->Connect(empty, data), vrex::Exception);
  EXPECT_THROW(rule->Connect(data, empty), vrex::Exception);
  EXPECT_THROW(vrex::GenericIDRelationRule::New(""), vrex::Exception);
  // Queries are more lenient than Connect: a null source simply has no relations, and a detector
  // built for null still exists and rejects the node.
  EXPECT_FALSE(rule->HasRelation(nullptr, data));
  EXPECT_TRUE(rule->GetDestinationUIDs(nullptr).empty());
  EXPECT_FALSE(rule->GetSourcesDetector(nullptr)->CheckNode(empty));
}
} // namespace
