/*
 * Builds relation rules identified by a tag, which must not be empty; the tag also serves as
 * display name when none is given.
 */
#include "vrexGenericIDRelationRule.h"

#include "vrexException.h"

namespace vrex
{
GenericIDRelationRule::GenericIDRelationRule(const std::string& ruleIDTag, const std::string& displayName)
  : m_RuleIDTag(ruleIDTag)
  , m_DisplayName(displayName)
{
  if (ruleIDTag.empty())
    vrexThrow() << "Cannot create a relation rule with an empty rule ID tag.";
}

GenericIDRelationRule::~GenericIDRelationRule() = default;

GenericIDRelationRule::Pointer GenericIDRelationRule::New(const std::string& ruleIDTag)
{
  return New(ruleIDTag, ruleIDTag);
}

GenericIDRelationRule::Pointer GenericIDRelationRule::New(const std::string& ruleIDTag, const std::string& displayName)
{
  Pointer rule = new GenericIDRelationRule(ruleIDTag, displayName);
  // The object starts with one reference and the smart pointer adds another; dropping the first
  // leaves rule as its only owner.
  rule->UnRegister();
  return rule;
}

std::string GenericIDRelationRule::GetRuleID() const
{
  return "IDRelation_" + m_RuleIDTag;
}

std::string GenericIDRelationRule::GetDisplayName() const
{
  return m_DisplayName;
}
} // namespace vrex
