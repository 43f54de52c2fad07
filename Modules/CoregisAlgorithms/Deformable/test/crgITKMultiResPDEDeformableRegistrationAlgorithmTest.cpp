// The PDE deformable templates (single- and multi-resolution) through the demons algorithm class
// with a test identity: run protocol and announcements, histogram matching, input checks,
// properties, interim registrations, level handling, stop requests and outdating.

#include "crgDeformableTestSupport.h"

#include "crgAlgorithmEvents.h"
#include "crgAlgorithmException.h"
#include "crgAlgorithmState.h"
#include "crgFieldRepresentationDescriptor.h"
#include "crgITKFastSymmetricForcesDemonsMultiResRegistrationAlgorithm.h"

#include <itkHistogramMatchingImageFilter.h>
#include <itkImageRegionConstIterator.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <sstream>
#include <thread>

using namespace crg::testing;

namespace
{
  using DemonsAlgorithmType =
    crg::algorithm::boxed::ITKFastSymmetricForcesDemonsMultiResRegistrationAlgorithm<ImageType,
                                                                                     DeformableTestUIDPolicy>;
  using ProbeType = AlgorithmProbe<DemonsAlgorithmType>;
  using AlgorithmState = crg::algorithm::AlgorithmState;
  using DescriptorType = crg::core::FieldRepresentationDescriptor<3>;

  // Every test starts from a fresh probe whose target is its moving image warped by a known smooth
  // field, so there is a real deformation to find. The helpers work on whatever probe the member
  // algorithm holds at the time; tests that need untouched defaults put a new one there and set
  // the images again.
  class ITKMultiResPDEDeformableRegistrationAlgorithmTest : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      moving = makeBlobImage(32);
      // The order matters: the field is built from the moving image, and the target is then the
      // moving image warped by that field.
      knownField = makeSmoothField(moving, 1.5);
      target = warpImage(moving, knownField);
      algorithm = ProbeType::New();
      algorithm->setMovingImage(moving);
      algorithm->setTargetImage(target);
    }

    /** Runs the algorithm; events of the run are recorded. */
    RegistrationType::Pointer determine()
    {
      return algorithm->getRegistration();
    }

    /** The description of the exception a determination raises (empty when none is raised). */
    std::string determinationFailure()
    {
      // Only AlgorithmException becomes a text here. An exception of an unrelated type passes
      // through and fails the test, so a toolkit error cannot be mistaken for a refused input.
      try
      {
        algorithm->getRegistration();
      }
      catch (const crg::algorithm::AlgorithmException& e)
      {
        return e.GetDescription();
      }
      return std::string();
    }

    // The text contains the address of the probe held right now. Build it while the probe that
    // raised the exception is still the member, because a replaced probe has another address and
    // the comparison would fail.
    std::string expectedDescription(const std::string& message) const
    {
      std::ostringstream text;
      text << "Exception: ITKFastSymmetricForcesDemonsMultiResRegistrationAlgorithm("
           << static_cast<const void*>(algorithm.GetPointer()) << "): " << message;
      return text.str();
    }

    ImageType::Pointer moving;
    ImageType::Pointer target;
    // Serves to produce the target in SetUp. The tests check protocol, settings and state, and do
    // not measure how closely a result recovers this field.
    FieldType::Pointer knownField;
    ProbeType::Pointer algorithm;
  };

  // Asks for the entries recorded under the plain event name, which keeps iteration and level
  // comments out of the list of announcements.
  std::vector<std::string> plainAnnouncements(const EventRecorder& recorder)
  {
    return recorder.comments("AlgorithmEvent");
  }
} // namespace

