#ifndef crgMultiThreadedIterativeInverseDisplacementFieldImageFilter_tpp
#define crgMultiThreadedIterativeInverseDisplacementFieldImageFilter_tpp

#include "crgMultiThreadedIterativeInverseDisplacementFieldImageFilter.h"

#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>
#include <itkImageRegionIteratorWithIndex.h>
#include <itkMath.h>
#include <itkTimeProbe.h>
#include <itkTotalProgressReporter.h>
#include <itkWarpVectorImageFilter.h>

#include <cmath>
#include <limits>

namespace itk
{
namespace crg
{
template <typename TInputImage, typename TOutputImage>
MultiThreadedIterativeInverseDisplacementFieldImageFilter<TInputImage, TOutputImage>::
  MultiThreadedIterativeInverseDisplacementFieldImageFilter()
{
  // The voxel search reports its own progress per voxel.
  this->DynamicMultiThreadingOn();
  this->ThreaderUpdateProgressOff();
}

template <typename TInputImage, typename TOutputImage>
void
MultiThreadedIterativeInverseDisplacementFieldImageFilter<TInputImage, TOutputImage>::GenerateInputRequestedRegion()
{
  Superclass::GenerateInputRequestedRegion();
  if (auto * input = const_cast<InputImageType *>(this->GetInput()))
  {
    input->SetRequestedRegionToLargestPossibleRegion();
  }
}

template <typename TInputImage, typename TOutputImage>
void
MultiThreadedIterativeInverseDisplacementFieldImageFilter<TInputImage, TOutputImage>::EnlargeOutputRequestedRegion(
  DataObject * output)
{
  Superclass::EnlargeOutputRequestedRegion(output);
  if (output)
  {
    output->SetRequestedRegionToLargestPossibleRegion();
  }
}

template <typename TInputImage, typename TOutputImage>
void
MultiThreadedIterativeInverseDisplacementFieldImageFilter<TInputImage, TOutputImage>::GenerateData()
{
  TimeProbe time;
  time.Start();

  const InputImageType * input = this->GetInput();
  if (!input)
  {
    itkExceptionMacro("\n Input is missing.");
  }

  // First guess: the negated field applied to itself (ITK's multi-threaded warp).
  using NegativeFieldType = TOutputImage;
  typename NegativeFieldType::Pointer negField = NegativeFieldType::New();
  negField->SetRegions(input->GetLargestPossibleRegion());
  negField->CopyInformation(input);
  negField->Allocate();
  {
    ImageRegionConstIterator<InputImageType> inIt(input, input->GetLargestPossibleRegion());
    ImageRegionIterator<NegativeFieldType>   negIt(negField, negField->GetLargestPossibleRegion());
    for (; !negIt.IsAtEnd(); ++negIt, ++inIt)
    {
      typename NegativeFieldType::PixelType value;
      const auto &                          inValue = inIt.Get();
      for (unsigned int k = 0; k < ImageDimension; ++k)
      {
        value[k] = -inValue[k];
      }
      negIt.Set(value);
    }
  }

  using WarperType = WarpVectorImageFilter<TOutputImage, NegativeFieldType, TOutputImage>;
  using WarpInterpolatorType = VectorLinearInterpolateImageFunction<NegativeFieldType, double>;
  typename WarperType::Pointer           warper = WarperType::New();
  typename WarpInterpolatorType::Pointer warpInterpolator = WarpInterpolatorType::New();
  warper->SetInput(negField);
  warper->SetDisplacementField(negField);
  warper->SetInterpolator(warpInterpolator);
  warper->SetOutputOrigin(input->GetOrigin());
  warper->SetOutputSpacing(input->GetSpacing());
  warper->SetOutputDirection(input->GetDirection());
  warper->SetNumberOfWorkUnits(this->GetNumberOfWorkUnits());

  if (m_NumberOfIterations == 0)
  {
    warper->GraftOutput(this->GetOutput());
    warper->UpdateLargestPossibleRegion();
    this->GraftOutput(warper->GetOutput());
  }
  else
  {
    warper->UpdateLargestPossibleRegion();
    m_FirstGuess = warper->GetOutput();
    m_FirstGuess->DisconnectPipeline();
    warper = nullptr;
    negField = nullptr;

    m_InputInterpolator = FieldInterpolatorType::New();
    m_InputInterpolator->SetInputImage(input);

    this->AllocateOutputs();
    OutputImageType * output = this->GetOutput();
    try
    {
      this->GetMultiThreader()->SetNumberOfWorkUnits(this->GetNumberOfWorkUnits());
      this->GetMultiThreader()->SetUpdateProgress(this->GetThreaderUpdateProgress());
      this->GetMultiThreader()->template ParallelizeImageRegion<ImageDimension>(
        output->GetRequestedRegion(),
        [this](const OutputImageRegionType & region) { this->DynamicThreadedGenerateData(region); },
        this);
    }
    catch (...)
    {
      m_FirstGuess = nullptr;
      m_InputInterpolator = nullptr;
      throw;
    }
    m_FirstGuess = nullptr;
    m_InputInterpolator = nullptr;
  }

  time.Stop();
  m_Time = time.GetMean();
}

template <typename TInputImage, typename TOutputImage>
void
MultiThreadedIterativeInverseDisplacementFieldImageFilter<TInputImage, TOutputImage>::DynamicThreadedGenerateData(
  const OutputImageRegionType & outputRegionForThread)
{
  OutputImageType *           output = this->GetOutput();
  const InputImageType *      input = this->GetInput();
  const FieldInterpolatorType * interpolator = m_InputInterpolator.GetPointer();
  const double                spacing = input->GetSpacing()[0];

  TotalProgressReporter progress(this, output->GetRequestedRegion().GetNumberOfPixels());

  using PointType = typename OutputImageType::PointType;
  ImageRegionIteratorWithIndex<OutputImageType> outIt(output, outputRegionForThread);
  ImageRegionConstIterator<OutputImageType>     guessIt(m_FirstGuess, outputRegionForThread);
  for (; !outIt.IsAtEnd(); ++outIt, ++guessIt)
  {
    PointType originalPoint;
    output->TransformIndexToPhysicalPoint(outIt.GetIndex(), originalPoint);
    const auto & displacement = guessIt.Get();

    typename InputImageType::PointType mappedPoint;
    typename InputImageType::PointType newPoint;
    for (unsigned int j = 0; j < ImageDimension; ++j)
    {
      mappedPoint[j] = originalPoint[j] + displacement[j];
      newPoint[j] = mappedPoint[j];
    }

    double smallestError = std::numeric_limits<double>::infinity();
    if (interpolator->IsInsideBuffer(mappedPoint))
    {
      const auto forwardVector = interpolator->Evaluate(mappedPoint);
      smallestError = 0;
      for (unsigned int j = 0; j < ImageDimension; ++j)
      {
        smallestError += std::pow(mappedPoint[j] + forwardVector[j] - originalPoint[j], 2);
      }
      smallestError = std::sqrt(smallestError);
    }

    double step = spacing;
    bool   stillSamePoint = false;
    for (unsigned int i = 0; i < m_NumberOfIterations; ++i)
    {
      if (stillSamePoint)
      {
        step = step / 2;
      }

      for (unsigned int k = 0; k < ImageDimension; ++k)
      {
        for (const double shift : { step, -2 * step })
        {
          mappedPoint[k] += shift;
          if (interpolator->IsInsideBuffer(mappedPoint))
          {
            const auto forwardVector = interpolator->Evaluate(mappedPoint);
            double     error = 0;
            for (unsigned int l = 0; l < ImageDimension; ++l)
            {
              error += std::pow(mappedPoint[l] + forwardVector[l] - originalPoint[l], 2);
            }
            error = std::sqrt(error);
            if (error < smallestError)
            {
              smallestError = error;
              newPoint = mappedPoint;
            }
          }
        }
        mappedPoint[k] += step;
      }

      stillSamePoint = true;
      for (unsigned int j = 0; j < ImageDimension; ++j)
      {
        if (Math::NotExactlyEquals(newPoint[j], mappedPoint[j]))
        {
          stillSamePoint = false;
        }
        mappedPoint[j] = newPoint[j];
      }

      if (smallestError < m_StopValue)
      {
        break;
      }
    }

    typename OutputImageType::PixelType outputValue;
    for (unsigned int k = 0; k < ImageDimension; ++k)
    {
      outputValue[k] = static_cast<typename OutputImageType::PixelType::ValueType>(mappedPoint[k] - originalPoint[k]);
    }
    outIt.Set(outputValue);
    progress.CompletedPixel();
  }
}

template <typename TInputImage, typename TOutputImage>
void
MultiThreadedIterativeInverseDisplacementFieldImageFilter<TInputImage, TOutputImage>::PrintSelf(std::ostream & os,
                                                                                                 Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "Number of iterations: " << m_NumberOfIterations << std::endl;
  os << indent << "Stop value:           " << m_StopValue << std::endl;
  os << indent << "Elapsed time:         " << m_Time << " sec" << std::endl;
}
} // namespace crg
} // namespace itk

#endif
