/*
 * Drives the closed form rigid point set registration through its public interface and checks the
 * numbers, the events and the refusals. A typical test builds a moving and a target point set,
 * hands both to a new algorithm and calls getRegistration(), which does the work lazily. The
 * resulting registration is then queried point by point and compared with the known motion or with
 * an independent Kabsch solution. Setting or touching a point set outdates the registration, so
 * the order of setters, queries and getRegistration() calls matters in the caching and failure
 * tests.
 */
#include "crgPointSetTestHelpers.h"
#include "crgRigidClosedFormPointsDefaultAlgorithm.h"

#include <gtest/gtest.h>

#include <itkVersorRigid3DTransform.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace
{
  using namespace crg::testing;
  using AlgorithmType = crg::algorithm::RigidClosedFormPointsDefaultAlgorithmType;

  // Exception texts start with the address of the throwing object, so the expected text has to be
  // built for the instance under test. The cast to const void* makes the stream print that
  // address.
  const std::string algorithmPrefix(const AlgorithmType* pAlgorithm)
  {
    std::ostringstream prefix;
    prefix << "Exception: ITKClosedFormRegistrationAlgorithm(" << static_cast<const void*>(pAlgorithm) << "): ";
    return prefix.str();
  }

  double distance(const PointType& a, const PointType& b)
  {
    return a.EuclideanDistanceTo(b);
  }

  /** Maps every moving point with the direct kernel and its image back with the inverse kernel. */
  double maxDirectError(const AlgorithmType::RegistrationType& registration, const PointListType& moving,
                        const PointListType& expected)
  {
    // Both lists are walked by index, so expected needs at least as many points as moving. An
    // empty moving list gives 0.0 and would pass any upper bound.
    double maxError = 0.0;
    for (std::size_t i = 0; i < moving.size(); ++i)
    {
      PointType mapped;
      EXPECT_TRUE(registration.mapPoint(moving[i], mapped));
      maxError = std::max(maxError, distance(mapped, expected[i]));
      PointType back;
      EXPECT_TRUE(registration.mapPointInverse(mapped, back));
      // The inverse gets the mapped point, not the expected one, so this measures the round trip
      // alone; an error of the direct kernel is caught by the comparison above.
      maxError = std::max(maxError, distance(back, moving[i]));
    }
    return maxError;
  }

  // One row of the table below, in the argument order of makeRigid(). Angles are in radians: the
  // 30 degree case passes M_PI / 6, about 0.5236.
  struct RigidCase
  {
    // Shown by SCOPED_TRACE, so that a failure inside the loop names its case.
    const char* name;
    double ax, ay, az, tx, ty, tz;
  };

  const RigidCase rigidCases[] = {{"identity", 0, 0, 0, 0, 0, 0},
                                  {"translation (1,2,3)", 0, 0, 0, 1, 2, 3},
                                  {"30 degrees about z and a shift", 0, 0, M_PI / 6, 5, -3, 2},
                                  {"oblique rotation and a shift", 0.3, -0.7, 1.1, -12.5, 40, 7.25},
                                  // Not exactly a half turn: ITK's versor parameters lose precision there.
                                  {"170 degrees about x", M_PI * 170.0 / 180.0, 0, 0, 0, 0, 0}};

  TEST(ITKClosedFormRegistrationAlgorithm, RecoversKnownRigidTransformsExactly)
  {
    const PointListType moving = randomPoints(10, 50.0, 7);
    for (const auto& c : rigidCases)
    {
      SCOPED_TRACE(c.name);
      const auto spTruth = makeRigid(c.ax, c.ay, c.az, c.tx, c.ty, c.tz);
      const PointListType target = transformPoints(*spTruth, moving);

      AlgorithmType::Pointer spAlgorithm = AlgorithmType::New();
      spAlgorithm->setMovingPointSet(makePointSet(moving));
      spAlgorithm->setTargetPointSet(makePointSet(target));
      auto spRegistration = spAlgorithm->getRegistration();
      // Fatal on purpose: the registration is dereferenced on the next line.
      ASSERT_TRUE(spRegistration.IsNotNull());
      EXPECT_LT(maxDirectError(*spRegistration, moving, target), 1e-9);

      // Independent check: an SVD (Kabsch) solution of the same pairs.
      const RigidMotion motion = kabsch(moving, target);
      // Fresh points instead of the fitted ones: two rigid motions that agree here agree away from
      // the pairs as well, where a wrong rotation would show more clearly.
      for (const auto& p : randomPoints(5, 100.0, 11))
      {
        PointType mapped;
        spRegistration->mapPoint(p, mapped);
        EXPECT_LT(distance(mapped, motion.apply(p)), 1e-9);
      }
    }
  }

  TEST(ITKClosedFormRegistrationAlgorithm, NoisyPairsGiveTheLeastSquaresSolutionWithinTheNoise)
  {
    const PointListType moving = randomPoints(40, 60.0, 3);
    const auto spTruth = makeRigid(0.2, 0.1, -0.4, 3, 4, -5);
    PointListType target = transformPoints(*spTruth, moving);
    const double noise = 0.5;
    // The fixed seed makes the jitter the same in each run, so the bounds below do not fail at
    // random.
    std::mt19937 generator(5);
    std::uniform_real_distribution<double> jitter(-noise, noise);
    for (auto& p : target)
    {
      for (unsigned int d = 0; d < 3; ++d)
      {
        // Each coordinate gets its own offset, so the pairs no longer fit any rigid motion exactly
        // and the solver has to balance the errors.
        p[d] += jitter(generator);
      }
    }

    AlgorithmType::Pointer spAlgorithm = AlgorithmType::New();
    spAlgorithm->setMovingPointSet(makePointSet(moving));
    spAlgorithm->setTargetPointSet(makePointSet(target));
    auto spRegistration = spAlgorithm->getRegistration();
    ASSERT_TRUE(spRegistration.IsNotNull());

    // Solved from the noisy target, not the clean one: both solvers must see the same pairs for
    // their results to agree.
    const RigidMotion leastSquares = kabsch(moving, target);
    // The longest possible offset of one point: 0.5 on all three axes gives 0.5 * sqrt(3), about
    // 0.866.
    const double noiseBound = noise * std::sqrt(3.0);
    for (const auto& p : moving)
    {
      PointType mapped;
      spRegistration->mapPoint(p, mapped);
      // Two bounds with different meanings: the tight one demands the least squares solution
      // itself, the loose one demands that averaging over 40 pairs brings the result closer to the
      // true motion than the largest single jitter.
      EXPECT_LT(distance(mapped, leastSquares.apply(p)), 1e-6);
      EXPECT_LT(distance(mapped, spTruth->TransformPoint(p)), noiseBound);
    }
  }

  TEST(ITKClosedFormRegistrationAlgorithm, PairsArePairedByPosition)
  {
    const PointListType moving = randomPoints(8, 20.0, 13);
    const auto spTruth = makeRigid(0, 0, 0.5, 1, 1, 1);
    PointListType target = transformPoints(*spTruth, moving);
    // The target keeps the same positions in another order, so moving point 0 is now paired with
    // the image of point 7. A method that searched for closest points could still find the true
    // motion; one that pairs by index cannot.
    std::reverse(target.begin(), target.end());

    AlgorithmType::Pointer spAlgorithm = AlgorithmType::New();
    spAlgorithm->setMovingPointSet(makePointSet(moving));
    spAlgorithm->setTargetPointSet(makePointSet(target));
    auto spRegistration = spAlgorithm->getRegistration();
    PointType mapped;
    spRegistration->mapPoint(moving[0], mapped);
    // A lower bound: the test passes when the true motion is missed by a clear distance.
    EXPECT_GT(distance(mapped, spTruth->TransformPoint(moving[0])), 1.0);
  }

  TEST(ITKClosedFormRegistrationAlgorithm, SendsTheDeterminationEventsInOrderAndTagsTheRegistration)
  {
    const PointListType moving = randomPoints(5, 10.0, 1);
    AlgorithmType::Pointer spAlgorithm = AlgorithmType::New();
    auto spRecorder = EventRecorder::New();
    // AlgorithmEvent is the base of the events expected below, so one observer receives them all.
    // It is added before getRegistration(), which sends them while it runs.
    spAlgorithm->AddObserver(crg::events::AlgorithmEvent(), spRecorder);
    spAlgorithm->setMovingPointSet(makePointSet(moving));
    // The same points on both sides make the identity the expected result, which is checked
    // further down.
    spAlgorithm->setTargetPointSet(makePointSet(moving));
    auto spRegistration = spAlgorithm->getRegistration();

    // The whole protocol is compared, so an additional, missing or reordered event fails the test,
    // as does a changed text.
    const std::vector<std::string> expected = {
      "AlgorithmEvent: Registration is outdated. Redetermine registration.",
      "InitializingAlgorithmEvent",
      "AlgorithmEvent: Initializing solver.",
      "AlgorithmEvent: Connect point sets to itk registration method.",
      "StartingAlgorithmEvent",
      "StoppedAlgorithmEvent",
      "FinalizedAlgorithmEvent"};
    EXPECT_EQ(spRecorder->protocol(), expected);
    EXPECT_EQ(spAlgorithm->getCurrentState(), crg::algorithm::AlgorithmState::Pending)
      << "an analytic determination leaves the state alone";

    EXPECT_LT(maxDirectError(*spRegistration, moving, moving), 1e-9);
    std::string tag;
    ASSERT_TRUE(spRegistration->getTagValue("AlgorithmUID", tag));
    EXPECT_EQ(tag, spAlgorithm->getUID()->toStr());
    // rfind with start position 0 can match at the very beginning only, which makes it a prefix
    // test. What follows the prefix is left open here; the full tag is compared with the UID
    // above.
    EXPECT_EQ(tag.rfind("org.vrex::RigidClosedForm.3D.default::1.0.0::", 0), 0u);
  }

  TEST(ITKClosedFormRegistrationAlgorithm, DeterminesAgainOnlyWhenAPointSetChanged)
  {
    const PointListType moving = randomPoints(6, 10.0, 2);
    // Kept in a variable, unlike the moving set, because the test touches this object later.
    auto spTarget = makePointSet(transformPoints(*makeRigid(0, 0, 0, 1, 2, 3), moving));
    AlgorithmType::Pointer spAlgorithm = AlgorithmType::New();
    spAlgorithm->setMovingPointSet(makePointSet(moving));
    spAlgorithm->setTargetPointSet(spTarget);

    auto spFirst = spAlgorithm->getRegistration();
    EXPECT_FALSE(spAlgorithm->registrationIsOutdated());
    // Comparing addresses proves that the stored registration was handed out again; an equal but
    // newly determined one would fail.
    EXPECT_EQ(spAlgorithm->getRegistration().GetPointer(), spFirst.GetPointer());

    // Raises the modification time without moving a point: the algorithm must react to the time
    // stamp, not to changed coordinates.
    spTarget->Modified();
    EXPECT_TRUE(spAlgorithm->registrationIsOutdated());
    auto spSecond = spAlgorithm->getRegistration();
    EXPECT_NE(spSecond.GetPointer(), spFirst.GetPointer());

    // A new object with equal points is enough to trigger another determination.
    spAlgorithm->setMovingPointSet(makePointSet(moving));
    EXPECT_NE(spAlgorithm->getRegistration().GetPointer(), spSecond.GetPointer());
  }

  TEST(ITKClosedFormRegistrationAlgorithm, RefusesMissingPointSetsAfterTheInitializingEvent)
  {
    AlgorithmType::Pointer spAlgorithm = AlgorithmType::New();
    auto spRecorder = EventRecorder::New();
    spAlgorithm->AddObserver(crg::events::AlgorithmEvent(), spRecorder);
    // thrownBy() runs the call and returns what was thrown as data, so type name, text and
    // location can be checked one by one.
    auto thrown = thrownBy([&] { spAlgorithm->getRegistration(); });
    EXPECT_EQ(thrown.typeName, "crg::AlgorithmException");
    EXPECT_EQ(thrown.description, algorithmPrefix(spAlgorithm) + "Cannot start algorithm; no moving point set.");
    EXPECT_EQ(thrown.location, "unkown");
    // The last event is the initializing one, so the refusal comes before the solver is started.
    EXPECT_EQ(spRecorder->protocol().back(), "InitializingAlgorithmEvent");

    // With the moving set in place the same call gets one check further, which shows that the
    // moving set is tested before the target set.
    spAlgorithm->setMovingPointSet(makePointSet(randomPoints(4, 1.0, 1)));
    thrown = thrownBy([&] { spAlgorithm->getRegistration(); });
    EXPECT_EQ(thrown.description, algorithmPrefix(spAlgorithm) + "Cannot start algorithm; no target point set.");
  }

  TEST(ITKClosedFormRegistrationAlgorithm, UnequalPointCountsFailInTheSolverAndKeepTheLastRegistration)
  {
    const PointListType moving = randomPoints(4, 10.0, 4);
    AlgorithmType::Pointer spAlgorithm = AlgorithmType::New();
    spAlgorithm->setMovingPointSet(makePointSet(moving));
    spAlgorithm->setTargetPointSet(makePointSet(moving));
    auto spFirst = spAlgorithm->getRegistration();

    // Added after the first determination, so the protocol holds the events of the failing run
    // alone.
    auto spRecorder = EventRecorder::New();
    spAlgorithm->AddObserver(crg::events::AlgorithmEvent(), spRecorder);
    // Three moving points against four target points: three is just enough for the minimum count,
    // so the run is not refused early and the mismatch reaches the solver.
    spAlgorithm->setMovingPointSet(makePointSet(PointListType(moving.begin(), moving.begin() + 3)));
    const auto thrown = thrownBy([&] { spAlgorithm->getRegistration(); });
    ASSERT_TRUE(thrown.thrown);
    // Just the end is compared, since the text of the solver's own exception follows other text.
    // The full description is printed on failure.
    EXPECT_TRUE(endsWith(thrown.description, "Different number of fixed and moving landmarks")) << thrown.description;
    // The failure falls between start and stop: no stopped or finalized event may follow.
    EXPECT_EQ(spRecorder->protocol().back(), "StartingAlgorithmEvent");

    std::ostringstream print;
    spAlgorithm->Print(print);
    // The printed state must not show a null registration: the earlier result survives the failed
    // run, although it counts as outdated.
    EXPECT_EQ(print.str().find("Finalized registration: (null)"), std::string::npos);
    EXPECT_TRUE(spAlgorithm->registrationIsOutdated());
  }

  TEST(ITKClosedFormRegistrationAlgorithm, RefusesPairsThatDoNotDetermineARigidTransform)
  {
    struct Case
    {
      const char* name;
      PointListType points;
      // The end of the message for too few pairs, or null where the collinear message is expected.
      const char* text;
    };
    const std::string tooFew = "Cannot start algorithm; at least 3 point pairs are needed to determine a rigid "
                               "transform, but only ";
    const std::string collinear = "Cannot start algorithm; the points of the moving or the target point set are "
                                  "collinear, so the rotation is not determined.";
    // Each list serves as both moving and target set, so the counts match and the number or the
    // layout of the points is the sole reason for refusal. Coincident points are reported with the
    // collinear text too.
    const Case cases[] = {
      {"no points", {}, "0 are given."},
      {"one pair", {makePoint(1, 2, 3)}, "1 are given."},
      {"two pairs", {makePoint(1, 2, 3), makePoint(4, 5, 6)}, "2 are given."},
      {"collinear", {makePoint(0, 0, 0), makePoint(1, 1, 1), makePoint(2, 2, 2), makePoint(5, 5, 5)}, nullptr},
      {"coincident", {makePoint(1, 1, 1), makePoint(1, 1, 1), makePoint(1, 1, 1)}, nullptr}};
    for (const auto& c : cases)
    {
      SCOPED_TRACE(c.name);
      AlgorithmType::Pointer spAlgorithm = AlgorithmType::New();
      spAlgorithm->setMovingPointSet(makePointSet(c.points));
      spAlgorithm->setTargetPointSet(makePointSet(c.points));
      const auto thrown = thrownBy([&] { spAlgorithm->getRegistration(); });
      EXPECT_EQ(thrown.typeName, "crg::AlgorithmException");
      // For two pairs this gives the prefix, then "... but only " and "2 are given."; a null text
      // selects the collinear message.
      EXPECT_EQ(thrown.description,
                algorithmPrefix(spAlgorithm) + (c.text ? tooFew + c.text : collinear));
      EXPECT_TRUE(spAlgorithm->registrationIsOutdated());
    }
  }

  TEST(ITKClosedFormRegistrationAlgorithm, AnswersItsQueries)
  {
    AlgorithmType::Pointer spAlgorithm = AlgorithmType::New();
    EXPECT_STREQ(spAlgorithm->GetNameOfClass(), "ITKClosedFormRegistrationAlgorithm");
    EXPECT_EQ(spAlgorithm->getAlgorithmType(), crg::algorithm::RegistrationAlgorithmBase::Analytic);
    EXPECT_TRUE(spAlgorithm->isReusable());
    EXPECT_FALSE(spAlgorithm->isFirstConfiguration());
    EXPECT_EQ(spAlgorithm->getMovingDimensions(), 3u);
    EXPECT_EQ(spAlgorithm->getTargetDimensions(), 3u);
    EXPECT_FALSE(spAlgorithm->isMovingRepresentationRequired());
    // Before the first determination there is no transform to ask.
    EXPECT_FALSE(spAlgorithm->isTargetRepresentationRequired());
    EXPECT_NE(dynamic_cast<crg::algorithm::facet::AnalyticAlgorithmInterface*>(spAlgorithm.GetPointer()), nullptr);
    EXPECT_EQ(spAlgorithm->getAlgorithmDescription(),
              "Simple 3D rigid (translation and euler angles) registration algorithm using point sets pairs and a "
              "closed form solution. It assumes that both given point sets are sorted by pair index.");

    // The query about the target representation depends on the transform, so it is asked again
    // once a determination has taken place.
    spAlgorithm->setMovingPointSet(makePointSet(randomPoints(5, 3.0, 9)));
    spAlgorithm->setTargetPointSet(makePointSet(randomPoints(5, 3.0, 9)));
    spAlgorithm->getRegistration();
    EXPECT_FALSE(spAlgorithm->isTargetRepresentationRequired()) << "a versor rigid transform has an inverse";

    std::ostringstream print;
    spAlgorithm->Print(print);
    EXPECT_NE(print.str().find("Moving point set: "), std::string::npos);
    // The line break straight after the label shows that an object was printed there, where an
    // absent registration prints "(null)".
    EXPECT_NE(print.str().find("Finalized registration: \n"), std::string::npos);
  }
} // namespace
