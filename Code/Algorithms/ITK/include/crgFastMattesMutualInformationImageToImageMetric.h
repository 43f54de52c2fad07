#ifndef CRG_FAST_MATTES_MUTUAL_INFORMATION_IMAGE_TO_IMAGE_METRIC_H
#define CRG_FAST_MATTES_MUTUAL_INFORMATION_IMAGE_TO_IMAGE_METRIC_H

#include <itkLinearInterpolateImageFunction.h>
#include <itkMattesMutualInformationImageToImageMetric.h>

#include <vector>

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      /** ITK's Mattes mutual information metric whose value and derivative, with explicit PDF
       * derivatives, a linear interpolator of the moving image and a transform that is no B-spline
       * transform, take one pass per sample that does each computation once: the transform's
       * Jacobian once per sample (not once per Parzen window bin), the central differences of the
       * moving image from one conversion of each neighbour point to an index, the Parzen kernels
       * without virtual calls. Every number is computed with the same operations in the same order
       * as ITK's metric does (same samples, same split of the samples over the work units, same
       * reduction), so value and derivative are ITK's to the last bit. Any other configuration
       * runs ITK's own code. Thread rule: as ITK's metric. */
      template <class TFixedImage, class TMovingImage>
      class FastMattesMutualInformationImageToImageMetric
        : public ::itk::MattesMutualInformationImageToImageMetric<TFixedImage, TMovingImage>
      {
      public:
        using Self = FastMattesMutualInformationImageToImageMetric<TFixedImage, TMovingImage>;
        using Superclass = ::itk::MattesMutualInformationImageToImageMetric<TFixedImage, TMovingImage>;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        itkNewMacro(Self);
        itkTypeMacro(FastMattesMutualInformationImageToImageMetric, MattesMutualInformationImageToImageMetric);

        using typename Superclass::MeasureType;
        using typename Superclass::DerivativeType;
        using typename Superclass::ParametersType;
        using typename Superclass::PDFValueType;
        using typename Superclass::MovingImagePointType;
        using typename Superclass::ImageDerivativesType;
        using typename Superclass::TransformType;

        /** ITK's initialization, then the moving image's intensity range (as ITK determines it)
         * and the buffers of the work units. */
        void Initialize() override;

        void GetValueAndDerivative(const ParametersType& parameters, MeasureType& value,
                                   DerivativeType& derivative) const override;

        /** Whether value and derivative take the one pass in the present (initialized)
         * configuration, else ITK's code. */
        bool usesOnePass() const;

        FastMattesMutualInformationImageToImageMetric(const Self&) = delete;
        Self& operator=(const Self&) = delete;

      protected:
        FastMattesMutualInformationImageToImageMetric() = default;
        ~FastMattesMutualInformationImageToImageMetric() override = default;

      private:
        using LinearInterpolatorType = ::itk::LinearInterpolateImageFunction<TMovingImage, double>;
        using ContinuousIndexType = typename LinearInterpolatorType::ContinuousIndexType;

        /** What one work unit accumulates over its samples, on cache lines of its own. */
        struct alignas(64) WorkUnitData
        {
          std::vector<PDFValueType> fixedMarginalPDF;
          std::vector<PDFValueType> jointPDF;
          std::vector<PDFValueType> jointPDFDerivatives;
          std::vector<PDFValueType> innerProducts;
          typename TransformType::JacobianType jacobian;
          ::itk::SizeValueType pixelsCounted = 0;
          PDFValueType jointPDFSum = 0.0;
        };

        static ::itk::ITK_THREAD_RETURN_FUNCTION_CALL_CONVENTION accumulateWorkUnit(void* workUnitInfo);
        void accumulateSamples(::itk::ThreadIdType workUnit) const;
        /** The reduction of the work units' fixed bins [first, last] onto work unit 0, and the sum
         * of its joint PDF over these bins, as ITK's post-processing of a work unit does it. */
        void reduceWorkUnitBins(::itk::ThreadIdType workUnit, ::itk::SizeValueType pixelsCounted) const;
        /** The moving image's gradient at the point by central differences (ITK's
         * CentralDifferenceImageFunction with image direction, linear interpolation). */
        void centralDifference(const MovingImagePointType& point, ImageDerivativesType& derivative) const;

        PDFValueType _movingImageTrueMin = 0.0;
        PDFValueType _movingImageTrueMax = 0.0;
        PDFValueType _movingImageBinSize = 0.0;
        PDFValueType _movingImageNormalizedMin = 0.0;
        typename LinearInterpolatorType::Pointer _derivativeInterpolator;
        const LinearInterpolatorType* _valueInterpolator = nullptr;
        mutable std::vector<WorkUnitData> _workUnits;
        mutable bool _workUnitsFilled = false;
      };
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#include "crgFastMattesMutualInformationImageToImageMetric.hxx"

#endif
