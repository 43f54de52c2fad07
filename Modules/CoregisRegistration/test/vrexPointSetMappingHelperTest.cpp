// Point sets of the toolkit mapped through framework registrations: the
// conversion to framework point sets, the mapping of one or every time step
// against the registration's own point mapping, and the refusals.
#include "vrexPointSetMappingHelper.h"

#include "vrexImageTestSupport.h"
#include "vrexMappingTestSupport.h"

#include "crgTestHelpers.h"

#include <crgMissingProviderException.h>
#include <crgServiceException.h>
#include <vrexException.h>

#include <itkEuler2DTransform.h>
#include <itkEuler3DTransform.h>
#include <itkImageRegionConstIteratorWithIndex.h>

#include <gtest/gtest.h>

using namespace vrex::testing;
namespace mapping = vrex::PointSetMappingHelper;

namespace
{
  using ShortImage3D = itk::Image<short, 3>;
  using Record = vrex::PointSet::PointDataType;

  /** Points on the head's surface: voxels above the threshold with a face neighbour below it. */
  std::vector<vrex::Point3D> headSurface()
  {
    // The static local reads and scans the head once, on the first call; later calls hand out the
    // same vector. The scan order therefore fixes the order of the points, and every set built
    // from them gives the same point the same id.
    static const std::vector<vrex::Point3D> points = [] {
      auto head = readDownsampled<ShortImage3D>(HeadPath, 6.0);
      const auto region = head->GetLargestPossibleRegion();
      std::vector<vrex::Point3D> surface;
      itk::ImageRegionConstIteratorWithIndex<ShortImage3D> it(head, region);
      for (; !it.IsAtEnd(); ++it)
      {
        // A voxel of exactly 60 is background here and in the neighbour test below, so a voxel of
        // 61 beside one of 60 lies on the surface.
        if (it.Get() <= 60)
        {
          continue;
        }
        bool border = false;
        for (unsigned int d = 0; d < 3 && !border; ++d)
        {
          for (int step : { -1, 1 })
          {
            auto neighbour = it.GetIndex();
            neighbour[d] += step;
            // The region test must stay before the pixel read, because GetPixel does not check its
            // index. A bright voxel at the edge of the image has a neighbour outside the region
            // and so counts as surface.
            border = border || !region.IsInside(neighbour) || head->GetPixel(neighbour) <= 60;
          }
        }
        if (border)
        {
          ShortImage3D::PointType world;
          head->TransformIndexToPhysicalPoint(it.GetIndex(), world);
          surface.push_back(makePoint(world[0], world[1], world[2]));
        }
      }
      return surface;
    }();
    return points;
  }

  /** Three steps of the surface, each shifted, every record with its own kind and selection. */
  vrex::PointSet::Pointer makeSurfaceSet()
  {
    auto pointSet = vrex::PointSet::New();
    const auto& surface = headSurface();
    for (int t = 0; t < 3; ++t)
    {
      // One surface point in four is kept, and dividing by 4 turns the positions 0, 4, 8 into the
      // gapless ids 0, 1, 2 that the conversion demands.
      for (std::size_t i = 0; i < surface.size(); i += 4)
      {
        const auto id = static_cast<vrex::PointSet::PointIdentifier>(i / 4);
        // Step 0 lies on the surface itself; step 2 is shifted by (4, -2, 1). The differing steps
        // expose a mapping that reads or writes the wrong one.
        pointSet->SetPoint(id, surface[i] + makeVector(2.0 * t, -1.0 * t, 0.5 * t), t);
        Record record;
        // The id differs for each pair of point and step: point 5 carries 15, 16 and 17 in the
        // three steps.
        record.id = static_cast<unsigned int>(id * 3 + t);
        record.selected = (id % 2) == 0;
        record.pointSpec = static_cast<vrex::PointSet::PointSpecificationType>(id % 5);
        // The record goes in after SetPoint, so this one stays in place of whatever SetPoint
        // stored for the id.
        pointSet->GetPointSet(t)->GetPointData()->InsertElement(id, record);
      }
    }
    return pointSet;
  }

