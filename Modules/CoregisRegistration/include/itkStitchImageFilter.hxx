/*
 * Resamples several input images onto one output grid and merges them pixel by pixel where they
 * overlap. Each indexed input is paired through its index with a transform, stored as a decorated
 * named pipeline input, and with an interpolator, kept in a map beside the pipeline. An update
 * fixes the output grid, requests the whole inputs, fills in missing interpolators and transforms,
 * and attaches the images to the interpolators. The work units then only read that shared state
 * while each writes its own output region, and the images are detached at the end. Transforms run
 * from output points to input points, not the other way round.
 */
#ifndef ITK_STITCH_IMAGE_FILTER_HXX
#define ITK_STITCH_IMAGE_FILTER_HXX

#include "itkStitchImageFilter.h"

#include <itkIdentityTransform.h>
#include <itkImageRegionIteratorWithIndex.h>
#include <itkLinearInterpolateImageFunction.h>
#include <itkProgressReporter.h>

#include <cmath>
#include <limits>
#include <type_traits>

namespace itk
{
  template <typename TIn, typename TOut, typename TIP, typename TTP>
  StitchImageFilter<TIn, TOut, TIP, TTP>::StitchImageFilter()
  {
    // With a size of zero the output region is empty until a size is set or a reference image is
    // put to use.
    m_Size.Fill(0);
    m_OutputSpacing.Fill(1.0);
    m_OutputOrigin.Fill(0.0);
    m_OutputDirection.SetIdentity();
    m_OutputStartIndex.Fill(0);
    // Registered as optional, so an update without a reference image passes ITK's check for
    // required inputs.
    this->AddOptionalInputName("ReferenceImage");
    // The work is done in ThreadedGenerateData, which takes a thread id. ITK calls that method
    // only when dynamic multi-threading is off.
    this->DynamicMultiThreadingOff();
  }

  template <typename TIn, typename TOut, typename TIP, typename TTP>
  std::string StitchImageFilter<TIn, TOut, TIP, TTP>::TransformInputName(unsigned int index)
  {
    // Index 2 gives "transform_2". SetTransform and GetTransform both build the key here, so a
    // stored transform is found again only while they share this scheme.
    return "transform_" + std::to_string(index);
  }

  template <typename TIn, typename TOut, typename TIP, typename TTP>
  void StitchImageFilter<TIn, TOut, TIP, TTP>::SetInput(const InputImageType* image)
  {
    this->SetInput(0, image);
  }

  template <typename TIn, typename TOut, typename TIP, typename TTP>
  void StitchImageFilter<TIn, TOut, TIP, TTP>::SetInput(unsigned int index, const InputImageType* image)
  {
    // Each call makes a new identity object, so the pointer check in SetTransform does not match
    // and the filter counts as modified even when the same image is set again.
    auto identity = IdentityTransform<TTP, ImageDimension>::New();
    this->SetInput(index, image, identity);
  }

  template <typename TIn, typename TOut, typename TIP, typename TTP>
  void StitchImageFilter<TIn, TOut, TIP, TTP>::SetInput(unsigned int index, const InputImageType* image,
                                                         const TransformType* transform)
  {
    auto linear = LinearInterpolateImageFunction<InputImageType, TIP>::New();
    this->SetInput(index, image, transform, linear);
  }

  template <typename TIn, typename TOut, typename TIP, typename TTP>
  void StitchImageFilter<TIn, TOut, TIP, TTP>::SetInput(unsigned int index, const InputImageType* image,
                                                         const TransformType* transform,
                                                         InterpolatorType* interpolator)
  {
    // ProcessObject stores non-const data objects, hence the cast. The image becomes indexed input
    // number index, and the same number is the key of its interpolator and part of the name of its
    // transform.
    this->SetNthInput(index, const_cast<InputImageType*>(image));
    // The map shares ownership of the interpolator. A null one is accepted here and replaced by a
    // linear one in EnsureInterpolators.
    m_Interpolators[index] = interpolator;
    this->SetTransform(index, transform);
  }

