// The image hand-over of 2D images: the typed hand-over for all 64 pixel-type
// pairs, instantiated here through the two-image dispatch.
#include "vrexCRGAlgorithmHelper.tpp"

namespace vrex
{
  namespace detail
  {
    void handOverImages2D(CRGAlgorithmHelper& helper, const Image* moving, const Image* target)
    {
      accessTwoImagesByItk<2>(moving, target, [&](auto* movingView, auto* targetView) {
        helper.DoSetImages(movingView, targetView);
      });
    }
  } // namespace detail
} // namespace vrex
