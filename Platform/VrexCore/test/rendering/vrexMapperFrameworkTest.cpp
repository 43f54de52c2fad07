/*
 * Exercises the chain that leads from a data node to something drawable: factories registered with
 * the core factory supply mappers and default properties, the node caches a mapper per slot, and
 * the mapper keeps one storage per renderer. Small data, mapper and factory classes record who was
 * asked and how often, so the tests can tell a cached answer from a new one. The core factory is
 * one shared instance, so test factories are registered only for the scope of a test. The lifetime
 * tests share a global count of live storages and reset it before they create a mapper. The
 * remaining tests cover the headless renderer, its plane update time and the rendering properties.
 */
#include "vrexBaseRenderer.h"
#include "vrexColorProperty.h"
#include "vrexCoreObjectFactory.h"
#include "vrexDataNode.h"
#include "vrexGeometry3D.h"
#include "vrexSliceNavigationController.h"
#include <itkImage.h>
#include "vrexGenericProperty.h"
#include "vrexImage.h"
#include "vrexLocalStorageHandler.h"
#include "vrexLookupTableProperty.h"
#include "vrexPointSet.h"
#include "vrexRenderingModeProperty.h"
#include "vrexStandaloneDataStorage.h"
#include "vrexStringProperty.h"
#include "vrexVtkMapper.h"
#include "vrexVtkResliceInterpolationProperty.h"

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Data of a class of its own, so the built-in part of the factory does not
// know it.
class TestData : public vrex::BaseData
{
public:
  vrexClassMacro(TestData, vrex::BaseData);
  itkFactorylessNewMacro(Self);
  vrexCloneMacro(Self);

protected:
  TestData() = default;
  TestData(const TestData& other) : vrex::BaseData(other) {}
};

// Deriving from TestData lets TestFactory's cast accept this data too, so a node that switches to
// it gets a mapper again, yet from a new request because the class differs.
class OtherTestData : public TestData
{
public:
  vrexClassMacro(OtherTestData, TestData);
  itkFactorylessNewMacro(Self);
  vrexCloneMacro(Self);

protected:
  OtherTestData() = default;
  OtherTestData(const OtherTestData& other) : TestData(other) {}
};

// Counts live storages, so the lifetime tests see what is left.
int g_LiveStorages = 0;

// Keeps its output per renderer in the storage handler. Both GetVtkProp and Generated go through
// GetLocalStorage, so merely asking creates the storage of a renderer not seen before.
class CountingMapper : public vrex::VtkMapper
{
public:
  vrexClassMacro(CountingMapper, vrex::VtkMapper);
  itkFactorylessNewMacro(Self);

  // Constructor and destructor move the global count by one each, so it returns to 0 only when the
  // handler has destroyed what it created.
  struct Storage : public vrex::Mapper::BaseLocalStorage
  {
    Storage() : actor(vtkSmartPointer<vtkActor>::New()) { ++g_LiveStorages; }
    ~Storage() override { --g_LiveStorages; }
    vtkSmartPointer<vtkActor> actor;
    int generated = 0;
  };

  // The raw pointer is owned by the renderer's storage and is valid only as long as that storage
  // lives.
  vtkProp* GetVtkProp(vrex::BaseRenderer* renderer) override { return m_Storages.GetLocalStorage(renderer)->actor; }
  // Reached through Update. The count shows whether an update got past the mapper's checks, and
  // the node's colour and opacity end up on the same actor that GetVtkProp returns.
  void GenerateDataForRenderer(vrex::BaseRenderer* renderer) override
  {
    ++m_Storages.GetLocalStorage(renderer)->generated;
    ApplyColorAndOpacityProperties(renderer, m_Storages.GetLocalStorage(renderer)->actor);
  }
  int Generated(vrex::BaseRenderer* renderer) { return m_Storages.GetLocalStorage(renderer)->generated; }
  vrex::LocalStorageHandler<Storage>& Storages() { return m_Storages; }
  // Set by the factory that made the mapper, so a test can tell which factory answered.
  std::string tag;

private:
  vrex::LocalStorageHandler<Storage> m_Storages;
};

