/*
 * Fixes the strings that identify the statistics-to-mask rule; New returns it owned by the smart
 * pointer alone.
 */
#include "vrexStatisticsToMaskRelationRule.h"

namespace vrex
{
StatisticsToMaskRelationRule::Pointer StatisticsToMaskRelationRule::New()
{
  Pointer rule = new StatisticsToMaskRelationRule();
  // Drops the reference held since construction, leaving the smart pointer's.
  rule->UnRegister();
  return rule;
}

StatisticsToMaskRelationRule::StatisticsToMaskRelationRule()
  : GenericIDRelationRule("statisticsToMask", "statistics to mask")
{
}

StatisticsToMaskRelationRule::~StatisticsToMaskRelationRule() = default;
} // namespace vrex
