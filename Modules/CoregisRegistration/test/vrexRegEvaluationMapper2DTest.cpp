// The evaluation display without a window: style properties, defaults, the
// per-renderer decision chain, the display geometry and the six styles, each
// checked against an independent computation (ITK filters, analytic cuts).
#include "vrexCRGRegistrationWrapper.h"
#include "vrexRegEvalPropertyTags.h"
#include "vrexRegEvalStyleProperty.h"
#include "vrexRegEvalWipeStyleProperty.h"
#include "vrexRegEvaluationMapper2D.h"
#include "vrexRegEvaluationObject.h"
#include "vrexRegVisTestSupport.h"

#include <vrexBaseRenderer.h>
#include <vrexException.h>
#include <vrexGenericProperty.h>
#include <vrexGeometry3D.h>
#include <vrexImageCast.h>
#include <vrexLevelWindowProperty.h>
#include <vrexLogBackendBase.h>
#include <vrexLogBackendRegistry.h>
#include <vrexLookupTableProperty.h>
#include <vrexPropertyList.h>
#include <vrexRenderingManager.h>
#include <vrexStandaloneDataStorage.h>
#include <vrexProportionalTimeGeometry.h>
#include <vrexVtkResliceInterpolationProperty.h>

#include <itkAbsoluteValueDifferenceImageFilter.h>
#include <itkGradientMagnitudeImageFilter.h>
#include <itkConstantPadImageFilter.h>
#include <itkEuler3DTransform.h>
#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkLinearInterpolateImageFunction.h>
#include <itkRegionOfInterestImageFilter.h>
#include <itkShrinkImageFilter.h>

#include <vtkCamera.h>
#include <vtkImageData.h>
#include <vtkLookupTable.h>
#include <vtkPointData.h>
#include <vtkRenderer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace vrex;

namespace
{
  // Opens the protected steps for the tests.
  class EvaluationMapperProbe : public RegEvaluationMapper2D
  {
  public:
    using Self = EvaluationMapperProbe;
    using Pointer = itk::SmartPointer<Self>;
    // New creates the probe directly without asking the ITK object factories, so the object is of
    // this class and offers the steps made public below.
    itkFactorylessNewMacro(Self);

    using RegEvaluationMapper2D::CalculateClippingBounds;
    using RegEvaluationMapper2D::CalculateLayerDepth;
    using RegEvaluationMapper2D::PrepareBlend;
    using RegEvaluationMapper2D::PrepareCheckerBoard;
    using RegEvaluationMapper2D::PrepareColorBlend;
    using RegEvaluationMapper2D::PrepareContour;
    using RegEvaluationMapper2D::PrepareDifference;
    using RegEvaluationMapper2D::PrepareWipe;
    using RegEvaluationMapper2D::RenderingGeometryIntersectsImage;
    using RegEvaluationMapper2D::WipePosition;
  };

  using VolumeType = itk::Image<unsigned char, 3>;

  // n^3 voxels of unit spacing from the origin; value 20 x + 5 y + z + offset.
  VolumeType::Pointer MakeVolume(unsigned int n = 10, unsigned int slices = 10, int offset = 0)
  {
    // At (1, 2, 5) the value is 20 + 10 + 5 = 35. The offset is added after the cap at 255, so
    // capped voxels leave no room for one: the default volume peaks at 180 + 45 + 9 = 234, and
    // offset 7 gives 241, while 12 voxels a side already reach the cap.
    auto volume = VolumeType::New();
    VolumeType::SizeType size = { { n, n, slices } };
    volume->SetRegions(size);
    volume->Allocate();
    for (unsigned int z = 0; z < slices; ++z)
      for (unsigned int y = 0; y < n; ++y)
        for (unsigned int x = 0; x < n; ++x)
          volume->SetPixel({ { x, y, z } }, static_cast<unsigned char>(std::min(255, int(20 * x + 5 * y + z) + offset)));
    return volume;
  }

  // The default window 0 to 255 spans the whole unsigned char range, so a grey value passes
  // through the colouring unchanged and can be compared directly with the voxel.
  DataNode::Pointer ImageNode(const Image* image, double lower = 0.0, double upper = 255.0)
  {
    auto node = DataNode::New();
    node->SetData(const_cast<Image*>(image));
    LevelWindow window;
    window.SetWindowBounds(lower, upper);
    node->SetProperty("levelwindow", LevelWindowProperty::New(window));
    return node;
  }

  // A target, a moving image shifted by one voxel along x, the translation
  // between them, the helper node with its defaults, a headless 2D renderer
  // on the axial slice 5 and the mapper.
  struct EvaluationScene
  {
    // Builds the scene from the data up to the display. A false first argument leaves the object
    // without a registration, for the test of the refusal, and a given target replaces the default
    // volume while the moving image stays the default one.
    explicit EvaluationScene(bool withRegistration = true, Image::Pointer targetImage = nullptr)
    {
      target = targetImage ? targetImage : ImportItkImage(MakeVolume().GetPointer());
      moving = ImportItkImage(MakeVolume().GetPointer());
      targetNode = ImageNode(target);
      movingNode = ImageNode(moving);
      object = RegEvaluationObject::New();
      object->SetTargetNode(targetNode);
      object->SetMovingNode(movingNode);
      if (withRegistration)
      {
        registration = CRGRegistrationWrapper::New(vrex::testing::TranslationRegistration(1.0, 0.0, 0.0));
        object->SetRegistration(registration);
      }
      node = DataNode::New();
      node->SetData(object);
      // Must follow the setting of the object and its target node: the default for the reslice
      // interpolation depends on whether the target is rotated.
      RegEvaluationMapper2D::SetDefaultProperties(node);
      mapper = EvaluationMapperProbe::New();
      mapper->SetDataNode(node);
      renderer = BaseRenderer::New("axial");
      SetSlice(5.0);
    }

    void SetSlice(double z)
    {
      // The plane is laid out on the target's geometry, so z counts the target's slices and the
      // moving image has no influence on it. A new plane object is made for each call.
      auto plane = PlaneGeometry::New();
      plane->InitializeStandardPlane(target->GetGeometry(), PlaneGeometry::Axial, z);
      renderer->SetCurrentWorldPlaneGeometry(plane);
    }

    // The storage belongs to the mapper and to this one renderer; the pointer is borrowed and good
    // as long as the scene lives.
    RegEvaluationMapper2D::LocalStorage* Storage() { return mapper->GetLocalStorage(renderer); }
    void Update() { mapper->Update(renderer); }

    Image::Pointer target, moving;
    DataNode::Pointer targetNode, movingNode, node;
    RegEvaluationObject::Pointer object;
    CRGRegistrationWrapper::Pointer registration;
    EvaluationMapperProbe::Pointer mapper;
    BaseRenderer::Pointer renderer;
  };

  // Reads the bytes without checking type or component count. Components of a pixel lie side by
  // side, so component 3 is valid just for images with four of them.
  int ResultAt(vtkImageData* image, int x, int y, int component = 0)
  {
    return static_cast<unsigned char*>(image->GetScalarPointer(x, y, 0))[component];
  }

  class RecordingBackend : public LogBackendBase
  {
  public:
    // Registration lasts exactly as long as the object. The destructor has to take the pointer out
    // again, since the registry would otherwise keep one to a dead object, and messages are
    // recorded just within the scope of the variable.
    RecordingBackend() { RegisterBackend(this); }
    ~RecordingBackend() override { UnregisterBackend(this); }
    void ProcessMessage(const LogMessage& message) override { records.push_back(message); }
    OutputType GetOutputType() const override { return static_cast<OutputType>(91); }
    std::vector<LogMessage> records;
  };
} // namespace

// ------------------------------------------------------------ style properties

