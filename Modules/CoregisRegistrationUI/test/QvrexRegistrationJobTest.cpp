// The registration job on the application-wide pool: real registrations of the Colin27 head and of
// head landmarks by deployed algorithm libraries, the event table with and without the iterative
// and multi-resolution facets, and every failure ending in one error and Finished().
#include "QvrexRegistrationJob.h"

#include "QvrexJobTestSupport.h"
#include "QvrexScriptedAlgorithm.h"
#include "crgMultiModalTestSupport.h"
#include "vrexMappingTestSupport.h"

#include <crgMultiResRegistrationAlgorithmInterface.h>
#include <vrexCRGAlgorithmHelper.h>
#include <vrexImageCast.h>
#include <vrexPointSet.h>

#include <itkEuler3DTransform.h>
#include <itkImageRegionConstIteratorWithIndex.h>

#include <gtest/gtest.h>

using namespace vrex::testing;

namespace
{
  // The seed selects the voxel content, so two seeds give a test distinguishable moving and target
  // images. The wrapped image is what the job's data fields accept.
  vrex::Image::Pointer smallImage(int seed)
  {
    return vrex::ImportItkImage(makeHandOverImage<float, 3>(seed).GetPointer());
  }

  /** A job of the algorithm on two small float images, connected to the recorder. */
  QvrexRegistrationJob* smallImageJob(crg::algorithm::RegistrationAlgorithmBase* algorithm, JobRecorder& recorder)
  {
    // The job must live on the heap, because its autoDelete flag is on and the thread pool deletes
    // it after the run. Callers pass the returned pointer to RunOnPool and neither delete it nor
    // touch it afterwards.
    auto* job = new QvrexRegistrationJob(algorithm);
    job->m_spMovingData = smallImage(1);
    job->m_spTargetData = smallImage(2);
    // A fatal ASSERT cannot be used in a function that returns a value, so a failed connection is
    // recorded and the job is still returned.
    EXPECT_TRUE(recorder.Attach(job));
    return job;
  }

  // Builds a small rigid motion about the physical centre of the image. Rotating about the centre
  // instead of the world origin keeps the head inside the grid, since a rotation about a distant
  // origin would add a large shift.
  itk::Euler3DTransform<double>::Pointer knownRegistrationRigid(const crg::testing::ImageType* image)
  {
    itk::ContinuousIndex<double, 3> centreIndex;
    for (unsigned int d = 0; d < 3; ++d)
    {
      // The centre lies between the first and last voxel centres, so an axis of 5 voxels gives 2.0
      // and one of 4 gives 1.5. The half index is why a continuous index is needed.
      centreIndex[d] = (image->GetLargestPossibleRegion().GetSize(d) - 1) / 2.0;
    }
    itk::Point<double, 3> centre;
    image->TransformContinuousIndexToPhysicalPoint(centreIndex, centre);
    auto transform = itk::Euler3DTransform<double>::New();
    transform->SetCenter(centre);
    // ITK takes these angles in radians, so 0.06 is about 3.4 degrees. Together with a shift of
    // length about 7.1 the motion is clearly larger than the error of 4.0 accepted by the head
    // test.
    transform->SetRotation(0.06, -0.05, 0.08);
    transform->SetTranslation(makeVector(5.0, -4.0, 3.0));
    return transform;
  }
} // namespace

TEST(QvrexRegistrationJob, FreshJobHasTheDefaultsAndTheAlgorithm)
{
  auto algorithm = ScriptedAlgorithm::New();
  QvrexRegistrationJob job(algorithm);
  // The flag matters only for jobs given to a pool. This one lives on the stack and must therefore
  // never be started there.
  EXPECT_TRUE(job.autoDelete());
  EXPECT_EQ(job.GetLoadedAlgorithm(), algorithm.GetPointer());
  EXPECT_TRUE(job.m_spTargetData.IsNull());
  EXPECT_TRUE(job.m_spMovingData.IsNull());
  EXPECT_TRUE(job.m_spTargetMask.IsNull());
  EXPECT_TRUE(job.m_spMovingMask.IsNull());
  EXPECT_FALSE(job.m_StoreReg);
  EXPECT_EQ(job.m_JobName, "Unnamed RegJob");
  EXPECT_EQ(job.m_TargetDataUID, "Missing target UID");
  EXPECT_EQ(job.m_MovingDataUID, "Missing moving UID");
  EXPECT_TRUE(job.m_TargetMaskDataUID.empty());
  EXPECT_TRUE(job.m_MovingMaskDataUID.empty());
  EXPECT_EQ(job.GetTargetDataAsImage(), nullptr);

  job.m_spTargetData = smallImage(0);
  // A point set is valid moving data but not an image, so the image accessor has to answer null
  // for it while the target accessor returns the very object that was set.
  job.m_spMovingData = vrex::PointSet::New();
  EXPECT_EQ(job.GetTargetDataAsImage(), job.m_spTargetData.GetPointer());
  EXPECT_EQ(job.GetMovingDataAsImage(), nullptr);
}

