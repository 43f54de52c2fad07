// With one thread, the demons library computes exactly the field of a plain ITK multi-resolution
// demons pipeline with the same settings: histogram matching (1024 levels, 7 match points,
// threshold at mean), four pyramid levels of ten iterations each and the per-level threshold, step
// length and gradient type, the first level included. The level-set motion filter of the other
// library takes the same time step however its field is split between threads.

#include "crgDeformableTestSupport.h"

#include "crgITKRaceFreeTimeStepFilter.h"
#include "crgImageRegistrationAlgorithmInterface.h"
#include "crgRegistrationAlgorithmInterface.h"

#include <itkCommand.h>
#include <itkFastSymmetricForcesDemonsRegistrationFilter.h>
#include <itkHistogramMatchingImageFilter.h>
#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIteratorWithIndex.h>
#include <itkLevelSetMotionRegistrationFilter.h>
#include <itkMultiResolutionPDEDeformableRegistration.h>
#include <itkMultiResolutionPyramidImageFilter.h>
#include <itkMultiThreaderBase.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using namespace crg::testing;

namespace
{
  using DemonsFilterType = itk::FastSymmetricForcesDemonsRegistrationFilter<ImageType, ImageType, FieldType>;
  using DriverType = itk::MultiResolutionPDEDeformableRegistration<ImageType, ImageType, FieldType, float>;
  using PyramidType = itk::MultiResolutionPyramidImageFilter<ImageType, ImageType>;

  constexpr double IntensityDifferenceThresholds[4] = {0.01, 0.01, 0.001, 0.001};
  constexpr double MaximumUpdateStepLengths[4] = {10.0, 3.0, 1.0, 0.5};

  FieldType::Pointer runPlainITKDemons(const ImageType* moving, const ImageType* target)
  {
    auto matching = itk::HistogramMatchingImageFilter<ImageType, ImageType, float>::New();
    matching->SetSourceImage(moving);
    matching->SetReferenceImage(target);
    matching->SetNumberOfHistogramLevels(1024);
    matching->SetNumberOfMatchPoints(7);
    matching->SetThresholdAtMeanIntensity(true);
    matching->Update();

    auto demons = DemonsFilterType::New();
    auto driver = DriverType::New();
    driver->SetRegistrationFilter(demons);
    driver->SetMovingImagePyramid(PyramidType::New());
    driver->SetFixedImagePyramid(PyramidType::New());
    driver->SetNumberOfLevels(4);
    DriverType::NumberOfIterationsType iterations(4);
    iterations.Fill(10);
    driver->SetNumberOfIterations(iterations);
    driver->SetFixedImage(target);
    driver->SetMovingImage(matching->GetOutput());

    auto applyLevel = [demons](unsigned int level) {
      if (level < 4)
      {
        demons->SetIntensityDifferenceThreshold(IntensityDifferenceThresholds[level]);
        demons->SetMaximumUpdateStepLength(MaximumUpdateStepLengths[level]);
        demons->SetUseGradientType(DemonsFilterType::GradientType::Symmetric);
      }
    };
    applyLevel(0);
    auto levelCommand = FunctionCommand::New();
    // The driver owns the command: the callback holds the driver without a
    // reference, else neither would ever be freed.
    DriverType* observed = driver.GetPointer();
    levelCommand->setCallback([observed, applyLevel](const itk::Object*, const itk::EventObject&) {
      // The driver has advanced its level counter when it reports the finished level.
      applyLevel(observed->GetCurrentLevel());
    });
    driver->AddObserver(itk::MultiResolutionIterationEvent(), levelCommand);
    driver->Update();
    FieldType::Pointer field = driver->GetOutput();
    field->DisconnectPipeline();
    return field;
  }
} // namespace

TEST(DemonsPlainITKEquivalence, SingleThreadedFieldEqualsPlainPipelineVoxelForVoxel)
{
  if (!headImageAvailable())
  {
    GTEST_SKIP() << "MR head image not installed";
  }
  // Every filter created from here on runs in one thread, so summation orders are fixed.
  itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(1);

  const DeformablePair pair = makeHeadPair(loadHeadImage(4.0), 2.0);

  LoadedAlgorithm loaded = loadAlgorithm("FastSymmetricForcesDemons_MultiRes_default");
  auto& images = loaded.facet<crg::algorithm::facet::ImageRegistrationAlgorithmInterface<ImageType, ImageType>>();
  images.setMovingImage(pair.moving);
  images.setTargetImage(pair.target);
  const RegistrationType::Pointer registration =
    loaded.facet<crg::algorithm::facet::RegistrationAlgorithmInterface<3, 3>>().getRegistration();
  ASSERT_TRUE(registration.IsNotNull());
  const FieldType* algorithmField = inverseKernelField(registration);

  const FieldType::Pointer plainField = runPlainITKDemons(pair.moving, pair.target);

  ASSERT_EQ(algorithmField->GetLargestPossibleRegion(), plainField->GetLargestPossibleRegion());
  EXPECT_EQ(algorithmField->GetOrigin(), plainField->GetOrigin());
  EXPECT_EQ(algorithmField->GetSpacing(), plainField->GetSpacing());
  EXPECT_EQ(algorithmField->GetDirection(), plainField->GetDirection());

  std::size_t differing = 0;
  std::size_t moved = 0;
  itk::ImageRegionConstIterator<FieldType> itAlgorithm(algorithmField, algorithmField->GetLargestPossibleRegion());
  itk::ImageRegionConstIterator<FieldType> itPlain(plainField, algorithmField->GetLargestPossibleRegion());
  for (; !itAlgorithm.IsAtEnd(); ++itAlgorithm, ++itPlain)
  {
    if (itAlgorithm.Get() != itPlain.Get())
    {
      ++differing;
    }
    if (itPlain.Get().GetNorm() > 0.1)
    {
      ++moved;
    }
  }
  EXPECT_EQ(differing, 0u);
  // Not a trivially equal pair of empty fields.
  EXPECT_GT(moved, 1000u);
}

