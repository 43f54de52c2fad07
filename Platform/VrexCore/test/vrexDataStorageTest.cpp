/*
 * Checks in a single thread what a data storage promises: which events it sends, the order of
 * query results, what it refuses to add, and what it lets go of when it dies. Small helpers build
 * named nodes and images, and query results are turned into lists of names, so a comparison covers
 * order as well as content. An event log listens to a storage and is emptied after each step, so
 * each expectation sees only the events since the last one. A five-node tree serves the tests of
 * sources and derivations.
 */
#include "vrexStandaloneDataStorage.h"

#include "vrexBaseRenderer.h"
#include "vrexException.h"
#include "vrexGenericProperty.h"
#include "vrexImage.h"
#include "vrexNodePredicateDataType.h"
#include "vrexNodePredicateProperty.h"
#include "vrexPointSet.h"
#include "vrexStringProperty.h"
#include "vrexWeakPointer.h"

#include <itkImage.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
// Name and data are set before the node joins a storage, so they cause no change events there.
vrex::DataNode::Pointer NamedNode(const std::string& name, vrex::BaseData* data = nullptr)
{
  auto node = vrex::DataNode::New();
  node->SetName(name);
  node->SetData(data);
  return node;
}

vrex::Image::Pointer SmallStorageImage()
{
  auto image = vrex::Image::New();
  // 3 * 2 * 2 = 12 pixels. The event test passes a buffer of 12 values to SetVolume, so the two
  // have to change together.
  const unsigned int dims[3] = { 3, 2, 2 };
  image->Initialize(vrex::MakeScalarPixelType<itk::Image<short, 3>>(), 3, dims);
  return image;
}

std::vector<std::string> Names(const vrex::DataStorage::SetOfObjects* nodes)
{
  std::vector<std::string> names;
  for (const auto& node : *nodes)
    names.push_back(node->GetName());
  return names;
}

// Records every storage event as "<event>:<node name>".
class EventLog
{
public:
  explicit EventLog(vrex::DataStorage* storage)
    : m_Storage(storage)
  {
    storage->AddNodeEvent.AddListener(vrex::MessageDelegate1<EventLog, const vrex::DataNode*>(this, &EventLog::OnAdd));
    storage->RemoveNodeEvent.AddListener(
      vrex::MessageDelegate1<EventLog, const vrex::DataNode*>(this, &EventLog::OnRemove));
    storage->ChangedNodeEvent.AddListener(
      vrex::MessageDelegate1<EventLog, const vrex::DataNode*>(this, &EventLog::OnChange));
  }
  ~EventLog()
  {
    // The listeners have to go before the log does, or the storage would call into a destroyed
    // object at its next event.
    m_Storage->AddNodeEvent.RemoveListener(
      vrex::MessageDelegate1<EventLog, const vrex::DataNode*>(this, &EventLog::OnAdd));
    m_Storage->RemoveNodeEvent.RemoveListener(
      vrex::MessageDelegate1<EventLog, const vrex::DataNode*>(this, &EventLog::OnRemove));
    m_Storage->ChangedNodeEvent.RemoveListener(
      vrex::MessageDelegate1<EventLog, const vrex::DataNode*>(this, &EventLog::OnChange));
  }
  std::vector<std::string> Take()
  {
    std::vector<std::string> events;
    // Swapping with an empty vector hands over the events and clears the log in one step.
    events.swap(m_Events);
    return events;
  }

private:
  void OnAdd(const vrex::DataNode* node) { Record("add", node); }
  void OnRemove(const vrex::DataNode* node) { Record("remove", node); }
  void OnChange(const vrex::DataNode* node) { Record("change", node); }
  // A node that is a member during its removal gives "remove:a"; one that had already left would
  // give "remove:a(gone)" and fail the comparison. Each expected event therefore checks membership
  // too.
  void Record(const char* what, const vrex::DataNode* node)
  {
    // The membership the listener sees while the event is delivered.
    m_Events.push_back(std::string(what) + ":" + node->GetName() + (m_Storage->Exists(node) ? "" : "(gone)"));
  }
  // A smart pointer, so the storage is still alive when the destructor unregisters, even if the
  // test has dropped its own reference.
  vrex::DataStorage::Pointer m_Storage;
  std::vector<std::string> m_Events;
};

using Events = std::vector<std::string>;

TEST(vrexDataStorage, AddAndRemoveEventsSeeTheNodeInTheStorage)
{
  auto storage = vrex::StandaloneDataStorage::New();
  EventLog log(storage);
  auto a = NamedNode("a");
  storage->Add(a);
  EXPECT_EQ(Events{ "add:a" }, log.Take());
  storage->Remove(a);
  EXPECT_EQ(Events{ "remove:a" }, log.Take());
  EXPECT_FALSE(storage->Exists(a));
  storage->Remove(a); // not in the storage any more: ignored
  EXPECT_EQ(Events{}, log.Take());
  a->SetName("renamed"); // removed nodes are no longer observed
  EXPECT_EQ(Events{}, log.Take());
}

