#ifndef VREX_REGISTRATION_MAPPING_INSTANCES_H
#define VREX_REGISTRATION_MAPPING_INSTANCES_H

// The framework's mapping templates for the types the toolkit maps: image
// tasks, performers, load policies and performer stacks for eight pixel types
// in 2D and 3D, and the point-set performer and its stack for 3D point sets.
// They are compiled once, in libVrexCoregisRegistration, and declared extern
// here, so that every user shares the module's code and its seventeen
// process-wide performer stacks.

#include "vrexCoregisRegistrationExports.h"

#include <crgImageByModelPerformer.h>
#include <crgImageMappingPerformerLoadPolicy.h>
#include <crgImageMappingTask.h>
#include <crgPointSetByModelPerformer.h>
#include <crgPointSetMappingPerformerLoadPolicy.h>
#include <crgPointSetMappingTask.h>
#include <crgRegistration.h>

#include <itkDefaultStaticMeshTraits.h>
#include <itkImage.h>
#include <itkPointSet.h>

/** Calls X(pixel type, name) for the eight mapped pixel types. */
#define VREX_MAPPED_PIXEL_TYPES(X)                                                                        \
  X(int, Int)                                                                                             \
  X(unsigned int, UInt)                                                                                   \
  X(short, Short)                                                                                         \
  X(unsigned short, UShort)                                                                               \
  X(char, Char)                                                                                           \
  X(unsigned char, UChar)                                                                                 \
  X(double, Double)                                                                                       \
  X(float, Float)

namespace crg
{
  namespace core
  {
    /** The framework's point sets: double coordinates and point data. */
    using DefaultPointSetType =
      itk::PointSet<double, 3, itk::DefaultStaticMeshTraits<double, 3, 3, double, float, double>>;

    template <class TPixel, unsigned int VDimension>
    using ImageMappingPerformerBaseOf =
      ImageMappingPerformerBase<Registration<VDimension, VDimension>, itk::Image<TPixel, VDimension>,
                                itk::Image<TPixel, VDimension>>;
    template <class TPixel, unsigned int VDimension>
    using ImageMappingPerformerRequestOf =
      ImageMappingPerformerRequest<Registration<VDimension, VDimension>, itk::Image<TPixel, VDimension>,
                                   itk::Image<TPixel, VDimension>>;
    template <class TPixel, unsigned int VDimension>
    using ImageByModelPerformerOf =
      ImageByModelPerformer<Registration<VDimension, VDimension>, itk::Image<TPixel, VDimension>,
                            itk::Image<TPixel, VDimension>>;
    template <class TPixel, unsigned int VDimension>
    using ImageMappingStackOf = ImageMappingPerformerStack<ImageMappingPerformerBaseOf<TPixel, VDimension>>;
    template <class TPixel, unsigned int VDimension>
    using ImageMappingStaticStackOf =
      ImageMappingPerformerStaticStack<ImageMappingPerformerBaseOf<TPixel, VDimension>>;
    template <class TPixel, unsigned int VDimension>
    using ImageMappingTaskOf = ImageMappingTask<Registration<VDimension, VDimension>, itk::Image<TPixel, VDimension>,
                                                itk::Image<TPixel, VDimension>, ImageMappingPerformerLoadPolicy>;

