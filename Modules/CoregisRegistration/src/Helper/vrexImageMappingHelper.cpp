/*
 * Resamples images through a registration, or moves an image by changing its geometry alone. Each
 * map call ends in mapTypedImage, which picks the typed mapping for a one-step image; inputs with
 * several time steps and label sets get there through doMapTimesteps, which maps step by step and
 * copies each into a result prepared beforehand. The refineGeometry functions leave the voxels as
 * they are and compose the registration's affine matrix with the geometry of a clone. Overloads
 * taking a wrapper check it, unwrap it and forward to those taking the bare registration.
 */
#include "vrexImageMappingHelper.h"

#include "vrexImageMappingHelper.tpp"
#include "vrexRegistrationHelper.h"

#include <vrexException.h>
#include <vrexImageAccessByItk.h>
#include <vrexImageReadAccessor.h>
#include <vrexImageTimeSelector.h>
#include <vrexLabelSetImage.h>

#include <cmath>
#include <set>

namespace vrex
{
  namespace detail
  {
// The extern declarations keep this translation unit from instantiating the mappings itself. Each
// type and dimension declared here needs one explicit instantiation in another unit; without it
// the program fails to link. Using the same VREX_MAPPED_PIXEL_TYPES list on both sides keeps them
// in step.
#define VREX_DECLARE_DO_VREX_MAP(T, N)                                                                    \
  extern template void doVREXMap<T, 2>(const itk::Image<T, 2>*, Image::Pointer&,                         \
                                       const crg::core::RegistrationBase*, bool, double, const BaseGeometry*, \
                                       bool, double, ImageMappingInterpolator::Type);                    \
  extern template void doVREXMap<T, 3>(const itk::Image<T, 3>*, Image::Pointer&,                         \
                                       const crg::core::RegistrationBase*, bool, double, const BaseGeometry*, \
                                       bool, double, ImageMappingInterpolator::Type);
    VREX_MAPPED_PIXEL_TYPES(VREX_DECLARE_DO_VREX_MAP)
#undef VREX_DECLARE_DO_VREX_MAP

    void copyMappedStep(const Image* mapped, Image* result, TimeStepType t)
    {
      // The mapped step must fit its result step before anything is copied.
      const auto target = result->GetVolumeData(static_cast<int>(t), 0);
      // A mapped image holds a single step, so its data is always read from volume 0, whichever
      // step t it is meant for.
      const auto source = mapped->GetVolumeData(0, 0);
      if (mapped->GetPixelType(0) != result->GetPixelType(0) ||
          source->GetNumberOfPixels() != target->GetNumberOfPixels())
      {
        throw AccessByItkException(
          "Cannot copy the mapped time step " + std::to_string(t) + " into the result: the mapped volume has " +
          std::to_string(source->GetNumberOfPixels()) + " voxels of type " + mapped->GetPixelType(0).GetTypeAsString() +
          ", the result's time step " + std::to_string(target->GetNumberOfPixels()) + " voxels of type " +
          result->GetPixelType(0).GetTypeAsString() + ".");
      }
      // SetVolume is given a bare pointer without size or pixel type, which is why both were
      // compared above. The accessor has to stay alive until the copy is done, as the pointer
      // comes from it.
      ImageReadAccessor accessor(mapped);
      result->SetVolume(accessor.GetData(), static_cast<int>(t), 0);
    }

    /** Maps a one-step image by the typed mapping of its pixel type and dimension. */
    Image::Pointer mapTypedImage(const Image* input,
                                 const crg::core::RegistrationBase* registration,
                                 bool throwOnOutOfInputAreaError,
                                 double paddingValue,
                                 const BaseGeometry* resultGeometry,
                                 bool throwOnMappingError,
                                 double errorValue,
                                 ImageMappingInterpolator::Type interpolatorType)
    {
      // Filled through the reference that doVREXMap takes, from inside the lambda. The lambda is
      // generic, so the type of view selects the pixel type and dimension of the mapping.
      Image::Pointer result;
      AccessByItk(input, [&](auto* view) {
        doVREXMap(view, result, registration, throwOnOutOfInputAreaError, paddingValue, resultGeometry,
                  throwOnMappingError, errorValue, interpolatorType);
      });
      return result;
    }
  } // namespace detail