  RegistrationType<3>::Pointer rigid()
  {
    auto euler = itk::Euler3DTransform<double>::New();
    euler->SetRotation(0.1, 0.05, -0.15);
    euler->SetCenter(makePoint(90.0, 105.0, 75.0));
    euler->SetTranslation(makeVector(-4.0, 6.0, 2.5));
    auto inverse = itk::Euler3DTransform<double>::New();
    // Rotation, centre and translation must be set before this call, since the inverse is computed
    // from the transform's state at that moment.
    euler->GetInverse(inverse);
    return makeRegistration<3>(euler, inverse);
  }

  // Passed to the mapping as the record for points without an image, and built again with the same
  // values wherever a test compares against it.
  Record errorRecord()
  {
    Record record;
    record.id = 4242;
    record.selected = true;
    record.pointSpec = vrex::PointSet::PTEND;
    return record;
  }

  // Compares one step exactly, coordinates and records, with no tolerance. It suits copies and
  // repeated runs of the same computation, not results reached by different arithmetic.
  bool sameStep(const vrex::PointSet* a, const vrex::PointSet* b, int t)
  {
    // With equal counts the one-way loop is enough: if each id of a is found in b, b has no room
    // for a further id.
    if (a->GetSize(t) != b->GetSize(t))
    {
      return false;
    }
    for (auto it = a->Begin(t); it != a->End(t); ++it)
    {
      if (!b->IndexExists(static_cast<int>(it.Index()), t) ||
          b->GetPoint(it.Index(), t).GetVectorFromOrigin() != it.Value().GetVectorFromOrigin())
      {
        return false;
      }
      Record left;
      Record right;
      const bool hasLeft = a->GetPointSet(t)->GetPointData()->GetElementIfIndexExists(it.Index(), &left);
      const bool hasRight = b->GetPointSet(t)->GetPointData()->GetElementIfIndexExists(it.Index(), &right);
      // Two missing records count as equal, and a record on one side alone is a difference. The
      // contents are compared just when both were found, since otherwise left and right hold
      // default values.
      if (hasLeft != hasRight || (hasLeft && !(left == right)))
      {
        return false;
      }
    }
    return true;
  }
} // namespace