namespace
{
  using LevelSetFilterType = itk::LevelSetMotionRegistrationFilter<ImageType, ImageType, FieldType>;

  /** Level-set motion that counts, in each iteration, the work units whose time step reached the
   * step resolution. Its work units wait for each other (for at most 5 ms) before they return, so
   * that they mark their steps at nearly the same moment. */
  class MarkCountingLevelSetFilter : public LevelSetFilterType
  {
  public:
    using Self = MarkCountingLevelSetFilter;
    using Pointer = itk::SmartPointer<Self>;
    itkNewMacro(Self);

    std::vector<std::size_t> markedPerIteration;
    std::atomic<unsigned int> piecesPerIteration{0};

  protected:
    TimeStepType ThreadedCalculateChange(const ThreadRegionType& region, itk::ThreadIdType workUnit) override
    {
      const TimeStepType step = LevelSetFilterType::ThreadedCalculateChange(region, workUnit);
      const unsigned int generation = _generation.load();
      if (++_arrived == piecesPerIteration.load())
      {
        _arrived = 0;
        ++_generation;
      }
      else
      {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
        while (_generation.load() == generation && std::chrono::steady_clock::now() < giveUp)
        {
          std::this_thread::yield();
        }
      }
      return step;
    }

    TimeStepType ResolveTimeStep(const std::vector<TimeStepType>& steps, const std::vector<bool>& valid) const override
    {
      const_cast<Self*>(this)->markedPerIteration.push_back(
        static_cast<std::size_t>(std::count(valid.begin(), valid.end(), true)));
      // A barrier that timed out leaves late arrivals; the next iteration starts afresh.
      const_cast<Self*>(this)->_arrived = 0;
      return LevelSetFilterType::ResolveTimeStep(steps, valid);
    }

  private:
    std::atomic<unsigned int> _arrived{0};
    std::atomic<unsigned int> _generation{0};
  };

  ImageType::Pointer makeBlob(const ImageType::SizeType& size, double shift)
  {
    auto image = ImageType::New();
    image->SetRegions(size);
    image->Allocate();
    itk::ImageRegionIteratorWithIndex<ImageType> it(image, image->GetLargestPossibleRegion());
    for (; !it.IsAtEnd(); ++it)
    {
      const ImageType::IndexType index = it.GetIndex();
      const double dx = index[0] - 8.0 - shift;
      const double dy = index[1] - 8.0;
      it.Set(static_cast<float>(100.0 * std::exp(-(dx * dx + dy * dy) / 12.0)));
    }
    return image;
  }

  /** Runs `iterations` level-set steps with one work unit per slice, on a thread pool of at least
   * `threads` threads; returns the marks counted in each iteration. */
  template <class TFilter>
  std::vector<std::size_t> countMarks(unsigned int threads, unsigned int workUnits, unsigned int iterations)
  {
    ImageType::SizeType size;
    size[0] = 16;
    size[1] = 16;
    size[2] = workUnits;
    auto filter = TFilter::New();
    filter->SetFixedImage(makeBlob(size, 0.0));
    filter->SetMovingImage(makeBlob(size, 2.0));
    filter->SetNumberOfIterations(iterations);
    // The other test of this program sets one thread as the default; the work units must run side
    // by side.
    filter->GetMultiThreader()->SetMaximumNumberOfThreads(threads);
    filter->SetNumberOfWorkUnits(workUnits);
    filter->piecesPerIteration = workUnits;
    filter->Update();
    return filter->markedPerIteration;
  }
} // namespace

// ITK 5.2 marks the work units that computed a time step in a std::vector<bool>, whose bits the
// work units set concurrently, so a mark (and that unit's step, which may be the smallest) can be
// lost. The registration filters of both libraries resolve their steps from one byte per work unit.
TEST(RaceFreeTimeStep, EveryWorkUnitsStepReachesTheResolutionInEveryIteration)
{
  const unsigned int threads = std::max(4u, std::thread::hardware_concurrency());
  const unsigned int workUnits = std::min(8u, threads);

  const std::vector<std::size_t> marks =
    countMarks<crg::algorithm::itk::RaceFreeTimeStepFilter<MarkCountingLevelSetFilter>>(threads, workUnits, 300);
  ASSERT_EQ(marks.size(), 300u);
  EXPECT_EQ(std::count(marks.begin(), marks.end(), workUnits), 300) << "iterations with every mark";
}
