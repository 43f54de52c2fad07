// The indexed Euclidean distance point metric against ITK's exhaustive one: equal value vectors
// on a real head surface, in the edge cases and under one and many threads, and the same
// registration result.

#include "crgHeadSurface.h"
#include "crgIndexedEuclideanDistancePointMetric.h"
#include "crgPointSetTestHelpers.h"

#include <gtest/gtest.h>

#include <itkEuclideanDistancePointMetric.h>
#include <itkLevenbergMarquardtOptimizer.h>
#include <itkMultiThreaderBase.h>
#include <itkPointSetToPointSetRegistrationMethod.h>

#include <algorithm>
#include <fstream>
#include <thread>

namespace
{
  using namespace crg::testing;
  using DistanceMapType = itk::Image<float, 3>;
  using ExhaustiveMetricType = itk::EuclideanDistancePointMetric<PointSetType, PointSetType, DistanceMapType>;
  using IndexedMetricType =
    crg::algorithm::itk::IndexedEuclideanDistancePointMetric<PointSetType, PointSetType, DistanceMapType>;
  using TransformType = itk::Euler3DTransform<double>;
  using ParametersType = TransformType::ParametersType;

  // Returns the parameters in the transform's own order, angles before shifts, so that literal
  // motions can be passed straight to GetValue().
  ParametersType parameters(double ax, double ay, double az, double tx, double ty, double tz)
  {
    return makeRigid(ax, ay, az, tx, ty, tz)->GetParameters();
  }

  /** Thread counts under test: one and all of the machine's. */
  std::vector<unsigned int> threadCounts()
  {
    // hardware_concurrency() may return 0 when the count is unknown. The lower limit of 2 keeps
    // the second entry truly parallel: 0 or 1 becomes 2, while 16 stays 16.
    return { 1u, std::max(2u, std::thread::hardware_concurrency()) };
  }

  /** Both metrics' values for the point sets at the parameters. */
  struct Values
  {
    // One value per moving point in both vectors, so equal positions belong to the same point.
    ExhaustiveMetricType::MeasureType exhaustive;
    IndexedMetricType::MeasureType indexed;
  };

  // Holds an exhaustive and an indexed metric with the same inputs, so that at() can evaluate both
  // for the same parameters. Tests that exchange an input afterwards must do so on both metrics,
  // or the comparison loses its meaning.
  class MetricPair
  {
  public:
    MetricPair(const PointSetType* pFixed, const PointSetType* pMoving, bool squared, unsigned int threads)
    {
      // The two metrics have different types, so the list needs the casts to their common base.
      // Everything set in the loop is thereby the same for both.
      for (itk::PointSetToPointSetMetric<PointSetType, PointSetType>* pMetric :
           { static_cast<itk::PointSetToPointSetMetric<PointSetType, PointSetType>*>(_spExhaustive.GetPointer()),
             static_cast<itk::PointSetToPointSetMetric<PointSetType, PointSetType>*>(_spIndexed.GetPointer()) })
      {
        pMetric->SetFixedPointSet(pFixed);
        pMetric->SetMovingPointSet(pMoving);
        // Each metric gets a transform of its own, because evaluating a metric writes the
        // parameters into its transform.
        pMetric->SetTransform(TransformType::New());
        // Comes after the sets and the transform, since ITK checks here that they are present.
        pMetric->Initialize();
      }
      _spExhaustive->SetComputeSquaredDistance(squared);
      _spIndexed->SetComputeSquaredDistance(squared);
      // The number of work units is set on the indexed metric alone; the exhaustive one is the
      // fixed reference.
      _spIndexed->SetNumberOfWorkUnits(threads);
    }

    Values at(const ParametersType& p) const { return { _spExhaustive->GetValue(p), _spIndexed->GetValue(p) }; }

    // The pair keeps ownership: the returned pointer is valid as long as the pair lives.
    IndexedMetricType* indexed() { return _spIndexed; }
    ExhaustiveMetricType* exhaustive() { return _spExhaustive; }

  private:
    ExhaustiveMetricType::Pointer _spExhaustive = ExhaustiveMetricType::New();
    IndexedMetricType::Pointer _spIndexed = IndexedMetricType::New();
  };