// A factory that answers for TestData in one slot and records its calls.
class TestFactory : public vrex::CoreObjectFactoryBase
{
public:
  vrexClassMacro(TestFactory, vrex::CoreObjectFactoryBase);
  itkFactorylessNewMacro(Self);

  // Counts the request before deciding on it, so requests answered with null are counted as well.
  // The caller must pass a node, but the node may be without data: the cast of a null pointer
  // gives null and the request is declined.
  vrex::Mapper::Pointer CreateMapper(vrex::DataNode* node, vrex::MapperSlotId slot) override
  {
    ++created;
    if (slot != answerSlot || !dynamic_cast<TestData*>(node->GetData()))
      return nullptr;
    auto mapper = CountingMapper::New();
    mapper->tag = tag;
    return mapper.GetPointer();
  }
  // The tag is part of the key, so the defaults of two factories sit side by side on one node
  // instead of competing for one name.
  void SetDefaultProperties(vrex::DataNode* node) override
  {
    node->AddProperty(("default of " + tag).c_str(), vrex::StringProperty::New(tag));
  }
  std::string tag;
  // Tests move this to 3D on one factory to have the two slots answered by different factories.
  vrex::MapperSlotId answerSlot = vrex::BaseRenderer::Standard2D;
  int created = 0;
};

// Registers two factories for the length of a scope. Without the destructor they would stay in the
// shared core factory and answer in later tests.
struct RegisteredFactories
{
  RegisteredFactories()
  {
    first->tag = "first";
    second->tag = "second";
    auto* core = vrex::CoreObjectFactory::GetInstance();
    core->RegisterExtraFactory(first);
    core->RegisterExtraFactory(second);
    // The first factory is registered a second time on purpose: a repeated registration must not
    // add an entry, so the list holds 2 factories and not 3.
    core->RegisterExtraFactory(first);
  }
  ~RegisteredFactories()
  {
    // A test may have unregistered the first factory itself, so this call can meet a factory that
    // is no longer in the list.
    vrex::CoreObjectFactory::GetInstance()->UnRegisterExtraFactory(first);
    vrex::CoreObjectFactory::GetInstance()->UnRegisterExtraFactory(second);
  }
  // These initialisers run before the constructor's body, which therefore finds both factories
  // ready to be tagged and registered.
  TestFactory::Pointer first = TestFactory::New();
  TestFactory::Pointer second = TestFactory::New();
};

TEST(vrexCoreObjectFactory, FirstNonNullMapperWinsInRegistrationOrder)
{
  RegisteredFactories factories;
  // Now only the first factory answers for 2D and only the second for 3D, so the tag of each
  // result proves whether the search went on past a null.
  factories.second->answerSlot = vrex::BaseRenderer::Standard3D;
  auto* core = vrex::CoreObjectFactory::GetInstance();
  EXPECT_EQ(2u, core->GetExtraFactories().size());

  auto node = vrex::DataNode::New();
  node->SetData(TestData::New());
  // The smart pointer keeps the mapper alive while the test looks at it.
  const auto created2D = core->CreateMapper(node, vrex::BaseRenderer::Standard2D);
  auto* mapper2D = dynamic_cast<CountingMapper*>(created2D.GetPointer());
  ASSERT_NE(nullptr, mapper2D);
  EXPECT_EQ("first", mapper2D->tag);
  // The first factory has nothing for 3D, the second has.
  auto mapper3D = core->CreateMapper(node, vrex::BaseRenderer::Standard3D);
  ASSERT_NE(nullptr, dynamic_cast<CountingMapper*>(mapper3D.GetPointer()));
  EXPECT_EQ("second", static_cast<CountingMapper*>(mapper3D.GetPointer())->tag);
  // Slot 7 is neither factory's answer slot, so the search runs out and the result is null.
  EXPECT_EQ(nullptr, core->CreateMapper(node, 7).GetPointer());

  // Both factories' defaults reached the node through SetData.
  std::string value;
  EXPECT_TRUE(node->GetStringProperty("default of first", value));
  EXPECT_TRUE(node->GetStringProperty("default of second", value));

  // The second factory still answers for 3D only, so without the first a 2D request comes back
  // null although the node's data has not changed.
  core->UnRegisterExtraFactory(factories.first);
  ASSERT_EQ(1u, core->GetExtraFactories().size());
  EXPECT_EQ(nullptr, core->CreateMapper(node, vrex::BaseRenderer::Standard2D).GetPointer());
  // A fresh node is needed here, because the earlier one keeps the default that the first factory
  // already gave it.
  auto other = vrex::DataNode::New();
  other->SetData(TestData::New());
  EXPECT_FALSE(other->GetStringProperty("default of first", value));
  EXPECT_TRUE(other->GetStringProperty("default of second", value));
}

