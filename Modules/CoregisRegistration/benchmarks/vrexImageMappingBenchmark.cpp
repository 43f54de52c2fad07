// Cost of mapping a 256^3 short image through a registration: the toolkit's
// entry point (typed view, task, copy into a toolkit image) and the
// framework's image mapping task against a plain ITK resample filter with the
// same transform, grid and interpolator (the ratios are the overheads),
// for a matrix and a displacement-field registration, at 1, 2, 4 and all
// threads.
#include "vrexImageMappingHelper.h"
#include "vrexImageMappingHelperInternal.h"
#include "vrexRegistrationMappingInstances.h"

#include <crgGenericVectorFieldTransform.h>
#include <crgPreCachedRegistrationKernel.h>
#include <vrexImageCast.h>

#include <itkDisplacementFieldTransform.h>
#include <itkEuler3DTransform.h>
#include <itkImageFileReader.h>
#include <itkImageRegionIteratorWithIndex.h>
#include <itkLinearInterpolateImageFunction.h>
#include <itkMultiThreaderBase.h>
#include <itkResampleImageFilter.h>
#include <itkVector.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <thread>

namespace
{
  using ImageType = itk::Image<short, 3>;
  using RegistrationType = crg::core::Registration<3, 3>;
  using KernelType = crg::core::PreCachedRegistrationKernel<3, 3>;
  using FieldImageType = itk::Image<itk::Vector<double, 3>, 3>;

  /** The Colin27 head resampled onto 256^3 voxels (a synthetic pattern when the file is missing). */
  ImageType::Pointer headImage()
  {
    // The function-local static runs this lambda once, on the first call, so every later caller
    // shares the same image and no row pays for the read or the resampling.
    static ImageType::Pointer image = [] {
      ImageType::Pointer head;
      try
      {
        auto reader = itk::ImageFileReader<ImageType>::New();
        reader->SetFileName("/usr/share/mricron/templates/ch2.nii.gz");
        reader->Update();
        head = reader->GetOutput();
      }
      catch (const itk::ExceptionObject&)
      {
        // A failed read yields a null pointer, which the static keeps for the rest of the process;
        // setup() and mapImage() both test for it before they touch the image.
        return ImageType::Pointer();
      }
      // No transform or interpolator is set, so the filter's defaults (identity, linear) apply and
      // only the sampling grid changes.
      auto resampler = itk::ResampleImageFilter<ImageType, ImageType>::New();
      resampler->SetInput(head);
      ImageType::SizeType size;
      size.Fill(256);
      ImageType::SpacingType spacing;
      for (unsigned int d = 0; d < 3; ++d)
      {
        // The box keeps its size while the voxel count becomes 256. An axis of 128 voxels at 2 mm
        // spans 256 mm and so gets 1 mm spacing.
        spacing[d] = head->GetLargestPossibleRegion().GetSize()[d] * head->GetSpacing()[d] / 256.0;
      }
      resampler->SetSize(size);
      resampler->SetOutputSpacing(spacing);
      resampler->SetOutputOrigin(head->GetOrigin());
      resampler->SetOutputDirection(head->GetDirection());
      resampler->Update();
      return ImageType::Pointer(resampler->GetOutput());
    }();
    return image;
  }

