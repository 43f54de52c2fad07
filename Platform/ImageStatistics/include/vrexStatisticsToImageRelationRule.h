#ifndef VREXSTATISTICSTOIMAGERELATIONRULE_H
#define VREXSTATISTICSTOIMAGERELATIONRULE_H

#include "vrexImageStatisticsExports.h"

#include <vrexGenericIDRelationRule.h>

namespace vrex
{
// Relates a statistics container (the source, a property owner) to the
// image it was computed from (the destination): the rule with tag
// "statisticsToImage". Stateless; usable from several threads.
class VREXIMAGESTATISTICS_EXPORT StatisticsToImageRelationRule : public GenericIDRelationRule
{
public:
  vrexClassMacro(StatisticsToImageRelationRule, GenericIDRelationRule);
  static Pointer New();

protected:
  StatisticsToImageRelationRule();
  ~StatisticsToImageRelationRule() override;
};
} // namespace vrex

#endif
