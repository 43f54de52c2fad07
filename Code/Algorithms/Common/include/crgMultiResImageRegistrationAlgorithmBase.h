#ifndef CRG_MULTI_RES_IMAGE_REGISTRATION_ALGORITHM_BASE_H
#define CRG_MULTI_RES_IMAGE_REGISTRATION_ALGORITHM_BASE_H

#include "crgMultiResRegistrationAlgorithmBase.h"

#include <itkEventObject.h>
#include <itkIndent.h>

#include <ostream>

namespace crg
{
  namespace algorithm
  {
    /** Multi-resolution part of image algorithms: the resolution schedules and level count of the
     * framework base plus the image pyramids of the pyramid policy, whose change commands call the
     * virtual change handlers of this class. A secondary base of the algorithm object. */
    template <class TMovingImage, class TTargetImage, class TPyramidesPolicy>
    class MultiResImageRegistrationAlgorithmBase : public MultiResRegistrationAlgorithmBase, public TPyramidesPolicy
    {
    public:
      using Self = MultiResImageRegistrationAlgorithmBase<TMovingImage, TTargetImage, TPyramidesPolicy>;
      using PyramidesPolicyType = TPyramidesPolicy;

      /** The image dimensions. */
      DimensionCountType getMovingResolutionDimensions() const override;
      DimensionCountType getTargetResolutionDimensions() const override;

      ~MultiResImageRegistrationAlgorithmBase() override;

      MultiResImageRegistrationAlgorithmBase(const Self&) = delete;
      Self& operator=(const Self&) = delete;

    protected:
      MultiResImageRegistrationAlgorithmBase();

      virtual void PrintSelf(std::ostream& os, ::itk::Indent indent) const;

      /** Called when the policy exchanges a pyramid; empty here. */
      virtual void onTargetImagePyramideChange(const ::itk::EventObject& eventObject);
      virtual void onMovingImagePyramideChange(const ::itk::EventObject& eventObject);

      void onMovingImagePyramideChangeHelper(const ::itk::EventObject& eventObject);
      void onTargetImagePyramideChangeHelper(const ::itk::EventObject& eventObject);
    };
  } // namespace algorithm
} // namespace crg

#include "crgMultiResImageRegistrationAlgorithmBase.hxx"

#endif
