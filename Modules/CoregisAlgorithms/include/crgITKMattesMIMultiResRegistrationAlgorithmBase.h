#ifndef CRG_ITK_MATTES_MI_MULTI_RES_REGISTRATION_ALGORITHM_BASE_H
#define CRG_ITK_MATTES_MI_MULTI_RES_REGISTRATION_ALGORITHM_BASE_H

#include "crgFastMattesMutualInformationImageToImageMetric.h"
#include "crgFixedImageToImageMetricPolicy.h"
#include "crgFixedSVNLOptimizerPolicy.h"
#include "crgFixedTransformPolicy.h"
#include "crgITKInitializedMultiResImageRegistrationAlgorithm.h"
#include "crgSealedImagePyramidesPolicy.h"

#include <itkMultiResolutionPyramidImageFilter.h>
#include <itkRegularStepGradientDescentOptimizer.h>

namespace crg
{
  namespace algorithm
  {
    namespace boxed
    {
      /** Component layer of the multi-modal image algorithms: Mattes mutual information (ITK's, in
       * its one-pass form), regular-step gradient descent, sealed image pyramids and the transform
       * TTransform. Publishes the settings of transform, optimizer, metric and level count as meta
       * properties, sets the base defaults and adapts the step lengths between levels. The base
       * default scales depend on the transform's parameters and come from the deriving layer. */
      template <class TMovingImage, class TTargetImage, class TIdentificationPolicy, class TInterpolatorPolicy,
                class TPyramideInitializationPolicy, class TTransform>
      class ITKMattesMIMultiResRegistrationAlgorithmBase
        : public ITKInitializedMultiResImageRegistrationAlgorithm<
            TMovingImage, TTargetImage, TIdentificationPolicy, TInterpolatorPolicy,
            ::crg::algorithm::itk::FixedImageToImageMetricPolicy<
              ::crg::algorithm::itk::FastMattesMutualInformationImageToImageMetric<TTargetImage, TMovingImage>>,
            ::crg::algorithm::itk::FixedSVNLOptimizerPolicy<::itk::RegularStepGradientDescentOptimizer>,
            ::crg::algorithm::itk::FixedTransformPolicy<TTransform>,
            ::crg::algorithm::SealedImagePyramidesPolicy<
              ::itk::MultiResolutionPyramidImageFilter<TMovingImage, TMovingImage>,
              ::itk::MultiResolutionPyramidImageFilter<TTargetImage, TTargetImage>, TPyramideInitializationPolicy>>
      {
      public:
        using Self = ITKMattesMIMultiResRegistrationAlgorithmBase<TMovingImage, TTargetImage, TIdentificationPolicy,
                                                                  TInterpolatorPolicy, TPyramideInitializationPolicy,
                                                                  TTransform>;
        using Superclass = ITKInitializedMultiResImageRegistrationAlgorithm<
          TMovingImage, TTargetImage, TIdentificationPolicy, TInterpolatorPolicy,
          ::crg::algorithm::itk::FixedImageToImageMetricPolicy<
            ::crg::algorithm::itk::FastMattesMutualInformationImageToImageMetric<TTargetImage, TMovingImage>>,
          ::crg::algorithm::itk::FixedSVNLOptimizerPolicy<::itk::RegularStepGradientDescentOptimizer>,
          ::crg::algorithm::itk::FixedTransformPolicy<TTransform>,
          ::crg::algorithm::SealedImagePyramidesPolicy<
            ::itk::MultiResolutionPyramidImageFilter<TMovingImage, TMovingImage>,
            ::itk::MultiResolutionPyramidImageFilter<TTargetImage, TTargetImage>, TPyramideInitializationPolicy>>;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        itkTypeMacro(ITKMattesMIMultiResRegistrationAlgorithmBase, ITKInitializedMultiResImageRegistrationAlgorithm);

        using typename Superclass::MetaPropertyVectorType;
        using typename Superclass::MetaPropertyPointer;
        using typename Superclass::MetaPropertyNameType;
        using MetricType = ::crg::algorithm::itk::FastMattesMutualInformationImageToImageMetric<TTargetImage, TMovingImage>;
        using OptimizerType = ::itk::RegularStepGradientDescentOptimizer;
        using TransformType = TTransform;
        using ScalesType = ::itk::Array<double>;

        /** The base defaults: no pre-initialization, 3 levels, identity transform, base scales, steps
         * 4.0 to 0.01, 200 iterations, relaxation 0.5, gradient tolerance 0.0001, 20 histogram bins,
         * 20000 samples, fresh seed, explicit PDF derivatives. */
        void configureAlgorithm() override;

        ITKMattesMIMultiResRegistrationAlgorithmBase(const Self&) = delete;
        Self& operator=(const Self&) = delete;

      protected:
        ITKMattesMIMultiResRegistrationAlgorithmBase();
        ~ITKMattesMIMultiResRegistrationAlgorithmBase() override;

        /** Optimizer scales of the base defaults, one per transform parameter. */
        virtual ScalesType getBaseDefaultScales() const = 0;

        void compileInfos(MetaPropertyVectorType& infos) const override;
        MetaPropertyPointer doGetProperty(const MetaPropertyNameType& name) const override;
        void doSetProperty(const MetaPropertyNameType& name, const ::crg::core::MetaPropertyBase* pProperty) override;

        /** From level 1 on: maximum step := 2 x the step length reached, minimum step := minimum / 10. */
        void adaptToLevel() override;

        MetricType* getMetric();
        const MetricType* getMetric() const;
        OptimizerType* getOptimizer();
        const OptimizerType* getOptimizer() const;

        /** Sets the optimizer's step lengths, iteration count, relaxation and gradient tolerance, in
         * this order. */
        void configureOptimizer(double maximumStepLength, double minimumStepLength, ::itk::SizeValueType iterations,
                                double relaxationFactor, double gradientMagnitudeTolerance);

        /** The settings every multi-modal algorithm puts over the base defaults: 3 levels,
         * pre-initialization by image geometry, scales (when not empty), steps 3.0 to 0.5, 200
         * iterations, relaxation 0.8, gradient tolerance 0.0001, 30 histogram bins, all pixels, fresh
         * seed, explicit PDF derivatives. */
        void configureMultiModalDefaults(const ScalesType& scales);

        /** Random sampling from here on, with the fraction of the pixel count of the moving image as
         * set by the user (not the cropped one) as sample count. */
        void useSampledMetric(double movingPixelFraction);

        /** Scales from a list of values. */
        static ScalesType makeScales(std::initializer_list<double> values);
      };
    } // namespace boxed
  }   // namespace algorithm
} // namespace crg

#include "crgITKMattesMIMultiResRegistrationAlgorithmBase.hxx"

#endif