TEST(RegEvalProperties, EntriesDefaultsAndInvalidValues)
{
  struct Case
  {
    // The factories return the common base pointer, so that style and wipe properties, built from
    // nothing, an id or a name, fit in one table.
    std::function<EnumerationProperty::Pointer()> make;
    const char* className;
    EnumerationProperty::IdType id;
  };
  // Style ids run from 0 to 5 and wipe ids from 0 to 2, so 6 and 3 are the first invalid ones and
  // leave the default 0. Names are matched exactly: "Color Blend" gives 1, while another case or
  // spelling falls back to 0.
  const Case cases[] = {
    { []() -> EnumerationProperty::Pointer { return RegEvalStyleProperty::New(); }, "RegEvalStyleProperty", 0 },
    { []() -> EnumerationProperty::Pointer { return RegEvalStyleProperty::New(EnumerationProperty::IdType(6)); }, "RegEvalStyleProperty", 0 },
    { []() -> EnumerationProperty::Pointer { return RegEvalStyleProperty::New(EnumerationProperty::IdType(5)); }, "RegEvalStyleProperty", 5 },
    { []() -> EnumerationProperty::Pointer { return RegEvalStyleProperty::New(std::string("Difference")); }, "RegEvalStyleProperty", 4 },
    { []() -> EnumerationProperty::Pointer { return RegEvalStyleProperty::New(std::string("color blend")); }, "RegEvalStyleProperty", 0 },
    { []() -> EnumerationProperty::Pointer { return RegEvalStyleProperty::New(std::string("Colour Blend")); }, "RegEvalStyleProperty", 0 },
    { []() -> EnumerationProperty::Pointer { return RegEvalStyleProperty::New(std::string("Color Blend")); }, "RegEvalStyleProperty", 1 },
    { []() -> EnumerationProperty::Pointer { return RegEvalWipeStyleProperty::New(); }, "RegEvalWipeStyleProperty", 0 },
    { []() -> EnumerationProperty::Pointer { return RegEvalWipeStyleProperty::New(EnumerationProperty::IdType(3)); },
      "RegEvalWipeStyleProperty", 0 },
    { []() -> EnumerationProperty::Pointer { return RegEvalWipeStyleProperty::New(std::string("Vertical wipe")); },
      "RegEvalWipeStyleProperty", 2 },
  };
  for (const Case& c : cases)
  {
    EnumerationProperty::Pointer property = c.make();
    SCOPED_TRACE(std::string(c.className) + " " + std::to_string(c.id));
    EXPECT_STREQ(c.className, property->GetNameOfClass());
    EXPECT_EQ(c.id, property->GetValueAsId());
    const auto hierarchy = property->GetClassHierarchy();
    // The assertion has to stop the test here, because the lines below read entries 0 and 1
    // without a further check.
    ASSERT_GE(hierarchy.size(), 2u);
    EXPECT_EQ(c.className, hierarchy[0]);
    EXPECT_EQ("EnumerationProperty", hierarchy[1]);
  }

  // The place in the list is the id. Reordering the entries would change the meaning of a stored
  // id, and the overlap test below also selects styles by these numbers.
  const std::vector<std::string> styles = { "Blend", "Color Blend", "Checkerboard", "Wipe", "Difference", "Contour" };
  auto style = RegEvalStyleProperty::New();
  ASSERT_EQ(styles.size(), style->Size());
  for (std::size_t id = 0; id < styles.size(); ++id)
    EXPECT_EQ(styles[id], style->GetEnumString(EnumerationProperty::IdType(id)));
  const std::vector<std::string> wipes = { "Cross", "Horizontal wipe", "Vertical wipe" };
  auto wipe = RegEvalWipeStyleProperty::New();
  ASSERT_EQ(wipes.size(), wipe->Size());
  for (std::size_t id = 0; id < wipes.size(); ++id)
    EXPECT_EQ(wipes[id], wipe->GetEnumString(EnumerationProperty::IdType(id)));

  // A clone is a plain enumeration with the same value; CreateAnother a default instance.
  auto checker = RegEvalStyleProperty::New(EnumerationProperty::IdType(2));
  BaseProperty::Pointer clone = checker->Clone();
  EXPECT_EQ(nullptr, dynamic_cast<RegEvalStyleProperty*>(clone.GetPointer()));
  ASSERT_NE(nullptr, dynamic_cast<EnumerationProperty*>(clone.GetPointer()));
  EXPECT_EQ(2u, dynamic_cast<EnumerationProperty*>(clone.GetPointer())->GetValueAsId());
  itk::LightObject::Pointer another = checker->CreateAnother();
  ASSERT_NE(nullptr, dynamic_cast<RegEvalStyleProperty*>(another.GetPointer()));
  EXPECT_EQ(0u, dynamic_cast<RegEvalStyleProperty*>(another.GetPointer())->GetValueAsId());
}

// ------------------------------------------------------------ defaults

TEST(RegEvaluationMapper2D, DefaultPropertiesAreAddedOnceButTheLookupTableIsAlwaysReplaced)
{
  EvaluationScene scene;
  PropertyList* list = scene.node->GetPropertyList();
  struct Expected
  {
    const char* key;
    std::string value;
  };
  // The expectations are written as text, which lets integers, booleans and enumerations share one
  // loop over their GetValueAsString.
  for (const Expected& e : { Expected{ "coregis.RegEval.Style", "Blend" }, Expected{ "coregis.RegEval.BlendFactor", "50" },
                             Expected{ "coregis.RegEval.CheckerCount", "3" },
                             Expected{ "coregis.RegEval.TargetContour", "1" },
                             Expected{ "coregis.RegEval.WipeStyle", "Cross" }, Expected{ "layer", "0" },
                             Expected{ "binary", "0" }, Expected{ "texture interpolation", "0" },
                             Expected{ "in plane resample extent by geometry", "0" }, Expected{ "bounding box", "0" } })
  {
    const BaseProperty* property = list->GetProperty(e.key);
    ASSERT_NE(nullptr, property) << e.key;
    std::string text = property->GetValueAsString();
    // Booleans written as words are turned into digits, so the table holds whichever way the
    // property spells them.
    if (text == "true" || text == "false")
      text = text == "true" ? "1" : "0";
    EXPECT_EQ(e.value, text) << e.key;
  }
  EXPECT_NE(nullptr, dynamic_cast<const RegEvalStyleProperty*>(list->GetProperty(nodeProp_RegEvalStyle)));
  EXPECT_NE(nullptr, dynamic_cast<const RegEvalWipeStyleProperty*>(list->GetProperty(nodeProp_RegEvalWipeStyle)));
  const auto* position = dynamic_cast<const Point3dProperty*>(list->GetProperty(nodeProp_RegEvalCurrentPosition));
  ASSERT_NE(nullptr, position);
  EXPECT_EQ(Point3D(0.0, 0.0, 0.0), position->GetValue());
  const auto* interpolation = dynamic_cast<const VtkResliceInterpolationProperty*>(list->GetProperty("reslice interpolation"));
  ASSERT_NE(nullptr, interpolation);
  // An unrotated target gets whatever the property class has as its own default; the test compares
  // with a fresh instance and fixes no mode by number.
  EXPECT_EQ(VtkResliceInterpolationProperty::New()->GetInterpolation(), interpolation->GetInterpolation());

  // A second call (no overwrite) changes no key but "LookupTable".
  scene.node->SetIntProperty(nodeProp_RegEvalBlendFactor, 70);
  // Property addresses are collected, not values, so a property replaced by an equal one is
  // noticed too. They serve for comparison alone, since the old lookup table may be gone after the
  // next call.
  std::map<std::string, const BaseProperty*> before;
  for (const std::string& key : list->GetPropertyKeys())
    before[key] = list->GetProperty(key);
  RegEvaluationMapper2D::SetDefaultProperties(scene.node);
  // An equal number of keys, together with the loop over the old ones, rules out that the second
  // call added or removed one.
  EXPECT_EQ(before.size(), list->GetPropertyKeys().size());
  for (const auto& entry : before)
  {
    if (entry.first == "LookupTable")
      EXPECT_NE(entry.second, list->GetProperty(entry.first));
    else
      EXPECT_EQ(entry.second, list->GetProperty(entry.first)) << entry.first;
  }
  int factor = 0;
  EXPECT_TRUE(scene.node->GetIntProperty(nodeProp_RegEvalBlendFactor, factor));
  EXPECT_EQ(70, factor);

  // A rotated target asks for cubic reslicing; other data gets nothing.
  auto rotated = MakeVolume();
  VolumeType::DirectionType direction;
  direction.SetIdentity();
  // A turn by 0.3 rad about z; the identity set before supplies the untouched third row and
  // column, which keeps the matrix a pure rotation.
  direction[0][0] = direction[1][1] = std::cos(0.3);
  direction[0][1] = -std::sin(0.3);
  direction[1][0] = std::sin(0.3);
  rotated->SetDirection(direction);
  EvaluationScene rotatedScene(true, ImportItkImage(rotated.GetPointer()));
  interpolation = dynamic_cast<const VtkResliceInterpolationProperty*>(
    rotatedScene.node->GetProperty("reslice interpolation"));
  ASSERT_NE(nullptr, interpolation);
  EXPECT_EQ(2u, interpolation->GetValueAsId());

  auto imageNode = DataNode::New();
  imageNode->SetData(scene.target);
  // The keys are copied before the call. The node holds an image and no evaluation object, so the
  // list has to be the same afterwards.
  const auto keys = imageNode->GetPropertyList()->GetPropertyKeys();
  RegEvaluationMapper2D::SetDefaultProperties(imageNode);
  EXPECT_EQ(keys, imageNode->GetPropertyList()->GetPropertyKeys());
}

