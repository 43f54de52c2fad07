/*
 * Checks a point set through its public calls: points keyed by id, growth over time steps, deep
 * cloning, and modification times and bounds that follow the data. The tests build their own sets,
 * so they share no state and can run in any order. An optional last argument of the point calls
 * names the time step. Writing to a step beyond the end extends the set, while reading there
 * yields empty results instead of an exception.
 */
#include "vrexPointSet.h"

#include "vrexException.h"
#include "vrexProperties.h"

#include <gtest/gtest.h>

namespace
{
TEST(vrexPointSet, IteratesInIdOrder)
{
  auto points = vrex::PointSet::New();
  points->SetPoint(7, vrex::Point3D(7, 0, 0));
  // The ids go in as 7, 2, 5, so an iteration in insertion order would fail the comparison with 2,
  // 5, 7.
  points->SetPoint(2, vrex::Point3D(2, 0, 0));
  points->InsertPoint(5, vrex::Point3D(5, 0, 0));
  std::vector<unsigned long> ids;
  for (auto it = points->Begin(); it != points->End(); ++it)
  {
    ids.push_back(it->Index());
    EXPECT_EQ(double(it->Index()), it->Value()[0]);
  }
  EXPECT_EQ((std::vector<unsigned long>{ 2, 5, 7 }), ids);
  EXPECT_EQ(3, points->GetSize());
  EXPECT_EQ(7, points->GetMaxId());
  // Without an id, insertion takes the largest id plus one and returns it: 7 + 1 = 8. The free ids
  // below 7 are not used.
  EXPECT_EQ(8u, points->InsertPoint(vrex::Point3D(1, 2, 3)));
  EXPECT_EQ(vrex::Point3D(1, 2, 3), points->GetPoint(8));
  // Replace keeps the count.
  points->SetPoint(2, vrex::Point3D(-2, 0, 0));
  EXPECT_EQ(4, points->GetSize());
  EXPECT_EQ(-2.0, points->GetPoint(2)[0]);
  EXPECT_TRUE(points->RemovePointIfExists(5));
  EXPECT_FALSE(points->RemovePointIfExists(5));
  EXPECT_FALSE(points->IndexExists(5));
  // Reading a removed id throws, whereas removing it a second time just returns false.
  EXPECT_THROW(points->GetPoint(5), vrex::Exception);
  // The point data follow the points.
  const auto* mesh = points->GetPointSet();
  EXPECT_EQ(mesh->GetNumberOfPoints(), mesh->GetPointData()->Size());
  EXPECT_EQ(8u, mesh->GetPointData()->ElementAt(8).id);
}

TEST(vrexPointSet, TimeStepsAndEmptySets)
{
  auto points = vrex::PointSet::New();
  EXPECT_EQ(1u, points->GetTimeSteps());
  // -1 stands for "no ids", so the first automatic id comes out as 0.
  EXPECT_EQ(-1, points->GetMaxId());
  EXPECT_EQ(0u, points->InsertPoint(vrex::Point3D(0, 0, 0)));
  points->SetPoint(4, vrex::Point3D(1, 1, 1), 2); // adds steps 1 and 2
  EXPECT_EQ(3u, points->GetTimeSteps());
  EXPECT_EQ(3u, points->GetPointSetSeriesSize());
  EXPECT_TRUE(points->IsEmptyTimeStep(1));
  EXPECT_FALSE(points->IsEmptyTimeStep(2));
  // Step 7 lies past the three existing steps, so size, pointer and iterators must all report
  // nothing.
  EXPECT_EQ(0, points->GetSize(7));
  EXPECT_EQ(nullptr, points->GetPointSet(7));
  EXPECT_EQ(points->Begin(7), points->End(7));
  EXPECT_FALSE(points->IsEmpty());
  EXPECT_TRUE(vrex::PointSet::New()->IsEmpty());
}

TEST(vrexPointSet, CloneIsDeep)
{
  auto points = vrex::PointSet::New();
  points->SetPoint(1, vrex::Point3D(1, 2, 3));
  points->SetPoint(3, vrex::Point3D(4, 5, 6), 1);
  points->SetProperty("name", vrex::StringProperty::New("landmarks"));
  vrex::PointSet::Pointer clone = points->Clone();
  EXPECT_EQ(2u, clone->GetTimeSteps());
  EXPECT_EQ(vrex::Point3D(4, 5, 6), clone->GetPoint(3, 1));
  clone->SetPoint(1, vrex::Point3D(0, 0, 0));
  EXPECT_EQ(vrex::Point3D(1, 2, 3), points->GetPoint(1));
  // Different containers behind the two sets rule out a clone that shares its points with the
  // original.
  EXPECT_NE(points->GetPointSet(), clone->GetPointSet());
  EXPECT_EQ("landmarks", clone->GetProperty("name")->GetValueAsString());
  EXPECT_NE(points->GetUID(), clone->GetUID());
}

TEST(vrexPointSet, ChangesModifyTheData)
{
  auto points = vrex::PointSet::New();
  auto t0 = points->GetMTime();
  points->InsertPoint(vrex::Point3D(1, 1, 1));
  EXPECT_GT(points->GetMTime(), t0);
  t0 = points->GetMTime();
  points->SetProperty("p", vrex::BoolProperty::New(true));
  EXPECT_GT(points->GetMTime(), t0);
  // The geometry's bounds follow the points.
  points->InsertPoint(vrex::Point3D(4, -2, 3));
  points->UpdateOutputInformation();
  const auto& bounds = points->GetGeometry()->GetBounds();
  // With the points (1,1,1) and (4,-2,3), x runs from 1 to 4 and y starts at -2. The bounds hold
  // minimum and maximum axis by axis, so these are entries 0 to 2.
  EXPECT_EQ(1.0, bounds[0]);
  EXPECT_EQ(4.0, bounds[1]);
  EXPECT_EQ(-2.0, bounds[2]);
}
} // namespace
