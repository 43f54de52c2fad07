/*
 * Computes the Mattes mutual information value and its derivative in one pass over the fixed image
 * samples, falling back to ITK's code when the configuration does not fit. Initialize must run
 * first: it fixes the moving intensity range and sizes one set of buffers per work unit. An
 * evaluation then sets the transform, lets the threads fill their own histograms, folds these into
 * the buffers of work unit 0 and turns the result into value and derivative. The buffers are
 * mutable state reused by each evaluation. The order of the floating-point operations matters
 * throughout, because the results are meant to equal ITK's bit for bit.
 */
#ifndef CRG_FAST_MATTES_MUTUAL_INFORMATION_IMAGE_TO_IMAGE_METRIC_HXX
#define CRG_FAST_MATTES_MUTUAL_INFORMATION_IMAGE_TO_IMAGE_METRIC_HXX

#include "crgFastMattesMutualInformationImageToImageMetric.h"

#include <itkAffineTransform.h>
#include <itkImageRegionConstIteratorWithIndex.h>
#include <itkMath.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <typeinfo>

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      namespace detail
      {
        /** ITK's cubic B-spline kernel (BSplineKernelFunction<3>), the same operations. */
        inline double cubicBSpline(double u)
        {
          // The kernel is symmetric, so the absolute value is enough. Both pieces give 1/6 at |u|
          // = 1, and the second reaches 0 at 2. Four arguments one apart share a total weight of
          // 1: for -1.5, -0.5, 0.5 and 1.5 the weights are about 0.021, 0.479, 0.479 and 0.021.
          const double absValue = std::abs(u);
          if (absValue < 1.0)
          {
            const double sqrValue = absValue * absValue;
            return (4.0 - 6.0 * sqrValue + 3.0 * sqrValue * absValue) / 6.0;
          }
          if (absValue < 2.0)
          {
            const double sqrValue = absValue * absValue;
            return (8.0 - 12.0 * absValue + 6.0 * sqrValue - sqrValue * absValue) / 6.0;
          }
          return 0.0;
        }

        /** ITK's derivative of the cubic B-spline kernel (BSplineDerivativeKernelFunction<3>). */
        inline double cubicBSplineDerivative(double u)
        {
          // The derivative is odd, so the sign of u selects the piece. Neighbouring pieces meet:
          // at u = 1 both give -0.5, at u = -1 both give 0.5. Over the four bins of a window the
          // derivatives cancel: 0.125, 0.625, -0.625 and -0.125 for -1.5 to 1.5.
          if (u >= 0.0 && u < 1.0)
          {
            return -2.0 * u + 1.5 * u * u;
          }
          if (u > -1.0 && u < 0.0)
          {
            return -2.0 * u - 1.5 * u * u;
          }
          if (u >= 1.0 && u < 2.0)
          {
            return -2.0 + 2.0 * u - 0.5 * u * u;
          }
          if (u > -2.0 && u <= -1.0)
          {
            return 2.0 + 2.0 * u + 0.5 * u * u;
          }
          return 0.0;
        }

        /** ITK's linear interpolation (LinearInterpolateImageFunction, 3D) at a continuous index
         * inside the buffer: where the index has all eight neighbours in the buffer and lies on no
         * grid plane, the same operations inline; elsewhere ITK's own code. */
        template <class TInterpolator, class TImage, class TIndex>
        inline double interpolateLinear(const TInterpolator* pInterpolator, const TImage* pImage, const TIndex& index)
        {
          const auto& start = pInterpolator->GetStartIndex();
          const auto& end = pInterpolator->GetEndIndex();
          ::itk::IndexValueType base[3];
          double distance[3];
          for (unsigned int d = 0; d < 3; ++d)
          {
            base[d] = ::itk::Math::Floor<::itk::IndexValueType>(index[d]);
            distance[d] = index[d] - static_cast<double>(base[d]);
            // The inline code reads base + 1 in each dimension, so base must lie below the end
            // index. With end 9, index 8.4 gives base 8 and distance 0.4 and stays inline, while
            // 9.0 or a whole 4.0 goes to ITK's code. The qualified call there avoids virtual
            // dispatch.
            if (base[d] < start[d] || base[d] >= end[d] || !(distance[d] > 0.0))
            {
              return pInterpolator->TInterpolator::EvaluateAtContinuousIndex(index);
            }
          }
          const auto& offsets = pImage->GetOffsetTable();
          const auto& bufferIndex = pImage->GetBufferedRegion().GetIndex();
          // The buffer need not start at index 0, hence the subtraction. In a buffer of 10 x 20
          // pixels per slice that starts at 0, base (3, 4, 5) lies at 3 + 4 * 10 + 5 * 200 = 1043.
          const auto* p000 = pImage->GetBufferPointer() + (base[0] - bufferIndex[0]) +
                             (base[1] - bufferIndex[1]) * offsets[1] + (base[2] - bufferIndex[2]) * offsets[2];
          const auto* p001 = p000 + offsets[2];
          const double val000 = p000[0];
          const double val100 = p000[1];
          const double val010 = p000[offsets[1]];
          const double val110 = p000[offsets[1] + 1];
          const double val001 = p001[0];
          const double val101 = p001[1];
          const double val011 = p001[offsets[1]];
          const double val111 = p001[offsets[1] + 1];
          // Interpolates along x, then y, then z. Another order, or weights multiplied out
          // beforehand, would be equal in exact arithmetic but could round differently.
          const double valx00 = val000 + (val100 - val000) * distance[0];
          const double valx10 = val010 + (val110 - val010) * distance[0];
          const double valxx0 = valx00 + (valx10 - valx00) * distance[1];
          const double valx01 = val001 + (val101 - val001) * distance[0];
          const double valx11 = val011 + (val111 - val011) * distance[0];
          const double valxx1 = valx01 + (valx11 - valx01) * distance[1];
          return valxx0 + (valxx1 - valxx0) * distance[2];
        }

        /** Asks the processor for the cache lines of the moving pixels that the value and the
         * central differences at the continuous index read: the 3 x 3 rows of y and z around it,
         * at both ends of its x range. */
        template <class TImage, class TIndex>
        inline void prefetchNeighbourhood(const TImage* pImage, const TIndex& index)
        {
          const auto& region = pImage->GetBufferedRegion();
          const auto* pBuffer = pImage->GetBufferPointer();
          const auto& offsets = pImage->GetOffsetTable();
          ::itk::OffsetValueType first[3];
          ::itk::OffsetValueType last[3];
          for (unsigned int d = 0; d < 3; ++d)
          {
            const ::itk::OffsetValueType start = region.GetIndex(d);
            const ::itk::OffsetValueType end = start + static_cast<::itk::OffsetValueType>(region.GetSize(d)) - 1;
            // Tested before the conversions to integer below, since converting a huge value would
            // be undefined. The negated form also returns for NaN. Leaving early costs at most a
            // cache miss, as prefetching has no effect on results.
            if (!(index[d] > start - 2.0 && index[d] < end + 2.0))
            {
              return;
            }
            // Covers the pixels read within half a pixel of the index, clamped to the buffer and
            // counted from its start. Index 7.3 gives floor(6.8) = 6 up to floor(7.8) + 1 = 8, and
            // index 7.7 gives 7 up to 9.
            first[d] = std::max(start, static_cast<::itk::OffsetValueType>(std::floor(index[d] - 0.5))) - start;
            last[d] = std::min(end, static_cast<::itk::OffsetValueType>(std::floor(index[d] + 0.5)) + 1) - start;
          }
          for (::itk::OffsetValueType z = first[2]; z <= last[2]; ++z)
          {
            for (::itk::OffsetValueType y = first[1]; y <= last[1]; ++y)
            {
              const auto* pRow = pBuffer + z * offsets[2] + y * offsets[1];
              // The few pixels of a row may straddle two cache lines, so both ends are requested.
              // If they share a line the second request is merely redundant.
              __builtin_prefetch(pRow + first[0]);
              __builtin_prefetch(pRow + last[0]);
            }
          }
        }
      } // namespace detail

