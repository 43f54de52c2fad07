/*
 * Tests the iterative closest point registration of two point sets without given pairs, on a head
 * surface and on a small random cloud. The algorithm is configured with a moving and a target set
 * and runs inside getRegistration(), while an observer records its events as text. The head
 * surface result is compared with the known motion and with the same pipeline assembled from plain
 * ITK parts. The fixture tests share one small cloud setup and cover repeated runs, outdating,
 * start parameters, interim results and refusals. After a run the transform model is expected back
 * at identity, so the optimized parameters are read from the registration's kernel.
 */
#include "crgHeadSurface.h"
#include "crgPointSetTestHelpers.h"
#include "crgRigidICPDefaultAlgorithm.h"

#include <gtest/gtest.h>

#include <itkEuclideanDistancePointMetric.h>
#include <itkLevenbergMarquardtOptimizer.h>
#include <itkPointSetToPointSetRegistrationMethod.h>

#include <cmath>
#include <sstream>

namespace
{
  using namespace crg::testing;
  using AlgorithmType = crg::algorithm::RigidICPDefaultAlgorithmType;
  using TransformGetterType = crg::algorithm::facet::ITKTransformGetterInterface<double, 3, 3>;

  /** The same registration built from ITK alone with the library's settings. */
  itk::Euler3DTransform<double>::ParametersType plainITKICP(const PointSetType* pMoving, const PointSetType* pTarget)
  {
    // The settings below must stay equal to the algorithm's own: the caller expects the same final
    // parameters in print, and a different tolerance or scale would lead the optimizer along
    // another path.
    auto spTransform = itk::Euler3DTransform<double>::New();
    spTransform->SetIdentity();
    auto spMetric = itk::EuclideanDistancePointMetric<PointSetType, PointSetType, itk::Image<float, 3>>::New();
    auto spOptimizer = itk::LevenbergMarquardtOptimizer::New();
    itk::LevenbergMarquardtOptimizer::ScalesType scales(6);
    // An Euler transform lists three angles in radians first and three shifts after them. The
    // scales bring both to a similar size: a shift of 3 counts as 0.003 next to an angle of 0.03.
    scales[0] = scales[1] = scales[2] = 1.0;
    scales[3] = scales[4] = scales[5] = 1.0 / 1000.0;
    spOptimizer->SetScales(scales);
    spOptimizer->SetValueTolerance(1e-5);
    spOptimizer->SetGradientTolerance(1e-5);
    spOptimizer->SetEpsilonFunction(1e-6);
    spOptimizer->SetNumberOfIterations(2000);
    // Without a gradient from the metric the optimizer estimates it by differences of metric
    // values; the epsilon function value set above governs the step.
    spOptimizer->SetUseCostFunctionGradient(false);
    auto spMethod = itk::PointSetToPointSetRegistrationMethod<PointSetType, PointSetType>::New();
    spMethod->SetMetric(spMetric);
    spMethod->SetOptimizer(spOptimizer);
    spMethod->SetTransform(spTransform);
    // The method takes its start from these parameters, so they are handed over separately from
    // the transform object.
    spMethod->SetInitialTransformParameters(spTransform->GetParameters());
    // ITK's fixed set is the target: the metric transforms the moving points and looks for the
    // closest fixed point of each, so the result maps moving to target.
    spMethod->SetFixedPointSet(pTarget);
    spMethod->SetMovingPointSet(pMoving);
    spMethod->Update();
    return spMethod->GetLastTransformParameters();
  }

  // The text contains the address of the instance, so each algorithm object has its own prefix.
  std::string prefixOf(const AlgorithmType* pAlgorithm)
  {
    std::ostringstream prefix;
    prefix << "Exception: ITKRigid3DICPRegistrationAlgorithm(" << static_cast<const void*>(pAlgorithm) << "): ";
    return prefix.str();
  }

