// Concurrent readers and writers on one data storage, as the workbench has
// them: pool threads query while other threads add, change and remove nodes.
// Built as well with -fsanitize=thread to look for data races.
#include "vrexStandaloneDataStorage.h"

#include "vrexGenericProperty.h"
#include "vrexImage.h"
#include "vrexNodePredicateAnd.h"
#include "vrexNodePredicateDataProperty.h"
#include "vrexNodePredicateFunction.h"
#include "vrexNodePredicateProperty.h"
#include "vrexStringProperty.h"
#include "vrexTNodePredicateDataType.h"

#include <itkImage.h>

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The kind is written to both the image and the node, so a predicate can test either list. All of
// it happens before the node is added, so the listener counts none of these property changes.
vrex::DataNode::Pointer NewNode(const std::string& name, const std::string& kind)
{
  auto image = vrex::Image::New();
  const unsigned int dims[3] = { 2, 2, 1 };
  image->Initialize(vrex::MakeScalarPixelType<itk::Image<unsigned char, 3>>(), 3, dims);
  image->SetProperty("kind", vrex::StringProperty::New(kind));
  auto node = vrex::DataNode::New();
  node->SetName(name);
  node->SetData(image);
  node->SetStringProperty("kind", kind);
  return node;
}

// Counts events and queries the storage from inside its listeners.
class Listener
{
public:
  explicit Listener(vrex::DataStorage* storage)
    : m_Storage(storage)
  {
    storage->AddNodeEvent.AddListener(Delegate(&Listener::OnAdd));
    storage->RemoveNodeEvent.AddListener(Delegate(&Listener::OnRemove));
    storage->ChangedNodeEvent.AddListener(Delegate(&Listener::OnChange));
  }
  ~Listener()
  {
    m_Storage->AddNodeEvent.RemoveListener(Delegate(&Listener::OnAdd));
    m_Storage->RemoveNodeEvent.RemoveListener(Delegate(&Listener::OnRemove));
    m_Storage->ChangedNodeEvent.RemoveListener(Delegate(&Listener::OnChange));
  }
  // Atomic, because several writer threads can cause events at the same time.
  std::atomic<int> added{ 0 }, removed{ 0 }, changed{ 0 }, missing{ 0 };

private:
  using D = vrex::MessageDelegate1<Listener, const vrex::DataNode*>;
  D Delegate(void (Listener::*method)(const vrex::DataNode*)) { return D(this, method); }
  void OnAdd(const vrex::DataNode* node)
  {
    ++added;
    // The node has to be a member already when its add event arrives. A miss is only counted here
    // and checked after all threads are joined.
    if (!m_Storage->Exists(node))
      ++missing;
  }
  void OnRemove(const vrex::DataNode* node)
  {
    ++removed;
    if (!m_Storage->Exists(node))
      ++missing;
    // The answer is not used. The call shows that a listener can query during a removal; a storage
    // that held a non-recursive lock while sending events would hang here.
    m_Storage->GetSources(node);
  }
  void OnChange(const vrex::DataNode* node)
  {
    ++changed;
    m_Storage->GetDerivations(node);
  }
  // Not owned: the storage has to outlive the listener, because the destructor unregisters through
  // this pointer.
  vrex::DataStorage* m_Storage;
};