// Supplies a repeated pattern and an extension without its wildcard, the two irregular entries the
// joined string has to cope with.
class Extensions : public TestFactory
{
public:
  vrexClassMacro(Extensions, TestFactory);
  itkFactorylessNewMacro(Self);
  MultimapType GetFileExtensionsMap() override
    {
    return { { "*.reg", "Registration" }, { "mhd", "Meta" }, { "*.reg", "again" } };
  }
};

TEST(vrexCoreObjectFactory, FileExtensionsAreJoined)
{
  auto factory = Extensions::New();
  // Three entries become two patterns: the repeated *.reg is listed once, the bare mhd gains its
  // *. prefix, and a double semicolon separates them.
  EXPECT_EQ("*.reg;;*.mhd", factory->GetFileExtensions());
  // Extensions supplies no map for saving, and an empty list joins to an empty string without a
  // separator.
  EXPECT_EQ("", factory->GetSaveFileExtensions());
}

TEST(vrexDataNode, SetDataAddsMissingDefaultsAndAnnouncesOneChange)
{
  RegisteredFactories factories;
  auto storage = vrex::StandaloneDataStorage::New();
  auto node = vrex::DataNode::New();
  // Colour and layer are set before the data, so the defaults that arrive with SetData find them
  // present and must leave them alone.
  node->SetColor(0.5f, 0.25f, 0.0f);
  node->SetIntProperty("layer", 7);
  storage->Add(node);
  int changes = 0;
  // The delegate is kept in a variable because the same one is needed again to remove the
  // listener. It is added after the node, so adding the node is not counted.
  auto delegate = vrex::MessageFunctionDelegate1<const vrex::DataNode*>([&](const vrex::DataNode*) { ++changes; });
  storage->ChangedNodeEvent.AddListener(delegate);

  node->SetData(TestData::New());
  // SetData brings several default properties with it, yet listeners of the storage must hear of
  // one change and not one for each property.
  EXPECT_EQ(1, changes);
  float rgb[3];
  ASSERT_TRUE(node->GetColor(rgb));
  EXPECT_EQ(0.5f, rgb[0]);
  int layer = 0;
  EXPECT_TRUE(node->GetIntProperty("layer", layer));
  EXPECT_EQ(7, layer);
  // Starts as the opposite of the expected value, so the check passes only if the property really
  // was written to it.
  bool visible = false;
  EXPECT_TRUE(node->GetBoolProperty("visible", visible));
  EXPECT_TRUE(visible);
  float opacity = 0;
  EXPECT_TRUE(node->GetOpacity(opacity));
  EXPECT_EQ(1.0f, opacity);

  // Setting the same data again changes nothing.
  node->SetData(node->GetData());
  EXPECT_EQ(1, changes);
  // The delegate refers to the local counter, which is destroyed before the storage, so it must be
  // detached while the counter still exists.
  storage->ChangedNodeEvent.RemoveListener(delegate);
}

