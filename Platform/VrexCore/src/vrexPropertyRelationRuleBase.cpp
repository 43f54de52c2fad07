/*
 * Stores relations between data objects as pairs of string properties on the source: one holds the
 * rule ID, the other the UID of the destination, and an instance number in both keys ties them
 * together. Connect and Disconnect write and remove these pairs, and the queries rebuild the
 * relations from the property keys instead of keeping a cache. A data node passed as source or
 * destination is replaced by its data. The detectors wrap the same queries as node predicates.
 */
#include "vrexPropertyRelationRuleBase.h"

#include "vrexDataNode.h"
#include "vrexException.h"
#include "vrexIdentifiable.h"
#include "vrexNodePredicateFunction.h"
#include "vrexStringProperty.h"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace vrex
{
namespace
{
const std::string RuleIDSuffix = ".ruleID";
const std::string DestinationSuffix = ".destinationUID";

struct Relation
{
  unsigned long instance;
  std::string ruleID;
  std::string destinationUID;
};

std::string InstanceKey(unsigned long instance, const std::string& suffix)
{
  return PropertyRelationRuleBase::RelationKeyPrefix() + std::to_string(instance) + suffix;
}

// The instance number of a "VREX.relations.<n>.ruleID" key, 0 for other keys.
unsigned long InstanceOfRuleKey(const std::string& key)
{
  const std::string prefix = PropertyRelationRuleBase::RelationKeyPrefix();
  // The length test ensures that prefix and suffix do not overlap and that something lies between
  // them. "VREX.relations.12.ruleID" leaves "12".
  if (key.size() <= prefix.size() + RuleIDSuffix.size() || key.compare(0, prefix.size(), prefix) != 0 ||
      key.compare(key.size() - RuleIDSuffix.size(), RuleIDSuffix.size(), RuleIDSuffix) != 0)
    return 0;
  const std::string number = key.substr(prefix.size(), key.size() - prefix.size() - RuleIDSuffix.size());
  // Nine digits give at most 999999999, which fits an unsigned long of 32 bits. The number "0"
  // also returns 0 and so counts as no relation; Connect numbers from 1.
  if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos)
    return 0;
  return std::strtoul(number.c_str(), nullptr, 10);
}

std::string ValueOf(const IPropertyProvider* provider, const std::string& key)
{
  const BaseProperty::ConstPointer property = provider->GetConstProperty(key);
  return property ? property->GetValueAsString() : std::string();
}

// Every relation stored on provider (of any rule), by instance number.
std::vector<Relation> ReadRelations(const IPropertyProvider* provider)
{
  std::vector<Relation> relations;
  if (!provider)
    return relations;
  for (const auto& key : provider->GetPropertyKeys())
  {
    const unsigned long instance = InstanceOfRuleKey(key);
    if (instance == 0)
      continue;
    relations.push_back({ instance, ValueOf(provider, key), ValueOf(provider, InstanceKey(instance, DestinationSuffix)) });
  }
  // Sorts by number, since keys in text order would put instance 10 before 2.
  std::sort(relations.begin(), relations.end(),
            [](const Relation& a, const Relation& b) { return a.instance < b.instance; });
  return relations;
}

// A data node stands for its data.
const IPropertyProvider* Resolve(const IPropertyProvider* provider)
{
  if (const auto* node = dynamic_cast<const DataNode*>(provider))
    return node->GetData();
  return provider;
}

IPropertyOwner* ResolveOwner(IPropertyOwner* owner)
{
  if (auto* node = dynamic_cast<DataNode*>(owner))
    return node->GetData();
  return owner;
}

const Identifiable* IdentifiableOf(const IPropertyProvider* provider)
{
  return dynamic_cast<const Identifiable*>(provider);
}

bool HasRelationTo(const std::string& ruleID, const IPropertyProvider* source, const std::string& destinationUID)
{
  for (const auto& relation : ReadRelations(source))
    if (relation.ruleID == ruleID && relation.destinationUID == destinationUID)
      return true;
  return false;
}
} // namespace

PropertyRelationRuleBase::PropertyRelationRuleBase() = default;

PropertyRelationRuleBase::~PropertyRelationRuleBase() = default;

bool PropertyRelationRuleBase::IsSourceCandidate(const IPropertyProvider* owner) const
{
  // The cast yields null for a null argument, so null is no candidate.
  return dynamic_cast<const IPropertyOwner*>(owner) != nullptr;
}

bool PropertyRelationRuleBase::IsDestinationCandidate(const IPropertyProvider* owner) const
{
  return IdentifiableOf(owner) != nullptr;
}