// Each registration maps the whole set, then every input point is sent through mapPoint and
// compared. A mapped point must keep its input record, an unmappable one must carry the error
// record.
TEST(PointSetMappingHelperTest, EveryStepEqualsTheRegistrationsPointMapping)
{
  auto input = makeSurfaceSet();
  // Guards against a head that yields hardly any surface, for which the loops below would pass
  // with almost nothing compared.
  ASSERT_GT(input->GetSize(0), 150);
  ASSERT_EQ(input->GetTimeGeometry()->CountTimeSteps(), 3u);
  auto copy = input->Clone();

  struct Case
  {
    const char* name;
    RegistrationType<3>::Pointer registration;
    bool expectUnmappable;
  };
  // The null-point field has to stay third, because the check for the thrown exception further
  // down picks it as cases[2].
  const Case cases[] = {
    { "rigid", rigid(), false },
    { "field", makeRegistration<3>(makeFieldTransform<3>(-20.0, 10.0, 25, 4.0), makeFieldTransform<3>(-20.0, 10.0, 25, -4.0)),
      false },
    // The field covers only part of the head: the points outside cannot be mapped.
    { "null-point field", makeNullPointFieldRegistration(0.0, 8.0, 12, 3.0), true },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    // Step -1 stands for all steps, and false lets the mapping go on past points it cannot map.
    auto mapped = mapping::map(input, c.registration.GetPointer(), -1, false, errorRecord());
    ASSERT_TRUE(mapped.IsNotNull());
    ASSERT_NE(mapped.GetPointer(), input.GetPointer());
    ASSERT_EQ(mapped->GetTimeGeometry()->CountTimeSteps(), 3u);
    // Counted over all three steps of a case, so one unmappable point in one step is enough for
    // the expected answer.
    int unmappable = 0;
    for (int t = 0; t < 3; ++t)
    {
      ASSERT_EQ(mapped->GetSize(t), input->GetSize(t));
      double largest = 0.0;
      for (auto it = input->Begin(t); it != input->End(t); ++it)
      {
        const auto id = it.Index();
        RegistrationType<3>::MovingPointType moving;
        for (unsigned int d = 0; d < 3; ++d)
        {
          moving[d] = it.Value()[d];
        }
        RegistrationType<3>::TargetPointType expected;
        const bool mappable = c.registration->mapPoint(moving, expected);
        Record record;
        // Stops the test when the record is missing; otherwise the default values of record would
        // be compared as if they had been mapped.
        ASSERT_TRUE(mapped->GetPointSet(t)->GetPointData()->GetElementIfIndexExists(id, &record));
        Record inputRecord;
        input->GetPointSet(t)->GetPointData()->GetElementIfIndexExists(id, &inputRecord);
        if (mappable)
        {
          const auto position = mapped->GetPoint(id, t);
          for (unsigned int d = 0; d < 3; ++d)
          {
            largest = std::max(largest, std::abs(position[d] - expected[d]));
          }
          EXPECT_TRUE(record == inputRecord) << "id " << id;
        }
        else
        {
          ++unmappable;
          EXPECT_TRUE(record == errorRecord()) << "id " << id;
        }
      }
      // The worst coordinate deviation of the step is judged once, with room for rounding;
      // unmappable points do not enter it.
      EXPECT_LT(largest, 1e-9) << "step " << t;
    }
    EXPECT_EQ(unmappable > 0, c.expectUnmappable) << unmappable;
  }
  // The input is never changed.
  for (int t = 0; t < 3; ++t)
  {
    EXPECT_TRUE(sameStep(input, copy, t));
  }

  // Asked to, the mapping fails on the first point it cannot map.
  EXPECT_THROW(mapping::map(input, cases[2].registration.GetPointer(), -1, true, errorRecord()),
               crg::core::ServiceException);

  // The wrapper overload gives what the registration overload gives.
  auto registration = rigid();
  // The wrapper holds the same registration object as the direct call, so the results can be
  // compared without tolerance.
  auto wrapper = vrex::CRGRegistrationWrapper::New(registration);
  auto direct = mapping::map(input, registration.GetPointer(), -1, false, errorRecord());
  auto viaWrapper = mapping::map(input, wrapper.GetPointer(), -1, false, errorRecord());
  for (int t = 0; t < 3; ++t)
  {
    EXPECT_TRUE(sameStep(direct, viaWrapper, t));
  }
}

TEST(PointSetMappingHelperTest, OneStepLeavesTheOthersAsTheyWere)
{
  auto input = makeSurfaceSet();
  // The temporary registration lives until the end of this full expression, which covers the whole
  // call. Each later rigid() builds an equal one, so the results still compare exactly.
  auto mapped = mapping::map(input, rigid().GetPointer(), 1, false, errorRecord());
  EXPECT_TRUE(sameStep(mapped, input, 0));
  EXPECT_TRUE(sameStep(mapped, input, 2));
  // Shows that step 1 was really mapped; a plain copy of the input would satisfy the two checks
  // above.
  EXPECT_FALSE(sameStep(mapped, input, 1));
  auto all = mapping::map(input, rigid().GetPointer(), -1, false, errorRecord());
  EXPECT_TRUE(sameStep(mapped, all, 1));

  // A step without points stays without points.
  auto sparse = vrex::PointSet::New();
  sparse->SetPoint(0, makePoint(1.0, 2.0, 3.0), 0);
  // Expanding to two steps leaves step 1 without points, while step 0 keeps its single one.
  sparse->Expand(2);
  // The step -3 covers a negative number other than -1, which must be accepted as well.
  auto sparseMapped = mapping::map(sparse, rigid().GetPointer(), -3, false, errorRecord());
  EXPECT_EQ(sparseMapped->GetSize(1), 0);
  EXPECT_EQ(sparseMapped->GetSize(0), 1);
}

