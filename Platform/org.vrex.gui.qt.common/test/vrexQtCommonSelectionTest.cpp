/*
 * Checks the value semantics of data node selections, storage editor inputs and the strategy
 * flags, without starting a workbench. Selections are compared through their node list, through
 * the structured-selection interface and with each other. Editor inputs are compared by the
 * storage reference they hold, using two separate services to get differing references. The flag
 * tests pin down numeric values and which conversions compile.
 */
#include "vrexDataNodeObject.h"
#include "vrexDataNodeSelection.h"
#include "vrexDataStorageEditorInput.h"
#include "vrexDataStorageService.h"
#include "vrexWorkbenchUtil.h"

#include <orvaneStructuredSelection.h>
#include <vrexStandaloneDataStorage.h>

#include <gtest/gtest.h>

#include <type_traits>

namespace
{
vrex::DataNode::Pointer Node(const char* name)
{
  auto node = vrex::DataNode::New();
  node->SetName(name);
  return node;
}

using Strategies = vrex::WorkbenchUtil::IRenderWindowPartStrategies;
// Taking the flags by value makes each call exercise the implicit conversion from its argument,
// which is what the strategies test is after.
int Accept(Strategies strategies)
{
  return strategies.toInt();
}
} // namespace

TEST(vrexDataNodeSelection, HoldsTheNodesInOrderAsDataNodeObjects)
{
  const auto a = Node("a"), b = Node("b");
  // The null in the middle is dropped: three entries go in, two remain, and b stays ahead of a
  // because order follows the input and not the names.
  const vrex::DataNodeSelection selection(std::list<vrex::DataNode::Pointer>{ b, nullptr, a });
  EXPECT_EQ(2, selection.Size());
  EXPECT_FALSE(selection.IsEmpty());
  EXPECT_EQ((std::list<vrex::DataNode::Pointer>{ b, a }), selection.GetSelectedDataNodes());

  // The structured-selection view of the same elements.
  std::vector<vrex::DataNode::Pointer> seen;
  for (auto it = selection.Begin(); it != selection.End(); ++it)
  {
    const auto* object = dynamic_cast<const vrex::DataNodeObject*>(it->GetPointer());
    // Fatal on purpose, since the next line dereferences the cast result.
    ASSERT_NE(nullptr, object);
    seen.push_back(object->GetDataNode());
  }
  EXPECT_EQ((std::vector<vrex::DataNode::Pointer>{ b, a }), seen);
  const auto first = selection.GetFirstElement().Cast<vrex::DataNodeObject>();
  ASSERT_TRUE(first);
  EXPECT_EQ(b, first->GetDataNode());
  EXPECT_EQ(2u, selection.ToVector()->size());

  const vrex::DataNodeSelection empty;
  EXPECT_TRUE(empty.IsEmpty());
  // Asking an empty selection for its first element yields a null pointer, not an error.
  EXPECT_TRUE(empty.GetFirstElement().IsNull());
  EXPECT_TRUE(empty.GetSelectedDataNodes().empty());
}

TEST(vrexDataNodeSelection, EqualWithTheSameNodesInTheSameOrder)
{
  // The twin shares its name with a but is a separate node, which shows that equality goes by node
  // identity.
  const auto a = Node("a"), b = Node("b"), twinOfA = Node("a");
  using L = QList<vrex::DataNode::Pointer>;
  const struct
  {
    L left;
    L right;
    bool equal;
  } cases[] = {
    { L{ a, b }, L{ a, b }, true },
    { L{ a, b }, L{ b, a }, false },
    { L{ a }, L{ a, b }, false },
    { L{ a }, L{ twinOfA }, false }, // same name, another node
    { L{}, L{}, true },
  };
  for (const auto& c : cases)
  {
    const vrex::DataNodeSelection left(c.left), right(c.right);
    // Compared from both sides to prove symmetry; { a } against { a, b } would expose a comparison
    // that stops at the end of the shorter list.
    EXPECT_EQ(c.equal, left == &right);
    EXPECT_EQ(c.equal, right == &left);
  }
  // A plain structured selection of the same objects is another kind of selection.
  const vrex::DataNodeSelection nodes(L{ a });
  // Wraps the very element held by the node selection, so only the selection's type can make the
  // two differ.
  const orvane::StructuredSelection plain(nodes.GetFirstElement());
  EXPECT_FALSE(nodes == &plain);
  // Element equality follows the node.
  const vrex::DataNodeObject objectA(a), otherObjectA(a), objectB(b);
  // Two distinct wrappers around one node are equal, so selections built separately from the same
  // nodes can match.
  EXPECT_TRUE(objectA == &otherObjectA);
  EXPECT_FALSE(objectA == &objectB);
}

TEST(vrexDataStorageEditorInput, EqualWhenTheReferencesAreEqual)
{
  // Two services, each with its own default storage, supply references that must not compare
  // equal.
  vrex::DataStorageService service, otherService;
  const vrex::IDataStorageReference::Pointer reference = service.GetActiveDataStorage();
  ASSERT_TRUE(reference);
  EXPECT_TRUE(reference->IsDefault());
  EXPECT_EQ(reference, service.GetDefaultDataStorage());
  EXPECT_EQ("Default DataStorage", reference->GetLabel());
  ASSERT_TRUE(reference->GetDataStorage());
  EXPECT_EQ(reference->GetDataStorage(), service.GetActiveDataStorage()->GetDataStorage());

  // The last two inputs hold no reference: they equal each other but differ from an input with
  // one, whichever side is asked.
  const vrex::DataStorageEditorInput input(reference), sameReference(reference),
    otherStorage(otherService.GetActiveDataStorage()), none, alsoNone;
  EXPECT_TRUE(input == &sameReference);
  EXPECT_FALSE(input == &otherStorage);
  EXPECT_FALSE(input == &none);
  EXPECT_FALSE(none == &input);
  EXPECT_TRUE(none == &alsoNone);
  EXPECT_EQ("Default DataStorage", input.GetName());
  EXPECT_NE(reference->GetDataStorage(), otherService.GetActiveDataStorage()->GetDataStorage());
}

TEST(vrexWorkbenchUtil, StrategiesTakeTheEnumValuesAndZero)
{
  using U = vrex::WorkbenchUtil;
  EXPECT_EQ(0, Accept(0));
  EXPECT_EQ(0, Accept(U::NONE));
  EXPECT_EQ(4, Accept(U::OPEN));
  // OPEN contributes 4 and ACTIVATE adds the bit 2, giving 6.
  EXPECT_EQ(6, Accept(U::OPEN | U::ACTIVATE));
  const Strategies strategies = U::BRING_TO_FRONT | U::OPEN;
  EXPECT_TRUE(strategies.testFlag(U::OPEN));
  EXPECT_TRUE(strategies.testFlag(U::BRING_TO_FRONT));
  EXPECT_FALSE(strategies.testFlag(U::ACTIVATE));
  // Qt's testFlag treats a zero flag specially: it matches only when no bit is set, so NONE is
  // false here and true for the empty set below.
  EXPECT_FALSE(strategies.testFlag(U::NONE));
  EXPECT_TRUE(Strategies().testFlag(U::NONE));
  EXPECT_FALSE(static_cast<bool>(Strategies(0)));
  // Other integers do not convert.
  static_assert(!std::is_convertible<int, Strategies>::value, "only the literal 0 converts");
}
