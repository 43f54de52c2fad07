/*
 * Checks how a data node resolves, changes and announces properties kept in its own list, in one
 * list per renderer and in its data. The tests build fresh nodes, set values and read them back,
 * some with ModifiedCounter or an itk command counting the events in between. Renderers A and B
 * are shared by the tests and never released, so lists keyed by them stay for the life of a node.
 * The last tests instead let renderers or nodes end, partly in a second thread, and check that
 * lists, weak pointers and callbacks follow.
 */
#include "vrexDataNode.h"

#include "vrexBaseRenderer.h"
#include "vrexColorProperty.h"
#include "vrexGenericProperty.h"
#include "vrexImage.h"
#include "vrexLevelWindowProperty.h"
#include "vrexLookupTableProperty.h"
#include "vrexStringProperty.h"
#include "vrexWeakPointer.h"

#include <itkCommand.h>
#include <itkImage.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <vector>

#include <thread>

namespace
{
// Headless renderers that live as long as the test program.
const vrex::BaseRenderer* LastingRenderer(const char* name)
{
  auto renderer = vrex::BaseRenderer::New(name);
  // Register adds a reference that is not given back, so the raw pointer stays valid after the
  // smart pointer goes out of scope.
  renderer->Register();
  return renderer.GetPointer();
}
const vrex::BaseRenderer* RendererA()
{
  static const vrex::BaseRenderer* a = LastingRenderer("a");
  return a;
}
const vrex::BaseRenderer* RendererB()
{
  static const vrex::BaseRenderer* b = LastingRenderer("b");
  return b;
}

vrex::Image::Pointer SmallImage()
{
  auto image = vrex::Image::New();
  const unsigned int dims[3] = { 2, 2, 2 };
  image->Initialize(vrex::MakeScalarPixelType<itk::Image<short, 3>>(), 3, dims);
  return image;
}

// Counts ModifiedEvents of an object.
struct ModifiedCounter
{
  // The callback captures this, so a counter must stay where it was built; its destructor detaches
  // the observer before the count goes away.
  explicit ModifiedCounter(itk::Object* object)
    : m_Object(object)
  {
    auto command = itk::FunctionCommand::New();
    command->SetCallback([this](const itk::EventObject&) { ++count; });
    m_Tag = object->AddObserver(itk::ModifiedEvent(), command);
  }
  ~ModifiedCounter() { m_Object->RemoveObserver(m_Tag); }
  int count = 0;
  // Holds a reference so that the object is still there when the destructor removes the observer.
  itk::Object::Pointer m_Object;
  unsigned long m_Tag;
};

TEST(vrexDataNode, LookupOrderRendererThenNodeThenData)
{
  auto node = vrex::DataNode::New();
  auto image = SmallImage();
  node->SetData(image);
  image->SetProperty("key", vrex::StringProperty::New("data"));
  image->SetProperty("dataOnly", vrex::StringProperty::New("data"));
  node->SetStringProperty("key", "node");
  node->SetStringProperty("key", "rendererA", RendererA());

  struct Case
  {
    const char* key;
    const vrex::BaseRenderer* renderer;
    bool fallBack;
    const char* expected; // nullptr: not found
  };
  // With "key" set in all three places, renderer A gets its own value, while B, which has none,
  // gets the node's. "dataOnly" is found through the data unless fallBack is false.
  const Case cases[] = {
    { "key", nullptr, true, "node" },         { "key", RendererA(), true, "rendererA" },
    { "key", RendererB(), true, "node" },     { "dataOnly", nullptr, true, "data" },
    { "dataOnly", RendererA(), true, "data" }, { "dataOnly", nullptr, false, nullptr },
    { "missing", nullptr, true, nullptr },
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.key);
    const vrex::BaseProperty* property = node->GetProperty(c.key, c.renderer, c.fallBack);
    if (!c.expected)
      EXPECT_EQ(nullptr, property);
    else
    {
      ASSERT_NE(nullptr, property);
      EXPECT_EQ(c.expected, property->GetValueAsString());
    }
  }
  // The node's own list is separate from the data's.
  EXPECT_EQ(nullptr, node->GetPropertyList()->GetProperty("dataOnly"));
  // Only renderer A has a list of its own.
  EXPECT_EQ(nullptr, node->GetPropertyList(RendererB())->GetProperty("key"));
}

