#ifndef VREXSTATISTICSTOMASKRELATIONRULE_H
#define VREXSTATISTICSTOMASKRELATIONRULE_H

#include "vrexImageStatisticsExports.h"

#include <vrexGenericIDRelationRule.h>

namespace vrex
{
// Relates a statistics container (the source, a property owner) to the
// mask it was computed within (the destination): the rule with tag
// "statisticsToMask". Stateless; usable from several threads.
class VREXIMAGESTATISTICS_EXPORT StatisticsToMaskRelationRule : public GenericIDRelationRule
{
public:
  vrexClassMacro(StatisticsToMaskRelationRule, GenericIDRelationRule);
  static Pointer New();

protected:
  StatisticsToMaskRelationRule();
  ~StatisticsToMaskRelationRule() override;
};
} // namespace vrex

#endif