TEST(QvrexRegistrationJob, DestroyedJobNoLongerObservesTheAlgorithm)
{
  auto algorithm = ScriptedAlgorithm::New();
  // Checking before the job exists proves that the observer seen below comes from the job, and
  // that its absence at the end is the work of the destructor.
  EXPECT_FALSE(algorithm->HasObserver(crg::events::AlgorithmEvent()));
  {
    QvrexRegistrationJob job(algorithm);
    EXPECT_TRUE(algorithm->HasObserver(crg::events::AlgorithmEvent()));
  }
  EXPECT_FALSE(algorithm->HasObserver(crg::events::AlgorithmEvent()));
}

TEST(QvrexRegistrationJob, RegistersTheMovedHeadWithTheRigidLibrary)
{
  if (!crg::testing::headImageAvailable())
  {
    GTEST_SKIP() << "mricron-data is not installed";
  }
  const auto head = crg::testing::loadHeadImage(4.0);
  const auto movingToHead = knownRegistrationRigid(head);
  const auto moved = crg::testing::resampleImage(head, movingToHead, head);

  auto loaded = crg::testing::loadAlgorithm("MultiModal_rigid_default");
  const auto* multiRes = loaded.facet<crg::algorithm::facet::MultiResRegistrationAlgorithmInterface>();
  ASSERT_NE(multiRes, nullptr);
  const unsigned long levels = multiRes->getResolutionLevels();
  // With a single level the loop over the level signals could not show that the number advances.
  ASSERT_GE(levels, 2u);

  JobRecorder recorder;
  auto* job = new QvrexRegistrationJob(loaded.algorithm);
  job->m_spTargetData = vrex::ImportItkImage(head.GetPointer());
  job->m_spMovingData = vrex::ImportItkImage(moved.GetPointer());
  job->m_JobName = "head run";
  job->m_TargetDataUID = "uid-target";
  job->m_MovingDataUID = "uid-moving";
  job->m_StoreReg = true;
  // The address is taken before the run because the job is deleted once the pool is done with it.
  // It is compared only as an address, so a void pointer is enough.
  const void* movingData = job->m_spMovingData.GetPointer();
  ASSERT_TRUE(recorder.Attach(job));
  ASSERT_TRUE(RunOnPool(job, recorder));

  // The result slot read the job's fields while the job existed.
  EXPECT_EQ(recorder.read.name, "head run");
  EXPECT_EQ(recorder.read.targetUID, "uid-target");
  EXPECT_EQ(recorder.read.movingUID, "uid-moving");
  EXPECT_TRUE(recorder.read.storeReg);
  EXPECT_EQ(recorder.read.algorithm, loaded.algorithm.GetPointer());
  EXPECT_EQ(recorder.read.inputImage, movingData);

  // Exactly one result, no error, Finished() once and last.
  EXPECT_EQ(recorder.Named("Result").size(), 1u);
  EXPECT_TRUE(recorder.Named("Error").empty());
  // This has to be fatal: it guarantees that at least one signal was received, which the call to
  // back() on the next check relies on.
  ASSERT_EQ(recorder.Named("Finished").size(), 1u);
  EXPECT_EQ(recorder.received.back().name, "Finished");

  ASSERT_TRUE(recorder.registrationResult.IsNotNull());
  // The wrapper hands out a registration base, and the corner check needs the typed registration.
  // The cast gives null for other dimensions, which the assertion then catches.
  const auto* registration =
    dynamic_cast<const crg::testing::RegistrationType*>(recorder.registrationResult->GetRegistration());
  ASSERT_NE(registration, nullptr);
  // Target to moving is the inverse of the transform that made the moving image.
  const auto expected = movingToHead->GetInverseTransform();
  EXPECT_LT(crg::testing::maximumCornerError(registration, expected, head), 4.0);

  // The status texts in the order of the algorithm's life.
  std::vector<QString> statuses;
  for (const auto& s : recorder.Named("Status"))
  {
    statuses.push_back(s.text);
  }
  const std::vector<QString> expectedStatuses = { "Initializing algorithm ...", "Starting algorithm ...",
                                                  "Stopped algorithm ...", "Finalizing algorithm and results ...",
                                                  "Finalized algorithm ..." };
  EXPECT_EQ(statuses, expectedStatuses);

  // Levels are counted from 1 up to the algorithm's level count.
  const auto levelSignals = recorder.Named("Level");
  // A fatal check on the size protects the indexed access in the loop below.
  ASSERT_EQ(levelSignals.size(), levels);
  for (unsigned long n = 0; n < levels; ++n)
  {
    EXPECT_TRUE(levelSignals[n].flag);
    EXPECT_EQ(levelSignals[n].number, n + 1);
    // The blank after the number is part of the prefix. Without it "Level #1" would also accept
    // "Level #10".
    EXPECT_TRUE(levelSignals[n].text.startsWith(QString("Level #%1 ").arg(n + 1))) << levelSignals[n].text.toStdString();
  }
  const auto iterations = recorder.Named("Iterated");
  ASSERT_FALSE(iterations.empty());
  EXPECT_TRUE(iterations.front().flag);
  EXPECT_EQ(iterations.front().number, 1u);
}

