/*
 * Exercises how a selection wraps algorithm records into elements, gives the records back, and
 * compares with other objects. Shared constant records feed tables of cases, and SCOPED_TRACE
 * names the failing row. Two of those records have equal content but are separate objects, which
 * lets the tests tell comparison by identity from comparison by content. Null records run through
 * the cases as well, because they count as elements but are left out of the returned record list.
 */
#include "vrexCRGAlgorithmInfoSelection.h"

#include <orvaneStructuredSelection.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
using Info = crg::deployment::DLLInfo::ConstPointer;
using Infos = vrex::CRGAlgorithmInfoSelection::InfoVectorType;

// Each call creates a new record, even for a name used before. "A" gives the library path
// "/lib/crgx-0-14_A.so".
Info MakeInfo(const std::string& name)
{
  const crg::algorithm::UID::Pointer uid = crg::algorithm::UID::New("test", name, "1.0", "0");
  // The temporary from New() lives to the end of the full expression, so the returned const
  // pointer holds its own reference before the temporary lets go.
  return Info(crg::deployment::DLLInfo::New(uid, "/lib/crgx-0-14_" + name + ".so", "<Profile/>").GetPointer());
}

const Info A = MakeInfo("A");
const Info B = MakeInfo("B");
// Same content as A, another record object.
const Info ACopy = MakeInfo("A");

struct ContentCase
{
  // size counts elements, infos only the non-null records: "A, null, B" has size 3 but two infos.
  const char* name;
  std::function<vrex::CRGAlgorithmInfoSelection*()> make;
  int size;
  Infos infos;
};

TEST(CRGAlgorithmInfoSelectionTest, ElementsAndRecordsFollowTheConstructor)
{
  const std::vector<ContentCase> cases = {
    { "default", [] { return new vrex::CRGAlgorithmInfoSelection(); }, 0, {} },
    { "empty vector", [] { return new vrex::CRGAlgorithmInfoSelection(Infos{}); }, 0, {} },
    { "one record", [] { return new vrex::CRGAlgorithmInfoSelection(A); }, 1, { A } },
    { "null record", [] { return new vrex::CRGAlgorithmInfoSelection(Info()); }, 1, {} },
    { "A, null, B", [] { return new vrex::CRGAlgorithmInfoSelection(Infos{ A, Info(), B }); }, 3, { A, B } },
  };
  for (const ContentCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    // The smart pointer takes over the raw object from make(), so each case frees its selection at
    // the end of the iteration.
    const vrex::CRGAlgorithmInfoSelection::ConstPointer selection(c.make());
    EXPECT_EQ(c.size, selection->Size());
    EXPECT_EQ(c.size == 0, selection->IsEmpty());
    EXPECT_EQ(c.size, std::distance(selection->Begin(), selection->End()));
    EXPECT_EQ(c.infos, selection->GetSelectedAlgorithmInfo());
    ASSERT_TRUE(selection->ToVector());
    EXPECT_EQ(selection->ToVector(), selection->ToVector()) << "the list itself, not a copy";
    const orvane::Object::Pointer first = selection->GetFirstElement();
    EXPECT_EQ(c.size == 0, first.IsNull());
    // A null record still gets a wrapper element of this type; a null element would fail the cast
    // here.
    for (auto it = selection->Begin(); it != selection->End(); ++it)
      EXPECT_TRUE(dynamic_cast<const vrex::CRGAlgorithmInfoObject*>(it->GetPointer()));
  }
}

TEST(CRGAlgorithmInfoSelectionTest, ElementsShareTheRecords)
{
  const vrex::CRGAlgorithmInfoSelection::ConstPointer selection(new vrex::CRGAlgorithmInfoSelection(Infos{ B, A }));
  const auto* first = dynamic_cast<const vrex::CRGAlgorithmInfoObject*>(selection->GetFirstElement().GetPointer());
  ASSERT_TRUE(first);
  EXPECT_EQ(B.GetPointer(), first->GetInfo().GetPointer());
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces. B before A shows that the given order is kept and not sorted.
  EXPECT_EQ((Infos{ B, A }), selection->GetSelectedAlgorithmInfo());
  EXPECT_FALSE(vrex::CRGAlgorithmInfoObject::Pointer(new vrex::CRGAlgorithmInfoObject)->GetInfo());
}