// ------------------------------------------------------------ slicing

TEST(RegEvaluationMapper2D, ResliceInterpolationFollowsTheNodeOnlyForVolumes)
{
  using Volume2D = itk::Image<unsigned char, 2>;
  auto flat = Volume2D::New();
  flat->SetRegions(Volume2D::SizeType{ { 10, 10 } });
  flat->Allocate();
  flat->FillBuffer(100);

  struct Case
  {
    const char* name;
    Image::Pointer target;
    BaseProperty::Pointer property;
    int mode;
  };
  // The property's ids and VTK's modes agree for 0 and 1 but not for cubic: id 2 has to become
  // VTK_RESLICE_CUBIC, which is 3. A missing property, one of another type and a target with a
  // single slice all end at nearest neighbour, mode 0.
  const Case cases[] = {
    { "volume, nearest", ImportItkImage(MakeVolume().GetPointer()), VtkResliceInterpolationProperty::New(0).GetPointer(), 0 },
    { "volume, linear", ImportItkImage(MakeVolume().GetPointer()), VtkResliceInterpolationProperty::New(1).GetPointer(), 1 },
    { "volume, cubic", ImportItkImage(MakeVolume().GetPointer()), VtkResliceInterpolationProperty::New(2).GetPointer(), 3 },
    { "volume, missing", ImportItkImage(MakeVolume().GetPointer()), nullptr, 0 },
    { "volume, wrong type", ImportItkImage(MakeVolume().GetPointer()), IntProperty::New(2).GetPointer(), 0 },
    { "single slice", ImportItkImage(MakeVolume(10, 1).GetPointer()), VtkResliceInterpolationProperty::New(2).GetPointer(), 0 },
    { "2D image", ImportItkImage(flat.GetPointer()), VtkResliceInterpolationProperty::New(2).GetPointer(), 0 },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    EvaluationScene scene(true, c.target);
    // The single-slice and 2D targets have nothing but slice 0; the scene's initial slice 5 would
    // miss them and no result would be drawn.
    scene.SetSlice(0.0);
    // The scene's defaults have already set this key. Without the removal the case of the missing
    // property would test the default instead.
    scene.node->GetPropertyList()->RemoveProperty("reslice interpolation");
    if (c.property)
      scene.node->SetProperty("reslice interpolation", c.property);
    // Start from another mode, so that "nearest" is really chosen.
    scene.Storage()->m_SliceExtractor->SetInterpolationMode(1);
    // A case that expects linear must not start from linear, or it would pass without the mapper
    // choosing anything.
    if (c.mode == 1)
      scene.Storage()->m_SliceExtractor->SetInterpolationMode(0);
    scene.Update();
    EXPECT_EQ(c.mode, scene.Storage()->m_SliceExtractor->GetInterpolationMode());
    EXPECT_NE(nullptr, scene.Storage()->m_ResultImage.GetPointer());
  }
}

// A plane change re-slices, a moving image or registration change re-maps,
// a node change redoes the colouring, an evaluation key redoes only the style.
TEST(RegEvaluationMapper2D, DecisionChainRedoesOnlyWhatChanged)
{
  // The first update fills the storage. Each step then makes one change, updates and compares the
  // objects in the storage with those from before, which tells the redone stages from the skipped
  // ones.
  EvaluationScene scene;
  scene.Update();
  auto* storage = scene.Storage();
  ASSERT_TRUE(storage->m_TargetSlice && storage->m_MovingSlice && storage->m_ResultImage);

  // The addresses stand for the stages: the two slices for slicing and mapping, the two tables for
  // the colouring and the result for the style. This works because a redone stage puts a new
  // object in its place.
  struct State
  {
    const void* target;
    const void* moving;
    const void* targetTable;
    const void* movingTable;
    const void* result;
  };
  // The lambda keeps the storage pointer and reads the members anew at each call, so the states
  // before and after a change come from the same place.
  auto state = [storage] {
    return State{ storage->m_TargetSlice.GetPointer(), storage->m_MovingSlice.GetPointer(),
                  storage->m_TargetLevelWindow->GetLookupTable(), storage->m_MovingLevelWindow->GetLookupTable(),
                  storage->m_ResultImage.GetPointer() };
  };
  struct Step
  {
    const char* name;
    std::function<void()> change;
    // The flags are nested: a new slice brings a new mapping, a new mapping new colouring, and new
    // colouring a new style image. No row may therefore have a true followed by a false.
    bool slice, map, inputs, style;
  };
  // The steps run on one scene without a reset. The wipe style chosen in the third is still in
  // force afterwards, and the target window of 10 to 200 is checked again after the loop.
  const Step steps[] = {
    { "nothing", [] {}, false, false, false, false },
    { "evaluation key", [&] { scene.node->SetIntProperty(nodeProp_RegEvalBlendFactor, 20); }, false, false, false, true },
    { "style", [&] { scene.node->SetProperty(nodeProp_RegEvalStyle, RegEvalStyleProperty::New(std::string("Wipe"))); },
      false, false, false, true },
    { "helper node opacity", [&] { scene.node->SetFloatProperty("opacity", 0.5f); }, false, false, true, true },
    { "target level window",
      [&] {
        LevelWindow window;
        window.SetWindowBounds(10, 200);
        scene.targetNode->SetLevelWindow(window);
      },
      false, false, true, true },
    { "moving image", [&] { scene.moving->Modified(); }, false, true, true, true },
    { "registration", [&] { scene.registration->Modified(); }, false, true, true, true },
    { "plane", [&] { scene.SetSlice(6.0); }, true, true, true, true },
    { "target image", [&] { scene.target->Modified(); }, true, true, true, true },
  };
  for (const Step& step : steps)
  {
    SCOPED_TRACE(step.name);
    const State old = state();
    step.change();
    scene.Update();
    const State now = state();
    EXPECT_EQ(step.slice, old.target != now.target);
    EXPECT_EQ(step.map, old.moving != now.moving);
    EXPECT_EQ(step.inputs, old.targetTable != now.targetTable);
    EXPECT_EQ(step.inputs, old.movingTable != now.movingTable);
    EXPECT_EQ(step.style, old.result != now.result);
    // The rectangle lies on the extractor's clipped bounds in every pass.
    double bounds[6];
    // The bounds come as x min, x max, y min, y max. The plane's origin is the corner of both
    // minima, its first point lies at x max and its second at y max.
    storage->m_SliceExtractor->GetClippedPlaneBounds(bounds);
    EXPECT_DOUBLE_EQ(bounds[0], storage->m_PlaneSource->GetOrigin()[0]);
    EXPECT_DOUBLE_EQ(bounds[2], storage->m_PlaneSource->GetOrigin()[1]);
    EXPECT_DOUBLE_EQ(bounds[1], storage->m_PlaneSource->GetPoint1()[0]);
    EXPECT_DOUBLE_EQ(bounds[3], storage->m_PlaneSource->GetPoint2()[1]);
  }
  // Each side colours with a table of its own; the node's table is untouched.
  EXPECT_NE(storage->m_TargetLevelWindow->GetLookupTable(), storage->m_MovingLevelWindow->GetLookupTable());
  // The target's range comes from the level window step above and has outlived the later steps,
  // while the moving side still has the 0 to 255 it was created with.
  const double* range = storage->m_TargetLevelWindow->GetLookupTable()->GetRange();
  EXPECT_DOUBLE_EQ(10.0, range[0]);
  EXPECT_DOUBLE_EQ(200.0, range[1]);
  range = storage->m_MovingLevelWindow->GetLookupTable()->GetRange();
  EXPECT_DOUBLE_EQ(0.0, range[0]);
  EXPECT_DOUBLE_EQ(255.0, range[1]);
}

