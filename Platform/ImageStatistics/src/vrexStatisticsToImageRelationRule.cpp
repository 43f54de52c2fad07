/*
 * Fixes the strings that identify the statistics-to-image rule; New returns it owned by the smart
 * pointer alone.
 */
#include "vrexStatisticsToImageRelationRule.h"

namespace vrex
{
StatisticsToImageRelationRule::Pointer StatisticsToImageRelationRule::New()
{
  Pointer rule = new StatisticsToImageRelationRule();
  // Drops the reference held since construction, leaving the smart pointer's.
  rule->UnRegister();
  return rule;
}

StatisticsToImageRelationRule::StatisticsToImageRelationRule()
  : GenericIDRelationRule("statisticsToImage", "statistics to image")
{
}

StatisticsToImageRelationRule::~StatisticsToImageRelationRule() = default;
} // namespace vrex
