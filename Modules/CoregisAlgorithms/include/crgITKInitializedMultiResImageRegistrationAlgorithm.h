#ifndef CRG_ITK_INITIALIZED_MULTI_RES_IMAGE_REGISTRATION_ALGORITHM_H
#define CRG_ITK_INITIALIZED_MULTI_RES_IMAGE_REGISTRATION_ALGORITHM_H

#include "crgITKMultiResImageRegistrationAlgorithm.h"

#include <itkMultiResolutionImageRegistrationMethod.h>

namespace crg
{
  namespace algorithm
  {
    namespace boxed
    {
      /** Multi-resolution ITK image algorithm that can pre-initialize its transform before the
       * optimization: the centered transform initializer sets the transform's centre and
       * translation from the geometric centres (or the centres of mass) of the two images. Adds the
       * meta properties "PreinitTransform" and "PreinitByCenterOfGravity". Thread rule: as its
       * base; the flags are set while the algorithm does not run. */
      template <class TMovingImage, class TTargetImage, class TIdentificationPolicy, class TInterpolatorPolicy,
                class TMetricPolicy, class TOptimizerPolicy, class TTransformPolicy, class TPyramidesPolicy>
      class ITKInitializedMultiResImageRegistrationAlgorithm
        : public ::crg::algorithm::itk::ITKMultiResImageRegistrationAlgorithm<
            TMovingImage, TTargetImage, TIdentificationPolicy, TInterpolatorPolicy, TMetricPolicy, TOptimizerPolicy,
            TTransformPolicy, TPyramidesPolicy, ::itk::MultiResolutionImageRegistrationMethod<TTargetImage, TMovingImage>>
      {
      public:
        using Self = ITKInitializedMultiResImageRegistrationAlgorithm<TMovingImage, TTargetImage, TIdentificationPolicy,
                                                                      TInterpolatorPolicy, TMetricPolicy,
                                                                      TOptimizerPolicy, TTransformPolicy,
                                                                      TPyramidesPolicy>;
        using Superclass = ::crg::algorithm::itk::ITKMultiResImageRegistrationAlgorithm<
          TMovingImage, TTargetImage, TIdentificationPolicy, TInterpolatorPolicy, TMetricPolicy, TOptimizerPolicy,
          TTransformPolicy, TPyramidesPolicy, ::itk::MultiResolutionImageRegistrationMethod<TTargetImage, TMovingImage>>;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        itkTypeMacro(ITKInitializedMultiResImageRegistrationAlgorithm, ITKMultiResImageRegistrationAlgorithm);

        using typename Superclass::MetaPropertyVectorType;
        using typename Superclass::MetaPropertyPointer;
        using typename Superclass::MetaPropertyNameType;
        using ConcreteTransformType = typename TTransformPolicy::ConcreteTransformType;

        ITKInitializedMultiResImageRegistrationAlgorithm(const Self&) = delete;
        Self& operator=(const Self&) = delete;

      protected:
        ITKInitializedMultiResImageRegistrationAlgorithm();
        ~ITKInitializedMultiResImageRegistrationAlgorithm() override;

        void compileInfos(MetaPropertyVectorType& infos) const override;
        MetaPropertyPointer doGetProperty(const MetaPropertyNameType& name) const override;
        void doSetProperty(const MetaPropertyNameType& name, const ::crg::core::MetaPropertyBase* pProperty) override;

        /** The start parameters of the ITK algorithm; with pre-initialization on, the transform is
         * initialized from the (mask-cropped) input images; the resulting parameters become the
         * start parameters. */
        void applyStartTransformParameters() override;

        /** The moving and target image the algorithm works on: mask-cropped when cropped. */
        const TMovingImage* getWorkingMovingImage() const;
        const TTargetImage* getWorkingTargetImage() const;

        /** Runs the centered transform initializer on the two images ("Preinitialize by moments." or
         * "Preinitialize by image geometry." first). */
        void initializeTransformByImages(const TMovingImage* pMovingImage, const TTargetImage* pTargetImage);

        /** Reports "Preinitialized transform to: " with the transform's parameters and makes them the
         * current and the method's start parameters. */
        void adoptPreinitializedTransformParameters();

        bool _preinitialize;
        bool _preinitializeByCenterOfGravity;
      };
    } // namespace boxed
  }   // namespace algorithm
} // namespace crg

#include "crgITKInitializedMultiResImageRegistrationAlgorithm.hxx"

#endif
