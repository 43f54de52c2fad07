#ifndef VREXREGEVALUATIONVIEWTESTSUPPORT_H
#define VREXREGEVALUATIONVIEWTESTSUPPORT_H

// Data of the evaluator and manipulator view tests: the Colin27 head at
// 4 mm as target, a copy moved by a known rigid transform as moving image, a
// registration node with their provenance, and a log recorder.

#include "vrexImageTestSupport.h"

#include <vrexCRGRegistrationWrapper.h>
#include <vrexResultNodeGenerationHelper.h>
#include <vrexUIDHelper.h>

#include <crgPreCachedRegistrationKernel.h>
#include <crgRegistration.h>

#include <vrexDataNode.h>
#include <vrexImage.h>
#include <vrexImageCast.h>

#include <itkEuler3DTransform.h>
#include <itkImage.h>
#include <itkResampleImageFilter.h>

#include <string>
#include <vector>

namespace vrex::testing
{
  using HeadImage = itk::Image<float, 3>;
  using Rigid = itk::Euler3DTransform<double>;

  // Moving-to-target transform of the moved head: 8° about z and 5° about x around the head's
  // centre, then (6, -5, 4) mm.
  inline Rigid::Pointer KnownRigid(const HeadImage* head)
  {
    auto rigid = Rigid::New();
    const auto region = head->GetLargestPossibleRegion();
    itk::ContinuousIndex<double, 3> middle;
    for (unsigned int d = 0; d < 3; ++d)
      middle[d] = (region.GetSize()[d] - 1) / 2.0;
    HeadImage::PointType center;
    head->TransformContinuousIndexToPhysicalPoint(middle, center);
    rigid->SetCenter(center);
    rigid->SetRotation(5.0 * 3.14159265358979 / 180.0, 0.0, 8.0 * 3.14159265358979 / 180.0);
    Rigid::OutputVectorType translation;
    translation[0] = 6.0;
    translation[1] = -5.0;
    translation[2] = 4.0;
    rigid->SetTranslation(translation);
    return rigid;
  }

  // moving(x) = head(T(x)) on the head's grid, so T^-1 brings the moved copy back onto the head.
  inline HeadImage::Pointer MoveHead(const HeadImage* head, const Rigid* transform)
  {
    auto resample = itk::ResampleImageFilter<HeadImage, HeadImage>::New();
    resample->SetInput(head);
    resample->SetTransform(transform);
    resample->SetReferenceImage(head);
    resample->UseReferenceImageOn();
    resample->SetDefaultPixelValue(0);
    resample->Update();
    return resample->GetOutput();
  }

  inline crg::core::Registration<3, 3>::Pointer RigidRegistration(const Rigid* direct)
  {
    auto registration = crg::core::Registration<3, 3>::New();
    auto directKernel = crg::core::PreCachedRegistrationKernel<3, 3>::New();
    auto inverseKernel = crg::core::PreCachedRegistrationKernel<3, 3>::New();
    auto directModel = Rigid::New();
    directModel->SetFixedParameters(direct->GetFixedParameters());
    directModel->SetParameters(direct->GetParameters());
    auto inverseModel = Rigid::New();
    direct->GetInverse(inverseModel);
    directKernel->setTransformModel(directModel);
    inverseKernel->setTransformModel(inverseModel);
    registration->setDirectMapping(directKernel);
    registration->setInverseMapping(inverseKernel);
    return registration;
  }

  inline vrex::DataNode::Pointer ImageNode(const HeadImage* image, const std::string& name)
  {
    auto node = vrex::DataNode::New();
    node->SetData(vrex::ImportItkImage(image));
    node->SetName(name);
    return node;
  }

  // The head at the spacing (mm), its moved copy and the registration that undoes the move,
  // with provenance.
  struct HeadScene
  {
    explicit HeadScene(double spacing = 4.0)
    {
      head = readDownsampled<HeadImage>(HeadPath, spacing);
      transform = KnownRigid(head);
      moved = MoveHead(head, transform);
      target = ImageNode(head, "head");
      moving = ImageNode(moved, "moved head");
      auto wrapper = vrex::CRGRegistrationWrapper::New(RigidRegistration(transform).GetPointer());
      registration = vrex::generateRegistrationResultNode("true registration", wrapper, "test.rigid",
                                                          vrex::EnsureUID(moving->GetData()),
                                                          vrex::EnsureUID(target->GetData()));
    }

    HeadImage::Pointer head;
    HeadImage::Pointer moved;
    Rigid::Pointer transform;
    vrex::DataNode::Pointer target;
    vrex::DataNode::Pointer moving;
    vrex::DataNode::Pointer registration;
  };
} // namespace vrex::testing

#endif