TEST(vrexDataNode, TypedReadsRefuseOtherClasses)
{
  auto node = vrex::DataNode::New();
  node->SetProperty("b", vrex::BoolProperty::New(true));
  node->SetProperty("i", vrex::IntProperty::New(7));
  node->SetProperty("f", vrex::FloatProperty::New(1.5f));
  node->SetProperty("d", vrex::DoubleProperty::New(2.5));
  node->SetProperty("s", vrex::StringProperty::New("text"));
  node->SetProperty("c", vrex::ColorProperty::New(0.1f, 0.2f, 0.3f));

  bool b = false;
  int i = 0;
  float f = 0;
  double d = 0;
  std::string s;
  // key -> which typed read succeeds
  const char* keys[] = { "b", "i", "f", "d", "s", "c", "missing" };
  // Each key is offered to all six reads, and at most one may accept it. The outputs are checked
  // after the loop, when later keys have been refused, so a refused read that changed its output
  // would show.
  for (const char* key : keys)
  {
    SCOPED_TRACE(key);
    const std::string k = key;
    EXPECT_EQ(k == "b", node->GetBoolProperty(key, b));
    EXPECT_EQ(k == "i", node->GetIntProperty(key, i));
    EXPECT_EQ(k == "f", node->GetFloatProperty(key, f));
    EXPECT_EQ(k == "d", node->GetDoubleProperty(key, d));
    EXPECT_EQ(k == "s", node->GetStringProperty(key, s));
    float rgb[3];
    EXPECT_EQ(k == "c", node->GetColor(rgb, nullptr, key));
  }
  EXPECT_TRUE(b);
  EXPECT_EQ(7, i);
  EXPECT_EQ(1.5f, f);
  EXPECT_EQ(2.5, d);
  EXPECT_EQ("text", s);
}

TEST(vrexDataNode, TypedWritesChangeInPlaceAndAnnounceOnce)
{
  auto node = vrex::DataNode::New();
  node->SetColor(1, 0, 0);
  vrex::BaseProperty* color = node->GetProperty("color");
  // The counters start after the first SetColor, so creating the property is not counted.
  ModifiedCounter nodeEvents(node);
  ModifiedCounter listEvents(node->GetPropertyList());

  node->SetColor(0, 0, 1); // in place: the same object, one node event
  // The same address shows that the property object was kept, so pointers to it held elsewhere see
  // the new colour.
  EXPECT_EQ(color, node->GetProperty("color"));
  EXPECT_EQ(1, nodeEvents.count);
  EXPECT_EQ(0, listEvents.count);
  node->SetColor(0, 0, 1); // unchanged: nothing
  EXPECT_EQ(1, nodeEvents.count);
  float rgb[3];
  ASSERT_TRUE(node->GetColor(rgb));
  EXPECT_EQ(1.0f, rgb[2]);

  node->SetName("first"); // new property: one list event
  EXPECT_EQ(1, listEvents.count);
  EXPECT_EQ("first", node->GetName());

  // A property of another class under the key is replaced.
  node->SetProperty("visible", vrex::IntProperty::New(1));
  EXPECT_TRUE(node->IsVisible()); // default, the int is not a visibility
  // The int stored above cannot take a bool value, so this write has to put a BoolProperty in its
  // place, as the cast below confirms.
  node->SetVisibility(false);
  EXPECT_FALSE(node->IsVisible());
  EXPECT_NE(nullptr, dynamic_cast<vrex::BoolProperty*>(node->GetProperty("visible")));
  EXPECT_FALSE(node->IsVisible(nullptr, "other key", false));

  // AddProperty keeps an existing value unless told to overwrite.
  node->AddProperty("layer", vrex::IntProperty::New(1));
  node->AddProperty("layer", vrex::IntProperty::New(2));
  int layer = 0;
  node->GetIntProperty("layer", layer);
  EXPECT_EQ(1, layer);
  // The third argument picks the node's own list and the fourth asks for overwriting, so 3
  // replaces the 1 that had survived the 2.
  node->AddProperty("layer", vrex::IntProperty::New(3), nullptr, true);
  node->GetIntProperty("layer", layer);
  EXPECT_EQ(3, layer);
}