  template <typename TIn, typename TOut, typename TIP, typename TTP>
  void StitchImageFilter<TIn, TOut, TIP, TTP>::SetTransform(unsigned int index, const TransformType* transform)
  {
    const std::string name = TransformInputName(index);
    auto* current = dynamic_cast<const DecoratedTransformType*>(this->ProcessObject::GetInput(name));
    // Setting the same transform object again leaves the pipeline input alone, so it does not
    // cause a new run. The comparison is by address, not by parameters.
    if (current != nullptr && current->Get().GetPointer() == transform)
    {
      return;
    }
    // A transform is not handed to the pipeline directly but wrapped in a data object, because
    // ProcessObject inputs must be data objects. A null transform is stored too; GetTransform then
    // returns null and EnsureTransforms puts an identity in its place.
    auto decorator = DecoratedTransformType::New();
    decorator->Set(transform);
    this->ProcessObject::SetInput(name, decorator);
  }

  template <typename TIn, typename TOut, typename TIP, typename TTP>
  auto StitchImageFilter<TIn, TOut, TIP, TTP>::GetTransform(unsigned int index) const -> const TransformType*
  {
    // A missing input and one of another type both end as null here, since dynamic_cast passes
    // null through.
    auto* decorator =
      dynamic_cast<const DecoratedTransformType*>(this->ProcessObject::GetInput(TransformInputName(index)));
    return decorator == nullptr ? nullptr : decorator->Get().GetPointer();
  }

  template <typename TIn, typename TOut, typename TIP, typename TTP>
  auto StitchImageFilter<TIn, TOut, TIP, TTP>::GetInputs() const -> InputVectorType
  {
    InputVectorType inputs;
    for (unsigned int i = 0; i < this->GetNumberOfIndexedInputs(); ++i)
    {
      // Gaps are skipped, so a position in the result need not be the input index: with inputs 0
      // and 2 set, image 2 is at position 1. Use this list only where the index does not matter.
      if (auto* image = dynamic_cast<const InputImageType*>(this->ProcessObject::GetInput(i)))
      {
        inputs.push_back(image);
      }
    }
    return inputs;
  }

  template <typename TIn, typename TOut, typename TIP, typename TTP>
  auto StitchImageFilter<TIn, TOut, TIP, TTP>::GetTransforms() const -> TransformVectorType
  {
    // Unlike GetInputs, this list keeps one slot for each indexed input, null where no transform
    // is set, so position i belongs to input i.
    TransformVectorType transforms(this->GetNumberOfIndexedInputs(), nullptr);
    for (unsigned int i = 0; i < transforms.size(); ++i)
    {
      transforms[i] = this->GetTransform(i);
    }
    return transforms;
  }

  template <typename TIn, typename TOut, typename TIP, typename TTP>
  auto StitchImageFilter<TIn, TOut, TIP, TTP>::RequireInput(unsigned int index) const -> const InputImageType*
  {
    auto* image = dynamic_cast<const InputImageType*>(this->ProcessObject::GetInput(index));
    // An input of the wrong type is reported in the same way as one that is not set.
    if (image == nullptr)
    {
      itkExceptionMacro("Nth input image is not set (n: " << index << ").");
    }
    return image;
  }

  template <typename TIn, typename TOut, typename TIP, typename TTP>
  void StitchImageFilter<TIn, TOut, TIP, TTP>::EnsureInterpolators()
  {
    // Building a fresh map drops entries whose index is no longer an input. After going from three
    // inputs to two, entry 2 disappears; BeforeThreadedGenerateData would otherwise ask for input
    // 2 and throw.
    InterpolatorMapType interpolators;
    for (unsigned int i = 0; i < this->GetNumberOfIndexedInputs(); ++i)
    {
      // Turns a gap among the indexed inputs into an exception before any work unit starts.
      this->RequireInput(i);
      auto found = m_Interpolators.find(i);
      if (found != m_Interpolators.end() && found->second.IsNotNull())
      {
        interpolators[i] = found->second;
      }
      else
      {
        interpolators[i] = LinearInterpolateImageFunction<InputImageType, TIP>::New().GetPointer();
      }
    }
    // The swap comes last, so an exception in the loop leaves the previous map as it was.
    m_Interpolators.swap(interpolators);
  }

