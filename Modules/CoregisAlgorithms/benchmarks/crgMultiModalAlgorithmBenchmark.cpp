// Run time of each multi-modal algorithm library against a plain ITK pipeline of the same
// configuration (components, defaults, pre-initialization and per-level settings) on the same
// real MR head pair. Both sample with the same fixed seed, so they do the same work and must reach
// the same transform; each benchmark iteration runs both, in alternating order, and reports their
// mean times and the framework's overhead as counters. The libraries measure with the one-pass form
// of ITK's Mattes metric (the same value and derivative), the plain pipeline with ITK's own: the
// overhead counter includes the metric's gain.

#include "crgDeploymentDLLAccess.h"
#include "crgMultiModalTestSupport.h"
#include "crgPreCachedRegistrationKernel.h"
#include "crgSampleCountHelper.h"

#include "itkMatrixOffsetBasedTranslationTransform.h"

#include <itkAffineTransform.h>
#include <itkCenteredTransformInitializer.h>
#include <itkEuler3DTransform.h>
#include <itkLinearInterpolateImageFunction.h>
#include <itkMattesMutualInformationImageToImageMetric.h>
#include <itkMultiResolutionImageRegistrationMethod.h>
#include <itkRegionOfInterestImageFilter.h>
#include <itkRegularStepGradientDescentOptimizer.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace
{
  using namespace crg::testing;

  /** The head and a copy moved by a small rigid transform. */
  struct HeadPair
  {
    ImageType::Pointer target;
    ImageType::Pointer moving;
  };

  // The pair is built at the first call and shared by the benchmarks. compareWithPlainITK asks for
  // it before its loop, so loading and resampling stay out of the measured times.
  const HeadPair& headPair()
  {
    static const HeadPair pair = [] {
      HeadPair result;
      result.target = loadHeadImage(4.0);
      auto transform = itk::Euler3DTransform<double>::New();
      itk::ContinuousIndex<double, 3> index;
      for (unsigned int d = 0; d < 3; ++d)
      {
        // Centre of a voxel grid that starts at index 0: 64 voxels have the indices 0 to 63 and
        // the centre 31.5.
        index[d] = (result.target->GetLargestPossibleRegion().GetSize(d) - 1) / 2.0;
      }
      itk::Point<double, 3> centre;
      result.target->TransformContinuousIndexToPhysicalPoint(index, centre);
      // Without this centre the rotation would turn about the physical origin and could carry the
      // head far out of place.
      transform->SetCenter(centre);
      // Angles in radians; 0.07 is about 4 degrees.
      transform->SetRotation(0.05, -0.04, 0.07);
      itk::Euler3DTransform<double>::OutputVectorType translation;
      translation[0] = 4.0;
      translation[1] = -3.0;
      translation[2] = 5.0;
      transform->SetTranslation(translation);
      result.moving = resampleImage(result.target, transform, result.target);
      return result;
    }();
    return pair;
  }

  /** What the plain pipeline changes per algorithm. */
  struct PlainConfiguration
  {
    // One scale per transform parameter, in the transform's order: 3 for the translation, 6 for
    // the rigid and 12 for the affine transform.
    std::vector<double> levelZeroScales;
    std::vector<double> laterScales;
    /** Factor of the minimum step at every level change. */
    double minimumStepFactor;
    // Share of the moving image's pixels that sets the sample count from the second level on.
    double sampleFraction;
    // Repeats the initialization on the target without its lower third.
    bool headNeckRegion;
  };

  itk::Array<double> toArray(const std::vector<double>& values)
  {
    itk::Array<double> array(static_cast<unsigned int>(values.size()));
    std::copy(values.begin(), values.end(), array.begin());
    return array;
  }

  /** The ITK objects of one registration, wired as the algorithm libraries wire them. */
  /** Seed of the random sampling of both variants. */
  constexpr int SamplingSeed = 20240502;

  // Builds a complete registration from fresh ITK objects, so no state passes from one run to the
  // next, and returns the final parameters. Level 0 runs with the settings made here; the observer
  // changes them before each later level. A setting changed here has to match the library under
  // test, or the comparison of the transforms in compareWithPlainITK fails.
  template <class TTransform>
  typename TTransform::ParametersType runPlainPipeline(const ImageType* moving, const ImageType* target,
                                                       const PlainConfiguration& configuration)
  {
    using MetricType = itk::MattesMutualInformationImageToImageMetric<ImageType, ImageType>;
    using OptimizerType = itk::RegularStepGradientDescentOptimizer;
    using MethodType = itk::MultiResolutionImageRegistrationMethod<ImageType, ImageType>;
    using PyramidType = itk::MultiResolutionPyramidImageFilter<ImageType, ImageType>;

    auto transform = TTransform::New();
    transform->SetIdentity();
    auto metric = MetricType::New();
    metric->SetNumberOfHistogramBins(30);
    // The coarsest level uses every pixel. Random sampling, and with it the seed, matters after
    // the observer has switched this off.
    metric->SetUseAllPixels(true);
    metric->ReinitializeSeed(SamplingSeed);
    metric->UseExplicitPDFDerivativesOn();
    auto optimizer = OptimizerType::New();
    optimizer->SetScales(toArray(configuration.levelZeroScales));
    optimizer->SetMaximumStepLength(3.0);
    optimizer->SetMinimumStepLength(0.5);
    optimizer->SetNumberOfIterations(200);
    // The step shrinks by this factor when the gradient turns back. From 3.0, eight reductions
    // give about 0.503 and the ninth about 0.403, which is below the minimum of 0.5 and ends the
    // level.
    optimizer->SetRelaxationFactor(0.8);
    optimizer->SetGradientMagnitudeTolerance(0.0001);
    // ITK's Mattes metric returns the negative mutual information, so a better match is a smaller
    // value.
    optimizer->SetMaximize(false);

    auto method = MethodType::New();
    method->SetMetric(metric);
    method->SetOptimizer(optimizer);
    method->SetTransform(transform);
    method->SetInterpolator(itk::LinearInterpolateImageFunction<ImageType, double>::New());
    method->SetMovingImagePyramid(PyramidType::New());
    method->SetFixedImagePyramid(PyramidType::New());
    method->SetFixedImage(target);
    method->SetMovingImage(moving);
    method->SetFixedImageRegion(target->GetBufferedRegion());
    // Rows are levels and columns are dimensions: the images are shrunk by 4, then 2, then used at
    // full size. Passing the schedules also sets the number of levels.
    MethodType::ScheduleType schedule(3, 3);
    for (unsigned int d = 0; d < 3; ++d)
    {
      schedule(0, d) = 4;
      schedule(1, d) = 2;
      schedule(2, d) = 1;
    }
    method->SetSchedules(schedule, schedule);

    using InitializerType = itk::CenteredTransformInitializer<TTransform, ImageType, ImageType>;
    auto initializer = InitializerType::New();
    initializer->SetMovingImage(moving);
    initializer->SetFixedImage(target);
    initializer->SetTransform(transform);
    // Aligns the geometric centres of the images instead of their centres of mass.
    initializer->GeometryOn();
    initializer->InitializeTransform();
    if (configuration.headNeckRegion)
    {
      // Equal slice counts: the target is the head-neck image; leave out its lower third.
      auto region = target->GetLargestPossibleRegion();
      const auto slices = region.GetSize(2);
      // Integer division rounds down. With 64 slices the region starts 21 slices in and has 128 /
      // 3 = 42 slices, so it covers 21 to 62 and stays inside the image.
      region.SetIndex(2, region.GetIndex(2) + static_cast<itk::IndexValueType>(slices / 3));
      region.SetSize(2, 2 * slices / 3);
      auto regionFilter = itk::RegionOfInterestImageFilter<ImageType, ImageType>::New();
      regionFilter->SetInput(target);
      regionFilter->SetRegionOfInterest(region);
      regionFilter->Update();
      // Sets centre and translation again from the cropped target, replacing the values of the
      // first initialization.
      auto second = InitializerType::New();
      second->SetMovingImage(moving);
      second->SetFixedImage(regionFilter->GetOutput());
      second->SetTransform(transform);
      second->GeometryOn();
      second->InitializeTransform();
    }
    // Must follow the initializers, whose translation is the starting point. The centre is not one
    // of the optimized parameters and stays in the transform.
    method->SetInitialTransformParameters(transform->GetParameters());

    // Computed once from the full-size moving image, so both later levels ask for the same number
    // of samples.
    const itk::SizeValueType samples = crg::algorithm::computeSampleCount(
      configuration.sampleFraction, moving->GetLargestPossibleRegion().GetNumberOfPixels());
    auto levelCommand = FunctionCommand::New();
    // The lambda refers to the local objects, which is valid because Update runs before this
    // function returns. Capturing the method by reference also avoids a cycle in which the method
    // would own its observer and the observer the method.
    levelCommand->setCallback([&](const itk::Object*, const itk::EventObject& event) {
      // ITK sends this event before each level, the first included, and level 0 has to keep the
      // settings made above.
      if (!itk::MultiResolutionIterationEvent().CheckEvent(&event) || method->GetCurrentLevel() == 0)
      {
        return;
      }
      // Reads the step at which the previous level ended, before the optimizer's next start resets
      // it to the maximum. A level that ended at 0.403 gives a new maximum of about 0.805.
      optimizer->SetMaximumStepLength(2.0 * optimizer->GetCurrentStepLength());
      // The factor accumulates over the levels: 0.1 leads from 0.5 to 0.05 and then 0.005, while
      // 0.05 leads to 0.025 and 0.00125.
      optimizer->SetMinimumStepLength(optimizer->GetMinimumStepLength() * configuration.minimumStepFactor);
      optimizer->SetScales(toArray(configuration.laterScales));
      metric->SetUseAllPixels(false);
      metric->SetNumberOfFixedImageSamples(samples);
    });
    method->AddObserver(itk::MultiResolutionIterationEvent(), levelCommand);
    method->Update();
    return method->GetLastTransformParameters();
  }

  // Three angles, then three translations. The optimizer divides the gradient by the scales, so a
  // large scale holds a parameter back: angles are damped 100000 times more than translations at
  // level 0 and 1000 times more later.
  const std::vector<double> rigidHead = {10, 10, 10, 0.0001, 0.0001, 0.0001};
  const std::vector<double> rigidLater = {1, 1, 1, 0.001, 0.001, 0.001};
  // The nine matrix elements take the place of the angles, followed by the three translations.
  const std::vector<double> affineZero = {10, 10, 10, 10, 10, 10, 10, 10, 10, 0.0001, 0.0001, 0.0001};
  const std::vector<double> affineLater = {1, 1, 1, 1, 1, 1, 1, 1, 1, 0.001, 0.001, 0.001};

  using ParametersType = itk::OptimizerParameters<double>;

  // Takes a new instance from the opened library for each run, so that a registration computed
  // earlier cannot be reused. Creating the instance is therefore part of the measured time.
  ParametersType runFramework(const LoadedAlgorithm& library, const HeadPair& pair)
  {
    LoadedAlgorithm instance{library.handle, crg::deployment::getRegistrationAlgorithm(library.handle)};
    // Has to happen before the registration is computed, since both variants must draw the same
    // samples.
    instance.metric()->ReinitializeSeed(SamplingSeed);
    instance.setImages(pair.moving, pair.target);
    const auto registration = instance.getRegistration();
    // ITK's transform maps target points to moving points, which is the inverse direction of the
    // registration. Its parameters are thus found in the inverse kernel and can be compared
    // directly with those of the plain pipeline.
    const auto* kernel =
      dynamic_cast<const crg::core::PreCachedRegistrationKernel<3, 3>*>(registration->getInverseMapping());
    return kernel->getTransformModel()->GetParameters();
  }

  // Runs both variants in each iteration, times them separately and stops with an error if their
  // transforms differ. The benchmark's own time covers both runs together, so the separate figures
  // are found in the counters.
  template <class TTransform>
  void compareWithPlainITK(benchmark::State& state, const std::string& libraryName,
                           const PlainConfiguration& configuration)
  {
    const HeadPair& pair = headPair();
    const LoadedAlgorithm library = loadAlgorithm(libraryName);
    using Clock = std::chrono::steady_clock;
    double frameworkSeconds = 0.0;
    double plainSeconds = 0.0;
    // Flipped after each iteration, so that neither variant always profits from caches warmed by
    // the other.
    bool plainFirst = false;
    for (auto _ : state)
    {
      ParametersType frameworkResult;
      typename TTransform::ParametersType plainResult;
      auto timeFramework = [&] {
        const auto start = Clock::now();
        frameworkResult = runFramework(library, pair);
        frameworkSeconds += std::chrono::duration<double>(Clock::now() - start).count();
      };
      auto timePlain = [&] {
        const auto start = Clock::now();
        plainResult = runPlainPipeline<TTransform>(pair.moving, pair.target, configuration);
        plainSeconds += std::chrono::duration<double>(Clock::now() - start).count();
      };
      if (plainFirst)
      {
        timePlain();
        timeFramework();
      }
      else
      {
        timeFramework();
        timePlain();
      }
      plainFirst = !plainFirst;
      // The sizes are compared first, which keeps the loop from reading past the end of the
      // framework's result.
      bool equal = frameworkResult.Size() == plainResult.Size();
      for (unsigned int i = 0; equal && i < plainResult.Size(); ++i)
      {
        // The tolerance is absolute near zero and relative for large values: 1e-9 for a parameter
        // of 0 and 6e-9 for one of 5.
        equal = std::abs(frameworkResult[i] - plainResult[i]) <= 1e-9 * (1.0 + std::abs(plainResult[i]));
      }
      if (!equal)
      {
        // Times of runs with different results would not be comparable, so the function returns
        // before it sets the counters.
        state.SkipWithError("framework and plain pipeline reached different transforms");
        return;
      }
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["framework_ms"] = 1000.0 * frameworkSeconds / runs;
    state.counters["plainITK_ms"] = 1000.0 * plainSeconds / runs;
    // Relative to the plain pipeline: 1.1 s against 1.0 s gives 10, and a faster framework gives a
    // negative number.
    state.counters["overhead_%"] = 100.0 * (frameworkSeconds - plainSeconds) / plainSeconds;
  }

  // The values follow the member order: scales for level 0, later scales, minimum step factor,
  // sample fraction, region. The scale vectors must stay defined above, because objects in one
  // source file are initialized in order of definition.
  const PlainConfiguration headConfiguration{rigidHead, rigidLater, 0.05, 0.15, true};
  // Differs from the head-neck configuration in the missing second initialization alone.
  const PlainConfiguration slabbedConfiguration{rigidHead, rigidLater, 0.05, 0.15, false};
  const PlainConfiguration rigidConfiguration{rigidHead, rigidLater, 0.1, 0.15, false};
  // Equal scales on each level, since there are no angles to balance against the translations.
  const PlainConfiguration translationConfiguration{{1, 1, 1}, {1, 1, 1}, 0.1, 0.15, false};
  const PlainConfiguration affineConfiguration{affineZero, affineLater, 0.1, 0.3, false};
  // This and the two functions below fix the transform type. The benchmark macro takes a function
  // name, and the comma in a template argument list would split it into two macro arguments.
  void compareRigid(benchmark::State& state, const std::string& library, const PlainConfiguration& configuration)
  {
    compareWithPlainITK<itk::Euler3DTransform<double>>(state, library, configuration);
  }

  void compareTranslation(benchmark::State& state, const std::string& library,
                          const PlainConfiguration& configuration)
  {
    compareWithPlainITK<itk::MatrixOffsetBasedTranslationTransform<double, 3>>(state, library, configuration);
  }

  void compareAffine(benchmark::State& state, const std::string& library, const PlainConfiguration& configuration)
  {
    compareWithPlainITK<itk::AffineTransform<double, 3>>(state, library, configuration);
  }
} // namespace

// The minimum time is in seconds. The framework repeats the iterations until it is reached, and
// one iteration is a framework run plus a plain run.
BENCHMARK_CAPTURE(compareRigid, rigid_headNeck,
                  std::string("MultiModal_rigid_headNeck"), headConfiguration)
  ->Unit(benchmark::kMillisecond)
  ->MinTime(4.0);
BENCHMARK_CAPTURE(compareRigid, rigid_slabbedHead,
                  std::string("MultiModal_rigid_slabbedHead"), slabbedConfiguration)
  ->Unit(benchmark::kMillisecond)
  ->MinTime(4.0);
BENCHMARK_CAPTURE(compareRigid, rigid_default,
                  std::string("MultiModal_rigid_default"), rigidConfiguration)
  ->Unit(benchmark::kMillisecond)
  ->MinTime(4.0);
BENCHMARK_CAPTURE(compareTranslation, translation_default,
                  std::string("MultiModal_translation_default"), translationConfiguration)
  ->Unit(benchmark::kMillisecond)
  ->MinTime(4.0);
// Twelve parameters and twice the sample fraction of the other configurations.
BENCHMARK_CAPTURE(compareAffine, affine_default,
                  std::string("MultiModal_affine_default"), affineConfiguration)
  ->Unit(benchmark::kMillisecond)
  ->MinTime(4.0);