TEST(vrexDataNode, BuiltInDefaultsOfImagesAndPointSets)
{
  auto image = vrex::Image::New();
  const unsigned int dims[3] = { 4, 4, 2 };
  image->Initialize(vrex::MakeScalarPixelType<itk::Image<short, 3>>(), 3, dims);
  // The buffer is untyped, so this cast has to match the short pixel type given to Initialize.
  auto* pixels = static_cast<short*>(image->GetVolumeData()->GetData());
  // 4 x 4 x 2 gives 32 pixels, with values rising by 10 from -50 at i = 0 to 260 at i = 31.
  for (int i = 0; i < 32; ++i)
    pixels[i] = static_cast<short>(i * 10 - 50);
  auto imageNode = vrex::DataNode::New();
  imageNode->SetData(image);
  vrex::LevelWindow levelWindow;
  ASSERT_TRUE(imageNode->GetLevelWindow(levelWindow));
  // The window of the bulk of the values (the 0.5 % and 99.5 % quantiles of
  // the 32: the first and the 31st), in their whole range.
  EXPECT_EQ(-50, levelWindow.GetLowerWindowBound());
  // The 31st value has i = 30, so 30 * 10 - 50 = 250. The highest value, 260, is left out of the
  // window but still ends the range.
  EXPECT_EQ(250, levelWindow.GetUpperWindowBound());
  EXPECT_EQ(-50, levelWindow.GetRangeMin());
  EXPECT_EQ(260, levelWindow.GetRangeMax());
  EXPECT_NE(nullptr, dynamic_cast<vrex::LookupTableProperty*>(imageNode->GetProperty("LookupTable")));
  auto* interpolation = dynamic_cast<vrex::VtkResliceInterpolationProperty*>(
    imageNode->GetProperty("reslice interpolation"));
  ASSERT_NE(nullptr, interpolation);
  EXPECT_EQ(0, interpolation->GetInterpolation());
  auto* mode = dynamic_cast<vrex::RenderingModeProperty*>(imageNode->GetProperty("Image Rendering.Mode"));
  ASSERT_NE(nullptr, mode);
  EXPECT_EQ("LevelWindow_Color", mode->GetValueAsString());
  for (const char* key : { "texture interpolation", "binary", "in plane resample extent by geometry", "bounding box" })
  {
    // Set to true each time round, so a false result has to come from the node and not from the
    // previous key.
    bool value = true;
    EXPECT_TRUE(imageNode->GetBoolProperty(key, value)) << key;
    EXPECT_FALSE(value) << key;
  }

  // No pixels are written to this image: the expected window from 0 to 255 is the full range of
  // its unsigned char type, not something measured from values.
  auto byteImage = vrex::Image::New();
  byteImage->Initialize(vrex::MakeScalarPixelType<itk::Image<unsigned char, 3>>(), 3, dims);
  auto byteNode = vrex::DataNode::New();
  byteNode->SetData(byteImage);
  ASSERT_TRUE(byteNode->GetLevelWindow(levelWindow));
  EXPECT_EQ(0, levelWindow.GetLowerWindowBound());
  EXPECT_EQ(255, levelWindow.GetUpperWindowBound());

  auto pointNode = vrex::DataNode::New();
  pointNode->SetData(vrex::PointSet::New());
  float rgb[3] = { 0, 0, 0 };
  ASSERT_TRUE(pointNode->GetColor(rgb));
  EXPECT_EQ(1.0f, rgb[0]);
  EXPECT_EQ(1.0f, rgb[1]);
  EXPECT_EQ(0.0f, rgb[2]);
  float size = 0;
  ASSERT_TRUE(pointNode->GetFloatProperty("pointsize", size));
  EXPECT_EQ(2.0f, size);
}

TEST(vrexDataNode, GetMapperCachesPerSlotAndDropsOnDataClassChange)
{
  RegisteredFactories factories;
  factories.second->answerSlot = vrex::BaseRenderer::Standard3D;
  auto node = vrex::DataNode::New();
  node->SetData(TestData::New());
  vrex::Mapper* mapper2D = node->GetMapper(vrex::BaseRenderer::Standard2D);
  ASSERT_NE(nullptr, mapper2D);
  EXPECT_EQ(node.GetPointer(), mapper2D->GetDataNode());
  // Remembers the number of requests so far. A second GetMapper for the slot must leave it
  // unchanged, which shows that the node answered from its cache.
  const int created = factories.first->created;
  EXPECT_EQ(mapper2D, node->GetMapper(vrex::BaseRenderer::Standard2D));
  EXPECT_EQ(created, factories.first->created);
  vrex::Mapper* mapper3D = node->GetMapper(vrex::BaseRenderer::Standard3D);
  ASSERT_NE(nullptr, mapper3D);
  EXPECT_NE(mapper2D, mapper3D);

  // The same class keeps the mapper; another class gets a new one.
  node->SetData(TestData::New());
  EXPECT_EQ(mapper2D, node->GetMapper(vrex::BaseRenderer::Standard2D));
  // Holding the old mapper keeps its address occupied. If it were freed, the new mapper could be
  // allocated at the same place and the comparison below would fail by chance.
  CountingMapper::Pointer old = static_cast<CountingMapper*>(mapper2D);
  node->SetData(OtherTestData::New());
  vrex::Mapper* renewed = node->GetMapper(vrex::BaseRenderer::Standard2D);
  ASSERT_NE(nullptr, renewed);
  EXPECT_NE(old.GetPointer(), renewed);

  auto own = CountingMapper::New();
  // A mapper set by hand fills a slot for which no factory answers and is linked to the node like
  // one made by a factory. Setting null empties the slot again.
  node->SetMapper(5, own);
  EXPECT_EQ(own.GetPointer(), node->GetMapper(5));
  EXPECT_EQ(node.GetPointer(), own->GetDataNode());
  node->SetMapper(5, nullptr);
  EXPECT_EQ(nullptr, node->GetMapper(5));
}