  template <typename TIn, typename TOut, typename TIP, typename TTP>
  void StitchImageFilter<TIn, TOut, TIP, TTP>::EnsureTransforms()
  {
    for (unsigned int i = 0; i < this->GetNumberOfIndexedInputs(); ++i)
    {
      this->RequireInput(i);
      if (this->GetTransform(i) == nullptr)
      {
        auto identity = IdentityTransform<TTP, ImageDimension>::New();
        // The identity is added as a named input, so the number of indexed inputs that bounds this
        // loop does not change.
        this->SetTransform(i, identity);
      }
    }
  }

  // Setters change the field and mark the filter modified only on a real change.
#define crgStitchSetMacro(name, type, field)                                                                  \
  template <typename TIn, typename TOut, typename TIP, typename TTP>                                          \
  void StitchImageFilter<TIn, TOut, TIP, TTP>::Set##name(type value)                                          \
  {                                                                                                           \
    if (!(field == value))                                                                                    \
    {                                                                                                         \
      field = value;                                                                                          \
      this->Modified();                                                                                       \
    }                                                                                                         \
  }                                                                                                           \
  template <typename TIn, typename TOut, typename TIP, typename TTP>                                          \
  auto StitchImageFilter<TIn, TOut, TIP, TTP>::Get##name() const->const type&                                 \
  {                                                                                                           \
    return field;                                                                                             \
  }

  // The check uses only the equality operator of each type. A NaN default pixel value is unequal
  // to itself, so setting it again marks the filter modified every time.
  crgStitchSetMacro(Size, SizeType, m_Size)
  crgStitchSetMacro(DefaultPixelValue, PixelType, m_DefaultPixelValue)
  crgStitchSetMacro(OutputSpacing, SpacingType, m_OutputSpacing)
  crgStitchSetMacro(OutputOrigin, OriginPointType, m_OutputOrigin)
  crgStitchSetMacro(OutputDirection, DirectionType, m_OutputDirection)
  crgStitchSetMacro(OutputStartIndex, IndexType, m_OutputStartIndex)
#undef crgStitchSetMacro

  template <typename TIn, typename TOut, typename TIP, typename TTP>
  void StitchImageFilter<TIn, TOut, TIP, TTP>::SetOutputSpacing(const double* spacing)
  {
    // The pointer must lead to at least ImageDimension values, as no length is passed along. The
    // conversion selects the overload generated above, with its check for a real change.
    this->SetOutputSpacing(SpacingType(spacing));
  }

  template <typename TIn, typename TOut, typename TIP, typename TTP>
  void StitchImageFilter<TIn, TOut, TIP, TTP>::SetOutputOrigin(const double* origin)
  {
    // The same precondition as for the spacing pointer: one value for each image dimension.
    this->SetOutputOrigin(OriginPointType(origin));
  }

  template <typename TIn, typename TOut, typename TIP, typename TTP>
  void StitchImageFilter<TIn, TOut, TIP, TTP>::SetReferenceImage(const ImageBaseType* image)
  {
    if (image != this->GetReferenceImage())
    {
      // Storing the image does not yet make it define the grid; GenerateOutputInformation also
      // needs m_UseReferenceImage to be on.
      this->ProcessObject::SetInput("ReferenceImage", const_cast<ImageBaseType*>(image));
      this->Modified();
    }
  }

  template <typename TIn, typename TOut, typename TIP, typename TTP>
  auto StitchImageFilter<TIn, TOut, TIP, TTP>::GetReferenceImage() const -> const ImageBaseType*
  {
    return dynamic_cast<const ImageBaseType*>(this->ProcessObject::GetInput("ReferenceImage"));
  }

  template <typename TIn, typename TOut, typename TIP, typename TTP>
  void StitchImageFilter<TIn, TOut, TIP, TTP>::SetUseReferenceImage(bool use)
  {
    if (m_UseReferenceImage != use)
    {
      m_UseReferenceImage = use;
      this->Modified();
    }
  }

  template <typename TIn, typename TOut, typename TIP, typename TTP>
  void StitchImageFilter<TIn, TOut, TIP, TTP>::UseReferenceImageOn()
  {
    this->SetUseReferenceImage(true);
  }

  template <typename TIn, typename TOut, typename TIP, typename TTP>
  void StitchImageFilter<TIn, TOut, TIP, TTP>::UseReferenceImageOff()
  {
    this->SetUseReferenceImage(false);
  }

