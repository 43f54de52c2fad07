#ifndef CRG_POINT_SET_MAPPING_PERFORMER_LOAD_POLICY_H
#define CRG_POINT_SET_MAPPING_PERFORMER_LOAD_POLICY_H

#include "crgDefaultSLStaticPolicy.h"
#include "crgFastLockedThreadingPolicy.h"
#include "crgFastLockedThreadingStaticPolicy.h"
#include "crgGenericStaticLoadPolicyBase.h"
#include "crgServiceStack.h"
#include "crgStaticServiceStack.h"

namespace crg
{
  namespace core
  {
    /** Fills a point-set performer stack with its one built-in performer, the
     * point-set-by-model performer of the stack's request types.
     * Thread rule: runs under the stack's locks; calls no static stack
     * operation. */
    template <class TProviderBase>
    class PointSetMappingPerformerLoadPolicy : public services::GenericStaticLoadPolicyBase<TProviderBase>
    {
    public:
      using Self = PointSetMappingPerformerLoadPolicy<TProviderBase>;
      using Superclass = services::GenericStaticLoadPolicyBase<TProviderBase>;

      void doLoading() override;

    protected:
      PointSetMappingPerformerLoadPolicy() = default;
      ~PointSetMappingPerformerLoadPolicy() = default;
    };

    /** The point-set performer stack of one provider base. */
    template <class TProviderBase>
    using PointSetMappingPerformerStack =
      services::ServiceStack<TProviderBase, PointSetMappingPerformerLoadPolicy<TProviderBase>,
                             services::FastLockedThreadingPolicy>;

    /** Its process-wide instance, filled on first use. */
    template <class TProviderBase>
    using PointSetMappingPerformerStaticStack =
      services::StaticServiceStack<PointSetMappingPerformerStack<TProviderBase>,
                                   services::DefaultSLStaticPolicy<PointSetMappingPerformerStack<TProviderBase>>,
                                   services::FastLockedThreadingStaticPolicy>;
  } // namespace core
} // namespace crg

#include "crgPointSetMappingPerformerLoadPolicy.tpp"

#endif