TEST(vrexDataStorageStress, ConcurrentReadersAndWritersAgree)
{
  auto storage = vrex::StandaloneDataStorage::New();
  // A fixed tree that readers walk: root <- middle_i <- leaf_i.
  auto root = NewNode("root", "fixed");
  storage->Add(root);
  // Filled before the threads start and only read afterwards, so the threads share both vectors
  // without a lock.
  std::vector<vrex::DataNode::Pointer> middles, leaves;
  for (int i = 0; i < 8; ++i)
  {
    middles.push_back(NewNode("middle" + std::to_string(i), "fixed"));
    storage->Add(middles.back(), root);
    leaves.push_back(NewNode("leaf" + std::to_string(i), "fixed"));
    storage->Add(leaves.back(), middles.back());
  }
  // Attached after the 17 fixed nodes are in, so the totals below count the writers' nodes alone.
  Listener listener(storage);

  constexpr int Writers = 3;
  constexpr int Readers = 4;
  constexpr int Rounds = 300;
  std::atomic<bool> writing{ true };
  std::atomic<int> readerFailures{ 0 };
  std::atomic<long> readerQueries{ 0 };

  auto transientPredicate = vrex::NodePredicateAnd::New(
    vrex::TNodePredicateDataType<vrex::Image>::New(),
    vrex::NodePredicateProperty::New("kind", vrex::StringProperty::New("transient")),
    vrex::NodePredicateDataProperty::New("kind", vrex::StringProperty::New("transient")));
  auto nameStartsWithLeaf = vrex::NodePredicateFunction::New(
    [](const vrex::DataNode* node) { return node->GetName().rfind("leaf", 0) == 0; });

  std::vector<std::thread> threads;
  for (int w = 0; w < Writers; ++w)
    threads.emplace_back([&, w] {
      std::mt19937 random(w);
      for (int round = 0; round < Rounds; ++round)
      {
        auto node = NewNode("w" + std::to_string(w) + "_" + std::to_string(round), "transient");
        // Rounds 0, 3, 6 and so on add a node without a source. The others hang it under a random
        // middle, so the derivations of root change while readers walk them.
        vrex::DataNode* parent = (round % 3 == 0) ? nullptr : middles[random() % middles.size()].GetPointer();
        storage->Add(node, parent);
        auto child = NewNode("child of " + node->GetName(), "transient");
        storage->Add(child, node);
        // Changes a writer makes to its own nodes.
        node->SetIntProperty("round", round);
        // The value has to differ from the one before: setting an equal value raises no change
        // event, and the total at the end would not be reached.
        node->SetIntProperty("round", round + 1);
        node->GetData()->SetProperty("result", vrex::DoubleProperty::New(round));
        child->GetData()->Modified();
        if (round % 2 == 0)
        {
          storage->Remove(node); // the child stays, without its source
          storage->Remove(child);
        }
        else
        {
          auto both = vrex::DataStorage::SetOfObjects::New();
          both->push_back(child);
          both->push_back(node);
          storage->Remove(both);
        }
      }
    });
  for (int r = 0; r < Readers; ++r)
    threads.emplace_back([&, r] {
      std::mt19937 random(100 + r);
      while (writing.load())
      {
        auto all = storage->GetAll();
        for (const auto& node : *all)
          if (node->GetName().empty())
            ++readerFailures;
        const auto transients = storage->GetSubset(transientPredicate);
        for (const auto& node : *transients)
        {
          std::string kind;
          if (!node->GetStringProperty("kind", kind) || kind != "transient")
            ++readerFailures;
          // The node may have left the storage since the query, so either answer is right and
          // neither result is checked. These calls are here to overlap with the writers.
          storage->Exists(node);
          storage->GetSources(node, nullptr, false);
        }
        const auto& leaf = leaves[random() % leaves.size()];
        const auto sources = storage->GetSources(leaf, nullptr, false);
        // Nearest source first: leaf_i gives middle_i at index 0 and root at index 1, whatever the
        // writers do.
        if (sources->Size() != 2 || sources->ElementAt(1) != root)
          ++readerFailures;
        // Writers add below the middles too, but their names start with "w" or "child of", so the
        // filter leaves the 8 leaves.
        if (storage->GetDerivations(root, nameStartsWithLeaf, false)->Size() != leaves.size())
          ++readerFailures;
        if (!storage->GetNamedNode("middle3") || !storage->GetNode(nameStartsWithLeaf))
          ++readerFailures;
        ++readerQueries;
      }
    });
  for (int w = 0; w < Writers; ++w)
    threads[w].join();
  // Cleared only after the writers are joined, so readers keep querying for as long as any writer
  // runs.
  writing = false;
  for (int r = 0; r < Readers; ++r)
    threads[Writers + r].join();

  EXPECT_EQ(0, readerFailures.load());
  // Without one finished reader pass, zero failures would prove nothing.
  EXPECT_GT(readerQueries.load(), 0);
  EXPECT_EQ(0, listener.missing.load());
  // Each round adds a node and a child: 2 * 3 * 300 = 1800 additions, and as many removals.
  EXPECT_EQ(2 * Writers * Rounds, listener.added.load());
  EXPECT_EQ(2 * Writers * Rounds, listener.removed.load());
  // Per round: two property changes of the node, one data change of each.
  EXPECT_EQ(4 * Writers * Rounds, listener.changed.load());
  // Only the fixed tree is left: 1 root, 8 middles and 8 leaves make 17.
  EXPECT_EQ(1u + 2 * middles.size(), storage->GetAll()->Size());
}
} // namespace
