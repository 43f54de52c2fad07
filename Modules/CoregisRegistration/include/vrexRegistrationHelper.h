#ifndef VREX_REGISTRATION_HELPER_H
#define VREX_REGISTRATION_HELPER_H

#include "vrexCRGRegistrationWrapper.h"
#include "vrexCoregisRegistrationExports.h"

#include <crgRegistrationBase.h>
#include <crgRegistrationKernelBase.h>
#include <vrexDataNode.h>
#include <vrexNodePredicateBase.h>

#include <itkScalableAffineTransform.h>

namespace vrex
{
  /** The module's shared node predicates: registration, image (label sets included) and point-set
   * nodes. Created when the module is loaded and never changed afterwards. */
  VREXCOREGISREGISTRATION_EXPORT extern NodePredicateBase::ConstPointer InternalRegNodePredicate;
  VREXCOREGISREGISTRATION_EXPORT extern NodePredicateBase::ConstPointer InternalImageNodePredicate;
  VREXCOREGISREGISTRATION_EXPORT extern NodePredicateBase::ConstPointer InternalPointSetNodePredicate;

  /** Static helpers around registrations: their 3D affine transform, their dimensions and the
   * node predicates of the registration views. Stateless and thread-safe. */
  class VREXCOREGISREGISTRATION_EXPORT VREXRegistrationHelper
  {
  public:
    using Affine3DTransformType = itk::ScalableAffineTransform<double, 3>;

    /** The matrix and offset of the chosen kernel (inverse: target to moving) as a new affine
     * transform; null when the registration is not 3D to 3D, the kernel is missing or its model
     * has no affine form. */
    static Affine3DTransformType::Pointer getAffineMatrix(const CRGRegistrationWrapper* wrapper,
                                                          bool inverseKernel);
    static Affine3DTransformType::Pointer getAffineMatrix(const crg::core::RegistrationBase* registration,
                                                          bool inverseKernel);
    static Affine3DTransformType::Pointer getAffineMatrix(const crg::core::RegistrationKernelBase<3, 3>& kernel);

    /** Whether moving and target dimensions are both 3; false for null. */
    static bool is3D(const crg::core::RegistrationBase* registration);
    static bool is3D(const CRGRegistrationWrapper* wrapper);

    /** Whether the node holds a registration data object; false for null. */
    static bool IsRegNode(const DataNode* node);

    /** The shared predicates (every call hands out the same object). */
    static NodePredicateBase::ConstPointer RegNodePredicate();
    static NodePredicateBase::ConstPointer ImageNodePredicate();
    static NodePredicateBase::ConstPointer PointSetNodePredicate();
    /** A new predicate for masks: a label-set image, or an image whose node property "binary" is
     * true. */
    static NodePredicateBase::ConstPointer MaskNodePredicate();

    VREXRegistrationHelper() = delete;
  };
} // namespace vrex

#endif