TEST(vrexDataNode, LevelWindowAndOpacity)
{
  auto node = vrex::DataNode::New();
  vrex::LevelWindow levelWindow;
  EXPECT_FALSE(node->GetLevelWindow(levelWindow));
  node->SetLevelWindow(vrex::LevelWindow(100, 50));
  node->SetLevelWindow(vrex::LevelWindow(0.5, 1), nullptr, "opaclevelwindow");
  ASSERT_TRUE(node->GetLevelWindow(levelWindow));
  // Level 100 and window 50 give bounds half a window to each side: 100 - 25 = 75 and 100 + 25 =
  // 125. The second level window gives 0.5 - 0.5 = 0 as its lower bound.
  EXPECT_EQ(75, levelWindow.GetLowerWindowBound());
  EXPECT_EQ(125, levelWindow.GetUpperWindowBound());
  ASSERT_TRUE(node->GetLevelWindow(levelWindow, nullptr, "opaclevelwindow"));
  EXPECT_EQ(0, levelWindow.GetLowerWindowBound());
  EXPECT_NE(nullptr, dynamic_cast<vrex::LevelWindowProperty*>(node->GetProperty("levelwindow")));

  float opacity = 0;
  EXPECT_FALSE(node->GetOpacity(opacity));
  node->SetOpacity(0.25f, RendererA());
  // Fallback runs from the renderer to the node, not back: an opacity set for renderer A is not
  // found without naming it.
  EXPECT_FALSE(node->GetOpacity(opacity));
  ASSERT_TRUE(node->GetOpacity(opacity, RendererA()));
  EXPECT_EQ(0.25f, opacity);
}

// An image starts with the grey table; a DICOM image whose values are to be
// shown with the lowest white (MONOCHROME1) with the inverse one.
TEST(vrexDataNode, AnImageStartsWithTheGreyTableOfItsPhotometricInterpretation)
{
  for (const char* photometric : { "", "MONOCHROME2", "MONOCHROME1" })
  {
    SCOPED_TRACE(photometric);
    auto image = SmallImage();
    if (*photometric)
      image->SetProperty("DICOM.0028.0004", vrex::StringProperty::New(photometric));
    auto node = vrex::DataNode::New();
    // The tag is already on the image at this point, because SetData adds the display defaults,
    // the lookup table among them.
    node->SetData(image);
    const auto* property = dynamic_cast<const vrex::LookupTableProperty*>(node->GetProperty("LookupTable"));
    ASSERT_NE(nullptr, property);
    EXPECT_EQ(std::string(photometric) == "MONOCHROME1" ? vrex::LookupTable::INVERSE_GRAYSCALE
                                                         : vrex::LookupTable::GRAYSCALE,
              property->GetLookupTable()->GetType());
  }
}

TEST(vrexDataNode, MTimeCoversAllListsButNotTheData)
{
  auto node = vrex::DataNode::New();
  auto image = SmallImage();
  node->SetData(image);
  auto before = node->GetMTime();
  image->Modified();
  EXPECT_EQ(before, node->GetMTime());

  node->SetIntProperty("i", 1, RendererA());
  EXPECT_GT(node->GetMTime(), before);
  // A new baseline, so that the next check measures only the value change and not the creation of
  // renderer A's list.
  before = node->GetMTime();
  // A value change inside a held property advances the list and the node.
  dynamic_cast<vrex::IntProperty*>(node->GetProperty("i", RendererA()))->SetValue(2);
  EXPECT_GT(node->GetMTime(), before);
}