TEST(RegEvaluationMapper2D, MissingKeyOrRegistrationFailsAndLeavesTheStamp)
{
  {
    EvaluationScene scene;
    scene.node->GetPropertyList()->RemoveProperty(nodeProp_RegEvalCheckerCount);
    // A pass that fails must leave this time alone. Were it moved on, the next pass could take the
    // unfinished storage for up to date and skip the work.
    const auto stamp = scene.Storage()->m_UpdateStamp.GetMTime();
    try
    {
      scene.Update();
      FAIL() << "no exception";
    }
    catch (const Exception& e)
    {
      // Just a part of the exception's text is searched for, so anything printed around the
      // message does not matter.
      EXPECT_NE(std::string::npos,
                std::string(e.what()).find("Cannot check for outdated property. Property not defined in passed regNode. "
                                           "Property name: coregis.RegEval.CheckerCount"))
        << e.what();
    }
    EXPECT_EQ(stamp, scene.Storage()->m_UpdateStamp.GetMTime());
    // Once the key is back, the next pass draws.
    scene.node->SetIntProperty(nodeProp_RegEvalCheckerCount, 3);
    EXPECT_NO_THROW(scene.Update());
    EXPECT_NE(nullptr, scene.Storage()->m_ResultImage.GetPointer());
  }
  {
    EvaluationScene scene(false);
    const auto stamp = scene.Storage()->m_UpdateStamp.GetMTime();
    // The second attempt must fail exactly like the first, which shows that the failed pass left
    // nothing behind that lets a later one pass as finished.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
      try
      {
        scene.Update();
        FAIL() << "no exception";
      }
      catch (const Exception& e)
      {
        EXPECT_NE(std::string::npos,
                  std::string(e.what()).find("Cannot map image. Passed registration wrapper pointer is nullptr."))
          << e.what();
      }
      EXPECT_EQ(stamp, scene.Storage()->m_UpdateStamp.GetMTime());
    }
  }
}

TEST(RegEvaluationMapper2D, PlaneOutsideTheVolumeDrawsNothingUntilItComesBack)
{
  EvaluationScene scene;
  scene.Update();
  auto* storage = scene.Storage();
  ASSERT_TRUE(storage->m_ResultImage);

  // The volume has ten slices, so slice 20 lies well beyond it. This is a normal state of the
  // display and not an error: the pass empties the result and shows blank geometry.
  scene.SetSlice(20.0);
  EXPECT_NO_THROW(scene.Update());
  EXPECT_EQ(nullptr, storage->m_ResultImage.GetPointer());
  EXPECT_EQ(storage->m_BlankPolyData.GetPointer(), storage->m_PlaneMapper->GetInput());
  // Passes that do not re-slice do not bring back the slices of the old plane.
  scene.node->SetIntProperty(nodeProp_RegEvalBlendFactor, 10);
  // A modified moving image alone would call for a new mapping. With no target slice there is
  // nothing to map onto, so the pass must still end without a result.
  scene.moving->Modified();
  EXPECT_NO_THROW(scene.Update());
  EXPECT_EQ(nullptr, storage->m_ResultImage.GetPointer());
  EXPECT_EQ(nullptr, storage->m_TargetSlice.GetPointer());
  EXPECT_EQ(storage->m_BlankPolyData.GetPointer(), storage->m_PlaneMapper->GetInput());

  // Slice 3 lies inside again, and this single pass has to rebuild slices, result and geometry
  // after the blank state.
  scene.SetSlice(3.0);
  scene.Update();
  ASSERT_NE(nullptr, storage->m_ResultImage.GetPointer());
  EXPECT_NE(storage->m_BlankPolyData.GetPointer(), storage->m_PlaneMapper->GetInput());
}

TEST(RegEvaluationMapper2D, DynamicTargetShowsTheStepAtTheRenderersTimePoint)
{
  auto first = MakeVolume(10, 10, 0);
  auto second = MakeVolume(10, 10, 7);
  auto single = ImportItkImage(first.GetPointer());
  auto timeGeometry = ProportionalTimeGeometry::New();
  // Two steps of 10 time units starting at 0: time 5 falls into step 0 and time 15 into step 1.
  timeGeometry->Initialize(single->GetGeometry(), 2);
  timeGeometry->SetFirstTimePoint(0.0);
  timeGeometry->SetStepDuration(10.0);
  auto series = Image::New();
  series->Initialize(single->GetPixelType(), *timeGeometry, 1, 2);
  // The second argument is the time step. The two volumes differ by 7 in every voxel, so a grey
  // value tells which step was drawn.
  series->SetVolume(first->GetBufferPointer(), 0, 0);
  series->SetVolume(second->GetBufferPointer(), 1, 0);

  EvaluationScene scene(true, series);
  // A factor of 0 gives the moving image no weight, so the result shows the target's own values.
  scene.node->SetIntProperty(nodeProp_RegEvalBlendFactor, 0);
  // The later step comes first and the earlier one second, on the same scene. A change of the
  // renderer's time alone must therefore bring a new slice, backwards as well.
  for (const auto& [time, offset] : { std::pair<double, int>{ 15.0, 7 }, std::pair<double, int>{ 5.0, 0 } })
  {
    scene.renderer->SetTime(time);
    scene.Update();
    // On slice 5 the pixel (4, 7) is 80 + 35 + 5 = 120 in step 0 and 127 in step 1.
    vtkImageData* result = scene.Storage()->m_ResultImage;
    ASSERT_NE(nullptr, result);
    for (int x : { 0, 4, 9 })
      for (int y : { 0, 7 })
        EXPECT_EQ(20 * x + 5 * y + 5 + offset, ResultAt(result, x, y)) << "t " << time << " at " << x << ", " << y;
  }
}

// ------------------------------------------------------------ display geometry

TEST(RegEvaluationDisplayGeometry, IntersectionNeedsCornersOnBothSides)
{
  auto volume = ImportItkImage(MakeVolume().GetPointer());
  const SlicedGeometry3D* geometry = volume->GetSlicedGeometry(0);
  const Point3D corner = geometry->GetCornerPoint(0);
  struct Case
  {
    const char* name;
    Point3D origin;
    Vector3D normal;
    bool expected;
  };
  // The voxel box runs from -0.5 to 9.5 on each axis. A plane that just touches a corner or a face
  // has corners on one side alone and does not count as a cut; moving it inwards by 0.1 leaves one
  // corner behind it and does.
  const Case cases[] = {
    { "corner in the plane", corner, Vector3D(1.0, 1.0, 1.0), false },
    { "just inside the corner", corner + Vector3D(0.1, 0.0, 0.0), Vector3D(1.0, 1.0, 1.0), true },
    { "axial mid-plane", Point3D(0.0, 0.0, 4.5), Vector3D(0.0, 0.0, 1.0), true },
    { "face plane", Point3D(0.0, 0.0, -0.5), Vector3D(0.0, 0.0, 1.0), false },
    { "beyond the volume", Point3D(0.0, 0.0, 12.0), Vector3D(0.0, 0.0, 1.0), false },
  };
  for (const Case& c : cases)
  {
    auto plane = PlaneGeometry::New();
    plane->InitializePlane(c.origin, c.normal);
    EXPECT_EQ(c.expected, EvaluationMapperProbe::RenderingGeometryIntersectsImage(plane, geometry)) << c.name;
  }
  // With either geometry missing the answer is true, so a missing geometry does not suppress the
  // drawing.
  EXPECT_TRUE(EvaluationMapperProbe::RenderingGeometryIntersectsImage(nullptr, geometry));
  EXPECT_TRUE(EvaluationMapperProbe::RenderingGeometryIntersectsImage(PlaneGeometry::New(), nullptr));
}