TEST(vrexDataStorage, OneChangeEventPerChange)
{
  auto storage = vrex::StandaloneDataStorage::New();
  auto image = SmallStorageImage();
  auto node = NamedNode("n", image);
  storage->Add(node);
  // Attached after the node was added, so the log starts without an add event.
  EventLog log(storage);
  // Kept alive for the whole test, because the storage stops observing the list of a renderer that
  // has ended.
  const auto renderer = vrex::BaseRenderer::New("view");

  struct Case
  {
    const char* what;
    std::function<void()> change;
    // Number of change events the step has to cause; 0 marks a step that must stay silent.
    int events;
  };
  auto otherImage = SmallStorageImage();
  // The cases are one sequence on shared objects, not independent checks. "node property
  // unchanged" needs the value 3 set just before it, and the steps after "data replaced" need the
  // node to hold the second image. Reordering or dropping a row changes the expected counts of
  // others.
  const Case cases[] = {
    { "data property set through the data", [&] { image->SetProperty("p", vrex::StringProperty::New("1")); }, 1 },
    { "data property replaced", [&] { image->SetProperty("p", vrex::StringProperty::New("2")); }, 1 },
    { "data property removed", [&] { image->SetProperty("p", nullptr); }, 1 },
    { "data property list edited directly (not a data modification)",
      [&] { image->GetPropertyList()->SetProperty("q", vrex::BoolProperty::New(true)); }, 0 },
    { "data modified", [&] { image->Modified(); }, 1 },
    { "pixels set", [&] {
        std::vector<short> pixels(12, 5);
        image->SetVolume(pixels.data());
      }, 1 },
    { "node property added", [&] { node->SetIntProperty("layer", 2); }, 1 },
    { "node property changed in place", [&] { node->SetIntProperty("layer", 3); }, 1 },
    { "node property unchanged", [&] { node->SetIntProperty("layer", 3); }, 0 },
    { "renderer list created (empty)", [&] { node->GetPropertyList(renderer); }, 0 },
    { "renderer property set", [&] { node->SetBoolProperty("visible", false, renderer); }, 1 },
    { "data replaced", [&] { node->SetData(otherImage); }, 1 },
    { "old data no longer observed", [&] { image->SetProperty("p", vrex::StringProperty::New("3")); }, 0 },
    { "new data observed", [&] { otherImage->SetProperty("p", vrex::StringProperty::New("4")); }, 1 },
    { "data list replaced", [&] { otherImage->SetPropertyList(vrex::PropertyList::New()); }, 1 },
    { "property set on the replaced data list", [&] { otherImage->SetProperty("r", vrex::BoolProperty::New(true)); }, 1 },
    { "data removed from the node", [&] { node->SetData(nullptr); }, 1 },
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    c.change();
    // The count constructor repeats the text: 1 gives one "change:n", 0 gives an empty list. Two
    // events for one change would therefore fail as well as none.
    const Events expected(c.events, "change:n");
    EXPECT_EQ(expected, log.Take());
  }
}

TEST(vrexDataStorage, AnEndedRenderersListIsNoLongerObserved)
{
  auto storage = vrex::StandaloneDataStorage::New();
  auto node = NamedNode("n");
  storage->Add(node);
  EventLog log(storage);
  // Declared outside the block so that the list outlives its renderer and can still be changed
  // afterwards.
  vrex::PropertyList::Pointer endedList;
  {
    auto renderer = vrex::BaseRenderer::New("ending");
    node->SetBoolProperty("visible", false, renderer);
    endedList = node->GetPropertyList(renderer);
    EXPECT_TRUE(endedList->HasObserver(itk::ModifiedEvent()));
  }
  // The one event comes from setting the property; the end of the renderer adds none.
  EXPECT_EQ(Events{ "change:n" }, log.Take());
  // Looks at the list itself, so an observer that stayed attached but sent nothing would also be
  // found.
  EXPECT_FALSE(endedList->HasObserver(itk::ModifiedEvent()));
  endedList->SetIntProperty("layer", 3);
  EXPECT_EQ(Events{}, log.Take());
  // Lists of later renderers are watched as before.
  auto later = vrex::BaseRenderer::New("later");
  node->SetBoolProperty("visible", false, later);
  EXPECT_EQ(Events{ "change:n" }, log.Take());
}