    using PointSetMappingPerformerRequestType =
      PointSetMappingPerformerRequest<Registration<3, 3>, DefaultPointSetType, DefaultPointSetType>;
    using PointSetMappingPerformerBaseType = MappingPerformerBase<PointSetMappingPerformerRequestType>;
    using PointSetByModelPerformerType = PointSetByModelPerformer<Registration<3, 3>, DefaultPointSetType,
                                                                  DefaultPointSetType>;
    using PointSetMappingStackType = PointSetMappingPerformerStack<PointSetMappingPerformerBaseType>;
    using PointSetMappingStaticStackType = PointSetMappingPerformerStaticStack<PointSetMappingPerformerBaseType>;
    using PointSetMappingTaskType = PointSetMappingTask<Registration<3, 3>, DefaultPointSetType, DefaultPointSetType,
                                                        PointSetMappingPerformerLoadPolicy>;

#define VREX_DECLARE_IMAGE_MAPPING_STACK_NAMES(T, N)                                                      \
  using ImageMappingStaticStack##N##2D = ImageMappingStaticStackOf<T, 2>;                                 \
  using ImageMappingStaticStack##N##3D = ImageMappingStaticStackOf<T, 3>;
    VREX_MAPPED_PIXEL_TYPES(VREX_DECLARE_IMAGE_MAPPING_STACK_NAMES)
#undef VREX_DECLARE_IMAGE_MAPPING_STACK_NAMES
  } // namespace core
} // namespace crg


/** The explicit instances leave the library (which is built with hidden
 * visibility): a user that does not inline a member, as at -O0 or -O1, calls
 * the library's instance. The attribute is given where they are first
 * declared, before anything completes their classes; the defining sources
 * empty it for their definitions, which would otherwise repeat it. */
#define VREX_MAPPING_INSTANCE_EXPORT VREXCOREGISREGISTRATION_EXPORT

/** The classes of one image type, for explicit instantiation (definition or
 * extern declaration, selected by the prefix). The static stacks are left
 * out: their members are inline, and their one instance is specialized by the
 * stack macros below, which must come before anything instantiates their
 * class's members (clang refuses the specialization after an explicit
 * instantiation of the class). */
#define VREX_IMAGE_MAPPING_CLASSES(PREFIX, T, D)                                                          \
  PREFIX template class VREX_MAPPING_INSTANCE_EXPORT ::crg::core::services::ServiceProvider<::crg::core::ImageMappingPerformerRequestOf<T, D>>;      \
  PREFIX template class VREX_MAPPING_INSTANCE_EXPORT ::crg::core::MappingPerformerBase<::crg::core::ImageMappingPerformerRequestOf<T, D>>;           \
  PREFIX template class VREX_MAPPING_INSTANCE_EXPORT ::crg::core::ImageMappingPerformerBase<::crg::core::Registration<D, D>, ::itk::Image<T, D>,   \
                                                               ::itk::Image<T, D>>;                                   \
  PREFIX template class VREX_MAPPING_INSTANCE_EXPORT ::crg::core::ImageByModelPerformer<::crg::core::Registration<D, D>, ::itk::Image<T, D>,       \
                                                           ::itk::Image<T, D>>;                                       \
  PREFIX template class VREX_MAPPING_INSTANCE_EXPORT ::crg::core::services::GenericStaticLoadPolicyBase<                                           \
    ::crg::core::ImageMappingPerformerBaseOf<T, D>>;                                                                   \
  PREFIX template class VREX_MAPPING_INSTANCE_EXPORT ::crg::core::services::ServiceRepositoryPolicyLoadInterface<                                  \
    ::crg::core::ImageMappingPerformerBaseOf<T, D>>;                                                                   \
  PREFIX template class VREX_MAPPING_INSTANCE_EXPORT ::crg::core::ImageMappingPerformerLoadPolicy<::crg::core::ImageMappingPerformerBaseOf<T, D>>; \
  PREFIX template class VREX_MAPPING_INSTANCE_EXPORT ::crg::core::services::ServiceStack<                                                          \
    ::crg::core::ImageMappingPerformerBaseOf<T, D>,                                                                    \
    ::crg::core::ImageMappingPerformerLoadPolicy<::crg::core::ImageMappingPerformerBaseOf<T, D>>,                      \
    ::crg::core::services::FastLockedThreadingPolicy>;                                                                 \
  PREFIX template class VREX_MAPPING_INSTANCE_EXPORT ::crg::core::ImageMappingTask<::crg::core::Registration<D, D>, ::itk::Image<T, D>,            \
                                                      ::itk::Image<T, D>, ::crg::core::ImageMappingPerformerLoadPolicy>;