  namespace ImageMappingHelper
  {
    // Chooses between three routes: label sets layer by layer, single-step images directly, and
    // everything else step by step into a prepared result. Null registrations and inputs are
    // refused by exception; a null resultGeometry is valid and keeps the input's grids.
    Image::Pointer map(const Image* input,
                       const crg::core::RegistrationBase* registration,
                       bool throwOnOutOfInputAreaError,
                       const double& paddingValue,
                       const BaseGeometry* resultGeometry,
                       bool throwOnMappingError,
                       const double& errorValue,
                       ImageMappingInterpolator::Type interpolatorType)
    {
      if (registration == nullptr)
      {
        vrexThrow() << "Cannot map image. Passed registration wrapper pointer is nullptr.";
      }
      if (input == nullptr)
      {
        vrexThrow() << "Cannot map image. Passed image pointer is nullptr.";
      }

      // This test has to come before the one for a single time step. The routes further down carry
      // over neither layers nor labels, so a one-step label set sent there would lose them.
      if (const auto* labelSet = dynamic_cast<const LabelSetImage*>(input))
      {
        auto result = LabelSetImage::New();
        auto timeGeometry = CreateResultTimeGeometry(input, resultGeometry);
        // Serves only as a template that gives the label set its pixel type, grid and number of
        // time steps; no voxel of it is mapped.
        auto blank = Image::New();
        blank->Initialize(input->GetPixelType(0), *timeGeometry, 1,
                          static_cast<int>(input->GetTimeGeometry()->CountTimeSteps()));
        result->Initialize(blank);

        // Layers are switched on a clone, so the caller's active layer never changes.
        const LabelSetImage::Pointer clone = labelSet->Clone();
        for (unsigned int layer = 0; layer < labelSet->GetNumberOfLayers(); ++layer)
        {
          // Layers are added only where the result does not have them yet. If it starts with one
          // layer and the input has three, layer 0 is reused and layers 1 and 2 are added.
          if (result->GetNumberOfLayers() <= layer)
          {
            result->AddLayer({});
          }
          result->ReplaceGroupLabels(
            layer, labelSet->GetConstLabelsByValue(labelSet->GetLabelValuesByGroup(layer), false));
          // doMapTimesteps has no layer argument and works on whichever layer is active. Source
          // and result must therefore be switched to the same layer before the call, or the voxels
          // of one layer would land in another.
          clone->SetActiveLayer(layer);
          result->SetActiveLayer(layer);
          doMapTimesteps(clone, result, registration, throwOnOutOfInputAreaError, paddingValue, resultGeometry,
                         throwOnMappingError, errorValue, interpolatorType);
        }
        // The loop leaves the last layer active, so the input's choice is restored here. The layer
        // is set before the label, and without an active label in the input this second step is
        // skipped.
        result->SetActiveLayer(labelSet->GetActiveLayer());
        if (const auto* activeLabel = labelSet->GetActiveLabel())
        {
          result->SetActiveLabel(activeLabel->GetValue());
        }
        return result.GetPointer();
      }

      // A single step needs no prepared result and no copy: the image created by the typed mapping
      // is returned as it is.
      if (input->GetTimeGeometry()->CountTimeSteps() == 1)
      {
        return detail::mapTypedImage(input, registration, throwOnOutOfInputAreaError, paddingValue, resultGeometry,
                                     throwOnMappingError, errorValue, interpolatorType);
      }

      auto timeGeometry = CreateResultTimeGeometry(input, resultGeometry);
      auto result = Image::New();
      if (resultGeometry != nullptr)
      {
        // Repeats the requested grid for each time step of the input. An input of 5 steps gives a
        // result of 5 steps, all on resultGeometry and with the input's time information.
        result->Initialize(input->GetPixelType(0), *timeGeometry, 1,
                           static_cast<int>(input->GetTimeGeometry()->CountTimeSteps()));
      }
      else
      {
        // Every step onto its own grid: the result takes the input's grids.
        result->Initialize(input);
      }
      doMapTimesteps(input, result, registration, throwOnOutOfInputAreaError, paddingValue, resultGeometry,
                     throwOnMappingError, errorValue, interpolatorType);
      return result;
    }