TEST(RegEvaluationDisplayGeometry, ClippingBoundsAreTheVolumesFootprint)
{
  auto volume = ImportItkImage(MakeVolume().GetPointer());
  const BaseGeometry* geometry = volume->GetGeometry(0);
  const double unit[2] = { 1.0, 1.0 };
  double bounds[6];

  // Axial mid-plane: the whole footprint.
  auto axial = PlaneGeometry::New();
  axial->InitializeStandardPlane(geometry, PlaneGeometry::Axial, 5.0);
  EvaluationMapperProbe::CalculateClippingBounds(axial, geometry, unit, bounds);
  // The plane starts at the volume's corner, hence 0 to 10 on both axes. The last two entries are
  // the depth, which is 0 for a flat cut.
  EXPECT_EQ(std::vector<double>({ 0, 10, 0, 10, 0, 0 }), std::vector<double>(bounds, bounds + 6));

  // A plane whose origin lies 3.2 mm inside: the box starts at -3.7 pixels,
  // which becomes -4 (rounded half up like the slice extractor's lattice);
  // 6.3 becomes 6.
  auto shifted = PlaneGeometry::New();
  shifted->InitializePlane(Point3D(3.2, 0.0, 4.0), Vector3D(0.0, 0.0, 1.0));
  EvaluationMapperProbe::CalculateClippingBounds(shifted, geometry, unit, bounds);
  // In y the box runs from -0.5 to 9.5 pixels, and rounding half up gives floor(0.0) = 0 and
  // floor(10.0) = 10.
  EXPECT_EQ(-4, bounds[0]);
  EXPECT_EQ(6, bounds[1]);
  EXPECT_EQ(0, bounds[2]);
  EXPECT_EQ(10, bounds[3]);

  // An oblique plane x + z = 9: it cuts the box [-0.5, 9.5]^3 in the
  // rectangle with the corners (9.5, y, -0.5) and (-0.5, y, 9.5), y = -0.5, 9.5.
  auto oblique = PlaneGeometry::New();
  oblique->InitializePlane(Point3D(4.5, 2.0, 4.5), Vector3D(1.0, 0.0, 1.0));
  // The limits start inverted, so the first corner replaces all four of them.
  double expected[4] = { 1e9, -1e9, 1e9, -1e9 };
  for (const Point3D& world : { Point3D(9.5, -0.5, -0.5), Point3D(9.5, 9.5, -0.5), Point3D(-0.5, -0.5, 9.5),
                                Point3D(-0.5, 9.5, 9.5) })
  {
    // The corners are taken into plane millimetres by the plane's own Map, which gives an
    // expectation that does not depend on the mapper's search for the cut.
    Point2D mm;
    oblique->Map(world, mm);
    expected[0] = std::min(expected[0], mm[0]);
    expected[1] = std::max(expected[1], mm[0]);
    expected[2] = std::min(expected[2], mm[1]);
    expected[3] = std::max(expected[3], mm[1]);
  }
  // Unequal pixel sizes reveal a swap of the two axes: 3 mm are 6 pixels along the first and 1.5
  // along the second.
  const double slicePixels[2] = { 0.5, 2.0 };
  EvaluationMapperProbe::CalculateClippingBounds(oblique, geometry, slicePixels, bounds);
  // Dividing i by 2 picks the pixel size: bounds 0 and 1 belong to x, 2 and 3 to y. The rounding
  // is floor(v + 0.5) and not std::round, which would take -0.5 to -1 instead of 0.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(std::floor(expected[i] / slicePixels[i / 2] + 0.5), bounds[i]) << "bound " << i;
  EXPECT_EQ(0, bounds[4]);
  EXPECT_EQ(0, bounds[5]);
}

TEST(RegEvaluationDisplayGeometry, LayerDepthStaysInsideTheClippingRange)
{
  EvaluationScene scene;
  // The clipping range is set by hand, because the depth is derived from the camera and the
  // expected numbers hold for this range.
  scene.renderer->GetVtkRenderer()->GetActiveCamera()->SetClippingRange(1.0, 1000.0);
  struct Case
  {
    int layer;
    float depth;
    bool warning;
  };
  // The expected depths follow 10 times the layer minus 10: layer 0 gives -10 and layer -3 gives
  // -40. Layer 2 would give 10, which is past the limit, so the depth becomes 0 and one warning is
  // logged.
  for (const Case& c : { Case{ 0, -10.0f, false }, Case{ 2, 0.0f, true }, Case{ -3, -40.0f, false } })
  {
    // A backend of its own for each case starts with an empty list, so a warning from the case
    // before cannot be counted again.
    RecordingBackend backend;
    scene.node->SetIntProperty("layer", c.layer);
    EXPECT_FLOAT_EQ(c.depth, scene.mapper->CalculateLayerDepth(scene.renderer)) << "layer " << c.layer;
    std::size_t warnings = 0;
    for (const LogMessage& record : backend.records)
    {
      if (record.level != LogLevel::Warn)
        continue;
      ++warnings;
      EXPECT_EQ("Layer value exceeds clipping range. Set to minimum instead.", record.message);
      EXPECT_EQ("CalculateLayerDepth", record.functionName);
      EXPECT_EQ("VrexCoregisRegistration", record.moduleName);
    }
    EXPECT_EQ(c.warning ? 1u : 0u, warnings) << "layer " << c.layer;
  }
}

TEST(RegEvaluationDisplayGeometry, WipePositionIsTheCurrentPositionInPlanePixels)
{
  auto plane = PlaneGeometry::New();
  auto reference = Geometry3D::New();
  const ScalarType box[6] = { 0, 20, 0, 20, 0, 20 };
  reference->SetBounds(box);
  plane->InitializeStandardPlane(reference, PlaneGeometry::Axial, 2.0);
  // With unit pixels and the plane's origin at (-1, -1), the world origin lies at (1, 1) on the
  // plane.
  plane->SetOrigin(Point3D(-1.0, -1.0, 2.0));
  auto node = DataNode::New();
  // Never set: the origin's projection.
  Point2D position = EvaluationMapperProbe::WipePosition(node, plane);
  EXPECT_DOUBLE_EQ(1.0, position[0]);
  EXPECT_DOUBLE_EQ(1.0, position[1]);
  // The position is taken relative to the plane's origin: 2.9 + 1 = 3.9 and -1.5 + 1 = -0.5. The
  // height 7 is lost in the projection, and a position outside the plane is returned as it is,
  // without a limit.
  node->SetProperty(nodeProp_RegEvalCurrentPosition, Point3dProperty::New(Point3D(2.9, -1.5, 7.0)));
  position = EvaluationMapperProbe::WipePosition(node, plane);
  EXPECT_DOUBLE_EQ(3.9, position[0]);
  EXPECT_DOUBLE_EQ(-0.5, position[1]);
  // Another property type counts as the origin.
  node->SetProperty(nodeProp_RegEvalCurrentPosition, Vector3DProperty::New(Vector3D(5.0, 5.0, 5.0)));
  // Had the vector been read as a position, the answer would be 6; the 1 shows that it was
  // ignored.
  position = EvaluationMapperProbe::WipePosition(node, plane);
  EXPECT_DOUBLE_EQ(1.0, position[0]);
}

// ------------------------------------------------------------ styles

namespace
{
  using Slice = itk::Image<unsigned char, 2>;
  // Sixty divides evenly by the 3, 4 and 5 fields of the checkerboard test, giving fields of 20,
  // 15 and 12 pixels without a remainder at the edge.
  constexpr int W = 60;
  constexpr int H = 60;

  // Independent channels: a ramp and a rotated checker of values.
  Slice::Pointer Channel(int kind)
  {
    auto slice = Slice::New();
    slice->SetRegions(Slice::SizeType{ { W, H } });
    slice->Allocate();
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
      {
        // The ramp grows by 4 per column and is cut off at 255 towards the far corner. The other
        // pattern jumps between 0 and 230 in steps of 23, so neighbouring pixels differ strongly
        // and a shift by one pixel or a swap of the channels shows up.
        const int value = kind == 0 ? 4 * x + 3 * y / 2 : ((x * 7 + y * 13) % 11) * 23;
        slice->SetPixel({ { x, y } }, static_cast<unsigned char>(std::min(255, value)));
      }
    return slice;
  }

  vtkSmartPointer<vtkImageData> ToVtk(const Slice* slice)
  {
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetDimensions(W, H, 1);
    image->AllocateScalars(VTK_UNSIGNED_CHAR, 1);
    // Both libraries store the rows one after the other with x running fastest, so one straight
    // copy is enough. The VTK image has its own memory and does not depend on the slice
    // afterwards.
    std::copy(slice->GetBufferPointer(), slice->GetBufferPointer() + W * H,
              static_cast<unsigned char*>(image->GetScalarPointer()));
    return image;
  }