TEST(QvrexRegistrationJob, RegistersLandmarksWithTheClosedFormPointSetLibrary)
{
  if (!crg::testing::headImageAvailable())
  {
    GTEST_SKIP() << "mricron-data is not installed";
  }
  // Landmarks: the centres of a sparse sample of bright head voxels.
  const auto head = crg::testing::loadHeadImage(4.0);
  const auto movingToHead = knownRegistrationRigid(head);
  const auto headToMoving = movingToHead->GetInverseTransform();
  auto target = vrex::PointSet::New();
  auto moving = vrex::PointSet::New();
  itk::ImageRegionConstIteratorWithIndex<crg::testing::ImageType> it(head, head->GetLargestPossibleRegion());
  // Counts all voxels visited, not just the bright ones, so it must advance together with the
  // iterator.
  std::size_t voxel = 0;
  for (; !it.IsAtEnd(); ++it, ++voxel)
  {
    // Bright voxels are kept only at positions 0, 53, 106 and so on in iteration order, which
    // thins the landmarks and spreads them over the head.
    if (it.Get() > 150.0f && voxel % 53 == 0)
    {
      itk::Point<double, 3> p;
      head->TransformIndexToPhysicalPoint(it.GetIndex(), p);
      // The moving point is stored under the id that the target set has just assigned. The equal
      // ids are what pairs the landmarks, both for the registration and for the distance check at
      // the end.
      const auto id = target->InsertPoint(p);
      moving->InsertPoint(id, headToMoving->TransformPoint(p));
    }
  }
  ASSERT_GE(target->GetSize(), 20);

  auto loaded = crg::testing::loadAlgorithm("Rigid_closedform_points_default");
  JobRecorder recorder;
  auto* job = new QvrexRegistrationJob(loaded.algorithm);
  job->m_spTargetData = target;
  job->m_spMovingData = moving;
  ASSERT_TRUE(recorder.Attach(job));
  ASSERT_TRUE(RunOnPool(job, recorder));

  // The streamed text is evaluated only when the assertion fails, so front() is never called on an
  // empty list.
  ASSERT_TRUE(recorder.Named("Error").empty()) << recorder.Named("Error").front().text.toStdString();
  ASSERT_TRUE(recorder.registrationResult.IsNotNull());
  const auto* registration =
    dynamic_cast<const crg::testing::RegistrationType*>(recorder.registrationResult->GetRegistration());
  ASSERT_NE(registration, nullptr);
  double largest = 0.0;
  // The point sets outlive the deleted job because this test still holds its own smart pointers to
  // them.
  for (auto p = moving->Begin(); p != moving->End(); ++p)
  {
    crg::testing::RegistrationType::TargetPointType mapped;
    ASSERT_TRUE(registration->mapPoint(p->Value(), mapped));
    // The registration maps moving to target, so each mapped landmark is compared with the target
    // point of the same id. The worst distance counts, not the mean.
    largest = std::max(largest, mapped.EuclideanDistanceTo(target->GetPoint(p->Index())));
  }
  // The landmark pairs are related by an exact rigid transform without noise, so a closed-form
  // solution leaves only rounding error.
  EXPECT_LT(largest, 1e-6);
  EXPECT_EQ(recorder.Names().back(), "Finished");
}

TEST(QvrexRegistrationJob, RelaysEveryAlgorithmEventByTheTable)
{
  // Pairs an algorithm with the column of the event table that applies to it. The same script runs
  // on both, so differences in the signals come from the facets alone.
  struct Variant
  {
    const char* name;
    crg::algorithm::RegistrationAlgorithmBase::Pointer algorithm;
    bool facets;
  };
  const Variant variants[] = { { "with facets", ScriptedFacetAlgorithm::New().GetPointer(), true },
                               { "without facets", ScriptedAlgorithm::New().GetPointer(), false } };
  for (const auto& variant : variants)
  {
    // Both variants are reached through the common scripted type. The script has to be in place
    // before the job is started on the pool.
    dynamic_cast<ScriptedAlgorithm*>(variant.algorithm.GetPointer())->script = eventTableScript();
    JobRecorder recorder;
    ASSERT_TRUE(RunOnPool(smallImageJob(variant.algorithm, recorder), recorder));
    for (const auto& row : eventRows())
    {
      EXPECT_EQ(signalsOfRow(recorder, row), variant.facets ? row.withFacets : row.withoutFacets)
        << variant.name << ": " << row.label;
    }
    EXPECT_EQ(recorder.Named("Result").size(), 1u) << variant.name;
    EXPECT_TRUE(recorder.Named("Error").empty()) << variant.name;
    EXPECT_EQ(recorder.Names().back(), "Finished") << variant.name;
  }
}

