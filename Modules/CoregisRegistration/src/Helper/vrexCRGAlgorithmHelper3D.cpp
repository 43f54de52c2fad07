// The image hand-over of 3D images: the typed hand-over for all 64 pixel-type
// pairs, instantiated here through the two-image dispatch.
#include "vrexCRGAlgorithmHelper.tpp"

namespace vrex
{
  namespace detail
  {
    void handOverImages3D(CRGAlgorithmHelper& helper, const Image* moving, const Image* target)
    {
      accessTwoImagesByItk<3>(moving, target, [&](auto* movingView, auto* targetView) {
        helper.DoSetImages(movingView, targetView);
      });
    }
  } // namespace detail
} // namespace vrex