TEST(vrexDataNode, PropertyProviderFaceIsTheRendererIndependentList)
{
  auto node = vrex::DataNode::New();
  auto image = SmallImage();
  node->SetData(image);
  image->SetProperty("data", vrex::StringProperty::New("x"));
  vrex::IPropertyOwner* owner = node;
  // The keys of the node's own list: the display defaults SetData added.
  std::vector<std::string> keys = node->GetPropertyList()->GetPropertyKeys();
  owner->SetProperty("own", vrex::StringProperty::New("y"));
  EXPECT_EQ("y", node->GetProperty("own")->GetValueAsString());
  // This interface reads the node's own list, with no fallback to the data.
  EXPECT_EQ(nullptr, owner->GetConstProperty("data"));
  // Keys come back sorted, so the expected list gets "own" at its sorted place; appending it would
  // fail the comparison when a default key sorts after it.
  keys.insert(std::lower_bound(keys.begin(), keys.end(), "own"), "own");
  EXPECT_EQ(keys, owner->GetPropertyKeys());
  EXPECT_THROW(owner->SetProperty("k", vrex::StringProperty::New("z"), "renderer", false), vrex::Exception);
  // The two-argument form is the renderer form.
  node->SetProperty("two", vrex::BoolProperty::New(true));
  EXPECT_NE(nullptr, owner->GetConstProperty("two"));
}

TEST(vrexDataNode, RendererListCreationIsAnnounced)
{
  auto node = vrex::DataNode::New();
  int added = 0;
  auto command = itk::FunctionCommand::New();
  command->SetCallback([&added](const itk::EventObject&) { ++added; });
  node->AddObserver(vrex::DataNodePropertyListAddedEvent(), command);
  node->GetPropertyList(RendererA());
  node->GetPropertyList(RendererA());
  node->GetPropertyList(nullptr);
  // Only the first call creates a list: the second finds it, and nullptr names the node's own
  // list, which exists already. The two lists counted next are that one and renderer A's.
  EXPECT_EQ(1, added);
  EXPECT_EQ(2u, node->GetAllPropertyLists().size());
}

TEST(vrexDataNode, ARendererThatEndsTakesItsListsWithIt)
{
  auto drawn = vrex::DataNode::New();
  auto alsoDrawn = vrex::DataNode::New();
  std::vector<const vrex::PropertyList*> removed;
  auto command = itk::FunctionCommand::New();
  command->SetCallback([&removed](const itk::EventObject& event) {
    removed.push_back(dynamic_cast<const vrex::DataNodePropertyListRemovedEvent&>(event).GetPropertyList());
  });
  drawn->AddObserver(vrex::DataNodePropertyListRemovedEvent(), command);

  // Declared outside the block to keep the removed list alive, so that its address and reference
  // count can still be checked.
  vrex::PropertyList::Pointer endedList;
  {
    auto renderer = vrex::BaseRenderer::New("ending");
    drawn->SetBoolProperty("visible", false, renderer);
    alsoDrawn->SetIntProperty("layer", 4, renderer);
    drawn->SetIntProperty("layer", 1, RendererA());
    endedList = drawn->GetPropertyList(renderer);
    EXPECT_EQ(2u, drawn->GetNumberOfRendererPropertyLists());
    EXPECT_EQ(1u, alsoDrawn->GetNumberOfRendererPropertyLists());
  }
  // The lasting renderer's list stays; the ended one's is gone everywhere.
  EXPECT_EQ(1u, drawn->GetNumberOfRendererPropertyLists());
  EXPECT_EQ(0u, alsoDrawn->GetNumberOfRendererPropertyLists());
  // One entry only: the observer sits on drawn, so the removal from alsoDrawn is not recorded.
  EXPECT_EQ(std::vector<const vrex::PropertyList*>{ endedList.GetPointer() }, removed);
  // The remaining reference is endedList itself, so the node has let go.
  EXPECT_EQ(1, endedList->GetReferenceCount());
  int layer = 0;
  EXPECT_TRUE(drawn->GetIntProperty("layer", layer, RendererA()));
  EXPECT_EQ(1, layer);
}

