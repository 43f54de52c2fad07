/*
 * Tests how the registration base class stores its moving and target point sets and tracks their
 * changes. Each side keeps a shared reference and a stamp that advances when the point set is
 * replaced or modified and stays put otherwise. The tests read the stamp before and after a change
 * and compare the two, so the order of the reads matters.
 */
#include "crgPointSetRegistrationAlgorithmBase.h"
#include "crgPointSetTestHelpers.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
  using crg::testing::makePoint;
  using crg::testing::makePointSet;
  using crg::testing::PointSetType;

  // Gives the tests an instance of the base class and opens its PrintSelf for a direct call with a
  // chosen indent.
  class PointSetHolder : public crg::algorithm::PointSetRegistrationAlgorithmBase<PointSetType, PointSetType>
  {
  public:
    void print(std::ostream& os, itk::Indent indent) const { this->PrintSelf(os, indent); }
  };

  // Each call creates a new point set with three points, so two calls give different objects with
  // equal content.
  PointSetType::Pointer somePoints()
  {
    return makePointSet({makePoint(0, 0, 0), makePoint(1, 0, 0), makePoint(0, 1, 0)});
  }

  TEST(PointSetRegistrationAlgorithmBase, StartsWithoutPointSets)
  {
    PointSetHolder holder;
    EXPECT_TRUE(holder.getMovingPointSet().IsNull());
    EXPECT_TRUE(holder.getTargetPointSet().IsNull());
  }

  TEST(PointSetRegistrationAlgorithmBase, SettingTheSamePointSetAgainKeepsTheStampModifyingItAdvancesIt)
  {
    PointSetHolder holder;
    auto spMoving = somePoints();
    holder.setMovingPointSet(spMoving);
    const auto firstStamp = holder.getMovingPointSetMTime();
    EXPECT_EQ(holder.getMovingPointSet().GetPointer(), spMoving.GetPointer());

    // Setting the pointer that is already stored must not count as a change, or dependent results
    // would look outdated.
    holder.setMovingPointSet(spMoving);
    EXPECT_EQ(holder.getMovingPointSetMTime(), firstStamp);

    // The holder is not told about this; it finds the change when the stamp is next asked for.
    spMoving->Modified();
    const auto modifiedStamp = holder.getMovingPointSetMTime();
    EXPECT_GT(modifiedStamp, firstStamp);
    EXPECT_EQ(holder.getMovingPointSetMTime(), modifiedStamp) << "a second look without change keeps the stamp";
  }

  TEST(PointSetRegistrationAlgorithmBase, PointSetsAreSharedNotCopied)
  {
    PointSetHolder holder;
    auto spTarget = somePoints();
    holder.setTargetPointSet(spTarget);
    const auto stamp = holder.getTargetPointSetMTime();
    // The ids from somePoints are 0 to 2, so id 3 adds a fourth point. SetPoint changes the points
    // container, and the Modified call after it marks the point set itself.
    spTarget->SetPoint(3, makePoint(5, 5, 5));
    spTarget->Modified();
    EXPECT_EQ(holder.getTargetPointSet()->GetNumberOfPoints(), 4u);
    EXPECT_GT(holder.getTargetPointSetMTime(), stamp);
  }

  TEST(PointSetRegistrationAlgorithmBase, NullAfterARealPointSetDropsTheReference)
  {
    PointSetHolder holder;
    auto spTarget = somePoints();
    // The count before storing is the baseline, so the checks do not depend on how many references
    // the helper leaves.
    const int unshared = spTarget->GetReferenceCount();
    holder.setTargetPointSet(spTarget);
    // One reference for the stored point set, one for its watch.
    EXPECT_EQ(spTarget->GetReferenceCount(), unshared + 2);
    const auto stamp = holder.getTargetPointSetMTime();

    holder.setTargetPointSet(nullptr);
    // Both references must go; a watch left behind would keep the point set alive.
    EXPECT_EQ(spTarget->GetReferenceCount(), unshared);
    EXPECT_TRUE(holder.getTargetPointSet().IsNull());
    // Dropping the point set is a change too, so the stamp has to grow although nothing is stored
    // afterwards.
    EXPECT_GT(holder.getTargetPointSetMTime(), stamp);
    const auto nullStamp = holder.getTargetPointSetMTime();
    spTarget->Modified();
    EXPECT_EQ(holder.getTargetPointSetMTime(), nullStamp) << "the dropped point set is no longer watched";
  }

  TEST(PointSetRegistrationAlgorithmBase, TheSidesAreIndependent)
  {
    PointSetHolder holder;
    auto spMoving = somePoints();
    auto spTarget = somePoints();
    holder.setMovingPointSet(spMoving);
    holder.setTargetPointSet(spTarget);
    const auto movingStamp = holder.getMovingPointSetMTime();
    const auto targetStamp = holder.getTargetPointSetMTime();

    spTarget->Modified();
    // The holder becomes the owner of the new point set once the temporary pointer is gone.
    holder.setTargetPointSet(somePoints());
    EXPECT_EQ(holder.getMovingPointSetMTime(), movingStamp);
    EXPECT_EQ(holder.getMovingPointSet().GetPointer(), spMoving.GetPointer());

    // Read after the replacement and before the moving side changes, so that a later difference
    // could come from the moving side alone.
    const auto newTargetStamp = holder.getTargetPointSetMTime();
    EXPECT_GT(newTargetStamp, targetStamp);
    spMoving->Modified();
    EXPECT_GT(holder.getMovingPointSetMTime(), movingStamp);
    EXPECT_EQ(holder.getTargetPointSetMTime(), newTargetStamp);
  }

  TEST(PointSetRegistrationAlgorithmBase, PrintsBothAddresses)
  {
    PointSetHolder holder;
    std::ostringstream nullPrint;
    holder.print(nullPrint, itk::Indent(2));
    std::ostringstream nullAddress;
    // The text of a null pointer differs between standard libraries, so it is produced by the same
    // stream operation.
    nullAddress << static_cast<const void*>(nullptr);
    EXPECT_EQ(nullPrint.str(), "  Moving point set: " + nullAddress.str() + "\n  Target point set: " +
                                 nullAddress.str() + "\n");

    auto spMoving = somePoints();
    holder.setMovingPointSet(spMoving);
    std::ostringstream print;
    holder.print(print, itk::Indent(0));
    std::ostringstream movingAddress;
    movingAddress << static_cast<const void*>(spMoving.GetPointer());
    // With one side set, swapped addresses or labels would show. Indent 0 removes the two leading
    // spaces of the first print.
    EXPECT_EQ(print.str(), "Moving point set: " + movingAddress.str() + "\nTarget point set: " + nullAddress.str() +
                             "\n");
  }
} // namespace
