/*
 * Combines several images into one 3D image on a given result geometry by feeding them to a single
 * ITK stitch filter. The overload taking registrations does the checking; the other two only build
 * its registration vector, from wrappers or from one shared identity, and delegate. Once the
 * checks pass, the pixel type of the first input selects the template instance, which reads all
 * inputs as that type. The worker template indexes both vectors in parallel and dereferences the
 * geometry without testing it, so it must be reached through those checks.
 */
#include "vrexImageStitchingHelper.h"

#include "vrexIdentityRegistration.h"
#include "vrexImageMappingHelperInternal.h"

#include <crgRegistration.h>
#include <crgRegistrationKernel.h>
#include <vrexException.h>
#include <vrexImageAccessByItk.h>
#include <vrexImageCast.h>
#include <vrexImageToItk.h>

#include <cmath>

namespace
{
  /** Stitches every input (each read as itk::Image<TPixel, 3>) into result. */
  template <typename TPixel>
  void doVREXStitching(vrex::Image::Pointer& result, const vrex::StitchInputVector& inputs,
                       const vrex::StitchRegistrationVector& registrations, const vrex::BaseGeometry* resultGeometry,
                       double paddingValue, itk::StitchStrategy stitchStrategy,
                       vrex::ImageMappingInterpolator::Type interpolatorType)
  {
    using ImageType = itk::Image<TPixel, 3>;
    using FilterType = itk::StitchImageFilter<ImageType, ImageType>;
    // Input and output share one image type, so the result has the pixel type of the inputs.
    auto filter = FilterType::New();
    filter->SetDefaultPixelValue(vrex::ConvertToPixelValue<TPixel>(paddingValue));

    const auto origin = resultGeometry->GetOrigin();
    typename FilterType::OriginPointType outputOrigin;
    const auto spacing = resultGeometry->GetSpacing();
    typename FilterType::SpacingType outputSpacing;
    typename FilterType::SizeType outputSize;
    typename FilterType::DirectionType direction;
    const auto matrix = resultGeometry->GetIndexToWorldTransform()->GetMatrix();
    for (unsigned int r = 0; r < 3; ++r)
    {
      outputOrigin[r] = origin[r];
      outputSpacing[r] = spacing[r];
      // Truncation toward zero: an extent of 127.999 gives 127 voxels.
      outputSize[r] = static_cast<itk::SizeValueType>(resultGeometry->GetExtent(r));
      for (unsigned int c = 0; c < 3; ++c)
      {
        // The index-to-world matrix carries the spacing in its columns, while ITK wants pure
        // direction cosines and applies the spacing itself. Each column c is therefore divided by
        // spacing[c]: a column (0, 2, 0) with spacing 2 becomes (0, 1, 0). Passing the matrix
        // undivided would scale the axes twice.
        direction(r, c) = matrix(r, c) / spacing[c];
      }
    }
    filter->SetOutputOrigin(outputOrigin);
    filter->SetOutputSpacing(outputSpacing);
    filter->SetOutputDirection(direction);
    filter->SetSize(outputSize);
    filter->SetNumberOfWorkUnits(1);
    filter->SetStitchStrategy(stitchStrategy);

    // The ITK views must live until the filter has run.
    std::vector<typename ImageType::ConstPointer> views;
    // The index i ties together an image, its registration and the filter's input slot, so both
    // vectors must keep the same order.
    for (std::size_t i = 0; i < inputs.size(); ++i)
    {
      views.push_back(vrex::ImageToItkImage<TPixel, 3>(inputs[i]));
      // A registration that is not 3D to 3D, one without a suitable inverse kernel and one whose
      // kernel has no model all end as a null transform, and so in the same exception below. The
      // casts are chained through null tests so that no step dereferences a failed one.
      const auto* registration = dynamic_cast<const crg::core::Registration<3, 3>*>(registrations[i].GetPointer());
      const auto* kernel = registration == nullptr
                             ? nullptr
                             : dynamic_cast<const crg::core::RegistrationKernel<3, 3>*>(
                                 registration->getInverseMapping());
      // A kernel without model would be stitched with the identity: a
      // misplaced image reported as success. Refuse it like a kernel that is
      // not model based.
      const auto* transform = kernel == nullptr ? nullptr : kernel->getTransformModel();
      if (transform == nullptr)
      {
        vrexThrow() << "Cannot stitch images. At least passed registration object #" << i
                    << " doesn't have a valid inverse mapping registration kernel.";
      }
      filter->SetInput(static_cast<unsigned int>(i), views.back(), transform,
                       generateInterpolator<ImageType>(interpolatorType));
    }
    // Runs the filter while views still holds the inputs; result is filled afterwards, so an
    // exception from the filter leaves it as it was.
    filter->Update();
    vrex::CastToVrexImage(filter->GetOutput(), result);
  }
} // namespace