  // The storage's colouring fed with the two channels through grey tables
  // over 0..255 (RGBA with r = g = b = alpha = value).
  struct StyleBench
  {
    StyleBench()
      : target(Channel(0))
      , moving(Channel(1))
      , mapper(EvaluationMapperProbe::New())
      , renderer(BaseRenderer::New("styles"))
      , node(DataNode::New())
    {
      // The mapper owns this storage. Keeping mapper and renderer as members of the bench keeps
      // the raw pointer good for as long as a test uses it.
      storage = mapper->GetLocalStorage(renderer);
      for (auto [filter, slice] : { std::pair{ storage->m_TargetLevelWindow.GetPointer(), target.GetPointer() },
                                    std::pair{ storage->m_MovingLevelWindow.GetPointer(), moving.GetPointer() } })
      {
        // Each side gets a table of its own, as in the real display, so a change on one side
        // cannot reach the other.
        auto grey = vtkSmartPointer<vtkLookupTable>::New();
        grey->SetRampToLinear();
        grey->SetHueRange(0, 0);
        grey->SetSaturationRange(0, 0);
        grey->SetValueRange(0, 1);
        // With 256 entries over 0 to 255 a value finds the entry of its own number: 127 * 256 /
        // 255 is 127.49, which is entry 127. The expected greys can thus be taken straight from
        // the slices.
        grey->SetNumberOfTableValues(256);
        grey->SetRange(0, 255);
        grey->Build();
        filter->SetLookupTable(grey);
        filter->SetInputData(ToVtk(slice));
      }
      // The channels are connected to the filters' ports and not to finished images, so a test can
      // exchange an input and run a style again without building the pipeline anew.
      storage->m_TargetChannel->SetInputConnection(storage->m_TargetLevelWindow->GetOutputPort());
      storage->m_MovingChannel->SetInputConnection(storage->m_MovingLevelWindow->GetOutputPort());
    }

    int T(int x, int y) const { return target->GetPixel({ { x, y } }); }
    int M(int x, int y) const { return moving->GetPixel({ { x, y } }); }
    vtkImageData* Result() const { return storage->m_ResultImage; }

    Slice::Pointer target, moving;
    EvaluationMapperProbe::Pointer mapper;
    BaseRenderer::Pointer renderer;
    DataNode::Pointer node;
    RegEvaluationMapper2D::LocalStorage* storage;
  };

  void ExpectUnsignedChar(vtkImageData* image, int components)
  {
    // An ASSERT in a helper ends just the helper, which here keeps the lines below from using a
    // null image.
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(VTK_UNSIGNED_CHAR, image->GetScalarType());
    EXPECT_EQ(components, image->GetNumberOfScalarComponents());
    int dims[3];
    image->GetDimensions(dims);
    EXPECT_EQ(W, dims[0]);
    EXPECT_EQ(H, dims[1]);
  }
} // namespace

TEST(RegEvaluationStyles, BlendWeightsAndSaturates)
{
  StyleBench bench;
  struct Case
  {
    BaseProperty::Pointer factor;
    double weight;
  };
  // Factors are percentages and are not limited, so 150 weighs the moving image with 1.5 and the
  // target with -0.5. The double 80.0 is not an integer property, and the style falls back to 50
  // percent instead of reading it.
  const Case cases[] = { { IntProperty::New(0).GetPointer(), 0.0 },   { IntProperty::New(100).GetPointer(), 1.0 },
                         { IntProperty::New(150).GetPointer(), 1.5 }, { IntProperty::New(30).GetPointer(), 0.3 },
                         { DoubleProperty::New(80.0).GetPointer(), 0.5 } };
  for (const Case& c : cases)
  {
    bench.node->SetProperty(nodeProp_RegEvalBlendFactor, c.factor);
    bench.mapper->PrepareBlend(bench.node, bench.storage);
    ExpectUnsignedChar(bench.Result(), 1);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
      {
        // At (3, 0) the target is 12 and the moving value 230. Weight 0.3 gives 8.4 + 69 = 77.4
        // and so 77; weight 1.5 gives -6 + 345 = 339, which saturates at 255.
        const double value = (1.0 - c.weight) * bench.T(x, y) + c.weight * bench.M(x, y);
        const int expected = static_cast<int>(std::clamp(std::round(value), 0.0, 255.0));
        ASSERT_EQ(expected, ResultAt(bench.Result(), x, y)) << "weight " << c.weight << " at " << x << ", " << y;
      }
  }
}

TEST(RegEvaluationStyles, ColorBlendIsMovingMovingTarget)
{
  StyleBench bench;
  bench.mapper->PrepareColorBlend(bench.storage);
  ExpectUnsignedChar(bench.Result(), 3);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
    {
      // Red and green come from the moving image and blue from the target, so a place where both
      // agree looks grey and a difference appears in colour.
      ASSERT_EQ(bench.M(x, y), ResultAt(bench.Result(), x, y, 0));
      ASSERT_EQ(bench.M(x, y), ResultAt(bench.Result(), x, y, 1));
      ASSERT_EQ(bench.T(x, y), ResultAt(bench.Result(), x, y, 2));
    }
}

TEST(RegEvaluationStyles, CheckerboardHasNByNFields)
{
  StyleBench bench;
  struct Case
  {
    BaseProperty::Pointer count;
    int n;
  };
  // An integer count is used as it stands. The double 3.0 is of another type and leads to 5
  // fields, the style's own fallback, which is not the 3 that the default properties put on a
  // node.
  for (const Case& c : { Case{ IntProperty::New(3).GetPointer(), 3 }, Case{ IntProperty::New(4).GetPointer(), 4 },
                         Case{ DoubleProperty::New(3.0).GetPointer(), 5 } })
  {
    bench.node->SetProperty(nodeProp_RegEvalCheckerCount, c.count);
    bench.mapper->PrepareCheckerBoard(bench.node, bench.storage);
    ExpectUnsignedChar(bench.Result(), 4);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
      {
        // Field (x W/n, y H/n) even: the target.
        const int fx = x * c.n / W;
        // With 4 fields of 15 pixels, the pixel (20, 10) lies in field (1, 0); the sum is odd, so
        // it shows the moving image.
        const int fy = y * c.n / H;
        const int expected = (fx + fy) % 2 == 0 ? bench.T(x, y) : bench.M(x, y);
        ASSERT_EQ(expected, ResultAt(bench.Result(), x, y)) << c.n << " fields at " << x << ", " << y;
        ASSERT_EQ(expected, ResultAt(bench.Result(), x, y, 3)) << "alpha of the field's own colouring";
      }
  }
}

TEST(RegEvaluationStyles, WipeDividesAtTheTruncatedPosition)
{
  StyleBench bench;
  struct Case
  {
    // The id of the wipe style: 0 is the cross, 1 divides along x alone and 2 along y alone.
    unsigned int style;
    Point2D position;
    // Tells for a pixel whether it must show the target. The limits are written as whole numbers:
    // (3.9, -0.5) is cut to (3, 0) towards zero, so row 0 still belongs to the lower part, which
    // rounding down to -1 would deny it.
    std::function<bool(int, int)> fromTarget;
  };
  // VTK's quad wipe shows the target below-left and above-right of the position (inclusive).
  const Case cases[] = {
    { 0, Point2D(3.9, -0.5), [](int x, int y) { return (x <= 3) == (y <= 0); } },
    { 0, Point2D(25.2, 37.8), [](int x, int y) { return (x <= 25) == (y <= 37); } },
    { 1, Point2D(6.7, 2.0), [](int x, int) { return x <= 6; } },
    { 2, Point2D(1.0, 4.6), [](int, int y) { return y <= 4; } },
  };
  for (const Case& c : cases)
  {
    bench.node->SetProperty(nodeProp_RegEvalWipeStyle, RegEvalWipeStyleProperty::New(EnumerationProperty::IdType(c.style)));
    // The position goes in directly as plane pixels, which keeps this test free of the projection
    // done by WipePosition.
    bench.mapper->PrepareWipe(bench.node, bench.storage, c.position);
    ExpectUnsignedChar(bench.Result(), 4);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
      {
        const int expected = c.fromTarget(x, y) ? bench.T(x, y) : bench.M(x, y);
        ASSERT_EQ(expected, ResultAt(bench.Result(), x, y))
          << "style " << c.style << " at " << c.position << ", pixel " << x << ", " << y;
      }
  }
}