TEST(vrexVtkMapper, UpdateChecksVisibilityAndTimeAndAppliesColour)
{
  auto node = vrex::DataNode::New();
  node->SetData(TestData::New());
  auto mapper = CountingMapper::New();
  // The mapper is set directly, so this test needs no registered factories.
  node->SetMapper(vrex::BaseRenderer::Standard2D, mapper);
  auto renderer = vrex::BaseRenderer::New("headless");
  mapper->Update(renderer);
  EXPECT_EQ(1, mapper->Generated(renderer));
  node->SetColor(0.0f, 0.5f, 1.0f);
  node->SetOpacity(0.25f);
  mapper->Update(renderer);
  double rgb[3];
  // The storage is per renderer, so this is the actor that the update for the same renderer has
  // just coloured.
  auto* actor = vtkActor::SafeDownCast(mapper->GetVtkProp(renderer));
  actor->GetProperty()->GetColor(rgb);
  EXPECT_DOUBLE_EQ(0.5, rgb[1]);
  EXPECT_DOUBLE_EQ(0.25, actor->GetProperty()->GetOpacity());

  // Hidden in this renderer, the node is skipped: the count stays at 2, from the two updates made
  // so far, and rises to 3 once the node is visible again.
  node->SetVisibility(false, renderer);
  mapper->Update(renderer);
  EXPECT_EQ(2, mapper->Generated(renderer));
  node->SetVisibility(true, renderer);
  // Data of one step of 1 ms: time point 5 ms lies in its last (only) step.
  renderer->SetTime(5.0);
  mapper->Update(renderer);
  EXPECT_EQ(3, mapper->Generated(renderer));
  EXPECT_EQ(0u, mapper->GetTimestep());
}

TEST(vrexBaseRenderer, HeadlessRendererHasAVtkRendererAndCamera)
{
  auto renderer = vrex::BaseRenderer::New("axial");
  EXPECT_EQ("axial", renderer->GetName());
  ASSERT_NE(nullptr, renderer->GetVtkRenderer());
  EXPECT_NE(nullptr, renderer->GetVtkRenderer()->GetActiveCamera());
  EXPECT_EQ(nullptr, renderer->GetRenderWindow());
  EXPECT_EQ(vrex::BaseRenderer::Standard2D, renderer->GetMapperID());
  ASSERT_NE(nullptr, renderer->GetSliceNavigationController());
  EXPECT_EQ(renderer.GetPointer(), renderer->GetSliceNavigationController()->GetRenderer());
  // The OpenGL2 factories are registered by the core.
  vtkSmartPointer<vtkPolyDataMapper> mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
  EXPECT_NE(nullptr, mapper.GetPointer());
  // VTK's object factories replace vtkRenderer by the backend's subclass. The plain class name
  // would mean that no such replacement was registered.
  EXPECT_STRNE("vtkRenderer", renderer->GetVtkRenderer()->GetClassName());
}

