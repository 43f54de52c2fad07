// The typed mapping of 3D images for the eight mapped pixel types.
#include "vrexImageMappingHelper.tpp"

namespace vrex
{
  namespace detail
  {
#define VREX_INSTANTIATE_DO_VREX_MAP(T, N)                                                                \
  template void doVREXMap<T, 3>(const itk::Image<T, 3>*, Image::Pointer&, const crg::core::RegistrationBase*, bool, \
                                 double, const BaseGeometry*, bool, double, ImageMappingInterpolator::Type);
    VREX_MAPPED_PIXEL_TYPES(VREX_INSTANTIATE_DO_VREX_MAP)
#undef VREX_INSTANTIATE_DO_VREX_MAP
  } // namespace detail
} // namespace vrex