TEST(RegEvaluationStyles, DifferenceIsTheAbsoluteDifference)
{
  StyleBench bench;
  bench.mapper->PrepareDifference(bench.storage);
  ExpectUnsignedChar(bench.Result(), 1);
  // ITK computes the expected image from the raw slices, so an error in the VTK pipeline cannot
  // appear on both sides of the comparison.
  auto itkDifference = itk::AbsoluteValueDifferenceImageFilter<Slice, Slice, Slice>::New();
  itkDifference->SetInput1(bench.target);
  itkDifference->SetInput2(bench.moving);
  itkDifference->Update();
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      ASSERT_EQ(itkDifference->GetOutput()->GetPixel({ { x, y } }), ResultAt(bench.Result(), x, y)) << x << ", " << y;

  // Identical channels: zero everywhere.
  bench.storage->m_MovingLevelWindow->SetInputData(ToVtk(bench.target));
  // The moving input was exchanged after the first run. The second call must pick up the new data;
  // a kept result would still show the old differences.
  bench.mapper->PrepareDifference(bench.storage);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      ASSERT_EQ(0, ResultAt(bench.Result(), x, y));
}

TEST(RegEvaluationStyles, ContourIsTheGradientMagnitudeOverTheOtherImage)
{
  // Both settings are run, so each image serves once as the source of the contour and once as the
  // background.
  for (bool targetContour : { true, false })
  {
    SCOPED_TRACE(targetContour ? "target contour" : "moving contour");
    StyleBench bench;
    bench.node->SetBoolProperty(nodeProp_RegEvalTargetContour, targetContour);
    bench.mapper->PrepareContour(bench.node, bench.storage);
    // Three components: the first two carry the contour and the third the other image.
    ExpectUnsignedChar(bench.Result(), 3);
    using Gradient = itk::Image<float, 2>;
    auto gradient = itk::GradientMagnitudeImageFilter<Slice, Gradient>::New();
    gradient->SetInput(targetContour ? bench.target : bench.moving);
    gradient->Update();
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
      {
        // At the edge of the slice a neighbour is missing and the two libraries may fill it in
        // differently, hence the wide tolerance there. Inside, 1 covers the conversion to a byte:
        // the ramp's slope of sqrt(4 * 4 + 1.5 * 1.5) = 4.27 ends up as a whole number.
        const bool border = x == 0 || y == 0 || x == W - 1 || y == H - 1;
        const double expected = gradient->GetOutput()->GetPixel({ { x, y } });
        for (int component : { 0, 1 })
          ASSERT_NEAR(expected, ResultAt(bench.Result(), x, y, component), border ? 64.0 : 1.0) << x << ", " << y;
        ASSERT_EQ(targetContour ? bench.M(x, y) : bench.T(x, y), ResultAt(bench.Result(), x, y, 2));
      }
  }
  // Another property type counts as true.
  StyleBench bench;
  // The integer 0 would mean false if it were read as a boolean. The check of the third component
  // finds the moving image there, so the contour was the target's.
  bench.node->SetProperty(nodeProp_RegEvalTargetContour, IntProperty::New(0));
  bench.mapper->PrepareContour(bench.node, bench.storage);
  EXPECT_EQ(bench.M(4, 4), ResultAt(bench.Result(), 4, 4, 2));
}

// ------------------------------------------------- evaluation of real pairs

namespace
{
  // The grey a node's 256-entry grey table gives a value after its level
  // window (vtkLookupTable's linear index rule).
  int GreyOf(double value, double lower, double upper)
  {
    // For the window 10 to 200 the value 105 gives 95 * 256 / 190 = 128. The upper limit itself
    // gives 256 and is brought down to 255 by the clamp; values below the window end at 0.
    const double index = std::floor((value - lower) * 256.0 / (upper - lower));
    return static_cast<int>(std::clamp(index, 0.0, 255.0));
  }

  VolumeType::Pointer HeadAt2mm()
  {
    auto reader = itk::ImageFileReader<VolumeType>::New();
    reader->SetFileName("/usr/share/mricron/templates/ch2.nii.gz");
    auto shrink = itk::ShrinkImageFilter<VolumeType, VolumeType>::New();
    shrink->SetInput(reader->GetOutput());
    // The factor 2 yields the 2 mm voxels that the two helpers below count on when they turn 10
    // voxels into 20 mm and 20 voxels into 40 mm.
    shrink->SetShrinkFactors(2);
    shrink->Update();
    // The returned smart pointer keeps the image alive after the reader and the filter have gone.
    return shrink->GetOutput();
  }

  // The head cropped by 20 mm at its low x side and moved by 30 mm along x.
  VolumeType::Pointer CroppedAndShifted(const VolumeType* head)
  {
    auto crop = itk::RegionOfInterestImageFilter<VolumeType, VolumeType>::New();
    crop->SetInput(head);
    VolumeType::RegionType region = head->GetLargestPossibleRegion();
    // The start moves up by 10 and the size shrinks by 10, so the upper end of the region stays
    // where it was and the region remains inside the image.
    region.SetIndex(0, region.GetIndex(0) + 10);
    region.SetSize(0, region.GetSize(0) - 10);
    crop->SetRegionOfInterest(region);
    crop->Update();
    // The filter has already placed the cropped image's origin at the first voxel it kept, so
    // without the next step the anatomy would still match the head in world space.
    VolumeType::Pointer moved = crop->GetOutput();
    VolumeType::PointType origin = moved->GetOrigin();
    // Only the origin changes, not the voxels. With an identity registration the moving head
    // therefore appears 30 mm beside the target, and part of the target has no counterpart.
    origin[0] += 30.0;
    moved->SetOrigin(origin);
    return moved;
  }

  // The head padded by 40 mm (20 voxels) on every side.
  VolumeType::Pointer Padded(const VolumeType* head)
  {
    auto pad = itk::ConstantPadImageFilter<VolumeType, VolumeType>::New();
    pad->SetInput(head);
    VolumeType::SizeType margin;
    margin.Fill(20);
    pad->SetPadLowerBound(margin);
    pad->SetPadUpperBound(margin);
    // The constant 7 lies below the lower limit 30 of the moving window used later, so the margin
    // is drawn black, like the area outside a moving image.
    pad->SetConstant(7);
    pad->Update();
    return pad->GetOutput();
  }
} // namespace