TEST(PointSetMappingHelperTest, RecordsAreNeverInvented)
{
  auto input = vrex::PointSet::New();
  for (unsigned int i = 0; i < 4; ++i)
  {
    input->SetPoint(i, makePoint(10.0 * i, 5.0, -3.0), 0);
  }
  // Point 1 has no record; point 3 (the last) has none either.
  input->GetPointSet(0)->GetPointData()->DeleteIndex(1);
  // Deleting the record leaves the point itself in place. Point 1 makes a gap in the data and
  // point 3 shortens it at the end.
  input->GetPointSet(0)->GetPointData()->DeleteIndex(3);
  auto mapped = mapping::map(input, rigid().GetPointer(), 0, false, errorRecord());
  const auto* data = mapped->GetPointSet(0)->GetPointData();
  EXPECT_TRUE(data->IndexExists(0));
  EXPECT_FALSE(data->IndexExists(1));
  EXPECT_TRUE(data->IndexExists(2));
  EXPECT_FALSE(data->IndexExists(3));
  // A point without a record is still mapped, so all four remain.
  EXPECT_EQ(mapped->GetSize(0), 4);
}

TEST(PointSetMappingHelperTest, ConversionTakesTheRecordsIdentifier)
{
  auto pointSet = vrex::PointSet::New();
  for (unsigned int i = 0; i < 4; ++i)
  {
    pointSet->SetPoint(i, makePoint(1.5 * i, -2.0 * i, 0.25 + i), 0);
  }
  Record seven;
  // The id 7 differs from the point's own index 2, so the check can tell which of the two the
  // conversion took.
  seven.id = 7;
  pointSet->GetPointSet(0)->GetPointData()->InsertElement(2, seven);
  pointSet->GetPointSet(0)->GetPointData()->DeleteIndex(3);

  auto converted = mapping::ConvertPointSetVREXtoCRG(pointSet->GetPointSet(0));
  ASSERT_EQ(converted->GetNumberOfPoints(), 4u);
  for (unsigned int i = 0; i < 4; ++i)
  {
    // Exact comparison works because steps of 1.5, 2 and 0.25 have exact binary forms.
    EXPECT_EQ(converted->GetPoint(i)[0], 1.5 * i);
    EXPECT_EQ(converted->GetPoint(i)[1], -2.0 * i);
    EXPECT_EQ(converted->GetPoint(i)[2], 0.25 + i);
  }
  EXPECT_EQ(converted->GetPointData()->ElementAt(0), 0.0);
  EXPECT_EQ(converted->GetPointData()->ElementAt(1), 1.0);
  EXPECT_EQ(converted->GetPointData()->ElementAt(2), 7.0);
  // Point 3 lost its record and nothing follows it, so the data ends after index 2 although there
  // are four points.
  EXPECT_EQ(converted->GetPointData()->Size(), 3u);

  // Identifiers must run from 0 to n - 1.
  auto gap = vrex::PointSet::New();
  // Two points would need the ids 0 and 1; the id 5 breaks that rule.
  gap->SetPoint(0, makePoint(0.0, 0.0, 0.0), 0);
  gap->SetPoint(5, makePoint(1.0, 0.0, 0.0), 0);
  EXPECT_THROW(mapping::ConvertPointSetVREXtoCRG(gap->GetPointSet(0)), itk::ExceptionObject);

  // The capture has to exist before the call, or the critical entry would be written unseen.
  LogbookCapture logbook;
  EXPECT_EQ(crg::testing::thrownDescription<crg::core::ExceptionObject>(
              [] { mapping::ConvertPointSetVREXtoCRG(nullptr); }),
            "Exception: Error, cannot convert point set. Passed vrex point set is null.");
  EXPECT_EQ(logbook.entries("CRITICAL").size(), 1u);
}