TEST_F(ITKMultiResPDEDeformableRegistrationAlgorithmTest, AnnouncesPreparationStepsInOrder)
{
  // Attached before the determination, because the announcements compared below are sent from its
  // very start.
  EventRecorder recorder;
  recorder.attach(algorithm);
  ASSERT_TRUE(determine().IsNotNull());
  // The lists are compared whole, so an added, dropped or reordered announcement fails the test.
  // The threshold flag appears as a digit: true gives "Threshold: 1", false gives "Threshold: 0".
  const std::vector<std::string> expected = {"Registration is outdated. Redetermine registration.",
                                             "Transfer cached MetaProperties.",
                                             "Initializing registration components.",
                                             "Initializing PDE deformable registration method.",
                                             "Initializing/Preparing input data.",
                                             "Match histograms of images. Threshold: 1; histogram levels: 1024; "
                                             "match points: 7",
                                             "Pass resolution level count to itk registration method.",
                                             "Passing input data to internal algorithm.",
                                             "Connect images to itk multi res PDE registration filter.",
                                             "Finalizing initialization..."};
  EXPECT_EQ(plainAnnouncements(recorder), expected);

  // The protocol around them: state events, then one start, stop and finalization each.
  std::vector<std::string> protocol;
  for (const auto& entry : recorder.entries())
  {
    // Drops announcements, progress, level and state change events as well as wrapped filter
    // events, which come between the protocol events. Wrapped events are recognised by the start
    // of their name, the others by the full name.
    if (entry.name != "AlgorithmEvent" && entry.name != "AlgorithmIterationEvent" &&
        entry.name != "AlgorithmResolutionLevelEvent" && entry.name != "AlgorithmStateChangeEvent" &&
        !startsWith(entry.name, "AlgorithmWrapperEvent"))
    {
      protocol.push_back(entry.name);
    }
  }
  const std::vector<std::string> expectedProtocol = {"InitializingAlgorithmEvent", "StartingAlgorithmEvent",
                                                     "StoppedAlgorithmEvent", "FinalizingAlgorithmEvent",
                                                     "FinalizedAlgorithmEvent"};
  EXPECT_EQ(protocol, expectedProtocol);
  // Filter events are forwarded wrapped.
  bool wrapped = false;
  for (const auto& entry : recorder.entries())
  {
    if (startsWith(entry.name, "AlgorithmWrapperEvent") && entry.comment == "internal registration method event")
    {
      wrapped = true;
    }
  }
  EXPECT_TRUE(wrapped);
  EXPECT_EQ(algorithm->getCurrentState(), AlgorithmState::Finalized);
}

TEST_F(ITKMultiResPDEDeformableRegistrationAlgorithmTest, HistogramMatchingFollowsItsSettings)
{
  // One row per setting. The empty announcement of the last row is never compared with a comment;
  // that row expects a count of zero instead.
  struct MatchingCase
  {
    bool match;
    bool threshold;
    unsigned int levels;
    unsigned int points;
    std::string announcement;
  };
  const MatchingCase cases[] = {
    {true, true, 1024, 7, "Match histograms of images. Threshold: 1; histogram levels: 1024; match points: 7"},
    {true, false, 256, 5, "Match histograms of images. Threshold: 0; histogram levels: 256; match points: 5"},
    {false, true, 1024, 7, ""},
  };
  for (const auto& matchingCase : cases)
  {
    SCOPED_TRACE(matchingCase.announcement);
    // A new probe for each row keeps the settings and the result of the previous row out of this
    // one. The images are shared by all rows.
    algorithm = ProbeType::New();
    algorithm->setMovingImage(moving);
    algorithm->setTargetImage(target);
    ASSERT_TRUE(setPropertyValue(*algorithm, "MatchHistograms", matchingCase.match));
    ASSERT_TRUE(setPropertyValue(*algorithm, "ThresholdAtMeanIntensity", matchingCase.threshold));
    ASSERT_TRUE(setPropertyValue(*algorithm, "NumberOfHistogramLevels", matchingCase.levels));
    ASSERT_TRUE(setPropertyValue(*algorithm, "NumberOfHistogramMatchPoints", matchingCase.points));
    // One iteration is enough, since the rows differ in how the input is prepared and not in how
    // far the registration gets.
    ASSERT_TRUE(setPropertyValue<unsigned long>(*algorithm, "NumberOfIterations", 1));
    EventRecorder recorder;
    recorder.attach(algorithm);
    ASSERT_TRUE(determine().IsNotNull());

    std::size_t histogramAnnouncements = 0;
    for (const auto& comment : plainAnnouncements(recorder))
    {
      if (startsWith(comment, "Match histograms"))
      {
        ++histogramAnnouncements;
        EXPECT_EQ(comment, matchingCase.announcement);
      }
    }
    EXPECT_EQ(histogramAnnouncements, matchingCase.match ? 1u : 0u);

    // These are comparisons of pointers, not of voxels: the target must be passed on as the very
    // object that was set, and so must the moving image when matching is off.
    const ImageType::ConstPointer internalMoving = algorithm->getInternalMovingImage();
    EXPECT_EQ(algorithm->getInternalTargetImage(), ImageType::ConstPointer(target));
    if (!matchingCase.match)
    {
      EXPECT_EQ(internalMoving, ImageType::ConstPointer(moving));
      continue;
    }
    // The filter received the matched copy, equal to ITK's filter run directly; the input stays.
    EXPECT_NE(internalMoving, ImageType::ConstPointer(moving));
    auto matching = itk::HistogramMatchingImageFilter<ImageType, ImageType, float>::New();
    matching->SetSourceImage(moving);
    matching->SetReferenceImage(target);
    matching->SetNumberOfHistogramLevels(matchingCase.levels);
    matching->SetNumberOfMatchPoints(matchingCase.points);
    matching->SetThresholdAtMeanIntensity(matchingCase.threshold);
    matching->Update();
    // Both iterators walk the region of the internal image, so they stay on the same voxel. The
    // comparison is exact, as the same filter with the same settings ran on the same images.
    itk::ImageRegionConstIterator<ImageType> itInternal(internalMoving, internalMoving->GetLargestPossibleRegion());
    itk::ImageRegionConstIterator<ImageType> itDirect(matching->GetOutput(), internalMoving->GetLargestPossibleRegion());
    std::size_t differing = 0;
    for (; !itInternal.IsAtEnd(); ++itInternal, ++itDirect)
    {
      differing += (itInternal.Get() != itDirect.Get()) ? 1 : 0;
    }
    EXPECT_EQ(differing, 0u);
  }
}