  // Compares without any tolerance, since the index may change how a closest point is found but
  // not the value it gives. Different sizes end this helper only; the calling test goes on.
  void expectEqualValues(const Values& values)
  {
    ASSERT_EQ(values.indexed.size(), values.exhaustive.size());
    std::size_t different = 0;
    for (unsigned int i = 0; i < values.exhaustive.size(); ++i)
    {
      if (values.indexed[i] != values.exhaustive[i])
      {
        ++different;
        // Not fatal, so several differing points are listed with both values.
        ADD_FAILURE_AT(__FILE__, __LINE__) << "point " << i << ": " << values.indexed[i] << " instead of "
                                           << values.exhaustive[i];
      }
      // Ends the list after the sixth difference: a broken index would otherwise print thousands
      // of lines.
      if (different > 5)
      {
        return;
      }
    }
  }

  // Loads the head surface once for all its tests, since the samples are read but not changed by
  // them. Without the image the lists stay empty and SetUp() skips each test.
  class HeadSurfaceMetric : public ::testing::Test
  {
  protected:
    static void SetUpTestSuite()
    {
      // Returning early is enough here: the empty lists carry the news to SetUp().
      if (!std::ifstream(headImagePath).good())
      {
        return;
      }
      const PointListType surface = headSurface();
      _target = everyNth(surface, 3, 0);
      const auto spTruth = makeRigid(0.03, -0.02, 0.04, 3.0, -4.0, 2.0);
      // Moved by the inverse, so the registration of moving to target is expected near spTruth.
      _moving = transformPoints(*spTruth->GetInverseTransform(), everyNth(surface, 4, 1));
    }

    void SetUp() override
    {
      if (_target.empty())
      {
        // Skipping in SetUp() keeps the test body from running, so the bodies can rely on filled
        // samples.
        GTEST_SKIP() << headImagePath << " is not installed";
      }
    }

    // Static, because SetUpTestSuite() runs without a fixture object and the lists must outlive
    // the object made for each test.
    static PointListType _target;
    static PointListType _moving;
  };

  PointListType HeadSurfaceMetric::_target;
  PointListType HeadSurfaceMetric::_moving;

  TEST_F(HeadSurfaceMetric, ValuesEqualThoseOfITKsExhaustiveSearch)
  {
    ASSERT_GT(_target.size(), 2000u);
    ASSERT_GT(_moving.size(), 1500u);
    auto spTarget = makePointSet(_target);
    auto spMoving = makePointSet(_moving);
    // The sets cover the situations a search can meet: the start position, the true motion where
    // the surfaces lie on each other, small and large deviations, and a shift of 300 along x,
    // where the distances are long and no target point is near.
    const std::vector<ParametersType> parameterSets = {
      parameters(0, 0, 0, 0, 0, 0), parameters(0.03, -0.02, 0.04, 3.0, -4.0, 2.0),
      parameters(0.01, 0.0, -0.01, 1.0, 0.5, -0.25), parameters(-0.2, 0.15, 0.1, -12.0, 8.0, 20.0),
      parameters(0.0, 0.0, 0.0, 300.0, 0.0, 0.0) // far away from the head
    };
    for (const bool squared : { false, true })
    {
      for (const unsigned int threads : threadCounts())
      {
        SCOPED_TRACE(std::string(squared ? "squared, " : "") + std::to_string(threads) + " threads");
        // Built once per setting and then used for all five parameter sets, so the values must not
        // depend on what was evaluated before.
        const MetricPair metrics(spTarget, spMoving, squared, threads);
        for (const auto& p : parameterSets)
        {
          SCOPED_TRACE(::testing::PrintToString(p));
          expectEqualValues(metrics.at(p));
        }
      }
    }
  }

  /** ITK's registration method with the library's optimizer settings and the given metric. */
  ParametersType registerWith(itk::PointSetToPointSetMetric<PointSetType, PointSetType>* pMetric,
                              const PointSetType* pMoving, const PointSetType* pTarget)
  {
    // A new transform at identity for each call gives both registrations the same start.
    auto spTransform = TransformType::New();
    spTransform->SetIdentity();
    auto spOptimizer = itk::LevenbergMarquardtOptimizer::New();
    // Angles and shifts are weighted differently, as the units differ: a change of 1 in a shift
    // counts as little as 0.001 rad.
    itk::LevenbergMarquardtOptimizer::ScalesType scales(6);
    scales[0] = scales[1] = scales[2] = 1.0;
    scales[3] = scales[4] = scales[5] = 1.0 / 1000.0;
    spOptimizer->SetScales(scales);
    spOptimizer->SetValueTolerance(1e-5);
    spOptimizer->SetGradientTolerance(1e-5);
    spOptimizer->SetEpsilonFunction(1e-6);
    spOptimizer->SetNumberOfIterations(2000);
    spOptimizer->SetUseCostFunctionGradient(false);
    auto spMethod = itk::PointSetToPointSetRegistrationMethod<PointSetType, PointSetType>::New();
    // The metric arrives as a plain pointer. The callers pass a temporary smart pointer, which
    // lives until this function has returned.
    spMethod->SetMetric(pMetric);
    spMethod->SetOptimizer(spOptimizer);
    spMethod->SetTransform(spTransform);
    spMethod->SetInitialTransformParameters(spTransform->GetParameters());
    spMethod->SetFixedPointSet(pTarget);
    spMethod->SetMovingPointSet(pMoving);
    spMethod->Update();
    return spMethod->GetLastTransformParameters();
  }