// Two images that overlap only partly (the usual pair of another extent):
// in each of the three planes and in each of the six styles, every target
// pixel that the plane cuts is drawn, and drawn as ITK's resample of the
// moving image onto the target slice combined with the target slice by the
// style's rule, each side in its own node's level window and grey table.
TEST(RegEvaluationOverlap, EveryStyleCoversTheWholeTargetCut)
{
  const VolumeType::Pointer head = HeadAt2mm();
  const struct
  {
    const char* name;
    VolumeType::Pointer moving;
  } pairs[] = { { "cropped and shifted", CroppedAndShifted(head) }, { "padded", Padded(head) } };
  // The windows differ, so an image coloured with the other node's window gives wrong greys and is
  // counted as a mismatch.
  const double targetWindow[2] = { 10.0, 200.0 };
  const double movingWindow[2] = { 30.0, 120.0 };
  for (const auto& pair : pairs)
  {
    // The scene starts with its own moving image and no registration; nodes, moving image and
    // registration are exchanged below before the first update, so nothing of the initial setup is
    // drawn.
    EvaluationScene scene(false, ImportItkImage(head.GetPointer()));
    scene.moving = ImportItkImage(pair.moving.GetPointer());
    scene.targetNode = ImageNode(scene.target, targetWindow[0], targetWindow[1]);
    scene.movingNode = ImageNode(scene.moving, movingWindow[0], movingWindow[1]);
    scene.object->SetTargetNode(scene.targetNode);
    scene.object->SetMovingNode(scene.movingNode);
    // A translation by zero leaves world coordinates as they are. The expected moving value can
    // thus be read at the very world point of the target pixel.
    scene.registration = CRGRegistrationWrapper::New(vrex::testing::TranslationRegistration(0.0, 0.0, 0.0));
    scene.object->SetRegistration(scene.registration);
    auto interpolator = itk::LinearInterpolateImageFunction<VolumeType, double>::New();
    interpolator->SetInputImage(pair.moving);
    // The planes of the 2x2 display: slices of the box around both images,
    // through the target's centre voxel.
    auto both = StandaloneDataStorage::New();
    both->Add(scene.targetNode);
    both->Add(scene.movingNode);
    // The box around both images is larger than the target, so the planes reach beyond it, and the
    // slice still has to come out as the target's own cut.
    const TimeGeometry::Pointer world = RenderingManager::ComputeBoundingGeometry(both);
    ASSERT_TRUE(world);
    const BaseGeometry* worldGeometry = world->GetGeometryForTimeStep(0);
    VolumeType::IndexType centre;
    for (int d = 0; d < 3; ++d)
      centre[d] = head->GetLargestPossibleRegion().GetSize(d) / 2;
    VolumeType::PointType centreWorld;
    head->TransformIndexToPhysicalPoint(centre, centreWorld);
    Point3D centreIndex;
    // The slice number must be counted in the common box and not in the target, so the centre
    // voxel goes through world coordinates into the box's index.
    worldGeometry->WorldToIndex(Point3D(centreWorld.GetDataPointer()), centreIndex);
    for (const auto orientation : { PlaneGeometry::Axial, PlaneGeometry::Sagittal, PlaneGeometry::Coronal })
    {
      auto plane = PlaneGeometry::New();
      // The axis the plane stands on: z for axial, x for sagittal and y for coronal.
      const unsigned int normalAxis = orientation == PlaneGeometry::Axial ? 2 : (orientation == PlaneGeometry::Sagittal ? 0 : 1);
      // Rounding down picks a whole slice of the box, the one in which the target's centre lies.
      plane->InitializeStandardPlane(worldGeometry, orientation, std::floor(centreIndex[normalAxis]));
      scene.renderer->SetCurrentWorldPlaneGeometry(plane);
      // The scene is kept from style to style and just the style property changes, so this also
      // runs the path that reuses the slices already cut.
      for (unsigned int style = 0; style < 6; ++style)
      {
        SCOPED_TRACE(std::string(pair.name) + ", plane " + std::to_string(orientation) + ", style " +
                     std::to_string(style));
        scene.node->SetProperty(nodeProp_RegEvalStyle, RegEvalStyleProperty::New(RegEvalStyleProperty::IdType(style)));
        scene.Update();
        auto* storage = scene.Storage();
        ASSERT_TRUE(storage->m_ResultImage);
        vtkImageData* result = storage->m_ResultImage;
        vtkImageData* targetColours = storage->m_TargetLevelWindow->GetOutput();
        int dims[3];
        result->GetDimensions(dims);
        // The slice is the target's cut: as many pixels as the plane's two
        // target axes hold, every one of them inside the clipping bounds.
        VolumeType::SizeType size = head->GetLargestPossibleRegion().GetSize();
        // Dividing the voxel count by the size along the normal leaves the product of the two axes
        // in the plane, whichever way round the slice stores them.
        EXPECT_EQ(static_cast<unsigned long>(dims[0]) * dims[1],
                  size[0] * size[1] * size[2] / size[normalAxis]);
        // The target slice's own geometry takes a pixel to the world, so the expectation follows
        // the slice however its axes are oriented.
        const BaseGeometry* slice = storage->m_TargetSlice->GetGeometry(0);
        int mismatches = 0;
        int transparent = 0;
        for (int j = 0; j < dims[1]; ++j)
          for (int i = 0; i < dims[0]; ++i)
          {
            Point3D world;
            slice->IndexToWorld(Point3D(std::array<double, 3>{ double(i), double(j), 0.0 }.data()), world);
            VolumeType::PointType point;
            for (int d = 0; d < 3; ++d)
              point[d] = world[d];
            VolumeType::IndexType index;
            // A pixel whose centre misses the target should not exist in a slice that is the
            // target's cut, so it counts as a mismatch.
            if (!head->TransformPhysicalPointToIndex(point, index))
            {
              ++mismatches;
              continue;
            }
            const int t = GreyOf(head->GetPixel(index), targetWindow[0], targetWindow[1]);
            // Outside the moving image the value is 0, which lies below its window and becomes
            // black.
            const double movingValue = interpolator->IsInsideBuffer(point) ? interpolator->Evaluate(point) : 0.0;
            const int m = GreyOf(movingValue, movingWindow[0], movingWindow[1]);
            // Transparency is read from the target's colouring, because some styles have results
            // without an alpha component. An alpha below 255 would mean that the clipping bounds
            // cut off a pixel of the target.
            transparent += static_cast<unsigned char*>(targetColours->GetScalarPointer(i, j, 0))[3] != 255;
            const unsigned char* pixel = static_cast<unsigned char*>(result->GetScalarPointer(i, j, 0));
            const auto near = [](int a, int b) { return std::abs(a - b) <= 1; };
            // The mapped moving slice keeps the moving pixel type (unsigned
            // char): an interpolated value is truncated, and one grey value
            // of the moving image is up to 3 steps of its window [30, 120].
            const auto nearMoving = [](int a, int b) { return std::abs(a - b) <= 4; };
            bool ok = true;
            switch (style)
            {
              // Half of the moving side's tolerance of 4 plus half of the target's 1 makes 2.5;
              // the limit 3 leaves room for the truncated division.
              case 0: // blend 50 %
                ok = std::abs(pixel[0] - (t + m) / 2) <= 3;
                break;
              case 1: // moving, moving, target
                ok = nearMoving(pixel[0], m) && nearMoving(pixel[1], m) && near(pixel[2], t);
                break;
              // Either side is accepted here, as long as all three colours agree on one and the
              // field is opaque. Which field belongs to which side is checked in the tests of the
              // single styles.
              case 2: // checkerboard and wipe: an opaque field of one side
              case 3:
                ok = pixel[3] == 255 && ((near(pixel[0], t) && near(pixel[1], t) && near(pixel[2], t)) ||
                                         (nearMoving(pixel[0], m) && nearMoving(pixel[1], m) && nearMoving(pixel[2], m)));
                break;
              case 4:
                ok = nearMoving(pixel[0], std::abs(t - m));
                break;
              case 5: // the other image (moving) beside the target's contour
                ok = nearMoving(pixel[2], m);
                break;
            }
            // Mismatches are counted and not asserted one by one, so a failure reports one number
            // for each plane and style instead of thousands of lines.
            mismatches += !ok;
          }
        EXPECT_EQ(0, transparent);
        EXPECT_EQ(0, mismatches);
      }
    }
  }
}

// A rotated target keeps its last row and column: the slice extractor and
// the clipping bounds round the cut alike.
TEST(RegEvaluationOverlap, ARotatedTargetKeepsItsLastRowAndColumn)
{
  // The angles cover an oblique cut, the diagonal and an exchange of the axes. At 90 degrees the
  // cosine is not exactly 0 in floating point, which puts edges a hair beside a rounding limit.
  for (const double degrees : { 20.0, 45.0, 90.0 })
  {
    SCOPED_TRACE(degrees);
    VolumeType::Pointer volume = MakeVolume(12, 6);
    VolumeType::DirectionType direction;
    direction.SetIdentity();
    // The arc cosine of -1 is pi, so 45 degrees become 0.785 rad.
    const double angle = degrees * std::acos(-1.0) / 180.0;
    direction[0][0] = std::cos(angle);
    direction[0][1] = -std::sin(angle);
    direction[1][0] = std::sin(angle);
    direction[1][1] = std::cos(angle);
    volume->SetDirection(direction);
    VolumeType::PointType origin;
    // An origin off the whole millimetres puts the corners of the cut at fractional world
    // positions, where two unlike ways of rounding would disagree.
    origin[0] = 13.3;
    origin[1] = -7.1;
    origin[2] = 2.0;
    volume->SetOrigin(origin);
    EvaluationScene scene(true, ImportItkImage(volume.GetPointer()));
    scene.node->SetProperty(nodeProp_RegEvalStyle, RegEvalStyleProperty::New(RegEvalStyleProperty::IdType(2)));
    scene.SetSlice(3.0);
    scene.Update();
    auto* storage = scene.Storage();
    ASSERT_TRUE(storage->m_ResultImage);
    // The check looks at the target's colouring, the stage where pixels outside the clipping
    // bounds become transparent; the chosen style does not enter into it.
    vtkImageData* colours = storage->m_TargetLevelWindow->GetOutput();
    int dims[3];
    colours->GetDimensions(dims);
    // The slice follows the target's own axes, so it keeps 12 by 12 pixels at each angle. A lost
    // row or column would show as 11, or as a transparent line in the count below.
    EXPECT_EQ(12, dims[0]);
    EXPECT_EQ(12, dims[1]);
    int transparent = 0;
    for (int j = 0; j < dims[1]; ++j)
      for (int i = 0; i < dims[0]; ++i)
        transparent += static_cast<unsigned char*>(colours->GetScalarPointer(i, j, 0))[3] != 255;
    EXPECT_EQ(0, transparent);
  }
}