  template <typename TIn, typename TOut, typename TIP, typename TTP>
  bool StitchImageFilter<TIn, TOut, TIP, TTP>::GetUseReferenceImage() const
  {
    return m_UseReferenceImage;
  }

  template <typename TIn, typename TOut, typename TIP, typename TTP>
  void StitchImageFilter<TIn, TOut, TIP, TTP>::SetStitchStrategy(StitchStrategy strategy)
  {
    if (m_StitchStrategy != strategy)
    {
      m_StitchStrategy = strategy;
      this->Modified();
    }
  }

  template <typename TIn, typename TOut, typename TIP, typename TTP>
  StitchStrategy StitchImageFilter<TIn, TOut, TIP, TTP>::GetStitchStrategy() const
  {
    return m_StitchStrategy;
  }

  template <typename TIn, typename TOut, typename TIP, typename TTP>
  auto StitchImageFilter<TIn, TOut, TIP, TTP>::CastPixelWithBoundsChecking(double value, double lower,
                                                                            double upper) const -> PixelType
  {
    // Clamping comes before the cast because converting a floating-point value outside the range
    // of an integer type is undefined. With the limits 0 and 255 of unsigned char, 260.7 gives
    // 255, -3.0 gives 0 and 99.9 gives 99.
    double clamped = value;
    if (value < lower)
    {
      clamped = lower;
    }
    else if (upper < value)
    {
      clamped = upper;
    }
    // static_cast truncates toward zero for integers and rounds to nearest for float.
    return static_cast<PixelType>(clamped);
  }

  template <typename TIn, typename TOut, typename TIP, typename TTP>
  ModifiedTimeType StitchImageFilter<TIn, TOut, TIP, TTP>::GetMTime() const
  {
    // Interpolators are not pipeline inputs, so ITK does not see changes to them. Including their
    // times makes the filter run again after an interpolator was modified or replaced by a newer
    // one.
    ModifiedTimeType latest = Superclass::GetMTime();
    for (const auto& entry : m_Interpolators)
    {
      if (entry.second.IsNotNull() && entry.second->GetMTime() > latest)
      {
        latest = entry.second->GetMTime();
      }
    }
    return latest;
  }

  template <typename TIn, typename TOut, typename TIP, typename TTP>
  void StitchImageFilter<TIn, TOut, TIP, TTP>::GenerateOutputInformation()
  {
    // The superclass call derives the output information from the inputs; the grid settings below
    // then overwrite it, so they must come after it.
    Superclass::GenerateOutputInformation();
    OutputImageType* output = this->GetOutput();
    if (output == nullptr)
    {
      return;
    }
    const ImageBaseType* reference = this->GetReferenceImage();
    // Both conditions are needed. With the flag on but no reference image, the grid falls back to
    // the stored fields.
    if (m_UseReferenceImage && reference != nullptr)
    {
      output->SetLargestPossibleRegion(reference->GetLargestPossibleRegion());
      output->SetSpacing(reference->GetSpacing());
      output->SetOrigin(reference->GetOrigin());
      output->SetDirection(reference->GetDirection());
    }
    else
    {
      output->SetLargestPossibleRegion(OutputImageRegionType(m_OutputStartIndex, m_Size));
      output->SetSpacing(m_OutputSpacing);
      output->SetOrigin(m_OutputOrigin);
      output->SetDirection(m_OutputDirection);
    }
  }

  template <typename TIn, typename TOut, typename TIP, typename TTP>
  void StitchImageFilter<TIn, TOut, TIP, TTP>::GenerateInputRequestedRegion()
  {
    // The superclass sets its own requested regions first; the loop below then widens them.
    Superclass::GenerateInputRequestedRegion();
    if (this->GetInput() == nullptr)
    {
      return;
    }
    for (const InputImageType* image : this->GetInputs())
    {
      // A transform can send an output region to any part of an input, so the part needed is not
      // known in advance and the whole image is requested.
      const_cast<InputImageType*>(image)->SetRequestedRegionToLargestPossibleRegion();
    }
  }