  TEST_F(HeadSurfaceMetric, RegistrationEndsWhereTheExhaustiveMetricsRegistrationEnds)
  {
    // The exhaustive metric's run is slow: a thinner sample than the value comparison's (still
    // far denser on the moving side than the library test's).
    auto spTarget = makePointSet(everyNth(_target, 3, 0));
    auto spMoving = makePointSet(everyNth(_moving, 6, 0));
    const ParametersType exhaustive = registerWith(ExhaustiveMetricType::New(), spMoving, spTarget);
    const ParametersType indexed = registerWith(IndexedMetricType::New(), spMoving, spTarget);
    ASSERT_EQ(indexed.size(), 6u);
    // The first three parameters are angles and get the narrower bound of 1e-6; the shifts from
    // index 3 on may differ by 1e-4.
    for (unsigned int i = 0; i < 6; ++i)
    {
      // Equal values give the optimizer the same path; allow what its tolerances allow.
      EXPECT_NEAR(indexed[i], exhaustive[i], i < 3 ? 1e-6 : 1e-4) << "parameter " << i;
    }
    // Guards against both runs agreeing on a wrong result: the shift along x must come near the
    // true 3.0.
    EXPECT_NEAR(exhaustive[3], 3.0, 1.0);
  }

  /** A point set with a points container also when it holds no point (ITK's metric reads the
   * container without checking it). */
  PointSetType::Pointer withContainer(const PointListType& points)
  {
    // The exhaustive metric is run on these sets too, so an empty list must still yield a
    // container to iterate over.
    auto spPointSet = makePointSet(points);
    if (spPointSet->GetPoints() == nullptr || points.empty())
    {
      spPointSet->SetPoints(PointSetType::PointsContainer::New());
    }
    return spPointSet;
  }

  // Empty lists are allowed on either side; withContainer() turns them into usable sets.
  struct EdgeCase
  {
    const char* name;
    PointListType target;
    PointListType moving;
  };

  TEST(IndexedEuclideanDistancePointMetric, EdgeCasesGiveITKsValues)
  {
    const PointListType cloud = randomPoints(300, 50.0, 7);
    PointListType duplicated = randomPoints(40, 20.0, 8);
    duplicated.insert(duplicated.end(), duplicated.begin(), duplicated.end()); // every point twice
    // Thirty points at one place: whichever of them is found as the closest, the value must be the
    // same.
    duplicated.insert(duplicated.end(), 30, makePoint(1.0, 2.0, 3.0));
    PointListType line; // many equal coordinates on two axes
    for (int i = 0; i < 100; ++i)
    {
      // The remainder runs from 0 to 36, so the 100 points take just 37 places between z = 0 and z
      // = 18, each occupied at least twice.
      line.push_back(makePoint(0.0, 0.0, 0.5 * (i % 37)));
    }
    const std::vector<EdgeCase> cases = {
      { "no target point", {}, cloud },
      { "one target point", { makePoint(1.0, -2.0, 3.0) }, cloud },
      { "one moving point", cloud, { makePoint(4.0, 4.0, 4.0) } },
      { "no moving point", cloud, {} },
      { "duplicate target points", duplicated, cloud },
      { "points on a line", line, randomPoints(50, 5.0, 9) },
      { "moving equals target", cloud, cloud },
    };
    const ParametersType shifted = parameters(0.1, -0.05, 0.2, 1.5, -2.0, 0.5);
    for (const EdgeCase& c : cases)
    {
      for (const unsigned int threads : threadCounts())
      {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads");
        // New sets for each thread count, so nothing cached for one run can help the next.
        auto spTarget = withContainer(c.target);
        auto spMoving = withContainer(c.moving);
        const MetricPair metrics(spTarget, spMoving, false, threads);
        // Identity keeps exact coincidences, as in the case of equal clouds where each distance is
        // zero; the shifted parameters break them up.
        expectEqualValues(metrics.at(parameters(0, 0, 0, 0, 0, 0)));
        expectEqualValues(metrics.at(shifted));
      }
    }
  }