TEST_F(ITKMultiResPDEDeformableRegistrationAlgorithmTest, PreparationRefusesMissingOrMismatchingInputs)
{
  // A first successful run provides a result, so that the cases below can show that a refused
  // preparation leaves it in place. One iteration keeps this short.
  ASSERT_TRUE(setPropertyValue<unsigned long>(*algorithm, "NumberOfIterations", 1));
  const RegistrationType::Pointer previous = determine();
  ASSERT_TRUE(previous.IsNotNull());

  auto representationOf = [](const ImageType* image) -> DescriptorType::Pointer {
    return crg::core::createFieldRepresentation(*image);
  };
  // Starts from the description of the image itself and changes a single matrix entry, so the
  // direction is the one thing that can cause the refusal.
  auto withDirectionEntry = [&](const ImageType* image, double value) {
    DescriptorType::Pointer descriptor = representationOf(image);
    DescriptorType::DirectionType direction = descriptor->getDirection();
    direction[2][2] = value;
    descriptor->setDirection(direction);
    return descriptor;
  };
  // NaN compares unequal to everything, itself included, and a test of the form "difference >
  // tolerance" is false for it. A check written that way would accept this origin, which is why it
  // has its own case.
  auto withNaNOrigin = [&](const ImageType* image) {
    DescriptorType::Pointer descriptor = representationOf(image);
    DescriptorType::PointType origin = descriptor->getOrigin();
    origin[0] = std::numeric_limits<double>::quiet_NaN();
    descriptor->setOrigin(origin);
    return descriptor;
  };

  struct CheckCase
  {
    std::string name;
    std::function<void()> breakInputs;
    std::string message;
  };
  const std::vector<CheckCase> cases = {
    {"no moving image", [&] { algorithm->setMovingImage(nullptr); }, "Cannot start algorithm; no moving image."},
    {"no target image", [&] { algorithm->setTargetImage(nullptr); }, "Cannot start algorithm; no target image."},
    {"target direction differs",
     [&] { algorithm->setTargetRepresentation(withDirectionEntry(target, 0.5)); },
     "Cannot start algorithm; user defined target representation does not match the target image."},
    {"target origin NaN", [&] { algorithm->setTargetRepresentation(withNaNOrigin(target)); },
     "Cannot start algorithm; user defined target representation does not match the target image."},
    {"moving direction differs",
     [&] { algorithm->setMovingRepresentation(withDirectionEntry(moving, -1.0)); },
     "Cannot start algorithm; user defined moving representation does not match the moving image."},
  };
  for (const auto& checkCase : cases)
  {
    SCOPED_TRACE(checkCase.name);
    // Restores valid images and removes both user defined representations before one input is
    // broken. Without this, the fault of the previous case would still be there and its message
    // could appear instead of the expected one.
    algorithm->setMovingImage(moving);
    algorithm->setTargetImage(target);
    algorithm->setMovingRepresentation(nullptr);
    algorithm->setTargetRepresentation(nullptr);
    checkCase.breakInputs();
    // An input set anew (or missing) outdates the result; the failing preparation keeps it.
    EXPECT_TRUE(algorithm->registrationIsOutdated());
    EXPECT_EQ(determinationFailure(), expectedDescription(checkCase.message));
    EXPECT_EQ(algorithm->getCurrentState(), AlgorithmState::Pending);
    // The stored registration is read after the refusal and must be the same object as before the
    // loop, although it is reported as outdated.
    EXPECT_EQ(algorithm->doGetRegistration(), previous);
  }

  // Representations equal to the images pass.
  algorithm->setMovingImage(moving);
  algorithm->setTargetImage(target);
  // Both representations are set anew here; the last case of the loop left a moving representation
  // that does not match.
  algorithm->setMovingRepresentation(representationOf(moving));
  algorithm->setTargetRepresentation(representationOf(target));
  EXPECT_EQ(determinationFailure(), "");
}