TEST(vrexDataNode, ARendererAtAnEndedRenderersAddressStartsWithoutItsProperties)
{
  auto node = vrex::DataNode::New();
  const void* endedAddress = nullptr;
  {
    auto ended = vrex::BaseRenderer::New("ended");
    node->SetBoolProperty("visible", false, ended);
    node->SetStringProperty("name", "ended's", ended);
    // Kept for comparison only; it is not dereferenced after the renderer ends.
    endedAddress = ended.GetPointer();
  }
  // The allocator usually gives the freed block to the next object of that
  // size; the candidates stay alive so that each try gets a new block.
  std::vector<vrex::BaseRenderer::Pointer> candidates;
  vrex::BaseRenderer* reused = nullptr;
  for (int attempt = 0; attempt < 64 && !reused; ++attempt)
  {
    candidates.push_back(vrex::BaseRenderer::New("next"));
    if (candidates.back().GetPointer() == endedAddress)
      reused = candidates.back();
  }
  if (!reused)
    std::cout << "note: no renderer got the ended renderer's address\n";
  const vrex::BaseRenderer* renderer = reused ? reused : candidates.front().GetPointer();
  EXPECT_TRUE(node->IsVisible(renderer));
  std::string name;
  EXPECT_FALSE(node->GetName(name, renderer));
  // Must come before the GetPropertyList call, which creates a list for the renderer and would
  // make the count 1.
  EXPECT_EQ(0u, node->GetNumberOfRendererPropertyLists());
  EXPECT_TRUE(node->GetPropertyList(renderer)->IsEmpty());
}

TEST(vrexDataNode, RenderersAndNodesMayEndAtTheSameTimeInTwoThreads)
{
  // Whether the two releases overlap depends on scheduling, so the race is repeated.
  for (int round = 0; round < 200; ++round)
  {
    auto renderer = vrex::BaseRenderer::New("racing");
    auto node = vrex::DataNode::New();
    node->SetBoolProperty("visible", true, renderer);
    // The move leaves the thread with the only reference, so the node ends there while this thread
    // ends the renderer.
    std::thread releaser([held = std::move(node)]() mutable { held = nullptr; });
    renderer = nullptr;
    releaser.join();
  }
  // A new renderer and node show that list removal still works after the rounds above.
  auto survivor = vrex::DataNode::New();
  {
    auto renderer = vrex::BaseRenderer::New("after the race");
    survivor->SetBoolProperty("visible", true, renderer);
  }
  EXPECT_EQ(0u, survivor->GetNumberOfRendererPropertyLists());
}

TEST(vrexDataNode, WeakPointerClearsWhenTheNodeDiesInAnotherThread)
{
  for (int round = 0; round < 100; ++round)
  {
    auto node = vrex::DataNode::New();
    node->SetData(SmallImage());
    vrex::WeakPointer<vrex::DataNode> weak = node;
    vrex::WeakPointer<vrex::BaseData> weakData(node->GetData());
    std::atomic<int> callbacks{ 0 };
    std::thread::id deletingThread;
    // The callback writes to these locals by reference in the other thread, so they must outlive
    // it. deletingThread is a plain variable and may be read only after join.
    weak.SetDeleteEventCallback([&] {
      deletingThread = std::this_thread::get_id();
      ++callbacks;
    });
    std::thread owner([held = std::move(node)]() mutable { held = nullptr; });
    // Taken before join, after which get_id gives the empty id.
    const std::thread::id ownerId = owner.get_id();
    while (!weak.IsExpired())
      std::this_thread::yield();
    owner.join();
    EXPECT_EQ(ownerId, deletingThread);
    EXPECT_EQ(nullptr, weak.Lock());
    EXPECT_TRUE(weakData.IsExpired());
    EXPECT_EQ(1, callbacks.load());
  }
}
} // namespace