  TEST(IndexedEuclideanDistancePointMetric, AChangedTargetIsIndexedAgain)
  {
    const PointListType first = randomPoints(200, 30.0, 11);
    const PointListType second = randomPoints(150, 30.0, 12);
    const ParametersType identity = parameters(0, 0, 0, 0, 0, 0);
    for (const unsigned int threads : threadCounts())
    {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      auto spTarget = makePointSet(first);
      auto spMoving = makePointSet(randomPoints(100, 30.0, 13));
      // Not const, as the inputs are exchanged through the pair further down.
      MetricPair metrics(spTarget, spMoving, false, threads);
      // The first evaluation makes the metric index the original points, which gives the later
      // changes something stale to fall back on.
      expectEqualValues(metrics.at(identity));

      // The points of the same set change.
      for (PointSetType::PointIdentifier i = 0; i < 50; ++i)
      {
        // Moves points 0 to 49 to x = 100 to 149 inside the same object. An index that watched
        // only the address of the set would miss this.
        spTarget->SetPoint(i, makePoint(100.0 + i, 0.0, 0.0));
      }
      expectEqualValues(metrics.at(identity));

      // Another set takes its place.
      auto spOther = makePointSet(second);
      // The new set has 150 points instead of 200, so an old index would refer to points that are
      // no longer there. Initialize() is not called again: the exchange alone must be noticed.
      metrics.indexed()->SetFixedPointSet(spOther);
      metrics.exhaustive()->SetFixedPointSet(spOther);
      expectEqualValues(metrics.at(identity));

      // A distance map, where it covers a point, gives that point's value as in ITK's metric.
      auto spMap = DistanceMapType::New();
      // With the default spacing of 1 the map spans ten voxels per axis from -5 on, while the
      // moving points reach further out. Some values thus come from the map and the others from
      // the search.
      spMap->SetRegions(DistanceMapType::SizeType{ { 10, 10, 10 } });
      spMap->SetOrigin(makePoint(-5.0, -5.0, -5.0));
      spMap->Allocate();
      // The fill is negative to include the treatment of signed maps: ITK's metric uses the
      // absolute value, so a covered point gets 2.5.
      spMap->FillBuffer(-2.5f);
      metrics.indexed()->SetDistanceMap(spMap);
      metrics.exhaustive()->SetDistanceMap(spMap);
      expectEqualValues(metrics.at(identity));
    }
  }

  TEST(IndexedEuclideanDistancePointMetric, PointSetsWithoutContainersHoldNoPoints)
  {
    // ITK's metric would read through the missing container; these give what it gives for
    // empty containers.
    auto spMetric = IndexedMetricType::New();
    // Initialize() is not called here; GetValue() must work from the set inputs alone.
    spMetric->SetTransform(TransformType::New());
    spMetric->SetFixedPointSet(PointSetType::New());
    spMetric->SetMovingPointSet(makePointSet(randomPoints(4, 1.0, 3)));
    const auto values = spMetric->GetValue(parameters(0, 0, 0, 0, 0, 0));
    ASSERT_EQ(values.size(), 4u);
    // With nothing to compare to, the smallest distance keeps its starting value, the largest
    // double, and no root is taken of it.
    EXPECT_EQ(values[0], itk::NumericTraits<double>::max());
    // Now the moving side has no container: no points, so no values, rather than an exception.
    spMetric->SetMovingPointSet(PointSetType::New());
    EXPECT_EQ(spMetric->GetValue(parameters(0, 0, 0, 0, 0, 0)).size(), 0u);
  }

  TEST(IndexedEuclideanDistancePointMetric, MissingPointSetsAreRefusedAsByITK)
  {
    auto spMetric = IndexedMetricType::New();
    spMetric->SetTransform(TransformType::New());
    // Neither set is given at this point; the next call has the fixed set and lacks the moving
    // one, so both checks are reached in turn.
    EXPECT_THROW(spMetric->GetValue(parameters(0, 0, 0, 0, 0, 0)), itk::ExceptionObject);
    spMetric->SetFixedPointSet(makePointSet(randomPoints(3, 1.0, 1)));
    EXPECT_THROW(spMetric->GetValue(parameters(0, 0, 0, 0, 0, 0)), itk::ExceptionObject);
    EXPECT_STREQ(spMetric->GetNameOfClass(), "IndexedEuclideanDistancePointMetric");
  }
} // namespace