TEST_F(ITKMultiResPDEDeformableRegistrationAlgorithmTest, PropertiesReachFilterAndMembers)
{
  // The eleven template properties lead the descriptions.
  const std::vector<std::pair<std::string, const std::type_info*>> templateInfos = {
    {"MatchHistograms", &typeid(bool)},
    {"ThresholdAtMeanIntensity", &typeid(bool)},
    {"NumberOfHistogramLevels", &typeid(unsigned int)},
    {"NumberOfHistogramMatchPoints", &typeid(unsigned int)},
    {"NumberOfIterations", &typeid(unsigned long)},
    {"MaximumKernelWidth", &typeid(unsigned int)},
    {"MaximumKernelError", &typeid(double)},
    {"SmoothDisplacementField", &typeid(bool)},
    {"DisplacementFieldStandardDeviations", &typeid(double)},
    {"SmoothUpdateField", &typeid(bool)},
    {"UpdateFieldStandardDeviations", &typeid(double)}};
  const auto infos = algorithm->getPropertyInfos();
  // The algorithm may have more properties after these, so only a lower bound is required. It is
  // an ASSERT because the loop below indexes the list by position.
  ASSERT_GE(infos.size(), templateInfos.size());
  for (std::size_t i = 0; i < templateInfos.size(); ++i)
  {
    EXPECT_EQ(infos[i]->getName(), templateInfos[i].first);
    EXPECT_EQ(infos[i]->getTypeInfo(), *templateInfos[i].second) << templateInfos[i].first;
    EXPECT_TRUE(infos[i]->isReadable());
    EXPECT_TRUE(infos[i]->isWritable());
  }

  // Defaults: the template's own and the filter's.
  auto* filter = algorithm->getInternalRegistrationFilter();
  EXPECT_TRUE(propertyValue<bool>(*algorithm, "MatchHistograms"));
  EXPECT_TRUE(propertyValue<bool>(*algorithm, "ThresholdAtMeanIntensity"));
  EXPECT_EQ(propertyValue<unsigned int>(*algorithm, "NumberOfHistogramLevels"), 1024u);
  EXPECT_EQ(propertyValue<unsigned int>(*algorithm, "NumberOfHistogramMatchPoints"), 7u);
  EXPECT_EQ(propertyValue<unsigned long>(*algorithm, "NumberOfIterations"), 10ul);
  // These defaults are compared with the filter's own getters and not with fixed numbers, so the
  // test holds whatever defaults the toolkit chooses.
  EXPECT_EQ(propertyValue<unsigned int>(*algorithm, "MaximumKernelWidth"), filter->GetMaximumKernelWidth());
  EXPECT_EQ(propertyValue<double>(*algorithm, "MaximumKernelError"), filter->GetMaximumError());
  EXPECT_EQ(propertyValue<bool>(*algorithm, "SmoothDisplacementField"), filter->GetSmoothDisplacementField());
  EXPECT_EQ(propertyValue<bool>(*algorithm, "SmoothUpdateField"), filter->GetSmoothUpdateField());

  // Writes reach the filter; one standard deviation sets all three axes.
  struct WriteCase
  {
    std::string name;
    double value;
    std::function<bool()> reachedFilter;
  };
  algorithm->doSetProperty("DisplacementFieldStandardDeviations", crg::core::MetaProperty<double>::New(2.0));
  for (unsigned int d = 0; d < 3; ++d)
  {
    EXPECT_EQ(filter->GetStandardDeviations()[d], 2.0);
  }
  // Reading turns the three axes back into one number: writing 2.0 sets (2.0, 2.0, 2.0) in the
  // filter and reads as 2.0 again.
  EXPECT_EQ(propertyValue<double>(algorithm->doGetProperty("DisplacementFieldStandardDeviations"), "sd"), 2.0);
  // The value differs from the 2.0 written above, so a write that went to the deviations of the
  // other field would be noticed.
  algorithm->doSetProperty("UpdateFieldStandardDeviations", crg::core::MetaProperty<double>::New(0.75));
  for (unsigned int d = 0; d < 3; ++d)
  {
    EXPECT_EQ(filter->GetUpdateFieldStandardDeviations()[d], 0.75);
  }
  algorithm->doSetProperty("MaximumKernelWidth", crg::core::MetaProperty<unsigned int>::New(12u));
  EXPECT_EQ(filter->GetMaximumKernelWidth(), 12u);
  algorithm->doSetProperty("MaximumKernelError", crg::core::MetaProperty<double>::New(0.25));
  EXPECT_EQ(filter->GetMaximumError(), 0.25);
  algorithm->doSetProperty("SmoothUpdateField", crg::core::MetaProperty<bool>::New(true));
  EXPECT_TRUE(filter->GetSmoothUpdateField());
  // The histogram settings belong to the matching step and not to the registration filter, so the
  // value is read back through the property itself.
  algorithm->doSetProperty("NumberOfHistogramLevels", crg::core::MetaProperty<unsigned int>::New(64u));
  EXPECT_EQ(propertyValue<unsigned int>(algorithm->doGetProperty("NumberOfHistogramLevels"), "levels"), 64u);
  // The multi-resolution template keeps its own iteration count, not the filter's.
  algorithm->doSetProperty("NumberOfIterations", crg::core::MetaProperty<unsigned long>::New(25ul));
  EXPECT_EQ(propertyValue<unsigned long>(algorithm->doGetProperty("NumberOfIterations"), "iterations"), 25ul);

  // Unknown names: nothing read, nothing changed.
  EXPECT_TRUE(algorithm->doGetProperty("NoSuchProperty").IsNull());
  // The printed value without the first line (which names the object's address).
  auto valueText = [this](const std::string& name) {
    // Everything from the first line break on is kept. The printed text must contain one:
    // otherwise find returns npos and substr throws std::out_of_range.
    std::ostringstream value;
    algorithm->doGetProperty(name)->Print(value);
    return value.str().substr(value.str().find('\n'));
  };
  std::vector<std::string> before;
  // The snapshot has no names, only positions. The second loop pairs its values by index and so
  // relies on getPropertyInfos giving the same order both times.
  for (const auto& info : algorithm->getPropertyInfos())
  {
    before.push_back(valueText(info->getName()));
  }
  algorithm->doSetProperty("NoSuchProperty", crg::core::MetaProperty<double>::New(3.0));
  // Property names are case sensitive. The value false is the opposite of the default true, so a
  // lookup that ignored case would show up as a changed text.
  algorithm->doSetProperty("matchhistograms", crg::core::MetaProperty<bool>::New(false));
  std::size_t index = 0;
  for (const auto& info : algorithm->getPropertyInfos())
  {
    EXPECT_EQ(valueText(info->getName()), before[index++]) << info->getName();
  }
  EXPECT_FALSE(setPropertyValue<double>(*algorithm, "NoSuchProperty", 1.0));
}