  /** A smooth displacement field over the image's box, 64^3 grid points. */
  FieldImageType::Pointer makeField(const ImageType* image)
  {
    auto field = FieldImageType::New();
    FieldImageType::RegionType region;
    region.SetSize({ { 64, 64, 64 } });
    field->SetRegions(region);
    field->SetOrigin(image->GetOrigin());
    FieldImageType::SpacingType spacing;
    for (unsigned int d = 0; d < 3; ++d)
    {
      // 64 grid points leave 63 intervals, which are stretched over 256 image voxels. With 1 mm
      // voxels the field spacing is about 4.06 mm and the last grid point sits at 256 mm, past the
      // last voxel centre at 255 mm, so every voxel centre falls inside the field.
      spacing[d] = image->GetSpacing()[d] * 256.0 / 63.0;
    }
    field->SetSpacing(spacing);
    field->SetDirection(image->GetDirection());
    field->Allocate();
    itk::ImageRegionIteratorWithIndex<FieldImageType> it(field, region);
    for (; !it.IsAtEnd(); ++it)
    {
      FieldImageType::PointType x;
      field->TransformIndexToPhysicalPoint(it.GetIndex(), x);
      itk::Vector<double, 3> displacement;
      for (unsigned int d = 0; d < 3; ++d)
      {
        // Each component varies along the next axis (x with y, y with z, z with x), with an
        // amplitude of 3 mm and a period of 2 pi * 17, about 107 mm. That is smooth against the
        // grid spacing and keeps the three components different.
        displacement[d] = 3.0 * std::sin(x[(d + 1) % 3] / 17.0);
      }
      it.Set(displacement);
    }
    return field;
  }

  // What the paths of mapImage() need for one kind of registration. The registration serves the
  // toolkit and task paths, inverseModel the plain ITK path; itkFieldTransform is filled for the
  // field case only and stays null for the matrix.
  struct Setup
  {
    RegistrationType::Pointer registration;
    itk::Transform<double, 3, 3>::ConstPointer inverseModel;
    itk::DisplacementFieldTransform<double, 3>::Pointer itkFieldTransform;
  };

  const Setup& setup(bool field)
  {
    // Both setups are statics of this function, so the first call builds both whatever its
    // argument is. mapImage() calls it ahead of its timing loop, which keeps this cost out of the
    // results.
    static const Setup matrixSetup = [] {
      auto direct = itk::Euler3DTransform<double>::New();
      direct->SetRotation(0.05, 0.1, -0.08);
      itk::Euler3DTransform<double>::OutputVectorType translation;
      translation[0] = 3.0;
      translation[1] = -2.0;
      translation[2] = 4.0;
      direct->SetTranslation(translation);
      auto inverse = itk::Euler3DTransform<double>::New();
      direct->GetInverse(inverse);
      auto directKernel = KernelType::New();
      directKernel->setTransformModel(direct);
      auto inverseKernel = KernelType::New();
      inverseKernel->setTransformModel(inverse);
      Setup s;
      s.registration = RegistrationType::New();
      s.registration->setDirectMapping(directKernel);
      s.registration->setInverseMapping(inverseKernel);
      // This is the object the inverse kernel was given, so the plain ITK path evaluates the same
      // output-to-input transform as the registration holds.
      s.inverseModel = inverse.GetPointer();
      return s;
    }();
    static const Setup fieldSetup = [] {
      Setup s;
      // Without the head there is no box to lay the field over, so the setup stays empty with null
      // pointers. mapImage() leaves before it would ask for it.
      if (headImage().IsNull())
      {
        return s;
      }
      auto field = makeField(headImage());
      auto transform = itk::GenericVectorFieldTransform<double, 3, 3>::New();
      transform->SetDisplacementField(field);
      auto kernel = KernelType::New();
      kernel->setTransformModel(transform);
      s.registration = RegistrationType::New();
      s.registration->setDirectMapping(kernel);
      // One kernel stands for both directions: whichever mapping is requested, the same field is
      // evaluated, and no field has to be inverted numerically.
      s.registration->setInverseMapping(kernel);
      s.inverseModel = transform.GetPointer();
      // ITK's own transform class over the same field object, so this path differs from the plain
      // ITK path in the transform's implementation and not in its data.
      s.itkFieldTransform = itk::DisplacementFieldTransform<double, 3>::New();
      s.itkFieldTransform->SetDisplacementField(field);
      return s;
    }();
    return field ? fieldSetup : matrixSetup;
  }

  // These values travel as the second benchmark argument and show up as "path" in the row names,
  // so renumbering them changes the meaning of saved results.
  enum Path
  {
    Task = 0,
    PlainITK = 1,
    ITKDisplacementField = 2,
    ToolkitEntryPoint = 3
  };