  // Gives parameters the form they have in event comments, such as "[0, 0, 0, 0, 0, 0]". Comparing
  // these texts means equality to the printed digits, not to the last bit.
  std::string parametersText(const itk::OptimizerParameters<double>& parameters)
  {
    std::ostringstream text;
    text << parameters;
    return text.str();
  }

  TEST(ITKRigid3DICPRegistrationAlgorithm, RecoversAKnownMotionOfARealHeadSurface)
  {
    const PointListType surface = headSurface();
    // Stops early if the surface came out too small for the thinned samples to mean anything.
    ASSERT_GT(surface.size(), 5000u);
    // Target and moving are different samples of the surface (odd steps, so both sides of every row
    // contribute); the moving sample is moved away.
    const PointListType targetPoints = everyNth(surface, 3, 0);
    const PointListType movingSample = everyNth(surface, 101, 1);
    const auto spTruth = makeRigid(0.03, -0.02, 0.04, 3.0, -4.0, 2.0);
    // Moving the sample by the inverse makes spTruth the motion that leads back, so the expected
    // image of movingPoints[i] is simply movingSample[i].
    const PointListType movingPoints = transformPoints(*spTruth->GetInverseTransform(), movingSample);
    auto spTarget = makePointSet(targetPoints);
    auto spMoving = makePointSet(movingPoints);

    AlgorithmType::Pointer spAlgorithm = AlgorithmType::New();
    auto spRecorder = EventRecorder::New();
    spAlgorithm->AddObserver(crg::events::AlgorithmEvent(), spRecorder);
    spAlgorithm->setMovingPointSet(spMoving);
    spAlgorithm->setTargetPointSet(spTarget);
    auto spRegistration = spAlgorithm->getRegistration();
    ASSERT_TRUE(spRegistration.IsNotNull());

    // The two samples of the surface differ by up to a voxel (2 mm); the motion is recovered within
    // a voxel at every moving point and to a fraction of it on average.
    double maxError = 0.0;
    double meanError = 0.0;
    for (std::size_t i = 0; i < movingPoints.size(); ++i)
    {
      PointType mapped;
      ASSERT_TRUE(spRegistration->mapPoint(movingPoints[i], mapped));
      const double error = mapped.EuclideanDistanceTo(movingSample[i]);
      maxError = std::max(maxError, error);
      // Dividing each term by the count yields the mean directly when the loop ends.
      meanError += error / movingPoints.size();
    }
    EXPECT_LT(maxError, 2.0);
    EXPECT_LT(meanError, 1.0);

    // Independent check: ITK's own pipeline with the same settings takes the same path.
    const auto expected = plainITKICP(spMoving, spTarget);
    std::vector<std::string> protocol = spRecorder->protocol();
    // Eight opening and three closing events make 11, so more than 12 means at least two
    // iterations. It also keeps the unsigned subtractions below from wrapping around.
    ASSERT_GT(protocol.size(), 12u);
    const std::vector<std::string> head = {
      "AlgorithmEvent: Registration is outdated. Redetermine registration.",
      "InitializingAlgorithmEvent",
      "AlgorithmEvent: Transfer cached MetaProperties.",
      "AlgorithmEvent: Initializing registration components.",
      "AlgorithmEvent: Initializing itk registration method.",
      "AlgorithmEvent: Set start transformation parameters to: [0, 0, 0, 0, 0, 0]",
      "AlgorithmEvent: Connect point sets to itk registration method.",
      "StartingAlgorithmEvent"};
    EXPECT_EQ(std::vector<std::string>(protocol.begin(), protocol.begin() + head.size()), head);
    // The stop event carries a reason from the optimizer, so its beginning alone is compared.
    EXPECT_EQ(protocol[protocol.size() - 3].rfind("StoppedAlgorithmEvent: ", 0), 0u);
    EXPECT_EQ(protocol[protocol.size() - 2], "FinalizingAlgorithmEvent");
    EXPECT_EQ(protocol[protocol.size() - 1], "FinalizedAlgorithmEvent");
    // What remains between the fixed opening and closing events are the iterations: a protocol of
    // 30 entries would hold 30 - 8 - 3 = 19.
    const std::size_t iterations = protocol.size() - head.size() - 3;
    for (std::size_t i = 0; i < iterations; ++i)
    {
      const std::string& entry = protocol[head.size() + i];
      // Iterations are counted from 1 while i starts at 0, and the numbers must run without a gap.
      // The parameter values differ per step, so the text is checked up to the bracket.
      const std::string start = "AlgorithmIterationEvent: Iteration #" + std::to_string(i + 1) + "; params: [";
      EXPECT_EQ(entry.rfind(start, 0), 0u) << entry;
      EXPECT_NE(entry.find("]; metric value: ["), std::string::npos) << entry;
    }
    EXPECT_EQ(spAlgorithm->getCurrentIteration(), iterations);
    EXPECT_GT(spRecorder->wrapperEvents, 0u);

    // The finalized kernel carries the optimized parameters; the model is back at identity.
    const auto* pDirect = dynamic_cast<const crg::core::PreCachedRegistrationKernel<3, 3>*>(
      spRegistration->getDirectMapping());
    ASSERT_NE(pDirect, nullptr);
    EXPECT_EQ(parametersText(pDirect->getTransformModel()->GetParameters()), parametersText(expected));
    // The transform is reached through the facet interface the algorithm implements, hence the
    // reference to that base type.
    const TransformGetterType& transformFacet = *spAlgorithm;
    EXPECT_EQ(parametersText(transformFacet.getTransform()->GetParameters()), "[0, 0, 0, 0, 0, 0]");
  }