TEST_F(ITKMultiResPDEDeformableRegistrationAlgorithmTest, InterimRegistrationsCarryCopiesOfTheCurrentField)
{
  // Prepared but not run: there is no iterated field yet, so no interim registration can be given.
  algorithm->prepareAlgorithm();
  EXPECT_TRUE(algorithm->getInterimRegistration().IsNull());

  algorithm = ProbeType::New();
  algorithm->setMovingImage(moving);
  algorithm->setTargetImage(target);
  unsigned int checkedIterations = 0;
  // Counts the level events at which no interim registration was available. With four levels, and
  // one event for each, the expected sum is 4.
  unsigned int nullAfterLevels = 0;
  EventRecorder recorder;
  // The callback runs inside determine(), while the run is in progress. A failed ASSERT in it
  // leaves only the callback; the failure is recorded and the run goes on.
  recorder.attach(algorithm, [&](const EventRecorder::Entry& entry) {
    if (entry.name == "AlgorithmResolutionLevelEvent")
    {
      // A new level has not iterated yet.
      nullAfterLevels += algorithm->getInterimRegistration().IsNull() ? 1 : 0;
      return;
    }
    if (entry.name != "AlgorithmIterationEvent")
    {
      return;
    }
    const RegistrationType::Pointer interim = algorithm->getInterimRegistration();
    ASSERT_TRUE(interim.IsNotNull());
    EXPECT_EQ(interim->getTags().at("AlgorithmUID"), DeformableTestUIDPolicy::createUID()->toStr());
    const FieldType* interimField = inverseKernelField(interim);
    const FieldType* liveField = algorithm->getInternalRegistrationFilter()->GetOutput();
    // The interim registration must own a separate field, because the filter's live output goes on
    // changing with the following iterations. The voxel comparison below then shows that the copy
    // was taken from the current state.
    EXPECT_NE(interimField, liveField);
    // Both iterators below use the region of the interim field, so the regions must agree before
    // the live field is walked with it.
    ASSERT_EQ(interimField->GetBufferedRegion(), liveField->GetBufferedRegion());
    EXPECT_EQ(interimField->GetSpacing(), liveField->GetSpacing());
    itk::ImageRegionConstIterator<FieldType> itInterim(interimField, interimField->GetBufferedRegion());
    itk::ImageRegionConstIterator<FieldType> itLive(liveField, interimField->GetBufferedRegion());
    bool equal = true;
    for (; !itInterim.IsAtEnd(); ++itInterim, ++itLive)
    {
      equal = equal && itInterim.Get() == itLive.Get();
    }
    EXPECT_TRUE(equal);
    ASSERT_NE(interim->getDirectMapping(), nullptr);
    ++checkedIterations;
  });
  ASSERT_TRUE(determine().IsNotNull());
  // More than four checks over four levels mean that at least one level was checked in more than
  // one iteration.
  EXPECT_GT(checkedIterations, 4u);
  EXPECT_EQ(nullAfterLevels, 4u);
}

