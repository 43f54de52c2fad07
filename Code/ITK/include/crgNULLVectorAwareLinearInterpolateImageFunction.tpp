#ifndef crgNULLVectorAwareLinearInterpolateImageFunction_tpp
#define crgNULLVectorAwareLinearInterpolateImageFunction_tpp

#include "crgNULLVectorAwareLinearInterpolateImageFunction.h"

#include <itkMath.h>

namespace itk
{
namespace crg
{
template <typename TInputImage, typename TCoordRep>
NULLVectorAwareLinearInterpolateImageFunction<TInputImage, TCoordRep>::NULLVectorAwareLinearInterpolateImageFunction()
{
  m_NullVector.Fill(std::numeric_limits<typename NullVectorType::ValueType>::lowest());
}

template <typename TInputImage, typename TCoordRep>
void
NULLVectorAwareLinearInterpolateImageFunction<TInputImage, TCoordRep>::PrintSelf(std::ostream & os,
                                                                                  Indent         indent) const
{
  Superclass::PrintSelf(os, indent);
}

template <typename TInputImage, typename TCoordRep>
typename NULLVectorAwareLinearInterpolateImageFunction<TInputImage, TCoordRep>::OutputType
NULLVectorAwareLinearInterpolateImageFunction<TInputImage, TCoordRep>::EvaluateAtContinuousIndex(
  const ContinuousIndexType & index) const
{
  // The arithmetic follows ITK's linear vector interpolator operation by
  // operation, so that fields without null vectors give identical results.
  IndexType                 baseIndex;
  InternalComputationType   distance[ImageDimension];
  const TInputImage * const inputImage = this->GetInputImage();
  for (unsigned int dim = 0; dim < ImageDimension; ++dim)
  {
    baseIndex[dim] = Math::Floor<IndexValueType>(index[dim]);
    distance[dim] = index[dim] - static_cast<InternalComputationType>(baseIndex[dim]);
  }

  OutputType output;
  output.Fill(0.0);

  using ScalarRealType = typename NumericTraits<PixelType>::ScalarRealType;
  ScalarRealType totalOverlap = NumericTraits<ScalarRealType>::ZeroValue();

  constexpr unsigned int neighbors = 1u << ImageDimension;
  for (unsigned int counter = 0; counter < neighbors; ++counter)
  {
    InternalComputationType overlap = 1.0;
    unsigned int            upper = counter; // bit d selects the upper neighbour on axis d
    IndexType               neighIndex;
    for (unsigned int dim = 0; dim < ImageDimension; ++dim)
    {
      if (upper & 1)
      {
        neighIndex[dim] = baseIndex[dim] + 1;
        if (neighIndex[dim] > this->m_EndIndex[dim])
        {
          neighIndex[dim] = this->m_EndIndex[dim];
        }
        overlap *= distance[dim];
      }
      else
      {
        neighIndex[dim] = baseIndex[dim];
        if (neighIndex[dim] < this->m_StartIndex[dim])
        {
          neighIndex[dim] = this->m_StartIndex[dim];
        }
        overlap *= 1.0 - distance[dim];
      }
      upper >>= 1;
    }

    if (overlap != 0.0)
    {
      const PixelType & input = inputImage->GetPixel(neighIndex);
      if (m_UseNullVector)
      {
        bool isNull = true;
        for (unsigned int k = 0; k < Dimension; ++k)
        {
          if (!(static_cast<typename NullVectorType::ValueType>(input[k]) == m_NullVector[k]))
          {
            isNull = false;
            break;
          }
        }
        if (isNull)
        {
          return m_NullVector;
        }
      }
      for (unsigned int k = 0; k < Dimension; ++k)
      {
        output[k] += overlap * static_cast<InternalComputationType>(input[k]);
      }
      totalOverlap += overlap;
    }

    if (totalOverlap == 1.0)
    {
      break;
    }
  }

  return output;
}
} // namespace crg
} // namespace itk

#endif
