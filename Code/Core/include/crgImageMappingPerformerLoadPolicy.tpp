#ifndef CRG_IMAGE_MAPPING_PERFORMER_LOAD_POLICY_TPP
#define CRG_IMAGE_MAPPING_PERFORMER_LOAD_POLICY_TPP

#include "crgImageByModelPerformer.h"

namespace crg
{
  namespace core
  {
    template <class TProviderBase>
    void ImageMappingPerformerLoadPolicy<TProviderBase>::doLoading()
    {
      using PerformerType = ImageByModelPerformer<typename TProviderBase::RegistrationType,
                                                  typename TProviderBase::InputImageType,
                                                  typename TProviderBase::ResultImageType>;
      this->template addNewProvider<PerformerType>();
    }
  } // namespace core
} // namespace crg

#endif