TEST_F(ITKMultiResPDEDeformableRegistrationAlgorithmTest, QueriesFromAnotherThreadDuringTheRunAreServed)
{
  // Another thread asks continuously while the filter computes; every answer is complete and the
  // run ends as usual.
  std::atomic<bool> running{true};
  // Written by the observer thread and read by the test thread, hence atomic. The observer just
  // counts, and the expectations are evaluated after it has ended.
  std::atomic<unsigned int> interimCount{0};
  std::atomic<unsigned int> brokenInterims{0};
  std::atomic<unsigned int> valueCount{0};
  std::thread observer([&] {
    while (running)
    {
      const RegistrationType::Pointer interim = algorithm->getInterimRegistration();
      // Null is a valid answer, for example before the first iteration, and is not counted as
      // broken. The local pointer keeps the registration, and with it the field, alive during the
      // check.
      if (interim.IsNotNull())
      {
        const FieldType* field = inverseKernelField(interim);
        if (field->GetBufferPointer() == nullptr || field->GetBufferedRegion().GetNumberOfPixels() == 0)
        {
          ++brokenInterims;
        }
        ++interimCount;
      }
      if (!algorithm->getCurrentOptimizerValue().empty())
      {
        ++valueCount;
      }
      // The answers of these three are not looked at; they are called to run alongside the
      // computing filter.
      algorithm->getCurrentIteration();
      algorithm->getMaxIterations();
      algorithm->getCurrentLevel();
    }
  });
  ASSERT_TRUE(setPropertyValue<unsigned long>(*algorithm, "NumberOfIterations", 20));
  const RegistrationType::Pointer registration = determine();
  // The flag must be cleared before the join, since the observer loops until it sees false and the
  // join would otherwise never return. After the join the counters no longer change.
  running = false;
  observer.join();
  ASSERT_TRUE(registration.IsNotNull());
  EXPECT_EQ(algorithm->getCurrentState(), AlgorithmState::Finalized);
  EXPECT_GT(interimCount.load(), 0u);
  EXPECT_EQ(brokenInterims.load(), 0u);
  EXPECT_GT(valueCount.load(), 0u);
}

TEST_F(ITKMultiResPDEDeformableRegistrationAlgorithmTest, LevelsAreReportedOncePerRunAndCountersRestart)
{
  EventRecorder recorder;
  std::vector<unsigned long long> maxIterationsSeen;
  recorder.attach(algorithm, [&](const EventRecorder::Entry& entry) {
    // The semicolon is part of the match: with 25 iterations, "Iteration #1" alone would also
    // match #10 to #19 and too many samples would be taken.
    if (entry.name == "AlgorithmIterationEvent" && startsWith(entry.comment, "Iteration #1;"))
    {
      maxIterationsSeen.push_back(algorithm->getMaxIterations());
    }
  });
  ASSERT_TRUE(setPropertyValue<unsigned long>(*algorithm, "NumberOfIterations", 25));

  for (int run = 0; run < 2; ++run)
  {
    SCOPED_TRACE(run);
    recorder.clear();
    maxIterationsSeen.clear();
    // The two runs use different values, 0.1 and 0.11, so that the second determination finds its
    // result outdated and really runs instead of returning the stored registration.
    ASSERT_TRUE(setPropertyValue<double>(*algorithm, "MaximumKernelError", run == 0 ? 0.1 : 0.11));
    ASSERT_TRUE(determine().IsNotNull());
    const auto levels = recorder.comments("AlgorithmResolutionLevelEvent");
    ASSERT_EQ(levels.size(), 4u);
    for (unsigned int level = 0; level < 4; ++level)
    {
      // The number in the comment is one ahead of the loop index: the event at index 0 ends with
      // "New Level #1", the one at index 3 with "New Level #4".
      EXPECT_TRUE(endsWith(levels[level], "New Level #" + std::to_string(level + 1))) << levels[level];
    }
    unsigned int firstIterations = 0;
    unsigned int longestLevel = 0;
    unsigned int current = 0;
    for (const auto& comment : recorder.comments("AlgorithmIterationEvent"))
    {
      // Iteration #1 marks the start of a level. Numbers 1, 2, 3, 1, 2 give two starts and a
      // longest level of 3. If the counter ran on across levels, there would be one start and a
      // length that could exceed 25.
      if (startsWith(comment, "Iteration #1;"))
      {
        ++firstIterations;
        current = 0;
      }
      longestLevel = std::max(longestLevel, ++current);
    }
    EXPECT_EQ(firstIterations, 4u);
    EXPECT_LE(longestLevel, 25u);
    // Four entries of the value 25, one sample from the first iteration of each level.
    EXPECT_EQ(maxIterationsSeen, std::vector<unsigned long long>(4, 25));
    // The counter holds the number of finished levels, so after a complete run it is 4, one past
    // the last index 3.
    EXPECT_EQ(algorithm->getCurrentLevel(), 4u);
    // Past the last level no level has an iteration count.
    EXPECT_EQ(algorithm->getMaxIterations(), 0u);
    EXPECT_EQ(propertyValue<unsigned long>(*algorithm, "NumberOfIterations"), 25ul);
  }

  // Preparing alone must set both counters back, which shows that they do not depend on a new run
  // to restart.
  algorithm->prepareAlgorithm();
  EXPECT_EQ(algorithm->getCurrentLevel(), 0u);
  EXPECT_EQ(algorithm->getCurrentIteration(), 0u);
}