TEST(PointSetMappingHelperTest, Refusals)
{
  auto input = makeSurfaceSet();
  auto registration = rigid();
  // The typed null pointers select the overload; a bare nullptr would fit both pointer types and
  // be ambiguous.
  const crg::core::RegistrationBase* nullRegistration = nullptr;
  const vrex::CRGRegistrationWrapper* nullWrapper = nullptr;
  auto wrapper = vrex::CRGRegistrationWrapper::New(registration);
  auto euler2D = itk::Euler2DTransform<double>::New();
  // A default Euler transform is the identity and thus its own inverse, so one object serves both
  // directions.
  auto registration2D = makeRegistration<2>(euler2D, euler2D);
  struct Case
  {
    std::function<void()> call;
    std::string text;
  };
  // The first case passes two nulls and expects the registration's message, which fixes the order
  // of the checks. Steps run from 0 to 2, so 3 is the smallest step refused.
  const Case cases[] = {
    { [&] { mapping::map(nullptr, nullRegistration, 0, false, {}); },
      "Cannot map point set. Passed registration wrapper pointer is nullptr." },
    { [&] { mapping::map(nullptr, registration.GetPointer(), 0, false, {}); },
      "Cannot map point set. Passed point set pointer is nullptr." },
    { [&] { mapping::map(input, nullWrapper, 0, false, {}); },
      "Cannot map point set. Passed registration wrapper pointer is nullptr." },
    { [&] { mapping::map(nullptr, wrapper.GetPointer(), 0, false, {}); },
      "Cannot map point set. Passed point set pointer is nullptr." },
    { [&] { mapping::map(input, registration.GetPointer(), 3, false, {}); },
      "Cannot set point set. Selected time step is larger then vrex point set. VREX time step count: 3; selected "
      "time step: 3" },
    { [&] { mapping::map(input, registration2D.GetPointer(), 0, false, {}); },
      "Moving and/or fixed dimension of the registration is not 3. Cannot map point 3D set." },
  };
  for (const Case& c : cases)
  {
    EXPECT_EQ(crg::testing::thrownDescription<vrex::Exception>(c.call), c.text);
  }

  // A direct kernel that is not model based finds no performer.
  const auto text = crg::testing::thrownDescription<crg::core::MissingProviderException>(
    [&] { mapping::map(input, makeNullRegistration<3>().GetPointer(), -1, false, {}); });
  // The text goes on with a description of the registration, so just the fixed beginning is
  // searched for.
  EXPECT_NE(text.find("No responsible registration performer available for given request. Request:Registration: "),
            std::string::npos)
    << text;
}

TEST(PointSetMappingTaskTest, ExecutesLazilyAndRefusesAMissingInput)
{
  auto task = crg::core::PointSetMappingTaskType::New();
  EXPECT_STREQ(task->GetNameOfClass(), "PointSetMappingTask");
  EXPECT_TRUE(task->getThrowOnMappingError());
  EXPECT_EQ(task->getErrorValue(), 0.0);
  auto registration = rigid();
  // With the registration set, the null input is the one thing left for execute to refuse.
  task->setRegistration(registration);
  {
    LogbookCapture logbook;
    const auto text = crg::testing::thrownDescription<crg::core::ServiceException>([&] { task->execute(); });
    EXPECT_TRUE(crg::testing::startsWith(text, "Exception: PointSetMappingTask(")) << text;
    EXPECT_TRUE(crg::testing::endsWith(text, "): Cannot register point set. Input point set is null.")) << text;
  }

  auto pointSet = vrex::PointSet::New();
  pointSet->SetPoint(0, makePoint(1.0, 2.0, 3.0), 0);
  auto converted = mapping::ConvertPointSetVREXtoCRG(pointSet->GetPointSet(0));
  task->setInputPoints(converted);
  // Setting the same pointer again must leave the modification time alone; a changed time would
  // mark the task as altered for nothing.
  const auto modified = task->GetMTime();
  task->setInputPoints(converted);
  EXPECT_EQ(task->GetMTime(), modified);
  auto result = task->getResultPoints();
  ASSERT_TRUE(result.IsNotNull());
  // The second request returns the same object, which shows that the result is kept and not
  // computed again.
  EXPECT_EQ(task->getResultPoints(), result);
  RegistrationType<3>::TargetPointType expected;
  registration->mapPoint(converted->GetPoint(0), expected);
  EXPECT_LT(result->GetPoint(0).EuclideanDistanceTo(expected), 1e-12);
  // A new input drops the result.
  task->setInputPoints(mapping::ConvertPointSetVREXtoCRG(pointSet->GetPointSet(0)));
  // The old result is still held by the test, so its address cannot be reused and unequal pointers
  // prove a new computation.
  EXPECT_NE(task->getResultPoints(), result);

  std::ostringstream printed;
  task->Print(printed);
  EXPECT_NE(printed.str().find("InputPoints: "), std::string::npos);
  EXPECT_NE(printed.str().find("ThrowOnMappingError: 1"), std::string::npos);
  EXPECT_NE(printed.str().find("ErrorValue: 0"), std::string::npos);
}