TEST(vrexBaseRenderer, PlaneUpdateTimeAdvancesOnlyOnARealChange)
{
  auto renderer = vrex::BaseRenderer::New("axial");
  EXPECT_EQ(nullptr, renderer->GetCurrentWorldPlaneGeometry());
  auto plane = vrex::PlaneGeometry::New();
  plane->InitializePlane(vrex::Point3D(0, 0, 1), vrex::Vector3D(0, 0, 1));
  renderer->SetCurrentWorldPlaneGeometry(plane);
  const unsigned long first = renderer->GetCurrentWorldPlaneGeometryUpdateTime();
  EXPECT_GT(first, 0u);
  ASSERT_NE(nullptr, renderer->GetCurrentWorldPlaneGeometry());
  // The renderer keeps a copy, so changing the caller's plane has no effect until the plane is set
  // again.
  EXPECT_NE(plane.GetPointer(), renderer->GetCurrentWorldPlaneGeometry());

  // A clone is a different object with equal contents. The update time must compare contents, or
  // setting an equal plane would look like a change.
  renderer->SetCurrentWorldPlaneGeometry(plane->Clone());
  EXPECT_EQ(first, renderer->GetCurrentWorldPlaneGeometryUpdateTime());
  renderer->SetTime(3.0);
  EXPECT_EQ(first, renderer->GetCurrentWorldPlaneGeometryUpdateTime());

  plane->SetOrigin(vrex::Point3D(0, 0, 2));
  renderer->SetCurrentWorldPlaneGeometry(plane);
  const unsigned long second = renderer->GetCurrentWorldPlaneGeometryUpdateTime();
  EXPECT_GT(second, first);
  // With whole numbers this means not older than the plane: for a modification time of 40 the
  // update time must exceed 39, so 40 itself is enough.
  EXPECT_GT(second, renderer->GetCurrentWorldPlaneGeometry()->GetMTime() - 1);

  auto reference = vrex::Geometry3D::New();
  // Origin and axes stay as they were, so this shows that a different reference geometry alone
  // counts as a real change.
  plane->SetReferenceGeometry(reference);
  renderer->SetCurrentWorldPlaneGeometry(plane);
  EXPECT_GT(renderer->GetCurrentWorldPlaneGeometryUpdateTime(), second);
}

struct LifetimeCase
{
  // Also becomes part of the test's name, so it must be unique among the cases and use only
  // characters GoogleTest accepts in names.
  const char* name;
  bool rendererFirst;
};

// GoogleTest finds this through the namespace of LifetimeCase, so it must stay beside the type. It
// prints the name in place of the struct's raw bytes.
void PrintTo(const LifetimeCase& c, std::ostream* os)
{
  *os << c.name;
}

class vrexLocalStorageLifetime : public ::testing::TestWithParam<LifetimeCase>
{
};

TEST_P(vrexLocalStorageLifetime, EitherSideMayDieFirst)
{
  // The count is global to the program, so it starts from 0 here whatever ran before.
  g_LiveStorages = 0;
  auto mapper = CountingMapper::New();
  auto keep = vrex::BaseRenderer::New("kept");
  auto dying = vrex::BaseRenderer::New("dying");
  mapper->GetVtkProp(keep);
  mapper->GetVtkProp(dying);
  // A second request for the same renderer must reuse its storage: three calls leave two storages,
  // and the handler is registered once with the renderer.
  mapper->GetVtkProp(dying);
  EXPECT_EQ(2, g_LiveStorages);
  EXPECT_EQ(2u, mapper->Storages().GetNumberOfLocalStorages());
  EXPECT_EQ(1u, dying->GetNumberOfRegisteredLocalStorageHandlers());

  if (GetParam().rendererFirst)
  {
    // Drops the only reference, so the renderer dies here. Its storage must go with it, while that
    // of the kept renderer stays.
    dying = nullptr;
    EXPECT_EQ(1, g_LiveStorages);
    EXPECT_EQ(1u, mapper->Storages().GetNumberOfLocalStorages());
    // The mapper's death has to free the last storage and also remove its handler from the
    // surviving renderer, which would otherwise hold a dangling pointer.
    mapper = nullptr;
    EXPECT_EQ(0, g_LiveStorages);
    EXPECT_EQ(0u, keep->GetNumberOfRegisteredLocalStorageHandlers());
  }
  else
  {
    // In this order the handler goes first and must unregister from both renderers, so that the
    // later death of the second one has no handler left to notify.
    mapper = nullptr;
    EXPECT_EQ(0, g_LiveStorages);
    EXPECT_EQ(0u, keep->GetNumberOfRegisteredLocalStorageHandlers());
    EXPECT_EQ(0u, dying->GetNumberOfRegisteredLocalStorageHandlers());
    dying = nullptr;
  }
}