TEST_F(ITKMultiResPDEDeformableRegistrationAlgorithmTest, RunAfterToolkitFailureReportsEachLevelOnce)
{
  ASSERT_TRUE(setPropertyValue<unsigned long>(*algorithm, "NumberOfIterations", 3));
  bool fail = true;
  EventRecorder recorder;
  recorder.attach(algorithm, [&](const EventRecorder::Entry& entry) {
    // Throws from within the level event that announces level 2, so the run breaks off in the
    // middle with its internal observers in place. The flag is captured by reference and is
    // switched off for the second run.
    if (fail && entry.name == "AlgorithmResolutionLevelEvent" && endsWith(entry.comment, "#2"))
    {
      throw itk::ExceptionObject(__FILE__, __LINE__, "observer failure", "test");
    }
  });
  EXPECT_THROW(determine(), itk::ExceptionObject);
  EXPECT_EQ(algorithm->getCurrentState(), AlgorithmState::Pending);

  fail = false;
  recorder.clear();
  ASSERT_TRUE(determine().IsNotNull());
  // Four and not more: a level observer left behind by the failed run would report levels a second
  // time.
  EXPECT_EQ(recorder.comments("AlgorithmResolutionLevelEvent").size(), 4u);
}

TEST_F(ITKMultiResPDEDeformableRegistrationAlgorithmTest, StopEndsTheRunEarlyWithAFinalizedRegistration)
{
  struct StopCase
  {
    std::string name;
    bool fromAnotherThread;
  };
  for (const StopCase& stopCase : {StopCase{"worker thread", false}, StopCase{"other thread", true}})
  {
    SCOPED_TRACE(stopCase.name);
    algorithm = ProbeType::New();
    algorithm->setMovingImage(moving);
    algorithm->setTargetImage(target);
    // Both variables start with the opposite of what is expected below, false and Running. If the
    // callback never reached its condition, the test would fail instead of passing unnoticed.
    bool stopAnswer = true;
    AlgorithmState::Type stateAfterStop = AlgorithmState::Pending;
    EventRecorder recorder;
    recorder.attach(algorithm, [&](const EventRecorder::Entry& entry) {
      // During the second level.
      if (entry.name == "AlgorithmIterationEvent" && startsWith(entry.comment, "Iteration #2;") &&
          recorder.comments("AlgorithmResolutionLevelEvent").size() == 1)
      {
        if (stopCase.fromAnotherThread)
        {
          // The join makes the run wait inside this callback until stopAlgorithm has returned. A
          // stopAlgorithm that waited for the run to end would therefore block both threads
          // forever.
          std::thread stopper([&] { stopAnswer = algorithm->stopAlgorithm(); });
          stopper.join();
        }
        else
        {
          stopAnswer = algorithm->stopAlgorithm();
        }
        stateAfterStop = algorithm->getCurrentState();
      }
    });
    const RegistrationType::Pointer registration = determine();
    // The answer is false because the run has not ended when the call returns. Stopping is a
    // request that takes effect later, which is also why the state is still Running.
    EXPECT_FALSE(stopAnswer);
    EXPECT_EQ(stateAfterStop, AlgorithmState::Running);
    // The stopped second level is the last one.
    EXPECT_EQ(recorder.comments("AlgorithmResolutionLevelEvent").size(), 2u);
    ASSERT_TRUE(registration.IsNotNull());
    EXPECT_EQ(algorithm->getCurrentState(), AlgorithmState::Finalized);
    // Although the run stops in the second of four levels, the registration must still cover the
    // whole target region.
    EXPECT_EQ(inverseKernelField(registration)->GetLargestPossibleRegion(), target->GetLargestPossibleRegion());
  }
}

