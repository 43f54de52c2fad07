/*
 * Extracts affine transforms from registrations, tests registrations for being 3D, and supplies
 * predicates that pick registration, image, point set and mask nodes. The getAffineMatrix
 * overloads form a chain from wrapper to registration to kernel, and each returns null when its
 * step cannot be taken, so callers must test the result. The registration, image and point set
 * predicates are shared objects built once, while the mask predicate is assembled on each call
 * around the shared image predicate.
 */
#include "vrexRegistrationHelper.h"

#include <crgRegistration.h>
#include <crgRegistrationKernel.h>
#include <vrexImage.h>
#include <vrexLabelSetImage.h>
#include <vrexNodePredicateAnd.h>
#include <vrexNodePredicateOr.h>
#include <vrexNodePredicateProperty.h>
#include <vrexPointSet.h>
#include <vrexProperties.h>
#include <vrexTNodePredicateDataType.h>

namespace vrex
{
  // Created in this order during the module's static initialisation; released with the module.
  NodePredicateBase::ConstPointer InternalRegNodePredicate =
    TNodePredicateDataType<CRGRegistrationWrapper>::New().GetPointer();
  NodePredicateBase::ConstPointer InternalImageNodePredicate = TNodePredicateDataType<Image>::New().GetPointer();
  NodePredicateBase::ConstPointer InternalPointSetNodePredicate =
    TNodePredicateDataType<PointSet>::New().GetPointer();

  VREXRegistrationHelper::Affine3DTransformType::Pointer VREXRegistrationHelper::getAffineMatrix(
    const crg::core::RegistrationKernelBase<3, 3>& kernel)
  {
    using KernelType = crg::core::RegistrationKernel<3, 3>;
    // Only a kernel based on a transform model can be decomposed; other kernel types give null.
    const auto* modelKernel = dynamic_cast<const KernelType*>(&kernel);
    if (modelKernel == nullptr)
    {
      return nullptr;
    }
    KernelType::MatrixType matrix;
    matrix.Fill(0.0);
    KernelType::OffsetType offset;
    offset.Fill(0.0);
    // The decomposition reports by its return value whether matrix and offset are usable, so
    // nothing is built from them on failure.
    if (!modelKernel->getAffineMatrixDecomposition(matrix, offset))
    {
      return nullptr;
    }
    auto transform = Affine3DTransformType::New();
    // The transform then maps a point p to matrix * p + offset: an identity matrix with offset (5,
    // 0, 0) takes (1, 2, 3) to (6, 2, 3).
    transform->SetMatrix(matrix);
    transform->SetOffset(offset);
    return transform;
  }

  VREXRegistrationHelper::Affine3DTransformType::Pointer VREXRegistrationHelper::getAffineMatrix(
    const crg::core::RegistrationBase* registration, bool inverseKernel)
  {
    if (registration == nullptr || registration->getMovingDimensions() != 3 ||
        registration->getTargetDimensions() != 3)
    {
      return nullptr;
    }
    // The dimension numbers alone do not prove the C++ type, so the cast is tested as well.
    const auto* registration3D = dynamic_cast<const crg::core::Registration<3, 3>*>(registration);
    if (registration3D == nullptr)
    {
      return nullptr;
    }
    const crg::core::RegistrationKernelBase<3, 3>* kernel = nullptr;
    if (inverseKernel)
    {
      kernel = registration3D->getInverseMapping();
    }
    else
    {
      kernel = registration3D->getDirectMapping();
    }
    if (kernel == nullptr)
    {
      return nullptr;
    }
    // Passing a reference selects the kernel overload, which is why null has to be excluded first.
    return getAffineMatrix(*kernel);
  }

  VREXRegistrationHelper::Affine3DTransformType::Pointer VREXRegistrationHelper::getAffineMatrix(
    const CRGRegistrationWrapper* wrapper, bool inverseKernel)
  {
    if (wrapper == nullptr)
    {
      return nullptr;
    }
    return getAffineMatrix(wrapper->GetRegistration(), inverseKernel);
  }

  bool VREXRegistrationHelper::is3D(const crg::core::RegistrationBase* registration)
  {
    return registration != nullptr && registration->getMovingDimensions() == 3 &&
           registration->getTargetDimensions() == 3;
  }

  bool VREXRegistrationHelper::is3D(const CRGRegistrationWrapper* wrapper)
  {
    return wrapper != nullptr && wrapper->GetMovingDimensions() == 3 && wrapper->GetTargetDimensions() == 3;
  }

  bool VREXRegistrationHelper::IsRegNode(const DataNode* node)
  {
    return node != nullptr && InternalRegNodePredicate->CheckNode(node);
  }

  // Initialisation order between translation units is not fixed in C++, so static initialisers
  // elsewhere may still get a null pointer from this and the other getters.
  NodePredicateBase::ConstPointer VREXRegistrationHelper::RegNodePredicate()
  {
    return InternalRegNodePredicate;
  }

  NodePredicateBase::ConstPointer VREXRegistrationHelper::ImageNodePredicate()
  {
    return InternalImageNodePredicate;
  }

  NodePredicateBase::ConstPointer VREXRegistrationHelper::PointSetNodePredicate()
  {
    return InternalPointSetNodePredicate;
  }

  // A label set image qualifies by its type alone, whatever its properties. Any other image needs
  // the property "binary" set to true, so a plain image with "binary" false is not taken as a
  // mask.
  NodePredicateBase::ConstPointer VREXRegistrationHelper::MaskNodePredicate()
  {
    auto isLabelSet = TNodePredicateDataType<LabelSetImage>::New();
    auto binaryOn = BoolProperty::New(true);
    auto isBinary = NodePredicateProperty::New("binary", binaryOn);
    auto isBinaryImage = NodePredicateAnd::New(InternalImageNodePredicate, isBinary);
    return NodePredicateOr::New(isLabelSet, isBinaryImage).GetPointer();
  }
} // namespace vrex