extern template class VREX_MAPPING_INSTANCE_EXPORT ::crg::core::MappingTaskBase<::crg::core::Registration<2, 2>>;
extern template class VREX_MAPPING_INSTANCE_EXPORT ::crg::core::MappingTaskBase<::crg::core::Registration<3, 3>>;
#define VREX_EXTERN_IMAGE_MAPPING_CLASSES(T, N)                                                           \
  VREX_IMAGE_MAPPING_CLASSES(extern, T, 2)                                                                \
  VREX_IMAGE_MAPPING_CLASSES(extern, T, 3)
VREX_MAPPED_PIXEL_TYPES(VREX_EXTERN_IMAGE_MAPPING_CLASSES)
#undef VREX_EXTERN_IMAGE_MAPPING_CLASSES

/** The classes of the point-set mapping, for explicit instantiation. */
#define VREX_POINT_SET_MAPPING_CLASSES(PREFIX)                                                            \
  PREFIX template class VREX_MAPPING_INSTANCE_EXPORT ::crg::core::services::ServiceProvider<::crg::core::PointSetMappingPerformerRequestType>;       \
  PREFIX template class VREX_MAPPING_INSTANCE_EXPORT ::crg::core::MappingPerformerBase<::crg::core::PointSetMappingPerformerRequestType>;            \
  PREFIX template class VREX_MAPPING_INSTANCE_EXPORT ::crg::core::PointSetByModelPerformer<::crg::core::Registration<3, 3>,                         \
                                                              ::crg::core::DefaultPointSetType,                        \
                                                              ::crg::core::DefaultPointSetType>;                       \
  PREFIX template class VREX_MAPPING_INSTANCE_EXPORT ::crg::core::services::GenericStaticLoadPolicyBase<                                           \
    ::crg::core::PointSetMappingPerformerBaseType>;                                                                    \
  PREFIX template class VREX_MAPPING_INSTANCE_EXPORT ::crg::core::services::ServiceRepositoryPolicyLoadInterface<                                  \
    ::crg::core::PointSetMappingPerformerBaseType>;                                                                    \
  PREFIX template class VREX_MAPPING_INSTANCE_EXPORT ::crg::core::PointSetMappingPerformerLoadPolicy<::crg::core::PointSetMappingPerformerBaseType>; \
  PREFIX template class VREX_MAPPING_INSTANCE_EXPORT ::crg::core::services::ServiceStack<                                                          \
    ::crg::core::PointSetMappingPerformerBaseType,                                                                     \
    ::crg::core::PointSetMappingPerformerLoadPolicy<::crg::core::PointSetMappingPerformerBaseType>,                    \
    ::crg::core::services::FastLockedThreadingPolicy>;                                                                 \
  PREFIX template class VREX_MAPPING_INSTANCE_EXPORT ::crg::core::PointSetMappingTask<::crg::core::Registration<3, 3>,                              \
                                                         ::crg::core::DefaultPointSetType,                             \
                                                         ::crg::core::DefaultPointSetType,                             \
                                                         ::crg::core::PointSetMappingPerformerLoadPolicy>;

VREX_POINT_SET_MAPPING_CLASSES(extern)

// After the extern declarations: declaring a stack instance completes its
// class, and the export attribute above only takes on a class not yet
// completed.
#define VREX_DECLARE_IMAGE_MAPPING_STACKS(T, N)                                                           \
  crgDeclareStaticServiceStackMacro(crg::core::ImageMappingStaticStack##N##2D)                            \
    crgDeclareStaticServiceStackMacro(crg::core::ImageMappingStaticStack##N##3D)
VREX_MAPPED_PIXEL_TYPES(VREX_DECLARE_IMAGE_MAPPING_STACKS)
#undef VREX_DECLARE_IMAGE_MAPPING_STACKS
crgDeclareStaticServiceStackMacro(crg::core::PointSetMappingStaticStackType)

#endif
