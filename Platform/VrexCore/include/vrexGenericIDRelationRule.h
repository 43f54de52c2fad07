#ifndef VREXGENERICIDRELATIONRULE_H
#define VREXGENERICIDRELATIONRULE_H

#include "vrexPropertyRelationRuleBase.h"

namespace vrex
{
// A relation rule identified by a tag: its rule ID is "IDRelation_" + tag;
// its display name is the given one (the tag when none is given).
class VREXCORE_EXPORT GenericIDRelationRule : public PropertyRelationRuleBase
{
public:
  vrexClassMacro(GenericIDRelationRule, PropertyRelationRuleBase);
  // Throws vrex::Exception for an empty tag.
  static Pointer New(const std::string& ruleIDTag);
  static Pointer New(const std::string& ruleIDTag, const std::string& displayName);

  std::string GetRuleID() const override;
  std::string GetDisplayName() const override;
  const std::string& GetRuleIDTag() const { return m_RuleIDTag; }

protected:
  GenericIDRelationRule(const std::string& ruleIDTag, const std::string& displayName);
  ~GenericIDRelationRule() override;

private:
  std::string m_RuleIDTag;
  std::string m_DisplayName;
};
} // namespace vrex

#endif