TEST(QvrexRegistrationJob, EveryFailureEndsInOneErrorThenFinished)
{
  // The hand-over's own text for a pair it refuses, taken from the hand-over itself.
  std::string refusal;
  {
    auto algorithm = ScriptedAlgorithm::New();
    vrex::CRGAlgorithmHelper helper(algorithm);
    try
    {
      // The argument order is moving, then target, so the null stands for the target, just as in
      // the refused-data case below.
      helper.SetData(smallImage(1), nullptr);
    }
    catch (const std::exception& e)
    {
      refusal = e.what();
    }
  }
  // If the hand-over accepted the pair, no text would have been caught and the case built from it
  // would compare against an incomplete message.
  ASSERT_FALSE(refusal.empty());

  // One way to fail and the exact error text it must produce. The outcome steers the scripted
  // algorithm, while the two flags break the job's own input, which is why those cases keep the
  // Identity outcome.
  struct FailureCase
  {
    const char* label;
    Outcome outcome;
    const char* exceptionText;
    bool withAlgorithm;
    bool refusedData;
    QString expected;
  };
  // The first case throws the single byte e9 for an accented letter, and the expected text spells
  // the same letter as the UTF-8 pair c3 a9. They compare equal only if the job reads exception
  // texts as Latin-1.
  const FailureCase cases[] = {
    { "standard exception, Latin-1 text", Outcome::ThrowStandard, "bad voxel \xe9t\xe9", true, false,
      QString::fromUtf8("Error while registering data. Details: bad voxel \xc3\xa9t\xc3\xa9") },
    { "exception of another kind", Outcome::ThrowOther, "", true, false, "Unkown error when registering data." },
    { "no registration", Outcome::NoRegistration, "", true, false,
      "Error. No registration was determined. No results to store." },
    { "data the hand-over refuses", Outcome::Identity, "", true, true,
      QString("Error while registering data. Details: ") + QString::fromLatin1(refusal.c_str()) },
    { "no algorithm", Outcome::Identity, "", false, false,
      "Error while registering data. Details: The registration job has no algorithm to run." },
  };
  for (const auto& c : cases)
  {
    auto algorithm = ScriptedAlgorithm::New();
    algorithm->outcome = c.outcome;
    algorithm->exceptionText = c.exceptionText;
    JobRecorder recorder;
    auto* job = smallImageJob(c.withAlgorithm ? algorithm.GetPointer() : nullptr, recorder);
    if (c.refusedData)
    {
      // The target is taken away after the recorder is attached but before the start, so the
      // refusal happens during the run and arrives as a signal.
      job->m_spTargetData = nullptr;
    }
    ASSERT_TRUE(RunOnPool(job, recorder)) << c.label;
    const std::vector<JobSignal> expected = { { "Error", c.expected }, { "Finished" } };
    std::vector<JobSignal> errorAndEnd;
    for (const auto& s : recorder.received)
    {
      // Status and other progress signals differ between the cases and are left out. Results are
      // kept although none is expected, so that a stray one breaks the comparison.
      if (s.name == "Error" || s.name == "Finished" || s.name == "Result")
      {
        errorAndEnd.push_back(s);
      }
    }
    EXPECT_EQ(errorAndEnd, expected) << c.label;
    EXPECT_TRUE(recorder.registrationResult.IsNull()) << c.label;
  }
}

TEST(QvrexRegistrationJob, NullMasksOnAMaskedAlgorithmGiveAResult)
{
  auto algorithm = ScriptedAlgorithm::New();
  JobRecorder recorder;
  auto* job = smallImageJob(algorithm, recorder);
  ASSERT_TRUE(RunOnPool(job, recorder));
  EXPECT_TRUE(recorder.Named("Error").empty());
  EXPECT_EQ(recorder.Named("Result").size(), 1u);
  // Neither mask was set on the job, so the algorithm must still hold none after the run, and it
  // must have determined exactly one registration.
  EXPECT_TRUE(algorithm->getMovingMask().IsNull());
  EXPECT_TRUE(algorithm->getTargetMask().IsNull());
  EXPECT_EQ(algorithm->determinations, 1u);
}