TEST(CRGAlgorithmInfoSelectionTest, EqualityComparesRecordIdentity)
{
  using Selection = vrex::CRGAlgorithmInfoSelection;
  const auto make = [](const Infos& infos) { return Selection::ConstPointer(new Selection(infos)); };
  struct EqualityCase
  {
    const char* name;
    Infos left;
    Infos right;
    bool equal;
  };
  // Elements are compared position by position, so both length and order count: { A, B } differs
  // from { B, A }, and { A } from { A, B }.
  const std::vector<EqualityCase> cases = {
    { "same record", { A }, { A }, true },
    { "equal content, other record", { A }, { ACopy }, false },
    { "other record", { A }, { B }, false },
    { "both empty", {}, {}, true },
    { "empty and one", {}, { A }, false },
    { "order matters", { A, B }, { B, A }, false },
    { "same records with null", { A, Info(), B }, { A, Info(), B }, true },
    { "null against record", { Info() }, { A }, false },
    { "two null records", { Info() }, { Info() }, true },
    { "longer", { A }, { A, B }, false },
  };
  for (const EqualityCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    const Selection::ConstPointer left = make(c.left);
    const Selection::ConstPointer right = make(c.right);
    EXPECT_EQ(c.equal, left->operator==(right.GetPointer()));
    // The swapped call checks symmetry; for "longer", a comparison that walked only the left list
    // would pass one way and fail the other.
    EXPECT_EQ(c.equal, right->operator==(left.GetPointer()));
  }
}

TEST(CRGAlgorithmInfoSelectionTest, NullAndForeignObjectsAreUnequal)
{
  const vrex::CRGAlgorithmInfoSelection::ConstPointer selection(new vrex::CRGAlgorithmInfoSelection(A));
  const vrex::CRGAlgorithmInfoObject::ConstPointer object(new vrex::CRGAlgorithmInfoObject(A));
  EXPECT_FALSE(selection->operator==(nullptr));
  EXPECT_FALSE(selection->operator==(object.GetPointer())) << "an element is no selection";

  // Another kind of structured selection whose single element holds the same record.
  const orvane::StructuredSelection::ConstPointer structured(
    new orvane::StructuredSelection(orvane::Object::Pointer(new vrex::CRGAlgorithmInfoObject(A))));
  // Equality goes by the elements, not by the class of the other selection.
  EXPECT_TRUE(selection->operator==(structured.GetPointer()));
  const orvane::StructuredSelection::ConstPointer foreignElement(new orvane::StructuredSelection(
    orvane::Object::Pointer(new orvane::StructuredSelection())));
  // Both sides have one element, but the foreign one is itself a selection and holds no record, so
  // equal size is not enough.
  EXPECT_FALSE(selection->operator==(foreignElement.GetPointer()));

  EXPECT_FALSE(object->operator==(nullptr));
  EXPECT_FALSE(object->operator==(selection.GetPointer()));
  EXPECT_TRUE(object->operator==(vrex::CRGAlgorithmInfoObject::Pointer(new vrex::CRGAlgorithmInfoObject(A)).GetPointer()));
  EXPECT_FALSE(object->operator==(vrex::CRGAlgorithmInfoObject::Pointer(new vrex::CRGAlgorithmInfoObject(ACopy)).GetPointer()));
  const vrex::CRGAlgorithmInfoObject::ConstPointer empty(new vrex::CRGAlgorithmInfoObject);
  // Two wrappers without a record are equal, in line with the "two null records" case above.
  EXPECT_TRUE(empty->operator==(vrex::CRGAlgorithmInfoObject::Pointer(new vrex::CRGAlgorithmInfoObject).GetPointer()));
}
} // namespace