TEST(vrexDataStorage, AddRefusesDuplicatesForeignSourcesAndNull)
{
  auto storage = vrex::StandaloneDataStorage::New();
  auto a = NamedNode("a");
  auto outsider = NamedNode("outsider");
  storage->Add(a);
  EXPECT_THROW(storage->Add(a), vrex::Exception);
  EXPECT_THROW(storage->Add(NamedNode("b"), outsider), vrex::Exception);
  EXPECT_THROW(storage->Add(nullptr), vrex::Exception);
  // A refused call must leave nothing behind: "b" was a valid node, but its source was unknown, so
  // it is not in the storage either.
  EXPECT_EQ((std::vector<std::string>{ "a" }), Names(storage->GetAll()));
  // A null source is allowed, unlike a null node, and adds the node without a source.
  storage->Add(NamedNode("c"), nullptr);
  EXPECT_EQ(2u, storage->GetAll()->Size());
}

// a <- b <- c, a <- d, and e with the sources b and d.
struct Tree
{
  vrex::StandaloneDataStorage::Pointer storage = vrex::StandaloneDataStorage::New();
  // Holds its own references, so a test can still use a node after taking it out of the storage.
  std::map<std::string, vrex::DataNode::Pointer> n;
  Tree()
  {
    for (const char* name : { "a", "b", "c", "d", "e" })
      n[name] = NamedNode(name);
    // The order matters twice: a source has to be in the storage before a node names it, and the
    // tests expect query results in this order.
    storage->Add(n["a"]);
    storage->Add(n["b"], n["a"]);
    storage->Add(n["c"], n["b"]);
    storage->Add(n["d"], n["a"]);
    // The order in this set is the order in which the sources of e are reported: b, then d.
    auto sources = vrex::DataStorage::SetOfObjects::New();
    sources->push_back(n["b"]);
    sources->push_back(n["d"]);
    storage->Add(n["e"], sources);
  }
};

TEST(vrexDataStorage, SourcesAndDerivationsOfAThreeLevelTree)
{
  Tree tree;
  using Names_ = std::vector<std::string>;
  struct Case
  {
    const char* node;
    bool direct;
    Names_ sources;
    Names_ derivations;
  };
  // Indirect results come level by level, nearest first, and without repeats. From a the walk
  // finds b and d, then c and e; e is reached through both b and d but listed once. From e it
  // finds b and d, then their common source a, also once.
  const Case cases[] = {
    { "a", true, {}, { "b", "d" } },        { "a", false, {}, { "b", "d", "c", "e" } },
    { "b", true, { "a" }, { "c", "e" } },   { "b", false, { "a" }, { "c", "e" } },
    { "c", true, { "b" }, {} },             { "c", false, { "b", "a" }, {} },
    { "e", true, { "b", "d" }, {} },        { "e", false, { "b", "d", "a" }, {} },
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(std::string(c.node) + (c.direct ? " direct" : " all"));
    EXPECT_EQ(c.sources, Names(tree.storage->GetSources(tree.n[c.node], nullptr, c.direct)));
    EXPECT_EQ(c.derivations, Names(tree.storage->GetDerivations(tree.n[c.node], nullptr, c.direct)));
  }
  // With a condition only the matching relatives are returned.
  tree.n["d"]->SetBoolProperty("marked", true);
  auto marked = vrex::NodePredicateProperty::New("marked");
  EXPECT_EQ(Names_{ "d" }, Names(tree.storage->GetSources(tree.n["e"], marked, false)));
  EXPECT_EQ(Names_{ "d" }, Names(tree.storage->GetDerivations(tree.n["a"], marked, false)));
  // A node the storage doesn't know gives an empty set, not an exception.
  EXPECT_EQ(Names_{}, Names(tree.storage->GetSources(NamedNode("outsider"), nullptr, false)));
}

TEST(vrexDataStorage, RemovingASourceDetachesItsDerivations)
{
  Tree tree;
  tree.storage->Remove(tree.n["b"]);
  // e had the sources b and d, so it keeps d.
  EXPECT_EQ((std::vector<std::string>{ "d" }), Names(tree.storage->GetSources(tree.n["e"])));
  // c had b as its only source. It is not linked to a, the source of b, but ends up with no source
  // at all.
  EXPECT_EQ((std::vector<std::string>{}), Names(tree.storage->GetSources(tree.n["c"])));
  EXPECT_TRUE(tree.storage->Exists(tree.n["c"]));
  EXPECT_EQ((std::vector<std::string>{ "a", "c", "d", "e" }), Names(tree.storage->GetAll()));
  // Removing a set removes each of its nodes.
  tree.storage->Remove(tree.storage->GetDerivations(tree.n["a"], nullptr, false));
  // The walk from a found d and e. c was cut off when b was removed, so it stays.
  EXPECT_EQ((std::vector<std::string>{ "a", "c" }), Names(tree.storage->GetAll()));
}