    // The wrapper and its content are checked before the unwrapping below needs them. The
    // forwarding call picks the overload for the bare registration by argument type, so it does
    // not recurse.
    Image::Pointer map(const Image* input,
                       const CRGRegistrationWrapper* registration,
                       bool throwOnOutOfInputAreaError,
                       const double& paddingValue,
                       const BaseGeometry* resultGeometry,
                       bool throwOnMappingError,
                       const double& errorValue,
                       ImageMappingInterpolator::Type interpolatorType)
    {
      if (registration == nullptr)
      {
        vrexThrow() << "Cannot map image. Passed registration wrapper pointer is nullptr.";
      }
      if (registration->GetRegistration() == nullptr)
      {
        vrexThrow() << "Cannot map image. Passed registration wrapper containes no registration.";
      }
      if (input == nullptr)
      {
        vrexThrow() << "Cannot map image. Passed image pointer is nullptr.";
      }
      return map(input, registration->GetRegistration(), throwOnOutOfInputAreaError, paddingValue, resultGeometry,
                 throwOnMappingError, errorValue, interpolatorType);
    }

    // Returns a moved copy and leaves the input untouched. The throwOnError flag covers just one
    // case, a registration without a usable affine matrix: false then gives a null result, which
    // callers have to test for. Null arguments raise an exception whatever the flag says.
    Image::Pointer refineGeometry(const Image* input, const crg::core::RegistrationBase* registration,
                                  bool throwOnError)
    {
      if (registration == nullptr)
      {
        vrexThrow() << "Cannot refine image geometry. Passed registration pointer is nullptr.";
      }
      if (input == nullptr)
      {
        vrexThrow() << "Cannot refine image geometry. Passed image pointer is nullptr.";
      }
      auto transform = VREXRegistrationHelper::getAffineMatrix(registration, false);
      if (transform.IsNull())
      {
        if (throwOnError)
        {
          vrexThrow() << "Cannot refine image geometry. Registration does not contain a suitable direct mapping "
                         "kernel (3D affine transformation or compatible required).";
        }
        return nullptr;
      }

      // The clone keeps the input's class, so a label set stays a label set.
      Image::Pointer result = input->Clone();
      auto* timeGeometry = result->GetTimeGeometry();
      // A geometry object shared by several steps is moved once.
      std::set<const BaseGeometry*> moved;
      for (TimeStepType t = 0; t < timeGeometry->CountTimeSteps(); ++t)
      {
        // The second member returned by insert is true only for a pointer not met before. With
        // three steps sharing one geometry, step 0 moves it and steps 1 and 2 skip it; otherwise a
        // shift of 5 mm would add up to 15 mm.
        BaseGeometry::Pointer stepGeometry = timeGeometry->GetGeometryForTimeStep(t);
        if (stepGeometry.IsNotNull() && moved.insert(stepGeometry.GetPointer()).second)
        {
          stepGeometry->Compose(transform, false);
        }
      }
      // The step geometries were changed through their own pointers, so the time geometry is
      // updated once after the last of them has moved.
      timeGeometry->Update();
      return result;
    }

    Image::Pointer refineGeometry(const Image* input, const CRGRegistrationWrapper* registration, bool throwOnError)
    {
      if (registration == nullptr)
      {
        vrexThrow() << "Cannot refine image geometry. Passed registration wrapper pointer is nullptr.";
      }
      if (registration->GetRegistration() == nullptr)
      {
        vrexThrow() << "Cannot refine image geometry. Passed registration wrapper containes no registration.";
      }
      if (input == nullptr)
      {
        vrexThrow() << "Cannot refine image geometry. Passed image pointer is nullptr.";
      }
      return refineGeometry(input, registration->GetRegistration(), throwOnError);
    }

    // Makes the same matrix request as refineGeometry, so the two agree on which registrations are
    // suitable. If one of them changes its criterion, the other has to follow.
    bool canRefineGeometry(const crg::core::RegistrationBase* registration)
    {
      if (registration == nullptr)
      {
        vrexThrow() << "Cannot check refine capability of registration. Passed registration pointer is nullptr.";
      }
      return VREXRegistrationHelper::getAffineMatrix(registration, false).IsNotNull();
    }

    bool canRefineGeometry(const CRGRegistrationWrapper* registration)
    {
      if (registration == nullptr)
      {
        vrexThrow()
          << "Cannot check refine capability of registration. Passed registration wrapper pointer is nullptr.";
      }
      if (registration->GetRegistration() == nullptr)
      {
        vrexThrow()
          << "Cannot check refine capability of registration. Passed registration wrapper containes no registration.";
      }
      return canRefineGeometry(registration->GetRegistration());
    }