  template <typename TIn, typename TOut, typename TIP, typename TTP>
  void StitchImageFilter<TIn, TOut, TIP, TTP>::BeforeThreadedGenerateData()
  {
    // Runs before the work units start, because the map and the inputs are changed here. Once both
    // calls return, each indexed input has an image, a non-null interpolator and a transform,
    // which the per-pixel loop relies on without checking.
    this->EnsureInterpolators();
    this->EnsureTransforms();
    for (auto& entry : m_Interpolators)
    {
      entry.second->SetInputImage(this->RequireInput(entry.first));
    }
  }

  template <typename TIn, typename TOut, typename TIP, typename TTP>
  void StitchImageFilter<TIn, TOut, TIP, TTP>::AfterThreadedGenerateData()
  {
    for (auto& entry : m_Interpolators)
    {
      // The interpolators stay in the map for the next update, but no longer hold on to an image.
      entry.second->SetInputImage(nullptr);
    }
  }

  template <typename TIn, typename TOut, typename TIP, typename TTP>
  void StitchImageFilter<TIn, TOut, TIP, TTP>::ThreadedGenerateData(const OutputImageRegionType& region,
                                                                     ThreadIdType threadId)
  {
    if (region.GetNumberOfPixels() == 0)
    {
      return;
    }

    // Everything per input is gathered once per work unit, indexed like the inputs.
    struct Source
    {
      // Plain pointers suffice, because the filter's inputs and its interpolator map keep the
      // objects alive during the run.
      const InputImageType* image;
      const TransformType* transform;
      InterpolatorType* interpolator;
      IndexType lower;
      IndexType upper;
      SpacingType spacing;
    };
    std::vector<Source> sources;
    const TransformVectorType transforms = this->GetTransforms();
    for (unsigned int i = 0; i < this->GetNumberOfIndexedInputs(); ++i)
    {
      auto* image = dynamic_cast<const InputImageType*>(this->ProcessObject::GetInput(i));
      if (image == nullptr)
      {
        continue;
      }
      // The lookup uses at() because operator[] may insert, which would change a map that several
      // work units read at once.
      Source source{ image, transforms[i], m_Interpolators.at(i).GetPointer(), {}, {}, image->GetSpacing() };
      const auto& largest = image->GetLargestPossibleRegion();
      for (unsigned int a = 0; a < ImageDimension; ++a)
      {
        source.lower[a] = largest.GetIndex(a);
        // The upper bound is the last valid index, not one past it: start 5 and size 10 give 5 to
        // 14. The size is unsigned and is cast so that the sum stays signed.
        source.upper[a] = largest.GetIndex(a) + static_cast<IndexValueType>(largest.GetSize(a)) - 1;
      }
      sources.push_back(source);
    }

    // NonpositiveMin is the most negative value for floating-point types too, where min() would be
    // the smallest positive one.
    const double lowest = static_cast<double>(NumericTraits<PixelType>::NonpositiveMin());
    const double highest = static_cast<double>(NumericTraits<PixelType>::max());

    OutputImageType* output = this->GetOutput();
    ProgressReporter progress(this, threadId, region.GetNumberOfPixels(), 100, 0.0f, 1.0f);

    std::vector<double> values;
    std::vector<double> distances;
    // Both vectors are cleared but not freed for each pixel, so reserving once avoids allocations
    // in the pixel loop.
    values.reserve(sources.size());
    distances.reserve(sources.size());

    for (ImageRegionIteratorWithIndex<OutputImageType> it(output, region); !it.IsAtEnd(); ++it)
    {
      typename OutputImageType::PointType outputPoint;
      // Output and inputs may differ in spacing, origin and direction, so they meet in physical
      // space: output index to point, through the transform, then to a continuous input index.
      output->TransformIndexToPhysicalPoint(it.GetIndex(), outputPoint);
      values.clear();
      distances.clear();

      for (const Source& source : sources)
      {
        const auto inputPoint = source.transform->TransformPoint(outputPoint);
        ContinuousIndex<TIP, ImageDimension> index;
        // The result says whether the point is inside the image's largest region; index is filled
        // in either case, so the buffer check below can use it. Both must hold before the
        // interpolator may read pixels.
        const bool insideRegion = source.image->TransformPhysicalPointToContinuousIndex(inputPoint, index);
        const bool insideBuffer = source.interpolator->IsInsideBuffer(index);
        if (!insideRegion || !insideBuffer)
        {
          continue;
        }
        // Clamping covers interpolators that overshoot the range of the input. The value already
        // passes through the pixel type here, so for integer pixels the fraction is gone before
        // merging: 10.9 enters the mean as 10.
        const double value = static_cast<double>(this->CastPixelWithBoundsChecking(
          static_cast<double>(source.interpolator->EvaluateAtContinuousIndex(index)), lowest, highest));
        values.push_back(value);

        // Finds the distance from the point to the nearest border of the input, in physical units.
        // With indices 0 to 99, index 30 and spacing 1, one axis gives min(30, 69) = 30; another
        // with index 5 and spacing 3 gives 15, so the distance is 15.
        double distance = std::numeric_limits<double>::max();
        for (unsigned int a = 0; a < ImageDimension; ++a)
        {
          // The absolute value matters at the rim: ITK counts half a pixel beyond the outer pixel
          // centres as inside, so index may be slightly below lower or above upper.
          const double low = std::abs(static_cast<double>(source.lower[a]) - index[a]) * source.spacing[a];
          const double high = std::abs(static_cast<double>(source.upper[a]) - index[a]) * source.spacing[a];
          const double axisDistance = high < low ? high : low;
          if (axisDistance < distance)
          {
            distance = axisDistance;
          }
        }
        // Pushed together with the value, so distances[i] and values[i] describe the same input.
        // Skipped inputs have no entry, so i is not the input index.
        distances.push_back(distance);
      }

      if (values.empty())
      {
        // The default value appears only where no input covers the point; it is never mixed into a
        // mean.
        it.Set(m_DefaultPixelValue);
      }
      else if (m_StitchStrategy == StitchStrategy::Mean)
      {
        double sum = 0.0;
        for (double value : values)
        {
          sum += value;
        }
        // Each covering input has equal weight, whatever its distance to the border. Values 10, 11
        // and 11 give 10.67, stored as 10 in an integer type.
        it.Set(static_cast<PixelType>(sum / static_cast<double>(values.size())));
      }
      else
      {
        // Every strategy other than Mean ends here and takes the value of the input whose border
        // is farthest away, which avoids the rims of overlapping images. Entry 0 exists because
        // values is not empty.
        std::size_t best = 0;
        for (std::size_t i = 1; i < distances.size(); ++i)
        {
          // The strict comparison lets the earlier input win a tie: distances 4, 9 and 9 select
          // entry 1. The result therefore does not depend on how the output is split into regions.
          if (distances[i] > distances[best])
          {
            best = i;
          }
        }
        it.Set(static_cast<PixelType>(values[best]));
      }
      progress.CompletedPixel();
    }
  }