namespace vrex
{
  Image::Pointer StitchImages(StitchInputVector inputs, StitchRegistrationVector registrations,
                              const BaseGeometry* resultGeometry, const double& paddingValue,
                              itk::StitchStrategy stitchStrategy, ImageMappingInterpolator::Type interpolatorType)
  {
    // The worker reads registrations[i] for each input index, so a shorter registration vector
    // would be read past its end.
    if (inputs.size() != registrations.size())
    {
      vrexThrow() << "Cannot stitch images. Passed inputs vector and registrations vector have different sizes.";
    }
    // Must precede the calls to inputs.front() below, which are undefined on an empty vector.
    if (inputs.empty())
    {
      vrexThrow() << "Cannot stitch images. No input images are defined.";
    }
    // Null entries are sorted out for both vectors before the later loops dereference them.
    for (const auto& input : inputs)
    {
      if (input.IsNull())
      {
        vrexThrow() << "Cannot stitch images. At least one passed input image pointer is nullptr.";
      }
    }
    for (const auto& registration : registrations)
    {
      if (registration.IsNull())
      {
        vrexThrow() << "Cannot stitch images. At least one passed registration pointer is nullptr.";
      }
    }
    if (resultGeometry == nullptr)
    {
      vrexThrow() << "Cannot stitch images. Passed result geometry pointer is nullptr.";
    }

    // The first input sets the reference for dimension and pixel type. With inputs of 3D, 3D and
    // 2D, the third one raises the exception.
    const unsigned int dimension = inputs.front()->GetDimension();
    const PixelType pixelType = inputs.front()->GetPixelType(0);
    for (const auto& input : inputs)
    {
      if (input->GetDimension() != dimension)
      {
        vrexThrow() << "Cannot stitch images. Images have different dimensions. Dimeonsion of first input: "
                    << dimension << "; wrong dimension: " << input->GetDimension();
      }
      if (input->GetPixelType(0) != pixelType)
      {
        vrexThrow() << "Cannot stitch images. Input images have different pixeltypes. The current implementation "
                       "does only support stitching of images with same pixel type. Dimeonsion of first input: "
                    << pixelType.GetTypeAsString() << "; wrong dimension: " << input->GetPixelType(0).GetTypeAsString();
      }
      if (input->GetTimeGeometry()->CountTimeSteps() > 1)
      {
        vrexThrow() << "Cannot stitch dynamic images. At least one input image has multiple time steps.";
      }
    }
    // Both sides of a registration must match the input dimension: for 3D images a registration
    // from 3D to 2D passes the moving test and fails the target test.
    for (const auto& registration : registrations)
    {
      if (registration->getMovingDimensions() != dimension)
      {
        vrexThrow() << "Cannot stitch images. At least one registration has a different moving dimension then the "
                       "inputs. Dimeonsion of inputs: "
                    << dimension << "; wrong dimension: " << registration->getMovingDimensions();
      }
      if (registration->getTargetDimensions() != dimension)
      {
        vrexThrow() << "Cannot stitch images. At least one registration has a different target dimension then the "
                       "inputs. Dimeonsion of inputs: "
                    << dimension << "; wrong dimension: " << registration->getTargetDimensions();
      }
    }

    Image::Pointer result;
    // The view of the first input serves only to deduce the pixel type; the worker makes its own
    // views of all inputs. The dimension list holds 3 alone, so 2D inputs that agree with each
    // other and with their registrations pass the checks above but have no instance here.
    AccessByItk<DefaultAccessPixelTypes, DimensionList<3>>(inputs.front().GetPointer(), [&](auto* firstView) {
      using PixelT = typename std::remove_pointer_t<decltype(firstView)>::PixelType;
      doVREXStitching<PixelT>(result, inputs, registrations, resultGeometry, paddingValue, stitchStrategy,
                              interpolatorType);
    });
    return result;
  }

  Image::Pointer StitchImages(StitchInputVector inputs, StitchWrapperVector registrations,
                              const BaseGeometry* resultGeometry, const double& paddingValue,
                              itk::StitchStrategy stitchStrategy, ImageMappingInterpolator::Type interpolatorType)
  {
    StitchRegistrationVector unwrapped;
    for (const auto& wrapper : registrations)
    {
      // Tests the wrapper itself. A wrapper that yields a null registration gets through this loop
      // and is refused by the null check of the overload called below.
      if (wrapper.IsNull())
      {
        vrexThrow() << "Cannot stitch images. At least one passed registration wrapper pointer is nullptr.";
      }
      unwrapped.emplace_back(wrapper->GetRegistration());
    }
    return StitchImages(std::move(inputs), std::move(unwrapped), resultGeometry, paddingValue, stitchStrategy,
                        interpolatorType);
  }

  Image::Pointer StitchImages(StitchInputVector inputs, const BaseGeometry* resultGeometry,
                              const double& paddingValue, itk::StitchStrategy stitchStrategy,
                              ImageMappingInterpolator::Type interpolatorType)
  {
    auto identity = GenerateIdentityRegistration3D();
    // Every slot points to the same identity registration, so three inputs give three pointers to
    // one object. The vector has to be sized before inputs is moved from in the call below. With
    // no inputs it is empty too, and the called overload reports the missing images.
    const StitchRegistrationVector registrations(inputs.size(),
                                                 crg::core::RegistrationBase::ConstPointer(identity->GetRegistration()));
    return StitchImages(std::move(inputs), registrations, resultGeometry, paddingValue, stitchStrategy,
                        interpolatorType);
  }
} // namespace vrex

namespace itk
{
  // Defined in the namespace of StitchStrategy so that argument-dependent lookup finds it from any
  // other namespace. A value outside the two named strategies still prints a text instead of
  // failing.
  std::ostream& operator<<(std::ostream& os, const StitchStrategy& strategy)
  {
    switch (strategy)
    {
      case StitchStrategy::Mean:
        os << "Mean";
        break;
      case StitchStrategy::BorderDistance:
        os << "BorderDistance";
        break;
      default:
        os << "unkown";
        break;
    }
    return os;
  }
} // namespace itk