    // Builds a grid with more or fewer voxels over the same physical space, for instance as the
    // resultGeometry of map. Factors above 1 refine an axis, factors between 0 and 1 coarsen it,
    // and 1 leaves it alone.
    BaseGeometry::Pointer GenerateSuperSampledGeometry(const BaseGeometry* geometry,
                                                       double xScaling,
                                                       double yScaling,
                                                       double zScaling)
    {
      if (geometry == nullptr)
      {
        vrexThrow() << "Cannot generate super sampled geometry. Passed geometry pointer is nullptr.";
      }
      const double factors[3] = { xScaling, yScaling, zScaling };
      for (unsigned int axis = 0; axis < 3; ++axis)
      {
        // Zero would divide the spacing by zero and a negative factor would turn its sign. The
        // isfinite test is needed as well, since NaN passes the comparison with 0.0 unnoticed.
        if (!std::isfinite(factors[axis]) || factors[axis] <= 0.0)
        {
          vrexThrow() << "Cannot generate super sampled geometry. Scaling factor of axis " << axis
                      << " is not a positive finite number: " << factors[axis] << ".";
        }
      }

      BaseGeometry::Pointer result = geometry->Clone();
      // Both bounds of an axis scale with its factor, so that the physical start (origin plus
      // minimum times spacing) and the extent stay where they were for any minimum.
      auto bounds = geometry->GetBounds();
      Vector3D spacing = geometry->GetSpacing();
      for (unsigned int axis = 0; axis < 3; ++axis)
      {
        // With bounds 0 to 10, spacing 2 and factor 2, the new bounds are 0 to 20 and the spacing
        // is 1, so the extent remains 20. With a minimum of 3 the start offset stays at 6, first
        // as 3 times 2, then as 6 times 1.
        bounds[2 * axis] *= factors[axis];
        bounds[2 * axis + 1] *= factors[axis];
        spacing[axis] /= factors[axis];
      }
      result->SetBounds(bounds);
      result->SetSpacing(spacing, false);
      return result;
    }
  } // namespace ImageMappingHelper
} // namespace vrex

// Combines the time information of the input with the requested space. A null resultGeometry gives
// a plain clone of the input's time geometry, so every step keeps its own grid.
vrex::TimeGeometry::Pointer CreateResultTimeGeometry(const vrex::Image* input, const vrex::BaseGeometry* resultGeometry)
{
  vrex::TimeGeometry::Pointer timeGeometry = input->GetTimeGeometry()->Clone();
  if (resultGeometry == nullptr)
  {
    return timeGeometry;
  }
  for (vrex::TimeStepType t = 0; t < input->GetTimeGeometry()->CountTimeSteps(); ++t)
  {
    // Each step gets its own clone, so changing the geometry of one step later does not move the
    // others, and the caller's geometry is not tied to the result.
    vrex::BaseGeometry::Pointer stepGeometry = resultGeometry->Clone();
    timeGeometry->SetTimeStepGeometry(stepGeometry, t);
  }
  return timeGeometry;
}

// Expects a result that is already initialised with at least as many time steps as the input, and
// with the grid and pixel type the mapping will deliver. If a step fails with an exception, the
// steps before it have already been written into result.
void doMapTimesteps(const vrex::Image* input,
                    vrex::Image* result,
                    const crg::core::RegistrationBase* registration,
                    bool throwOnOutOfInputAreaError,
                    double paddingValue,
                    const vrex::BaseGeometry* resultGeometry,
                    bool throwOnMappingError,
                    double errorValue,
                    vrex::ImageMappingInterpolator::Type interpolatorType)
{
  for (vrex::TimeStepType t = 0; t < input->GetTimeGeometry()->CountTimeSteps(); ++t)
  {
    // Cuts one time step out of the input, because mapTypedImage works on one-step images. The
    // selector must be updated before its output is taken.
    auto selector = vrex::ImageTimeSelector::New();
    selector->SetInput(input);
    selector->SetTimeNr(static_cast<int>(t));
    selector->UpdateLargestPossibleRegion();
    vrex::Image::Pointer step = selector->GetOutput();

    const vrex::BaseGeometry* stepGeometry =
      resultGeometry != nullptr ? resultGeometry : input->GetGeometry(static_cast<unsigned int>(t));
    vrex::Image::Pointer mapped = vrex::detail::mapTypedImage(step, registration, throwOnOutOfInputAreaError,
                                                             paddingValue, resultGeometry != nullptr ? stepGeometry
                                                                                                     : nullptr,
                                                             throwOnMappingError, errorValue, interpolatorType);

    // The mapped image has only one step; t names the place in the result, and copyMappedStep
    // refuses a volume that does not fit there.
    vrex::detail::copyMappedStep(mapped, result, t);
  }
}
