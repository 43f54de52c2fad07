#ifndef CRG_IMAGE_MAPPING_PERFORMER_LOAD_POLICY_H
#define CRG_IMAGE_MAPPING_PERFORMER_LOAD_POLICY_H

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
    /** Fills an image performer stack with its one built-in performer, the
     * image-by-model performer of the stack's registration and image types.
     * Thread rule: runs under the stack's locks; calls no static stack
     * operation. */
    template <class TProviderBase>
    class ImageMappingPerformerLoadPolicy : public services::GenericStaticLoadPolicyBase<TProviderBase>
    {
    public:
      using Self = ImageMappingPerformerLoadPolicy<TProviderBase>;
      using Superclass = services::GenericStaticLoadPolicyBase<TProviderBase>;

      void doLoading() override;

    protected:
      ImageMappingPerformerLoadPolicy() = default;
      ~ImageMappingPerformerLoadPolicy() = default;
    };

    /** The image performer stack of one provider base. */
    template <class TProviderBase, template <class> class TLoadPolicy = ImageMappingPerformerLoadPolicy>
    using ImageMappingPerformerStack =
      services::ServiceStack<TProviderBase, TLoadPolicy<TProviderBase>, services::FastLockedThreadingPolicy>;

    /** Its process-wide instance, filled on first use. */
    template <class TProviderBase, template <class> class TLoadPolicy = ImageMappingPerformerLoadPolicy>
    using ImageMappingPerformerStaticStack =
      services::StaticServiceStack<ImageMappingPerformerStack<TProviderBase, TLoadPolicy>,
                                   services::DefaultSLStaticPolicy<ImageMappingPerformerStack<TProviderBase, TLoadPolicy>>,
                                   services::FastLockedThreadingStaticPolicy>;
  } // namespace core
} // namespace crg

#include "crgImageMappingPerformerLoadPolicy.tpp"

#endif
