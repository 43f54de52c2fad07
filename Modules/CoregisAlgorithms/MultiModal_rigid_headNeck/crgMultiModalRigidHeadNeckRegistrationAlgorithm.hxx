/*
 * Computes the start transform for a head image and a head-and-neck image in up to two passes. The
 * inherited step runs first; if pre-initialization is on, the image with more slices is cropped at
 * its low end and the transform is initialized again from the cropped image and the untouched
 * other one. The resulting parameters are adopted last, on either path. The crop is a separate
 * image used for this step alone, so the working images keep their full extent.
 */
#ifndef CRG_MULTI_MODAL_RIGID_HEAD_NECK_REGISTRATION_ALGORITHM_HXX
#define CRG_MULTI_MODAL_RIGID_HEAD_NECK_REGISTRATION_ALGORITHM_HXX

#include "crgMultiModalRigidHeadNeckRegistrationAlgorithm.h"

#include <itkRegionOfInterestImageFilter.h>

#include <sstream>

namespace crg
{
  namespace algorithm
  {
    namespace boxed
    {
      // The choice between the images counts slices, not millimetres: 180 moving slices against
      // 120 target slices make the moving image the head-and-neck one, whatever the slice spacing.
      template <class TImage, class TIdentificationPolicy, class TInterpolatorPolicy, class TPyramideInitializationPolicy>
      void MultiModalRigidHeadNeckRegistrationAlgorithm<TImage, TIdentificationPolicy, TInterpolatorPolicy,
                                                        TPyramideInitializationPolicy>::applyStartTransformParameters()
      {
        Superclass::applyStartTransformParameters();

        // With pre-initialization off, the second pass is skipped and the outcome of the inherited
        // step stands. The this-> is required because the member comes from a base class that
        // depends on template parameters.
        if (this->_preinitialize)
        {
          this->invokeAlgorithmEvent("Preinitialize transform.");

          const TImage* pMovingImage = this->getWorkingMovingImage();
          const TImage* pTargetImage = this->getWorkingTargetImage();
          const typename TImage::RegionType movingRegion = pMovingImage->GetLargestPossibleRegion();
          const typename TImage::RegionType targetRegion = pTargetImage->GetLargestPossibleRegion();

          using RegionFilterType = ::itk::RegionOfInterestImageFilter<TImage, TImage>;
          // Declared outside the branches below because the filter owns its output: the raw
          // pointer from GetOutput is used until the end of this block.
          typename RegionFilterType::Pointer spRegionFilter = RegionFilterType::New();

          // The image with more slices is the head-and-neck image; with equal counts the target.
          const bool movingIsHeadNeck = targetRegion.GetSize(2) < movingRegion.GetSize(2);
          typename TImage::RegionType workingRegion;
          if (movingIsHeadNeck)
          {
            spRegionFilter->SetInput(pMovingImage);
            workingRegion = movingRegion;
            this->invokeAlgorithmEvent("Moving image dedected as HeadNeck image.");
          }
          else
          {
            spRegionFilter->SetInput(pTargetImage);
            workingRegion = targetRegion;
            this->invokeAlgorithmEvent("Target image dedected as HeadNeck image.");
          }

          const auto sliceCount = workingRegion.GetSize(2);
          // Slices are dropped from the low end of the index axis, so the neck has to lie there.
          // The offset is added to the region's own start, which need not be 0. With 100 slices
          // from index 0, 100 / 3 = 33 becomes the first slice.
          workingRegion.SetIndex(2, workingRegion.GetIndex(2) + static_cast<::itk::IndexValueType>(sliceCount / 3));
          // Both divisions round down, so start offset and size together never exceed the slice
          // count and the region stays inside the image. For 100 slices the size is 200 / 3 = 66,
          // covering 33 to 98; for 90 slices it is 60, covering 30 to 89.
          workingRegion.SetSize(2, (2 * sliceCount) / 3);
          spRegionFilter->SetRegionOfInterest(workingRegion);

          std::ostringstream message;
          message << "Prepare region of interest for HeadNeck. region: " << workingRegion;
          this->invokeAlgorithmEvent(message.str());

          // Has to run before the output is used, since the filter fills in the pixels only now.
          // ITK sets the origin of the output to the position of the first kept slice, so the crop
          // stays in place in physical space. In the 100-slice example the geometric centre moves
          // from slice 49.5 to 65.5, towards the head.
          spRegionFilter->Update();

          if (movingIsHeadNeck)
          {
            // The moving image is the first argument and the target the second; only the
            // head-and-neck one is replaced by its crop.
            this->initializeTransformByImages(spRegionFilter->GetOutput(), pTargetImage);
          }
          else
          {
            this->initializeTransformByImages(pMovingImage, spRegionFilter->GetOutput());
          }
        }

        // Stays outside the condition and at the end, so that it follows the second initialization
        // when there is one and still runs when there is none.
        this->adoptPreinitializedTransformParameters();
      }
    } // namespace boxed
  }   // namespace algorithm
} // namespace crg

#endif
