#ifndef VREXPROPERTYRELATIONRULEBASE_H
#define VREXPROPERTYRELATIONRULEBASE_H

#include "vrexIPropertyOwner.h"
#include "vrexNodePredicateBase.h"

#include <itkObject.h>

#include <string>
#include <vector>

namespace vrex
{
// A kind of relation between a source and a destination object (for
// example "statistics computed from image"), stored as ordinary properties
// on the source, so that it survives file and scene round trips:
//   "VREX.relations.<n>.ruleID"         = GetRuleID()
//   "VREX.relations.<n>.destinationUID" = the destination's UID
// with n = 1, 2, ... the lowest number not used by another relation of the
// source. Destinations are identified by Identifiable::GetUID().
//
// A data node given as source or destination stands for its data: the
// relation is written on, and identified by, the node's data.
//
// Rules hold no state; one rule object may be used from several threads.
class VREXCORE_EXPORT PropertyRelationRuleBase : public itk::Object
{
public:
  vrexClassMacro(PropertyRelationRuleBase, itk::Object);

  // 0 asks for every relation of the rule; the rules here relate by ID only.
  using RelationType = unsigned int;
  static constexpr RelationType AnyRelation = 0;

  virtual std::string GetRuleID() const = 0;
  virtual std::string GetDisplayName() const = 0;

  // Whether the object may take part in a relation of this rule. Sources
  // must be property owners; destinations must have a UID.
  virtual bool IsSourceCandidate(const IPropertyProvider* owner) const;
  virtual bool IsDestinationCandidate(const IPropertyProvider* owner) const;

  // Relates source to destination (nothing happens when they are related
  // already). Throws vrex::Exception for a null argument, a node without
  // data, or an object that is no candidate.
  void Connect(IPropertyOwner* source, const IPropertyProvider* destination) const;
  // Removes every relation of this rule from source to destination, or to
  // any destination for a null one. Throws for a null source.
  void Disconnect(IPropertyOwner* source, const IPropertyProvider* destination = nullptr) const;

  bool HasRelation(const IPropertyProvider* source,
                   const IPropertyProvider* destination,
                   RelationType type = AnyRelation) const;
  // The source has at least one relation of this rule.
  bool IsSource(const IPropertyProvider* source) const;
  // The destination UIDs of the source's relations of this rule, in
  // relation order.
  std::vector<std::string> GetDestinationUIDs(const IPropertyProvider* source) const;

  // Nodes whose data is a source of this rule.
  NodePredicateBase::Pointer GetConnectedSourcesDetector() const;
  // Nodes whose data is a destination of the source (the source's relations
  // as they are when the detector is made).
  NodePredicateBase::Pointer GetDestinationsDetector(const IPropertyProvider* source,
                                                     RelationType type = AnyRelation) const;
  // Nodes whose data is a source related to the destination.
  NodePredicateBase::Pointer GetSourcesDetector(const IPropertyProvider* destination,
                                                RelationType type = AnyRelation) const;

  static const char* RelationKeyPrefix() { return "VREX.relations."; }

protected:
  PropertyRelationRuleBase();
  ~PropertyRelationRuleBase() override;

private:
  PropertyRelationRuleBase(const PropertyRelationRuleBase&) = delete;
  PropertyRelationRuleBase& operator=(const PropertyRelationRuleBase&) = delete;
};
} // namespace vrex

#endif