#define CRG_FAST_MATTES_TEMPLATE template <class TFixedImage, class TMovingImage>
#define CRG_FAST_MATTES_CLASS FastMattesMutualInformationImageToImageMetric<TFixedImage, TMovingImage>

      CRG_FAST_MATTES_TEMPLATE
      void CRG_FAST_MATTES_CLASS::Initialize()
      {
        // Runs first because the number of parameters and of work units, which size the buffers
        // below, are read from the superclass afterwards. A later change of the moving image, its
        // mask or the number of bins needs a new Initialize, since range and buffers are computed
        // only here.
        Superclass::Initialize();

        // The moving image's range, bin size and shifted minimum as ITK's metric determines them
        // (its own members are private to it).
        using PixelType = typename TMovingImage::PixelType;
        PDFValueType trueMin = ::itk::NumericTraits<PixelType>::max();
        // NonpositiveMin is the lowest value also for floating-point pixels, where min() would be
        // the smallest positive one and would hide a range that is entirely negative.
        PDFValueType trueMax = ::itk::NumericTraits<PixelType>::NonpositiveMin();
        ::itk::ImageRegionConstIteratorWithIndex<TMovingImage> iterator(this->m_MovingImage,
                                                                       this->m_MovingImage->GetBufferedRegion());
        if (this->m_MovingImageMask.IsNotNull())
        {
          typename TMovingImage::PointType point;
          for (; !iterator.IsAtEnd(); ++iterator)
          {
            this->m_MovingImage->TransformIndexToPhysicalPoint(iterator.GetIndex(), point);
            if (this->m_MovingImageMask->IsInsideInWorldSpace(point))
            {
              const PDFValueType value = iterator.Get();
              trueMin = std::min(trueMin, value);
              trueMax = std::max(trueMax, value);
            }
          }
        }
        else
        {
          for (; !iterator.IsAtEnd(); ++iterator)
          {
            const PDFValueType value = iterator.Get();
            trueMin = std::min(trueMin, value);
            trueMax = std::max(trueMax, value);
          }
        }
        constexpr int padding = 2;
        const auto bins = this->GetNumberOfHistogramBins();
        _movingImageTrueMin = trueMin;
        _movingImageTrueMax = trueMax;
        // Two bins at each end stay free for the Parzen window, so more than four bins are needed.
        // With range 100 to 330 and 50 bins, the bin size is 230 / 46 = 5 and the shifted minimum
        // 100 / 5 - 2 = 18. Intensity 100 then maps to 2 and 330 to 48.
        _movingImageBinSize = (trueMax - trueMin) / static_cast<PDFValueType>(bins - 2 * padding);
        _movingImageNormalizedMin = trueMin / _movingImageBinSize - static_cast<PDFValueType>(padding);

        // Null for an interpolator that is not linear, which makes usesOnePass choose ITK's code.
        // The pointer does not own the interpolator; usesOnePass compares it with the current one
        // before it is used.
        _valueInterpolator = dynamic_cast<const LinearInterpolatorType*>(this->m_Interpolator.GetPointer());
        _derivativeInterpolator = LinearInterpolatorType::New();
        _derivativeInterpolator->SetInputImage(this->m_MovingImage);

        const unsigned int parameters = this->m_NumberOfParameters;
        // Every work unit gets complete histograms, so that threads need no locks while
        // accumulating. The derivatives dominate the memory: 50 bins and 12 parameters take 50 *
        // 50 * 12 = 30000 values per work unit.
        _workUnits.assign(this->m_NumberOfWorkUnits, WorkUnitData());
        for (WorkUnitData& data : _workUnits)
        {
          data.fixedMarginalPDF.assign(bins, 0.0);
          data.jointPDF.assign(bins * bins, 0.0);
          data.jointPDFDerivatives.assign(bins * bins * parameters, 0.0);
          data.innerProducts.assign(parameters, 0.0);
        }
      }

      CRG_FAST_MATTES_TEMPLATE
      bool CRG_FAST_MATTES_CLASS::usesOnePass() const
      {
        // The last conditions detect a configuration changed since Initialize: an exchanged
        // interpolator, or a number of work units that no longer matches the buffers. Either would
        // otherwise lead to a stale pointer or an index past the end of _workUnits.
        return this->GetUseExplicitPDFDerivatives() && !this->m_TransformIsBSpline && !this->m_InterpolatorIsBSpline &&
               !this->m_ComputeGradient && _valueInterpolator != nullptr &&
               _valueInterpolator == this->m_Interpolator.GetPointer() && _derivativeInterpolator.IsNotNull() &&
               _workUnits.size() == this->m_NumberOfWorkUnits && this->m_NumberOfWorkUnits > 0;
      }

      CRG_FAST_MATTES_TEMPLATE
      void CRG_FAST_MATTES_CLASS::centralDifference(const MovingImagePointType& point,
                                                    ImageDerivativesType& derivative) const
      {
        const TMovingImage* pImage = this->m_MovingImage.GetPointer();
        const LinearInterpolatorType* pInterpolator = _derivativeInterpolator.GetPointer();
        const auto& spacing = pImage->GetSpacing();
        // Both neighbours start at the point and differ from it in just one coordinate at a time.
        // Every way out of the loop body therefore restores the coordinates it has moved, or the
        // next dimension would be sampled off its axis.
        MovingImagePointType neighbour1 = point;
        MovingImagePointType neighbour2 = point;
        ContinuousIndexType index1;
        ContinuousIndexType index2;
        for (unsigned int dim = 0; dim < TMovingImage::ImageDimension; ++dim)
        {
          // The step is half a spacing along the physical axis, not the index axis, so the
          // gradient is in physical space. With spacing 2 and coordinate 10, the neighbours are at
          // 9 and 11; values 40 and 46 there give (46 - 40) / 2 = 3.
          const double offset = 0.5 * spacing[dim];
          neighbour1[dim] = point[dim] - offset;
          pImage->TransformPhysicalPointToContinuousIndex(neighbour1, index1);
          // If either neighbour falls outside the buffer, this component becomes 0 instead of a
          // one-sided difference; the other components are still computed.
          if (!pInterpolator->LinearInterpolatorType::IsInsideBuffer(index1))
          {
            derivative[dim] = 0.0;
            neighbour1[dim] = point[dim];
            continue;
          }
          neighbour2[dim] = point[dim] + offset;
          pImage->TransformPhysicalPointToContinuousIndex(neighbour2, index2);
          if (!pInterpolator->LinearInterpolatorType::IsInsideBuffer(index2))
          {
            derivative[dim] = 0.0;
            neighbour1[dim] = point[dim];
            neighbour2[dim] = point[dim];
            continue;
          }
          // Taken from the rounded coordinates rather than from the spacing, so the divisor is the
          // distance actually sampled. The guard below gives 0 where both neighbours practically
          // coincide.
          const double delta = neighbour2[dim] - neighbour1[dim];
          if (delta > 10.0 * std::numeric_limits<double>::epsilon())
          {
            derivative[dim] = (detail::interpolateLinear(pInterpolator, pImage, index2) -
                               detail::interpolateLinear(pInterpolator, pImage, index1)) /
                              delta;
          }
          else
          {
            derivative[dim] = 0.0;
          }
          neighbour1[dim] = point[dim];
          neighbour2[dim] = point[dim];
        }
      }

      CRG_FAST_MATTES_TEMPLATE
      ::itk::ITK_THREAD_RETURN_FUNCTION_CALL_CONVENTION CRG_FAST_MATTES_CLASS::accumulateWorkUnit(void* workUnitInfo)
      {
        // The threader calls a plain function, so the metric travels as UserData, set in
        // GetValueAndDerivative, and the work unit's number selects samples, transform and
        // buffers.
        const auto* pInfo = static_cast<const ::itk::MultiThreaderBase::WorkUnitInfo*>(workUnitInfo);
        static_cast<const Self*>(pInfo->UserData)->accumulateSamples(pInfo->WorkUnitID);
        return ::itk::ITK_THREAD_RETURN_DEFAULT_VALUE;
      }

      CRG_FAST_MATTES_TEMPLATE
      void CRG_FAST_MATTES_CLASS::accumulateSamples(::itk::ThreadIdType workUnit) const
      {
        WorkUnitData& data = _workUnits[workUnit];
        // The buffers still hold the previous evaluation; in work unit 0 these are even reduced
        // and normalized totals. The inner products need no reset because each sample overwrites
        // them.
        std::fill(data.fixedMarginalPDF.begin(), data.fixedMarginalPDF.end(), 0.0);
        std::fill(data.jointPDF.begin(), data.jointPDF.end(), 0.0);
        std::fill(data.jointPDFDerivatives.begin(), data.jointPDFDerivatives.end(), 0.0);

        // The split of ITK's metric: equal chunks, the last work unit takes the rest.
        const ::itk::ThreadIdType workUnits = this->m_NumberOfWorkUnits;
        // With 1003 samples and 4 work units, the chunks start at 0, 250, 500 and 750, and the
        // last one takes 1003 - 750 = 253 samples. With fewer samples than work units the chunk
        // size is 0 and the last one takes them all.
        int chunkSize = static_cast<int>(this->m_NumberOfFixedImageSamples / workUnits);
        unsigned int sample = workUnit * chunkSize;
        if (workUnit == workUnits - 1)
        {
          chunkSize = static_cast<int>(this->m_NumberOfFixedImageSamples - (workUnits - 1) * chunkSize);
        }

        // Work unit 0 uses the metric's transform, the others their own copies, so no two threads
        // work on the same transform object. SynchronizeTransforms must have brought the copies up
        // to date before the threads start.
        TransformType* pTransform =
          workUnit > 0 ? this->m_ThreaderTransform[workUnit - 1].GetPointer() : this->m_Transform.GetPointer();
        const TMovingImage* pImage = this->m_MovingImage.GetPointer();
        const LinearInterpolatorType* pInterpolator = _valueInterpolator;
        const auto* pMask = this->m_MovingImageMask.GetPointer();
        const unsigned int parameters = this->m_NumberOfParameters;
        const auto bins = static_cast<::itk::OffsetValueType>(this->GetNumberOfHistogramBins());
        // The window reaches from one bin below the window index to two above it, so bins - 3 is
        // the largest index whose window still fits: with 50 bins, 47 covers 46 to 49.
        const ::itk::OffsetValueType lastWindowIndex = bins - 3;
        PDFValueType* const pFixedMarginal = data.fixedMarginalPDF.data();
        PDFValueType* const pJointPDF = data.jointPDF.data();
        PDFValueType* const pJointPDFDerivatives = data.jointPDFDerivatives.data();
        PDFValueType* const pInnerProducts = data.innerProducts.data();
        auto& jacobian = data.jacobian;
        // ITK's affine transform itself (not a subclass, which may have a Jacobian of its own).
        using AffineType = ::itk::AffineTransform<double, 3>;
        const AffineType* pAffine = nullptr;
        if (TFixedImage::ImageDimension == 3 && parameters == 12 && typeid(*pTransform) == typeid(AffineType))
        {
          pAffine = static_cast<const AffineType*>(pTransform);
        }

        // The samples lie at random in the fixed image, so that each one's moving pixels are a
        // cache miss: the samples a few places ahead are mapped first and their pixels fetched
        // while the present one is computed (the same mapping, the same order of the sums).
        constexpr int Lookahead = 8;
        const unsigned int firstSample = sample;
        MovingImagePointType aheadPoints[Lookahead];
        ContinuousIndexType aheadIndices[Lookahead];
        auto mapAhead = [&](int position) {
          // The arrays form a ring: position 11 uses slot 3, which position 3 no longer needs by
          // then.
          const int slot = position % Lookahead;
          aheadPoints[slot] = pTransform->TransformPoint(this->m_FixedImageSamples[firstSample + position].point);
          pImage->TransformPhysicalPointToContinuousIndex(aheadPoints[slot], aheadIndices[slot]);
          detail::prefetchNeighbourhood(pImage, aheadIndices[slot]);
        };
        // Fills the ring for the first samples; after that each pass of the main loop maps the
        // sample eight places ahead.
        for (int position = 0; position < Lookahead && position < chunkSize; ++position)
        {
          mapAhead(position);
        }

        ::itk::SizeValueType counted = 0;
        ImageDerivativesType gradient;
        for (int count = 0; count < chunkSize; ++count, ++sample)
        {
          const auto& fixedSample = this->m_FixedImageSamples[sample];
          const int slot = count % Lookahead;
          // Copied, not referenced, because mapAhead(count + Lookahead) writes to this very slot.
          // Mapping ahead also has to precede the continue statements below, or a skipped sample
          // would leave a stale point for a later one.
          const MovingImagePointType mapped = aheadPoints[slot];
          const ContinuousIndexType index = aheadIndices[slot];
          if (count + Lookahead < chunkSize)
          {
            mapAhead(count + Lookahead);
          }
          if (pMask != nullptr && !pMask->IsInsideInWorldSpace(mapped))
          {
            continue;
          }
          if (!pInterpolator->LinearInterpolatorType::IsInsideBuffer(index))
          {
            continue;
          }
          const double movingValue = detail::interpolateLinear(pInterpolator, pImage, index);
          // Interpolation near the mask's border can mix in pixels outside the mask, whose
          // intensities were not part of the range. Dropping such values keeps the window term
          // between the padding bins. Samples skipped here or above are not counted.
          if (movingValue < _movingImageTrueMin || movingValue > _movingImageTrueMax)
          {
            continue;
          }
          this->centralDifference(mapped, gradient);

          const PDFValueType windowTerm = movingValue / _movingImageBinSize - _movingImageNormalizedMin;
          // The cast truncates, which equals floor for these positive terms. Term 5.3 gives index
          // 5, bins 4 to 7 and kernel arguments -1.3, -0.3, 0.7 and 1.7. The maximum intensity
          // with 50 bins has term 48, is clamped to 47 and gets the arguments -2, -1, 0 and 1.
          auto windowIndex = static_cast<::itk::OffsetValueType>(windowTerm);
          if (windowIndex < 2)
          {
            windowIndex = 2;
          }
          else if (windowIndex > lastWindowIndex)
          {
            windowIndex = lastWindowIndex;
          }
          int movingBin = static_cast<int>(windowIndex) - 1;
          const int lastMovingBin = static_cast<int>(windowIndex) + 2;
          const unsigned int fixedBin = fixedSample.valueIndex;
          // The fixed image counts with weight 1 in a single bin; only the moving intensity is
          // spread over four.
          pFixedMarginal[fixedBin] += 1;

          // The transform's Jacobian and its products with the gradient serve the four bins.
          if (pAffine != nullptr)
          {
            // The affine transform's Jacobian (MatrixOffsetTransformBase): row r holds p - centre in
            // the columns of matrix row r, and 1 in translation column r; its zeros enter the
            // sums as ITK's do.
            const auto& centre = pAffine->GetCenter();
            // Parameters 0 to 8 are the matrix row by row, 9 to 11 the translation. Each matrix
            // product reduces to v[dim] * gradient[block]: v[0] = 2 and gradient (3, 4, 5) give 8
            // for parameter 3, the first entry of row 1. The fixed point is used because the
            // Jacobian is taken at the transform's input.
            const double v[3] = {fixedSample.point[0] - centre[0], fixedSample.point[1] - centre[1],
                                 fixedSample.point[2] - centre[2]};
            for (unsigned int block = 0; block < 3; ++block)
            {
              for (unsigned int dim = 0; dim < 3; ++dim)
              {
                PDFValueType innerProduct = 0.0;
                for (unsigned int row = 0; row < 3; ++row)
                {
                  innerProduct += (row == block ? v[dim] : 0.0) * gradient[row];
                }
                pInnerProducts[block * 3 + dim] = innerProduct;
              }
            }
            for (unsigned int dim = 0; dim < 3; ++dim)
            {
              PDFValueType innerProduct = 0.0;
              for (unsigned int row = 0; row < 3; ++row)
              {
                innerProduct += (row == dim ? 1.0 : 0.0) * gradient[row];
              }
              pInnerProducts[9 + dim] = innerProduct;
            }
          }
          else
          {
            // The Jacobian is a buffer of the work unit, so it is reused from sample to sample
            // without being shared between threads.
            pTransform->ComputeJacobianWithRespectToParameters(fixedSample.point, jacobian);
            for (unsigned int mu = 0; mu < parameters; ++mu)
            {
              PDFValueType innerProduct = 0.0;
              for (unsigned int dim = 0; dim < TFixedImage::ImageDimension; ++dim)
              {
                innerProduct += jacobian[dim][mu] * gradient[dim];
              }
              pInnerProducts[mu] = innerProduct;
            }
          }

          PDFValueType windowArgument = static_cast<PDFValueType>(movingBin) - windowTerm;
          // Rows are fixed bins, columns moving bins: fixed bin 3 and moving bin 4 of 50 give
          // entry 154. The derivatives use the same entry times the number of parameters, so all
          // parameters of one bin pair lie together.
          PDFValueType* pPDF = pJointPDF + fixedBin * bins + movingBin;
          for (; movingBin <= lastMovingBin; ++movingBin)
          {
            *(pPDF++) += detail::cubicBSpline(windowArgument);
            const PDFValueType derivativeValue = detail::cubicBSplineDerivative(windowArgument);
            PDFValueType* pDerivative = pJointPDFDerivatives + (fixedBin * bins + movingBin) * parameters;
            for (unsigned int mu = 0; mu < parameters; ++mu)
            {
              // Subtracted because the kernel argument is bin minus window term and falls as the
              // moving intensity rises. The division by bin size and sample count is left to
              // reduceWorkUnitBins, as the total count is not known yet.
              pDerivative[mu] -= pInnerProducts[mu] * derivativeValue;
            }
            windowArgument += 1.0;
          }
          ++counted;
        }
        data.pixelsCounted = counted;
      }

      CRG_FAST_MATTES_TEMPLATE
      void CRG_FAST_MATTES_CLASS::reduceWorkUnitBins(::itk::ThreadIdType workUnit,
                                                     ::itk::SizeValueType pixelsCounted) const
      {
        // The fixed bins of a work unit, as ITK's metric splits them.
        const ::itk::ThreadIdType workUnits = this->m_NumberOfWorkUnits;
        const int bins = static_cast<int>(this->GetNumberOfHistogramBins());
        // With 50 bins and 4 work units the ranges are 0-11, 12-23, 24-35 and 36-49. With more
        // work units than bins binRange is 0: all but the last get the empty range 0 to -1, and
        // the last takes every bin. Either way the calls together cover each bin exactly once,
        // which matters since they add in place.
        const int binRange = bins / static_cast<int>(workUnits);
        int firstBin = static_cast<int>(workUnit) * binRange;
        int lastBin = (static_cast<int>(workUnit) + 1) * binRange - 1;
        if (workUnit == workUnits - 1)
        {
          firstBin = (static_cast<int>(workUnits) - 1) * binRange;
          lastBin = bins - 1;
        }

        WorkUnitData& first = _workUnits[0];
        const int values = bins * (lastBin - firstBin + 1);
        const unsigned int offset = firstBin * bins;
        for (unsigned int t = 1; t < workUnits; ++t)
        {
          PDFValueType* pTarget = first.jointPDF.data() + offset;
          const PDFValueType* pSource = _workUnits[t].jointPDF.data() + offset;
          for (int i = 0; i < values; ++i)
          {
            *(pTarget++) += *(pSource++);
          }
        }
        for (int i = firstBin; i <= lastBin; ++i)
        {
          PDFValueType sum = first.fixedMarginalPDF[i];
          for (unsigned int t = 1; t < workUnits; ++t)
          {
            sum += _workUnits[t].fixedMarginalPDF[i];
          }
          first.fixedMarginalPDF[i] = sum;
        }
        PDFValueType jointSum = 0.0;
        const PDFValueType* pPDF = first.jointPDF.data() + offset;
        for (int i = 0; i < values; ++i)
        {
          jointSum += *(pPDF++);
        }
        // Kept per range and added up by the caller, since summing all bins in one go could round
        // differently.
        _workUnits[workUnit].jointPDFSum = jointSum;

        const unsigned int rowSize = this->m_NumberOfParameters * bins;
        const unsigned int derivativeValues = rowSize * (lastBin - firstBin + 1);
        const unsigned int derivativeOffset = firstBin * rowSize;
        for (unsigned int t = 1; t < workUnits; ++t)
        {
          PDFValueType* pTarget = first.jointPDFDerivatives.data() + derivativeOffset;
          const PDFValueType* pSource = _workUnits[t].jointPDFDerivatives.data() + derivativeOffset;
          for (unsigned int i = 0; i < derivativeValues; ++i)
          {
            *(pTarget++) += *(pSource++);
          }
        }
        // Applies the factors left out during accumulation: bin size 5 and 1000 counted samples
        // give 0.0002. If no sample was counted, the caller throws on the zero joint sum before it
        // reads the derivatives.
        const PDFValueType factor = 1.0 / (_movingImageBinSize * pixelsCounted);
        PDFValueType* pDerivative = first.jointPDFDerivatives.data() + derivativeOffset;
        for (unsigned int i = 0; i < derivativeValues; ++i)
        {
          *(pDerivative++) *= factor;
        }
      }

      CRG_FAST_MATTES_TEMPLATE
      void CRG_FAST_MATTES_CLASS::GetValueAndDerivative(const ParametersType& parameters, MeasureType& value,
                                                        DerivativeType& derivative) const
      {
        if (!this->usesOnePass())
        {
          Superclass::GetValueAndDerivative(parameters, value, derivative);
          return;
        }
        const unsigned int parameterCount = this->m_NumberOfParameters;
        value = 0.0;
        if (derivative.GetSize() != parameterCount)
        {
          derivative = DerivativeType(parameterCount);
        }
        std::memset(derivative.data_block(), 0, parameterCount * sizeof(PDFValueType));

        // The parameters must be set before SynchronizeTransforms copies them to the other
        // threads' transforms, and both must be done before the threads start.
        this->m_Transform->SetParameters(parameters);
        this->SynchronizeTransforms();
        this->m_Threader->SetSingleMethod(&Self::accumulateWorkUnit, const_cast<Self*>(this));
        // Returns once all work units are finished, so their buffers can be read below without
        // locks.
        this->m_Threader->SingleMethodExecute();

        const ::itk::ThreadIdType workUnits = this->m_NumberOfWorkUnits;
        ::itk::SizeValueType pixelsCounted = _workUnits[0].pixelsCounted;
        for (unsigned int t = 1; t < workUnits; ++t)
        {
          pixelsCounted += _workUnits[t].pixelsCounted;
        }
        this->m_NumberOfPixelsCounted = pixelsCounted;
        // Needs the total count of all work units for the derivative factor, hence the separate
        // loop after the summation. The calls run one after the other in this thread and leave the
        // totals in work unit 0.
        for (unsigned int t = 0; t < workUnits; ++t)
        {
          this->reduceWorkUnitBins(t, pixelsCounted);
        }

        WorkUnitData& first = _workUnits[0];
        for (unsigned int t = 1; t < workUnits; ++t)
        {
          first.jointPDFSum += _workUnits[t].jointPDFSum;
        }
        if (first.jointPDFSum < ::itk::NumericTraits<PDFValueType>::epsilon())
        {
          itkExceptionMacro("Joint PDF summed to zero");
        }

        const unsigned int bins = this->GetNumberOfHistogramBins();
        std::vector<PDFValueType> movingMarginal(bins, 0.0);
        PDFValueType totalMass = 0.0;
        // Each counted sample added 1 to the fixed marginal, so the total mass equals the number
        // of counted samples.
        for (unsigned int i = 0; i < bins; ++i)
        {
          totalMass += first.fixedMarginalPDF[i];
        }
        const PDFValueType normalization = 1.0 / first.jointPDFSum;
        PDFValueType* pPDF = first.jointPDF.data();
        // Scales the joint PDF to sum 1 and sums its columns in the same sweep, which yields the
        // moving marginal already normalized.
        for (unsigned int i = 0; i < bins; ++i)
        {
          PDFValueType* pMoving = movingMarginal.data();
          for (unsigned int j = 0; j < bins; ++j)
          {
            *pPDF *= normalization;
            *(pMoving++) += *(pPDF++);
          }
        }
        // Requires about a sixteenth of the samples to be counted: of 16000, fewer than 1000
        // throw. The division is an integer one, so with fewer than 16 samples the limit is 0 and
        // this check does not trigger.
        if (pixelsCounted < this->m_NumberOfFixedImageSamples / 16)
        {
          itkExceptionMacro("Too many samples map outside moving image buffer: "
                            << pixelsCounted << " / " << this->m_NumberOfFixedImageSamples << std::endl);
        }
        if (totalMass == 0.0)
        {
          itkExceptionMacro("Fixed image marginal PDF summed to zero");
        }
        for (unsigned int bin = 0; bin < bins; ++bin)
        {
          first.fixedMarginalPDF[bin] /= totalMass;
        }

        const PDFValueType closeToZero = std::numeric_limits<PDFValueType>::epsilon();
        const PDFValueType* pJoint = first.jointPDF.data();
        PDFValueType sum = 0.0;
        for (unsigned int fixedIndex = 0; fixedIndex < bins; ++fixedIndex)
        {
          const PDFValueType fixedValue = first.fixedMarginalPDF[fixedIndex];
          for (unsigned int movingIndex = 0; movingIndex < bins; ++movingIndex, ++pJoint)
          {
            const PDFValueType movingValue = movingMarginal[movingIndex];
            const PDFValueType jointValue = *pJoint;
            // Nearly empty bins are skipped, which keeps zeros out of the division and the
            // logarithm.
            if (jointValue > closeToZero && movingValue > closeToZero)
            {
              const PDFValueType ratio = std::log(jointValue / movingValue);
              if (fixedValue > closeToZero)
              {
                // For joint value 0.25, moving marginal 0.5 and fixed marginal 0.25, the ratio is
                // log(0.5) = -0.693, and the term is 0.25 * (-0.693 + 1.386) = 0.173.
                sum += jointValue * (ratio - std::log(fixedValue));
              }
              const PDFValueType* pDerivative =
                first.jointPDFDerivatives.data() + (fixedIndex * bins + movingIndex) * parameterCount;
              for (unsigned int parameter = 0; parameter < parameterCount; ++parameter)
              {
                // The fixed marginal is missing here because it does not depend on the transform
                // parameters. The subtraction matches the negated value below, so the derivative
                // has the sign of the returned measure.
                derivative[parameter] -= pDerivative[parameter] * ratio;
              }
            }
          }
        }
        // Negated so that a better match gives a smaller value, as a minimizing optimizer needs.
        value = static_cast<MeasureType>(-1.0 * sum);
      }

#undef CRG_FAST_MATTES_TEMPLATE
#undef CRG_FAST_MATTES_CLASS
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