  // Common setup for the tests below: 40 random points and their exact images under a small known
  // motion. Each moving point has a true counterpart in the target, unlike the head surface
  // samples, so the error can come close to zero. gtest builds a new fixture for each test, so no
  // algorithm state carries over.
  class SmallCloudICP : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      _movingPoints = randomPoints(40, 30.0, 21);
      _spTruth = makeRigid(0.05, 0.02, -0.03, 2.0, -1.0, 3.0);
      _spMoving = makePointSet(_movingPoints);
      _spTarget = makePointSet(transformPoints(*_spTruth, _movingPoints));
      _spAlgorithm = AlgorithmType::New();
      _spAlgorithm->setMovingPointSet(_spMoving);
      _spAlgorithm->setTargetPointSet(_spTarget);
    }

    // Largest distance between the registered and the true image of a moving point. It uses the
    // stored cloud and motion, so it is valid for registrations of that cloud only, even when the
    // set object was exchanged for a copy.
    double maxErrorOf(const AlgorithmType::RegistrationType& registration) const
    {
      double maxError = 0.0;
      for (const auto& p : _movingPoints)
      {
        PointType mapped;
        registration.mapPoint(p, mapped);
        maxError = std::max(maxError, mapped.EuclideanDistanceTo(_spTruth->TransformPoint(p)));
      }
      return maxError;
    }

    PointListType _movingPoints;
    itk::Euler3DTransform<double>::Pointer _spTruth;
    PointSetType::Pointer _spMoving;
    PointSetType::Pointer _spTarget;
    AlgorithmType::Pointer _spAlgorithm;
  };

  TEST_F(SmallCloudICP, RegistersAPointSetOntoItselfAsIdentityAndTagsTheResult)
  {
    // Replaces the target from SetUp() by the moving object itself, so both inputs are one and the
    // same set.
    _spAlgorithm->setTargetPointSet(_spMoving);
    auto spRegistration = _spAlgorithm->getRegistration();
    for (const auto& p : _movingPoints)
    {
      PointType mapped;
      spRegistration->mapPoint(p, mapped);
      EXPECT_LT(mapped.EuclideanDistanceTo(p), 1e-6);
    }
    std::string tag;
    ASSERT_TRUE(spRegistration->getTagValue("AlgorithmUID", tag));
    EXPECT_EQ(tag, _spAlgorithm->getUID()->toStr());
    EXPECT_EQ(tag.rfind("org.vrex::RigidICP.3D.default::1.0.0::", 0), 0u);
  }

  TEST_F(SmallCloudICP, ASecondRunObservesOnceAndRestartsTheCount)
  {
    auto spRecorder = EventRecorder::New();
    // Listening to iteration events alone makes the number of entries equal to the number of
    // iterations reported.
    _spAlgorithm->AddObserver(crg::events::AlgorithmIterationEvent(), spRecorder);
    auto spFirst = _spAlgorithm->getRegistration();
    EXPECT_LT(maxErrorOf(*spFirst), 1e-2);
    const std::size_t firstCount = spRecorder->entries.size();
    // A run without events would make the comparison of the two counts meaningless and the access
    // to front() below invalid.
    ASSERT_GT(firstCount, 0u);
    EXPECT_FALSE(_spAlgorithm->registrationIsOutdated());
    EXPECT_EQ(_spAlgorithm->getRegistration().GetPointer(), spFirst.GetPointer());

    spRecorder->entries.clear();
    // Equal points in a new object: the registration is outdated, but the second run has the same
    // input and start as the first and should take the same number of steps.
    _spAlgorithm->setMovingPointSet(makePointSet(_movingPoints));
    EXPECT_TRUE(_spAlgorithm->registrationIsOutdated());
    auto spSecond = _spAlgorithm->getRegistration();
    EXPECT_NE(spSecond.GetPointer(), spFirst.GetPointer());
    // If each run attached another observer to the optimizer, the second run would report every
    // step twice, for example 40 entries instead of 20.
    ASSERT_EQ(spRecorder->entries.size(), firstCount) << "one iteration event per optimizer iteration";
    EXPECT_EQ(spRecorder->entries.front().comment.rfind("Iteration #1; params: ", 0), 0u);
    EXPECT_EQ(_spAlgorithm->getCurrentIteration(), firstCount);
  }

  TEST_F(SmallCloudICP, ChangedComponentsOrPointSetObjectsOutdateTheRegistration)
  {
    _spAlgorithm->getRegistration();
    EXPECT_FALSE(_spAlgorithm->registrationIsOutdated());
    TransformGetterType& transformFacet = *_spAlgorithm;
    // Touching the transform without changing a parameter must already outdate the result.
    transformFacet.getTransform()->Modified();
    EXPECT_TRUE(_spAlgorithm->registrationIsOutdated());
    _spAlgorithm->getRegistration();
    // The run itself resets the transform to identity; that reset must not count as a change, or
    // the registration would be outdated as soon as it was made.
    EXPECT_FALSE(_spAlgorithm->registrationIsOutdated());
    _spAlgorithm->setTargetPointSet(makePointSet(transformPoints(*_spTruth, _movingPoints)));
    EXPECT_TRUE(_spAlgorithm->registrationIsOutdated());
  }

  TEST_F(SmallCloudICP, StartsFromTheParametersSetOnTheTransformModel)
  {
    auto spRecorder = EventRecorder::New();
    _spAlgorithm->AddObserver(crg::events::AlgorithmEvent(), spRecorder);
    TransformGetterType& transformFacet = *_spAlgorithm;
    // Parameters set on the model before the run serve as its start. Here they are the solution
    // already.
    transformFacet.getTransform()->SetParameters(_spTruth->GetParameters());
    auto spRegistration = _spAlgorithm->getRegistration();
    EXPECT_LT(maxErrorOf(*spRegistration), 1e-2);
    // Kept as one local list, because find() needs both iterators from the same object.
    const auto protocol = spRecorder->protocol();
    const std::string startEvent =
      "AlgorithmEvent: Set start transformation parameters to: " + parametersText(_spTruth->GetParameters());
    EXPECT_NE(std::find(protocol.begin(), protocol.end(), startEvent), protocol.end());
    // The start values last for one run: afterwards the model is at identity again, and a later
    // run starts there unless the parameters are set anew.
    EXPECT_EQ(parametersText(transformFacet.getTransform()->GetParameters()), "[0, 0, 0, 0, 0, 0]");
  }

  TEST_F(SmallCloudICP, InterimRegistrationsFollowTheIterations)
  {
    auto spRecorder = EventRecorder::New();
    // The checks sit in a callback, which would pass unnoticed if it were never called. This flag
    // and the counter prove at the end that it was.
    bool checkedBeforeIterations = false;
    std::size_t interimChecks = 0;
    // Runs inside getRegistration(), in the middle of the algorithm's work. It refers to local
    // variables, so it must not be called after this test returns.
    spRecorder->onEvent = [&](const EventRecorder::Entry& entry) {
      if (entry.comment == "Connect point sets to itk registration method.")
      {
        // This event precedes the start of the optimizer, so there are no interim parameters yet.
        EXPECT_TRUE(_spAlgorithm->getInterimRegistration().IsNull());
        checkedBeforeIterations = true;
      }
      // Three iterations are enough; the limit keeps the remaining steps free of extra work.
      if (entry.name == "AlgorithmIterationEvent" && interimChecks < 3)
      {
        auto spInterim = _spAlgorithm->getInterimRegistration();
        // A fatal assertion leaves the callback, not the test. The counter is then not raised for
        // that event.
        ASSERT_TRUE(spInterim.IsNotNull());
        const auto* pDirect =
          dynamic_cast<const crg::core::PreCachedRegistrationKernel<3, 3>*>(spInterim->getDirectMapping());
        ASSERT_NE(pDirect, nullptr);
        const std::string params = parametersText(pDirect->getTransformModel()->GetParameters());
        // The interim registration must carry the parameters of the very iteration being reported,
        // not those of the step before.
        EXPECT_NE(entry.comment.find("; params: " + params + "; metric value: "), std::string::npos);
        EXPECT_TRUE(_spAlgorithm->registrationIsOutdated()) << "no finalized registration during the run";
        // The optimizer cannot be stopped; the run goes on.
        EXPECT_FALSE(_spAlgorithm->stopAlgorithm());
        ++interimChecks;
      }
    };
    _spAlgorithm->AddObserver(crg::events::AlgorithmEvent(), spRecorder);
    EXPECT_FALSE(_spAlgorithm->isStoppable());
    auto spRegistration = _spAlgorithm->getRegistration();
    EXPECT_TRUE(checkedBeforeIterations);
    EXPECT_EQ(interimChecks, 3u);
    EXPECT_EQ(_spAlgorithm->getCurrentState(), crg::algorithm::AlgorithmState::Finalized);
    EXPECT_LT(maxErrorOf(*spRegistration), 1e-2);
  }

  TEST_F(SmallCloudICP, RefusesTooFewMovingPointsAndMissingPointSets)
  {
    // Gives the algorithm a finished registration, which the refusals below must not destroy.
    auto spFirst = _spAlgorithm->getRegistration();

    // The metric yields one value per moving point, and the optimizer needs at least as many
    // values as unknowns: 5 points cannot settle 6 parameters.
    _spAlgorithm->setMovingPointSet(makePointSet(PointListType(_movingPoints.begin(), _movingPoints.begin() + 5)));
    auto thrown = thrownBy([&] { _spAlgorithm->getRegistration(); });
    EXPECT_EQ(thrown.typeName, "crg::AlgorithmException");
    EXPECT_EQ(thrown.description, prefixOf(_spAlgorithm) +
                                    "Cannot start algorithm; the moving point set has 5 points, but the transform "
                                    "model has 6 parameters. At least as many points as parameters are needed.");
    EXPECT_EQ(thrown.location, "unkown");
    // A refused run ends in the pending state, from which the algorithm can be used again.
    EXPECT_EQ(_spAlgorithm->getCurrentState(), crg::algorithm::AlgorithmState::Pending);

    // A null pointer takes the moving set away again, so the check for a missing set comes into
    // play.
    _spAlgorithm->setMovingPointSet(nullptr);
    thrown = thrownBy([&] { _spAlgorithm->getRegistration(); });
    EXPECT_EQ(thrown.description, prefixOf(_spAlgorithm) + "Cannot start algorithm; no moving point set.");
    std::ostringstream print;
    _spAlgorithm->Print(print);
    EXPECT_EQ(print.str().find("Finalized registration: (null)"), std::string::npos)
      << "a refused preparation keeps the last registration";

    // Six points are the smallest accepted number, one per parameter. The target still has its 40
    // points.
    _spAlgorithm->setMovingPointSet(makePointSet(PointListType(_movingPoints.begin(), _movingPoints.begin() + 6)));
    EXPECT_NO_THROW(_spAlgorithm->getRegistration());
  }

  TEST_F(SmallCloudICP, AnswersItsQueries)
  {
    EXPECT_STREQ(_spAlgorithm->GetNameOfClass(), "ITKRigid3DICPRegistrationAlgorithm");
    EXPECT_EQ(_spAlgorithm->getAlgorithmType(), crg::algorithm::RegistrationAlgorithmBase::Iterative);
    EXPECT_TRUE(_spAlgorithm->isReusable());
    EXPECT_FALSE(_spAlgorithm->isFirstConfiguration());
    EXPECT_FALSE(_spAlgorithm->isMovingRepresentationRequired());
    EXPECT_FALSE(_spAlgorithm->isTargetRepresentationRequired());
    EXPECT_TRUE(_spAlgorithm->hasIterationCount());
    EXPECT_TRUE(_spAlgorithm->hasMaxIterationCount());
    EXPECT_TRUE(_spAlgorithm->hasCurrentOptimizerValue());
    // No properties are offered, and asking for one by name gives null instead of an exception.
    EXPECT_TRUE(_spAlgorithm->getPropertyInfos().empty());
    EXPECT_TRUE(_spAlgorithm->getProperty("NumberOfIterations").IsNull());
    EXPECT_EQ(_spAlgorithm->getMaxIterations(), 0u) << "the vnl solver exists only once a run started";
    EXPECT_TRUE(_spAlgorithm->getInterimRegistration().IsNull());

    // The optimizer control is reached through its facet as a const object, so the test can read
    // the settings but not change them.
    const crg::algorithm::facet::OptimizerGetterInterface& optimizerFacet = *_spAlgorithm;
    const auto* pControl = optimizerFacet.getOptimizerControl();
    ASSERT_NE(pControl, nullptr);
    // The extra parentheses keep the commas inside the braces from being taken as separate macro
    // arguments.
    EXPECT_EQ(pControl->getScales(), (itk::Array<double>(std::vector<double>{1, 1, 1, 0.001, 0.001, 0.001}.data(), 6)));

    _spAlgorithm->getRegistration();
    // The limit that read 0 before the run now shows the configured value.
    EXPECT_EQ(_spAlgorithm->getMaxIterations(), 2000u);
    EXPECT_FALSE(_spAlgorithm->getCurrentOptimizerValue().empty());
    EXPECT_EQ(_spAlgorithm->getAlgorithmDescription(),
              "Simple 3D rigid (translation and euler angles) registration algorithm using point sets and the "
              "iterative closesed points scheme. It tries to minimize the minimal point distance errors (no point "
              "paires are assumed). Remark: at least 6 points per point sets are needed");
    std::ostringstream print;
    _spAlgorithm->Print(print);
    EXPECT_NE(print.str().find("Current itertation count: "), std::string::npos);
    EXPECT_NE(print.str().find("Finalized transform parameters: ["), std::string::npos);
  }
} // namespace