// Connecting the same pair twice has no further effect. Only the UID of the destination is stored,
// so a relation does not keep that object alive.
void PropertyRelationRuleBase::Connect(IPropertyOwner* source, const IPropertyProvider* destination) const
{
  if (!source || !destination)
    vrexThrow() << "Cannot connect by the rule \"" << GetRuleID() << "\": the source or the destination is null.";
  IPropertyOwner* owner = ResolveOwner(source);
  const IPropertyProvider* target = Resolve(destination);
  if (!owner || !target)
    vrexThrow() << "Cannot connect by the rule \"" << GetRuleID() << "\": a data node without data takes no part.";
  if (!IsSourceCandidate(owner))
    vrexThrow() << "Cannot connect by the rule \"" << GetRuleID() << "\": the object is no source candidate.";
  if (!IsDestinationCandidate(target))
    vrexThrow() << "Cannot connect by the rule \"" << GetRuleID() << "\": the object is no destination candidate.";
  const std::string destinationUID = IdentifiableOf(target)->GetUID();
  const std::vector<Relation> relations = ReadRelations(owner);
  std::set<unsigned long> used;
  for (const auto& relation : relations)
  {
    if (relation.ruleID == GetRuleID() && relation.destinationUID == destinationUID)
      return;
    // Relations of other rules count too, because all rules share the instance numbers of a
    // source.
    used.insert(relation.instance);
  }
  // Takes the lowest free number: with 1 and 3 in use the new relation becomes 2.
  unsigned long instance = 1;
  while (used.count(instance))
    ++instance;
  // The destination is written first because ReadRelations recognizes a relation by its rule ID
  // key. In the other order, a reader between the two calls would find a relation without a
  // destination.
  owner->SetProperty(InstanceKey(instance, DestinationSuffix), StringProperty::New(destinationUID));
  owner->SetProperty(InstanceKey(instance, RuleIDSuffix), StringProperty::New(GetRuleID()));
}

// A null destination removes every relation of this rule from the source. A destination that is
// given but has no UID, such as a data node without data, removes nothing; it must not be mistaken
// for the null case.
void PropertyRelationRuleBase::Disconnect(IPropertyOwner* source, const IPropertyProvider* destination) const
{
  if (!source)
    vrexThrow() << "Cannot disconnect by the rule \"" << GetRuleID() << "\": the source is null.";
  IPropertyOwner* owner = ResolveOwner(source);
  if (!owner)
    return;
  std::string destinationUID;
  if (destination)
  {
    const Identifiable* target = IdentifiableOf(Resolve(destination));
    if (!target)
      return;
    destinationUID = target->GetUID();
  }
  // The relations are a copy, so the properties can be removed during the loop. The rule ID goes
  // first, the reverse of Connect, so that a half-removed relation is no longer found.
  for (const auto& relation : ReadRelations(owner))
    if (relation.ruleID == GetRuleID() && (!destination || relation.destinationUID == destinationUID))
    {
      owner->SetProperty(InstanceKey(relation.instance, RuleIDSuffix), nullptr);
      owner->SetProperty(InstanceKey(relation.instance, DestinationSuffix), nullptr);
    }
}

// The relation type is not consulted. A null argument passes through the casts as null and gives
// false.
bool PropertyRelationRuleBase::HasRelation(const IPropertyProvider* source,
                                           const IPropertyProvider* destination,
                                           RelationType) const
{
  const IPropertyProvider* from = Resolve(source);
  const Identifiable* to = IdentifiableOf(Resolve(destination));
  return from && to && HasRelationTo(GetRuleID(), from, to->GetUID());
}

bool PropertyRelationRuleBase::IsSource(const IPropertyProvider* source) const
{
  for (const auto& relation : ReadRelations(Resolve(source)))
    if (relation.ruleID == GetRuleID())
      return true;
  return false;
}

std::vector<std::string> PropertyRelationRuleBase::GetDestinationUIDs(const IPropertyProvider* source) const
{
  std::vector<std::string> uids;
  for (const auto& relation : ReadRelations(Resolve(source)))
    if (relation.ruleID == GetRuleID())
      uids.push_back(relation.destinationUID);
  return uids;
}

NodePredicateBase::Pointer PropertyRelationRuleBase::GetConnectedSourcesDetector() const
{
  // The predicate holds this smart pointer, so the rule lives at least as long as the predicate
  // does.
  ConstPointer rule = this;
  return NodePredicateFunction::New([rule](const DataNode* node) {
           const BaseData* data = node->GetData();
           return data && rule->IsSource(data);
         })
    .GetPointer();
}

NodePredicateBase::Pointer PropertyRelationRuleBase::GetDestinationsDetector(const IPropertyProvider* source,
                                                                            RelationType) const
{
  // The UIDs are collected now, so destinations connected later are not matched. The other two
  // detectors read the relations whenever a node is tested.
  const std::vector<std::string> list = GetDestinationUIDs(source);
  const std::set<std::string> uids(list.begin(), list.end());
  return NodePredicateFunction::New([uids](const DataNode* node) {
           const BaseData* data = node->GetData();
           return data && uids.count(data->GetUID()) > 0;
         })
    .GetPointer();
}

NodePredicateBase::Pointer PropertyRelationRuleBase::GetSourcesDetector(const IPropertyProvider* destination,
                                                                       RelationType) const
{
  const Identifiable* target = IdentifiableOf(Resolve(destination));
  // Without this flag, a destination with no UID would be searched for as empty text and match
  // relations whose destination property is missing, since ValueOf reads those as empty.
  const bool valid = target != nullptr;
  const std::string uid = valid ? target->GetUID() : std::string();
  const std::string ruleID = GetRuleID();
  return NodePredicateFunction::New([valid, uid, ruleID](const DataNode* node) {
           const BaseData* data = node->GetData();
           return valid && data && HasRelationTo(ruleID, data, uid);
         })
    .GetPointer();
}
} // namespace vrex
