#ifndef CRG_POINT_SET_MAPPING_PERFORMER_LOAD_POLICY_TPP
#define CRG_POINT_SET_MAPPING_PERFORMER_LOAD_POLICY_TPP

#include "crgPointSetByModelPerformer.h"

namespace crg
{
  namespace core
  {
    template <class TProviderBase>
    void PointSetMappingPerformerLoadPolicy<TProviderBase>::doLoading()
    {
      using RequestType = typename TProviderBase::RequestType;
      using PerformerType =
        PointSetByModelPerformer<typename RequestType::RegistrationType, typename RequestType::InputPointSetType,
                                 typename RequestType::ResultPointSetType>;
      this->template addNewProvider<PerformerType>();
    }
  } // namespace core
} // namespace crg

#endif