TEST_F(ITKMultiResPDEDeformableRegistrationAlgorithmTest, OutdatingFollowsPropertiesAndInputs)
{
  ASSERT_TRUE(setPropertyValue<unsigned long>(*algorithm, "NumberOfIterations", 2));
  // Created before the determinations, so its time stamp is older than their results. Comparing
  // the stamp of the image with that of the result would miss the exchange; setting another object
  // must count by itself.
  const ImageType::Pointer olderImage = makeBlobImage(32);
  ASSERT_TRUE(determine().IsNotNull());
  EXPECT_FALSE(algorithm->registrationIsOutdated());

  struct OutdateCase
  {
    std::string name;
    std::function<void()> change;
  };
  const std::vector<OutdateCase> cases = {
    {"property set", [&] { setPropertyValue<double>(*algorithm, "MaximumKernelError", 0.2); }},
    {"moving image removed", [&] { algorithm->setMovingImage(nullptr); }},
    {"target image removed", [&] { algorithm->setTargetImage(nullptr); }},
    {"older moving image object", [&] { algorithm->setMovingImage(olderImage); }},
    {"moving image modified in place", [&] { moving->Modified(); }},
    {"target image modified in place", [&] { target->Modified(); }},
  };
  for (const auto& outdateCase : cases)
  {
    SCOPED_TRACE(outdateCase.name);
    // Undoes the change of the previous case, such as a removed image, and the determination that
    // follows brings the result up to date. The change is then the one possible cause of the
    // outdating.
    algorithm->setMovingImage(moving);
    algorithm->setTargetImage(target);
    ASSERT_TRUE(determine().IsNotNull());
    EXPECT_FALSE(algorithm->registrationIsOutdated());
    outdateCase.change();
    // Asked directly after the change, also while an image is missing, so the query has to cope
    // with null inputs.
    EXPECT_TRUE(algorithm->registrationIsOutdated());
  }

  // A missing image is not dereferenced: the next determination names it.
  algorithm->setMovingImage(nullptr);
  EXPECT_EQ(determinationFailure(), expectedDescription("Cannot start algorithm; no moving image."));
}

TEST_F(ITKMultiResPDEDeformableRegistrationAlgorithmTest, LevelHandlerIgnoresOtherEvents)
{
  EventRecorder recorder;
  recorder.attach(algorithm);
  // The handler is called by hand, without a run. A progress event is not a multi-resolution
  // event, so it must neither advance the counter nor send anything to the recorder.
  algorithm->onLevelEvent(nullptr, itk::ProgressEvent());
  EXPECT_EQ(algorithm->getCurrentLevel(), 0u);
  EXPECT_TRUE(recorder.entries().empty());

  algorithm->onLevelEvent(nullptr, itk::MultiResolutionIterationEvent());
  EXPECT_EQ(algorithm->getCurrentLevel(), 1u);
  const auto levels = recorder.comments("AlgorithmResolutionLevelEvent");
  ASSERT_EQ(levels.size(), 1u);
  // Only the start and the end of the comment are compared. The metric value between them is left
  // open, since no filter has run here to give it a meaning.
  EXPECT_TRUE(startsWith(levels[0], "Resolution level finished: final level metric value: "));
  EXPECT_TRUE(endsWith(levels[0], "\nNew Level #1"));
}

TEST_F(ITKMultiResPDEDeformableRegistrationAlgorithmTest, PrintsCountersAndResult)
{
  std::ostringstream before;
  algorithm->Print(before);
  // The searched texts must agree with the printed ones letter by letter, spelling included.
  EXPECT_NE(before.str().find("Current itertation count: 0"), std::string::npos);
  EXPECT_NE(before.str().find("Finalized registration: (null)"), std::string::npos);
  EXPECT_NE(before.str().find("Current level count: 0"), std::string::npos);
  EXPECT_NE(before.str().find("Moving image: "), std::string::npos);

  ASSERT_TRUE(setPropertyValue<unsigned long>(*algorithm, "NumberOfIterations", 1));
  ASSERT_TRUE(determine().IsNotNull());
  std::ostringstream after;
  algorithm->Print(after);
  EXPECT_NE(after.str().find("Current level count: 4"), std::string::npos);
  // Here the search must fail: after the run a registration is stored, so the null text has to be
  // gone.
  EXPECT_EQ(after.str().find("Finalized registration: (null)"), std::string::npos);
}