TEST(vrexLocalStorageHandler, ClearLocalStorageUnregisters)
{
  g_LiveStorages = 0;
  auto mapper = CountingMapper::New();
  auto renderer = vrex::BaseRenderer::New("r");
  mapper->GetVtkProp(renderer);
  ASSERT_EQ(1u, renderer->GetNumberOfRegisteredLocalStorageHandlers());
  mapper->Storages().ClearLocalStorage(renderer);
  EXPECT_EQ(0, g_LiveStorages);
  EXPECT_EQ(0u, renderer->GetNumberOfRegisteredLocalStorageHandlers());
  // HasLocalStorage only looks. Asking with GetLocalStorage would create the storage again and
  // defeat the check.
  EXPECT_FALSE(mapper->Storages().HasLocalStorage(renderer));
  // Without a renderer there is nothing to key a storage on, so the answer is null and no storage
  // is made.
  EXPECT_EQ(nullptr, mapper->Storages().GetLocalStorage(nullptr));
}

// The lambda replaces GoogleTest's numeric suffix by the case's name, so the tests end in
// /RendererFirst and /MapperFirst.
INSTANTIATE_TEST_SUITE_P(Orders,
                         vrexLocalStorageLifetime,
                         ::testing::Values(LifetimeCase{ "RendererFirst", true }, LifetimeCase{ "MapperFirst", false }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(vrexRenderingProperties, EnumerationSubclassesCloneAsPlainEnumerations)
{
  auto interpolation = vrex::VtkResliceInterpolationProperty::New(1);
  EXPECT_EQ("Linear", interpolation->GetValueAsString());
  EXPECT_EQ(1, interpolation->GetInterpolation());
  interpolation->SetInterpolationToCubic();
  // Cubic has the value 3 although it is the third of three names, so a value must not be used as
  // an index into the list of strings.
  EXPECT_EQ(3, interpolation->GetInterpolation());
  EXPECT_EQ((std::vector<std::string>{ "Nearest", "Linear", "Cubic" }), interpolation->GetEnumStrings());
  auto clone = interpolation->Clone();
  // The clone keeps the value but not the subclass, so code that casts a clone back to the
  // interpolation property gets null.
  EXPECT_STREQ("EnumerationProperty", clone->GetNameOfClass());
  EXPECT_EQ("Cubic", clone->GetValueAsString());

  auto mode = vrex::RenderingModeProperty::New();
  EXPECT_EQ(0u, mode->GetValueAsId());
  EXPECT_EQ(3u, mode->Size());
  EXPECT_EQ("ColorTransferFunction_LevelWindow_Color", mode->GetEnumString(2));
  EXPECT_STREQ("EnumerationProperty", mode->Clone()->GetNameOfClass());

  auto table = vrex::LookupTable::New();
  table->SetType(vrex::LookupTable::HOT_IRON);
  auto tableProperty = vrex::LookupTableProperty::New(table);
  // The property refers to the caller's table and makes no copy, while its clone below gets a
  // table of its own.
  EXPECT_EQ(table.GetPointer(), tableProperty->GetLookupTable());
  EXPECT_EQ("Hot Iron", tableProperty->GetValueAsString());
  auto copy = tableProperty->Clone();
  EXPECT_NE(table.GetPointer(), static_cast<vrex::LookupTableProperty*>(copy.GetPointer())->GetLookupTable());
  EXPECT_TRUE(*copy == *tableProperty);
  const auto before = tableProperty->GetMTime();
  // Only the table is touched. The property must still report a newer modification time, and the
  // clone keeps the earlier type, so the two stop being equal.
  table->SetType(vrex::LookupTable::JET);
  EXPECT_GT(tableProperty->GetMTime(), before);
  EXPECT_FALSE(*copy == *tableProperty);
}
} // namespace