TEST(vrexDataStorage, QueriesKeepInsertionOrder)
{
  auto storage = vrex::StandaloneDataStorage::New();
  // The names are not in alphabetical order, so a storage that sorted them would fail. Only names
  // that start with "image" get an image; the others have no data.
  for (const char* name : { "z", "image1", "m", "image2", "a" })
    storage->Add(NamedNode(name, std::string(name).rfind("image", 0) == 0 ? SmallStorageImage().GetPointer() : nullptr));
  // Shares its name with an earlier node but has data, which lets the lookup by name below show
  // which of the two it found.
  auto twin = NamedNode("m", vrex::PointSet::New());
  storage->Add(twin);
  EXPECT_EQ((std::vector<std::string>{ "z", "image1", "m", "image2", "a", "m" }), Names(storage->GetAll()));
  auto images = vrex::NodePredicateDataType::New("Image");
  EXPECT_EQ((std::vector<std::string>{ "image1", "image2" }), Names(storage->GetSubset(images)));
  EXPECT_EQ("image1", storage->GetNode(images)->GetName());
  // Without a condition the first node added is returned.
  EXPECT_EQ("z", storage->GetNode()->GetName());
  EXPECT_EQ(nullptr, storage->GetNode(vrex::NodePredicateDataType::New("Nothing")));
  EXPECT_EQ(nullptr, storage->GetNamedNode("m")->GetData()); // the first one
  EXPECT_EQ(nullptr, storage->GetNamedNode("missing"));
  EXPECT_EQ(nullptr, storage->GetNamedNode(static_cast<const char*>(nullptr)));
  EXPECT_NE(nullptr, storage->GetNamedObject<vrex::Image>("image2"));
  // The name matches but the data is an image, so the typed lookup gives null.
  EXPECT_EQ(nullptr, storage->GetNamedObject<vrex::PointSet>("image2"));
}

TEST(vrexDataStorage, ListenersMayUseTheStorage)
{
  auto storage = vrex::StandaloneDataStorage::New();
  auto a = NamedNode("a");
  auto b = NamedNode("b");
  std::vector<std::string> seen;
  // Removing b from within a's removal, and adding b from within a's addition.
  vrex::MessageFunctionDelegate1<const vrex::DataNode*> onAdd([&](const vrex::DataNode* node) {
    seen.push_back("add " + node->GetName() + " of " + std::to_string(storage->GetAll()->Size()));
    // Only the event of a adds b. Without this test the event of b would add b again, which
    // throws.
    if (node == a.GetPointer())
      storage->Add(b, a);
  });
  vrex::MessageFunctionDelegate1<const vrex::DataNode*> onRemove([&](const vrex::DataNode* node) {
    // The links are still in place while the removal is announced, so a reports b as its one
    // derivation.
    seen.push_back("remove " + node->GetName() + " with " + std::to_string(storage->GetDerivations(node)->Size()));
    if (node == a.GetPointer())
      storage->Remove(b);
    storage->Remove(node); // removing the node being removed is ignored
  });
  storage->AddNodeEvent.AddListener(onAdd);
  storage->RemoveNodeEvent.AddListener(onRemove);
  storage->Add(a);
  storage->Remove(a);
  // Nested events arrive inside the outer one. Adding a reports 1 node, and its listener adds b,
  // which reports 2. Removing a reports 1 derivation, and its listener removes b, which has 0.
  // Each node is reported once, although the listener calls Remove again for it.
  EXPECT_EQ((std::vector<std::string>{ "add a of 1", "add b of 2", "remove a with 1", "remove b with 0" }), seen);
  EXPECT_EQ(0u, storage->GetAll()->Size());
}

TEST(vrexDataStorage, DyingStorageClearsWeakPointersAndStopsObserving)
{
  auto node = NamedNode("n", SmallStorageImage());
  // Declared outside the block, so it can be asked after the storage is gone.
  vrex::WeakPointer<vrex::DataStorage> weak;
  {
    auto storage = vrex::StandaloneDataStorage::New();
    storage->Add(node);
    weak = storage.GetPointer();
    EXPECT_FALSE(weak.IsExpired());
    EXPECT_GT(node->GetReferenceCount(), 1); // the storage holds the node
  }
  // The block held the only strong reference, so the storage died at its end; the weak pointer did
  // not keep it alive.
  EXPECT_TRUE(weak.IsExpired());
  // Back to the test's own reference, so the storage has released the node.
  EXPECT_EQ(1, node->GetReferenceCount());
  node->SetName("still fine"); // no observer of the dead storage is left
  node->GetData()->Modified();
}
} // namespace