  void mapImage(benchmark::State& state)
  {
    const bool field = state.range(0) != 0;
    const auto path = static_cast<Path>(state.range(1));
    const auto threads = static_cast<int>(state.range(2));
    auto image = headImage();
    // The return has to come before the grid is built below, where the image pointer is
    // dereferenced.
    if (image.IsNull())
    {
      state.SkipWithError("the Colin27 head (mricron-data) is missing");
      return;
    }
    const Setup& s = setup(field);
    // The setting is global to the process and outlasts this run, so each row sets its own value.
    // It must precede the loop, because ITK filters take their default from it when they are
    // created.
    itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(threads);
    auto grid = crg::core::createFieldRepresentation(*image);
    vrex::Image::Pointer toolkitImage;
    if (path == ToolkitEntryPoint)
    {
      toolkitImage = vrex::ImportItkImage(image.GetPointer());
    }
    for (auto _ : state)
    {
      ImageType::Pointer result;
      if (path == ToolkitEntryPoint)
      {
        // Onto the image's own grid, as the other rows.
        auto mapped = vrex::ImageMappingHelper::map(toolkitImage, s.registration.GetPointer(), false, 0.0, nullptr,
                                                    false, 0.0, vrex::ImageMappingInterpolator::Linear);
        benchmark::DoNotOptimize(mapped.GetPointer());
        // This path yields a toolkit image and leaves result null, so it must not reach the buffer
        // access at the end of the loop body.
        continue;
      }
      if (path == Task)
      {
        auto task = crg::core::ImageMappingTaskOf<short, 3>::New();
        task->setInterpolator(generateInterpolator<ImageType>(vrex::ImageMappingInterpolator::Linear));
        task->setInputImage(image);
        task->setRegistration(s.registration);
        task->setResultDescriptor(grid);
        task->execute();
        result = task->getResultImage();
      }
      else
      {
        // A new filter per pass is needed: a kept one would find its output up to date on the
        // second Update() and do no work. Construction is therefore part of the time, as it is for
        // the task.
        auto filter = itk::ResampleImageFilter<ImageType, ImageType, double, double>::New();
        filter->SetInput(image);
        if (path == PlainITK)
        {
          filter->SetTransform(s.inverseModel);
        }
        else
        {
          filter->SetTransform(s.itkFieldTransform);
        }
        filter->SetInterpolator(itk::LinearInterpolateImageFunction<ImageType, double>::New());
        filter->SetReferenceImage(image);
        // The reference image is ignored unless this switch is on; with it, size, spacing, origin
        // and direction all come from the input image, matching the grid given to the task.
        filter->UseReferenceImageOn();
        filter->Update();
        // The smart pointer keeps the output alive after the filter goes out of scope at the end
        // of this block.
        result = filter->GetOutput();
      }
      benchmark::DoNotOptimize(result->GetBufferPointer());
    }
    state.SetItemsProcessed(state.iterations() * 256 * 256 * 256);
  }

  void threadArguments(benchmark::internal::Benchmark* benchmark)
  {
    // hardware_concurrency() may return 0 when the count is unknown, hence the lower bound of 1.
    // On a machine with 4 hardware threads the list below becomes 1, 2, 4, 4, so one row appears
    // twice.
    const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (const int field : { 0, 1 })
    {
      for (const int path : { ToolkitEntryPoint, Task, PlainITK, ITKDisplacementField })
      {
        // The matrix setup has no ITK field transform, so this pairing would hand a null transform
        // to the filter. That leaves 3 paths for the matrix and 4 for the field, 28 rows in all.
        if (path == ITKDisplacementField && field == 0)
        {
          continue;
        }
        for (const int threads : { 1, 2, 4, all })
        {
          benchmark->Args({ field, path, threads });
        }
      }
    }
    // The work runs on ITK's worker threads, so the main thread's CPU time would miss much of it;
    // wall-clock time is what shows the scaling.
    benchmark->ArgNames({ "field", "path", "threads" })->Unit(benchmark::kMillisecond)->UseRealTime();
  }
} // namespace

BENCHMARK(mapImage)->Apply(threadArguments);