  template <typename TIn, typename TOut, typename TIP, typename TTP>
  void StitchImageFilter<TIn, TOut, TIP, TTP>::PrintSelf(std::ostream& os, Indent indent) const
  {
    Superclass::PrintSelf(os, indent);
    // PrintType makes character-sized pixel types print as numbers rather than as characters.
    os << indent << "DefaultPixelValue: "
       << static_cast<typename NumericTraits<PixelType>::PrintType>(m_DefaultPixelValue) << std::endl;
    const auto bracket = [&os](const auto& triple) {
      os << "[" << triple[0] << ", " << triple[1] << ", " << triple[2] << "]" << std::endl;
    };
    os << indent << "Size: ";
    bracket(m_Size);
    os << indent << "OutputStartIndex: ";
    bracket(m_OutputStartIndex);
    os << indent << "OutputSpacing: ";
    bracket(m_OutputSpacing);
    os << indent << "OutputOrigin: ";
    bracket(m_OutputOrigin);
    os << indent << "OutputDirection: " << m_OutputDirection << std::endl;
    for (const auto& entry : m_Interpolators)
    {
      // Prints the address only, which is enough to tell whether two inputs share an interpolator.
      os << indent << "Interpolator: " << entry.second.GetPointer() << std::endl;
    }
    os << indent << "UseReferenceImage: " << (m_UseReferenceImage ? "On" : "Off") << std::endl;
  }
} // namespace itk

#endif
