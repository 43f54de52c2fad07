#ifndef crgIterativeInverseTransformToDisplacementFieldSource_tpp
#define crgIterativeInverseTransformToDisplacementFieldSource_tpp

#include "crgIterativeInverseTransformToDisplacementFieldSource.h"

#include <itkImageRegionIterator.h>
#include <itkImageRegionIteratorWithIndex.h>
#include <itkProgressReporter.h>
#include <itkTimeProbe.h>
#include <itkVectorLinearInterpolateImageFunction.h>
#include <itkWarpVectorImageFilter.h>

#include <cmath>

namespace itk
{
namespace crg
{
template <typename TOutputImage, typename TTransformPrecisionType>
IterativeInverseTransformToDisplacementFieldSource<TOutputImage,
                                                   TTransformPrecisionType>::IterativeInverseTransformToDisplacementFieldSource()
{
  m_Size.Fill(64);
  m_Spacing.Fill(1.0);
  m_Origin.Fill(0.0);
  m_Direction.SetIdentity();
}

template <typename TOutputImage, typename TTransformPrecisionType>
void
IterativeInverseTransformToDisplacementFieldSource<TOutputImage, TTransformPrecisionType>::GenerateOutputInformation()
{
  OutputImageType * output = this->GetOutput();
  if (!output)
  {
    return;
  }
  IndexType start;
  start.Fill(0);
  output->SetLargestPossibleRegion(OutputImageRegionType(start, m_Size));
  output->SetSpacing(m_Spacing);
  output->SetOrigin(m_Origin);
  output->SetDirection(m_Direction);
}

template <typename TOutputImage, typename TTransformPrecisionType>
double
IterativeInverseTransformToDisplacementFieldSource<TOutputImage, TTransformPrecisionType>::ComputeError(
  const PointType & mapped,
  const PointType & target)
{
  double sum = 0.0;
  for (unsigned int k = 0; k < ImageDimension; ++k)
  {
    const double d = static_cast<double>(mapped[k]) - static_cast<double>(target[k]);
    sum += d * d;
  }
  return std::sqrt(sum);
}

template <typename TOutputImage, typename TTransformPrecisionType>
void
IterativeInverseTransformToDisplacementFieldSource<TOutputImage, TTransformPrecisionType>::GenerateData()
{
  TimeProbe probe;
  probe.Start();

  if (!m_Transform)
  {
    itkExceptionMacro(<< "\n Transform is missing.");
  }

  const TransformType * transform = m_Transform.GetPointer();

  IndexType start;
  start.Fill(0);
  const OutputImageRegionType fullRegion(start, m_Size);

  // Negated forward displacement F(q) = q - T(q) on the output grid.
  OutputImagePointer forwardField = OutputImageType::New();
  forwardField->SetRegions(fullRegion);
  forwardField->SetSpacing(m_Spacing);
  forwardField->SetOrigin(m_Origin);
  forwardField->SetDirection(m_Direction);
  forwardField->Allocate();
  {
    ImageRegionIteratorWithIndex<OutputImageType> it(forwardField, fullRegion);
    PointType                                     q;
    for (; !it.IsAtEnd(); ++it)
    {
      forwardField->TransformIndexToPhysicalPoint(it.GetIndex(), q);
      const PointType tq = transform->TransformPoint(q);
      PixelType       value;
      for (unsigned int k = 0; k < ImageDimension; ++k)
      {
        value[k] = q[k] - tq[k];
      }
      it.Set(value);
    }
  }

  OutputImageType * output = this->GetOutput();
  output->SetRegions(fullRegion);
  output->SetSpacing(m_Spacing);
  output->SetOrigin(m_Origin);
  output->SetDirection(m_Direction);
  output->Allocate();

  // First guess g0(p) = F(p + F(p)), by ITK's multi-threaded warp (the zero
  // vector where p + F(p) leaves the grid).
  using WarpFilterType = WarpVectorImageFilter<OutputImageType, OutputImageType, OutputImageType>;
  using WarpInterpolatorType = VectorLinearInterpolateImageFunction<OutputImageType, double>;
  {
    typename WarpFilterType::Pointer       warper = WarpFilterType::New();
    typename WarpInterpolatorType::Pointer warpInterpolator = WarpInterpolatorType::New();
    warper->SetInput(forwardField);
    warper->SetDisplacementField(forwardField);
    warper->SetInterpolator(warpInterpolator);
    warper->SetOutputSpacing(m_Spacing);
    warper->SetOutputOrigin(m_Origin);
    warper->SetOutputDirection(m_Direction);
    warper->GraftOutput(output);
    warper->UpdateLargestPossibleRegion();
    this->GraftOutput(warper->GetOutput());
  }
  forwardField = nullptr;

  output = this->GetOutput();

  if (m_NumberOfIterations > 0)
  {
    const OutputImageRegionType region = output->GetRequestedRegion();
    // One report per voxel, so the progress runs from 0 to 1 over the voxels.
    ProgressReporter progress(this, 0, region.GetNumberOfPixels(), 100);

    const double                                  initialStep = m_Spacing[0];
    ImageRegionIteratorWithIndex<OutputImageType> it(output, region);
    PointType                                     p;
    for (; !it.IsAtEnd(); ++it)
    {
      output->TransformIndexToPhysicalPoint(it.GetIndex(), p);
      const PixelType guess = it.Get();

      PointType x;
      for (unsigned int k = 0; k < ImageDimension; ++k)
      {
        x[k] = p[k] + guess[k];
      }
      PointType best = x;
      double    bestError = ComputeError(transform->TransformPoint(x), p);
      double    step = initialStep;
      bool      moved = true;

      for (uint32_t iteration = 0; iteration < m_NumberOfIterations; ++iteration)
      {
        if (!moved)
        {
          step /= 2.0;
        }
        const PointType iterationStart = x;
        for (unsigned int k = 0; k < ImageDimension; ++k)
        {
          for (int sign = 1; sign >= -1; sign -= 2)
          {
            PointType probe = iterationStart;
            probe[k] += sign * step;
            const double error = ComputeError(transform->TransformPoint(probe), p);
            // Strict comparison: ties keep the earlier candidate, and an error
            // that is not a number never wins.
            if (bestError > error)
            {
              best = probe;
              bestError = error;
            }
          }
        }
        x = best;
        if (m_StopValue > bestError)
        {
          break;
        }
        moved = false;
        for (unsigned int k = 0; k < ImageDimension; ++k)
        {
          if (best[k] != iterationStart[k])
          {
            moved = true;
            break;
          }
        }
      }

      PixelType value;
      for (unsigned int k = 0; k < ImageDimension; ++k)
      {
        value[k] = x[k] - p[k];
      }
      it.Set(value);
      progress.CompletedPixel();
    }
  }

  probe.Stop();
  m_Time = probe.GetMean();
}

template <typename TOutputImage, typename TTransformPrecisionType>
void
IterativeInverseTransformToDisplacementFieldSource<TOutputImage, TTransformPrecisionType>::PrintSelf(
  std::ostream & os,
  Indent         indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "Number of iterations: " << m_NumberOfIterations << std::endl;
  os << indent << "Stop value:           " << m_StopValue << " mm" << std::endl;
  os << indent << "Elapsed time:         " << m_Time << " sec" << std::endl;
  os << indent << "Output spacing:       " << m_Spacing << std::endl;
  os << indent << "Output size:          " << m_Size << std::endl;
  os << indent << "Output origin:        " << m_Origin << std::endl;
  os << indent << "Output direction:     " << m_Direction << std::endl;
  os << indent << "Transform:            ";
  if (m_Transform)
  {
    m_Transform->Print(os);
  }
  else
  {
    os << "(null)" << std::endl;
  }
  os << std::endl;
}
} // namespace crg
} // namespace itk

#endif
