/*
 * Runs the 2D and 3D registration mappers one update at a time and inspects the storage they keep
 * for a renderer. A rebuild shows as a new object in that storage, so the tests compare pointers
 * and the update stamp before and after a change of the node's display keys. Failures are read as
 * text from the exception an update throws. One test goes through the renderer's own render
 * preparation instead and collects the reports from a diagnostics sink. Within a test the order of
 * the updates matters, because each one starts from what the last one left in the storage.
 */
#include "vrexRegistrationWrapperMapper2D.h"
#include "vrexRegistrationWrapperMapper3D.h"
#include "vrexRegVisHelper.h"
#include "vrexRegVisTestSupport.h"

#include <vrexBaseRenderer.h>
#include <vrexException.h>
#include <vrexPlaneGeometry.h>
#include <vrexPlatformDiagnostics.h>
#include <vrexStandaloneDataStorage.h>

#include <vtkPropCollection.h>
#include <vtkProperty.h>

#include <gtest/gtest.h>

#include <functional>

using namespace vrex;
using vrex::testing::RegistrationNode;
using vrex::testing::RegVisKeys;
using vrex::testing::TranslationRegistration;
using Storage = VREXRegistrationWrapperMapperBase::RegWrapperLocalStorage;

namespace
{
  // Runs one update and returns the description of the exception it threw. An empty string only
  // says that nothing was thrown: a completed update and a quietly skipped one look the same, and
  // the stamp in the storage tells them apart.
  std::string updateError(VREXRegistrationWrapperMapperBase* mapper, BaseRenderer* renderer)
  {
    try
    {
      mapper->GenerateDataForRenderer(renderer);
    }
    catch (const vrex::Exception& e)
    {
      return e.GetDescription();
    }
    return "";
  }

  // What one storage showed after an update, for comparing updates.
  struct Snapshot
  {
    // The pointers serve for identity checks only and are not dereferenced, as a later update may
    // release the objects they name.
    vtkPolyData* deformed = nullptr;
    vtkPolyData* start = nullptr;
    vtkPropAssembly* assembly = nullptr;
    vtkColorTransferFunction* lookup = nullptr;
    itk::ModifiedTimeType stamp = 0;
    int parts = 0;
  };

  Snapshot snapshot(Storage* storage)
  {
    Snapshot s;
    s.deformed = storage->m_DeformedData;
    s.start = storage->m_StartData;
    s.assembly = storage->m_PropAssembly;
    s.lookup = storage->m_ColorLookup;
    s.stamp = storage->m_UpdateStamp.GetMTime();
    s.parts = storage->m_PropAssembly->GetParts()->GetNumberOfItems();
    return s;
  }

  bool assemblyHolds(Storage* storage, vtkProp* prop)
  {
    // IsItemPresent gives the position counted from 1, or 0 if the prop is not in the collection.
    return storage->m_PropAssembly->GetParts()->IsItemPresent(prop) != 0;
  }

  // An axial plane of a 20 mm cube with 1 mm voxels.
  PlaneGeometry::Pointer axialPlane(double slice)
  {
    Geometry3D::Pointer reference = Geometry3D::New();
    // With the default FOV spacing of 5, an edge of 20 gives 20 / 5 + 1 = 5 grid points, the
    // number SliceGrid2D expects per axis.
    const ScalarType bounds[6] = { 0, 20, 0, 20, 0, 20 };
    reference->SetBounds(bounds);
    PlaneGeometry::Pointer plane = PlaneGeometry::New();
    plane->InitializeStandardPlane(reference, PlaneGeometry::Axial, slice);
    return plane;
  }
} // namespace

TEST(RegistrationWrapperMapperTest, NamesAndStorages)
{
  auto mapper2D = VREXRegistrationWrapperMapper2D::New();
  auto mapper3D = VREXRegistrationWrapperMapper3D::New();
  EXPECT_STREQ(mapper2D->GetNameOfClass(), "VREXRegistrationWrapperMapper2D");
  EXPECT_STREQ(mapper3D->GetNameOfClass(), "VREXRegistrationWrapperMapper3D");
  const std::vector<std::string> hierarchy = mapper3D->GetClassHierarchy();
  // Stops the test if the list is too short for the indices read below.
  ASSERT_GE(hierarchy.size(), 4u);
  EXPECT_EQ(hierarchy[1], "VREXRegistrationWrapperMapperBase");
  EXPECT_EQ(hierarchy[2], "VtkMapper");
  EXPECT_STREQ(mapper2D->CreateAnother()->GetNameOfClass(), "VREXRegistrationWrapperMapper2D");

  BaseRenderer::Pointer renderer = BaseRenderer::New("r");
  Storage* storage = mapper3D->GetLocalStorage(renderer);
  // A stamp of zero and null data mark a storage that no update has filled yet; other tests use
  // the zero stamp to show that an update was skipped.
  EXPECT_EQ(storage->m_UpdateStamp.GetMTime(), 0u);
  EXPECT_EQ(storage->m_DeformedData, nullptr);
  EXPECT_EQ(storage->m_StartData, nullptr);
  EXPECT_EQ(storage->m_DeformedActor->GetMapper(), storage->m_DeformedMapper.GetPointer());
  EXPECT_EQ(storage->m_StartActor->GetMapper(), storage->m_StartMapper.GetPointer());
  EXPECT_EQ(mapper3D->GetVtkProp(renderer), storage->m_PropAssembly.GetPointer());
  EXPECT_EQ(renderer->GetNumberOfRegisteredLocalStorageHandlers(), 1u);
  // This drops the last reference and destroys the mapper, whose handler must then leave the
  // renderer's list. The storage pointer above must not be used from here on.
  mapper3D = nullptr;
  EXPECT_EQ(renderer->GetNumberOfRegisteredLocalStorageHandlers(), 0u);

  // The defaults are the generic mapper's only.
  DataNode::Pointer node = DataNode::New();
  VREXRegistrationWrapperMapperBase::SetDefaultProperties(node);
  bool visible = false;
  EXPECT_TRUE(node->GetBoolProperty("visible", visible));
  EXPECT_TRUE(visible);
  // The defaults bring no display key, so a node that has only them counts as not set up for
  // display.
  EXPECT_EQ(node->GetProperty(nodeProp_RegVisGrid), nullptr);
}

// The rebuild logic, one step after the other on the same node and renderer.
TEST(RegistrationWrapperMapperTest, RebuildsOnlyWhatChanged3D)
{
  auto registration = TranslationRegistration(1, 2, 2);
  DataNode::Pointer node = RegistrationNode(registration);
  auto mapper = VREXRegistrationWrapperMapper3D::New();
  mapper->SetDataNode(node);
  BaseRenderer::Pointer renderer = BaseRenderer::New("3d");
  renderer->SetMapperID(BaseRenderer::Standard3D);
  // One mapper with one renderer keeps one storage, so this pointer serves for all steps although
  // the objects inside are replaced.
  Storage* storage = mapper->GetLocalStorage(renderer);

  // One step changes the node, runs one update and states what it must replace. The three flags
  // are relative to the step before, while the number of parts and the start data describe the
  // state after the update.
  struct Step
  {
    const char* name;
    std::function<void()> change;
    const char* error;
    bool newGrid, newLookup, newAssembly;
    int parts;
    bool hasStart;
  };
  // The steps build on each other and cannot be reordered: all of them change the same node, and
  // each expects the drawing left by the one before.
  const std::vector<Step> steps = {
    { "first display", [] {}, "", true, true, true, 2, true },
    { "nothing changed", [] {}, "", false, false, false, 2, true },
    { "uni colour only", [&] { node->SetColor(1.0f, 0.0f, 0.0f, nullptr, nodeProp_RegVisColorUni); }, "", false, true, false, 2, true },
    { "registration replaced, no key changed",
      [&] { node->SetData(CRGRegistrationWrapper::New(TranslationRegistration(5, 5, 5))); }, "", false, false, false, 2, true },
    { "drawing still of (1, 2, 2)", [&] {
        double p[3];
        // The change runs before this step's update, so it reads what the previous update left.
        // Point 0 lies at the origin (0, 0, 0) moved by (1, 2, 2); a rebuild after the replacement
        // would have given 5 for both values.
        storage->m_DeformedData->GetPoint(0, p);
        EXPECT_DOUBLE_EQ(p[0], 1.0);
        EXPECT_DOUBLE_EQ(p[2], 2.0);
      }, "", false, false, false, 2, true },
    { "ShowStart off", [&] { node->SetBoolProperty(nodeProp_RegVisGridShowStart, false); }, "", false, false, true, 1, true },
    { "Grid and Glyph", [&] { node->SetBoolProperty(nodeProp_RegVisGlyph, true); }, "", true, false, true, 1, true },
    { "Glyph with ShowStart", [&] {
        // A start grid belongs to the grid only. With glyphs alone the start data is gone and one
        // part remains, although ShowStart is on. Switching ShowStart off for a grid, further up,
        // merely took the start part out of the assembly and kept its data.
        node->SetBoolProperty(nodeProp_RegVisGrid, false);
        node->SetBoolProperty(nodeProp_RegVisGridShowStart, true);
      }, "", true, false, true, 1, false },
    { "frequency changed", [&] { node->SetIntProperty(nodeProp_RegVisGridFrequence, 2); }, "", true, false, false, 1, false },
    { "Points alone", [&] {
        // Points alone give the mapper nothing to draw. The update throws and leaves the glyph
        // drawing, the assembly and the stamp as they were, which is why the next step, without
        // any change, meets the same error again.
        node->SetBoolProperty(nodeProp_RegVisGlyph, false);
        node->SetBoolProperty(nodeProp_RegVisPoints, true);
      }, "No reg kernel visualization style activated.", false, false, false, 1, false },
    { "Points alone again", [] {}, "No reg kernel visualization style activated.", false, false, false, 1, false },
    { "back to Grid", [&] { node->SetBoolProperty(nodeProp_RegVisGrid, true); }, "", true, false, true, 2, true },
    { "invisible, colour changed", [&] {
        // An invisible node is skipped and its stamp does not move. The colour change therefore
        // stays newer than the stamp, and the update after the node is shown again builds the new
        // lookup.
        node->SetVisibility(false);
        node->SetColor(0.0f, 0.0f, 1.0f, nullptr, nodeProp_RegVisColorUni);
      }, "", false, false, false, 2, true },
    { "visible again: colour caught up", [&] { node->SetVisibility(true); }, "", false, true, false, 2, true },
  };

  // Taken before the first update, when both data pointers are still null, so the first step
  // counts as building everything.
  Snapshot before = snapshot(storage);
  for (const Step& step : steps)
  {
    SCOPED_TRACE(step.name);
    step.change();
    EXPECT_EQ(updateError(mapper, renderer), step.error);
    const Snapshot after = snapshot(storage);
    // A rebuild puts a new object in place, so a changed pointer stands for a rebuild and an equal
    // one for a kept drawing.
    EXPECT_EQ(after.deformed != before.deformed, step.newGrid);
    EXPECT_EQ(after.lookup != before.lookup, step.newLookup);
    EXPECT_EQ(after.assembly != before.assembly, step.newAssembly);
    EXPECT_EQ(after.parts, step.parts);
    // The deformed part is there whenever anything is drawn; the start grid is the second part.
    EXPECT_EQ(assemblyHolds(storage, storage->m_DeformedActor), step.parts > 0);
    EXPECT_EQ(assemblyHolds(storage, storage->m_StartActor), step.parts == 2);
    EXPECT_EQ(after.start != nullptr, step.hasStart);
    // The stamp advances exactly when an update completed with work to do.
    const bool visible = node->IsVisible(renderer);
    // The replaced registration is named on its own because that update completes and moves the
    // stamp without replacing the grid, the lookup or the assembly. The step after it then finds
    // nothing newer than the stamp.
    const bool worked = step.newGrid || step.newLookup || step.newAssembly || std::string(step.name) == "registration replaced, no key changed";
    if (std::string(step.error).empty() && visible && worked)
      EXPECT_GT(after.stamp, before.stamp);
    else
      EXPECT_EQ(after.stamp, before.stamp);
    // Makes the next step compare with this one and not with the first display.
    before = after;
  }
  // The later rebuilds drew the replacing registration (5, 5, 5).
  double p[3];
  // The first grid rebuild after the replacement was the step "Grid and Glyph". Point 0 is now the
  // origin (0, 0, 0) moved by (5, 5, 5).
  storage->m_DeformedData->GetPoint(0, p);
  EXPECT_DOUBLE_EQ(p[0], 5.0);
  EXPECT_DOUBLE_EQ(p[1], 5.0);
  EXPECT_DOUBLE_EQ(p[2], 5.0);
  // The lookup was replaced several times, and the mapper must use the latest one or it would go
  // on drawing old colours.
  EXPECT_EQ(storage->m_DeformedMapper->GetLookupTable(), storage->m_ColorLookup.GetPointer());
  double start[3];
  // The default start colour is green (0, 1, 0), and the changes of the uniform colour must not
  // reach it.
  storage->m_StartActor->GetProperty()->GetColor(start);
  EXPECT_DOUBLE_EQ(start[1], 1.0);
  EXPECT_DOUBLE_EQ(start[0], 0.0);
}

TEST(RegistrationWrapperMapperTest, FirstDisplayFailuresAndMissingKeys)
{
  // The blocks share this renderer, but each has its own mapper and so its own, still empty
  // storage.
  BaseRenderer::Pointer renderer = BaseRenderer::New("3d");
  {
    // Points alone on a first display: error on every update, empty assembly.
    RegVisKeys keys;
    keys.grid = false;
    keys.points = true;
    DataNode::Pointer node = RegistrationNode(TranslationRegistration(1, 2, 2), keys);
    auto mapper = VREXRegistrationWrapperMapper3D::New();
    mapper->SetDataNode(node);
    // The second pass shows that a failed update is not taken as done: the stamp stays at zero and
    // the error comes back.
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(updateError(mapper, renderer), "No reg kernel visualization style activated.");
    EXPECT_EQ(mapper->GetLocalStorage(renderer)->m_PropAssembly->GetParts()->GetNumberOfItems(), 0);
    EXPECT_EQ(mapper->GetLocalStorage(renderer)->m_UpdateStamp.GetMTime(), 0u);
  }
  {
    // A 2 to 2 registration offers no kernel to draw. That is an error, unlike the node without
    // data further down, which is skipped.
    DataNode::Pointer node = RegistrationNode(crg::core::Registration<2, 2>::New());
    auto mapper = VREXRegistrationWrapperMapper3D::New();
    mapper->SetDataNode(node);
    EXPECT_EQ(updateError(mapper, renderer), "No reg kernel for visualization");
  }
  {
    DataNode::Pointer node = RegistrationNode(TranslationRegistration(1, 2, 2));
    // The default colour style draws one uniform colour and uses no magnitude, yet the key is
    // still required: the check for outdated properties covers it and names it in the message.
    node->SetProperty(nodeProp_RegVisColor3Magnitude, nullptr);
    auto mapper = VREXRegistrationWrapperMapper3D::New();
    mapper->SetDataNode(node);
    EXPECT_EQ(updateError(mapper, renderer),
              std::string("Cannot check for outdated property. Property not defined in passed regNode. Property name: ") +
                nodeProp_RegVisColor3Magnitude);
  }
  {
    // A node without data, or without a mapper node, is skipped quietly.
    auto mapper = VREXRegistrationWrapperMapper3D::New();
    // No node has been set on this mapper yet.
    EXPECT_EQ(updateError(mapper, renderer), "");
    DataNode::Pointer node = DataNode::New();
    // With all keys present, the quiet skip that follows can only come from the missing data.
    vrex::testing::SetRegVisKeys(node);
    mapper->SetDataNode(node);
    EXPECT_EQ(updateError(mapper, renderer), "");
    EXPECT_EQ(mapper->GetLocalStorage(renderer)->m_UpdateStamp.GetMTime(), 0u);
  }
}

// The transfer function of magnitude colouring and of the uni colour.
// A registration node that was never set up for display (a fresh result, a
// loaded file) carries no display key: nothing is drawn and nothing is
// reported, however often the windows redraw. Once the keys are there, the
// node is drawn; a key missing among the others is a real failure, which the
// renderer reports once per change of the node.
TEST(RegistrationWrapperMapperTest, ANodeWithoutDisplayKeysIsNotDrawnAndReportsNothing)
{
  std::vector<std::string> reports;
  // Collects every report, whatever its level, so that the test can count them.
  platform::Diagnostics::SetSink(
    [&reports](platform::Diagnostics::Level, const std::string& text) { reports.push_back(text); });
  auto storage = StandaloneDataStorage::New();
  BaseRenderer::Pointer renderer = BaseRenderer::New("3d");
  renderer->SetMapperID(BaseRenderer::Standard3D);
  renderer->SetDataStorage(storage);
  DataNode::Pointer node = DataNode::New();
  node->SetName("Reg #1");
  node->SetData(CRGRegistrationWrapper::New(TranslationRegistration(1, 2, 2)));
  auto mapper = VREXRegistrationWrapperMapper3D::New();
  // The mapper is set by hand for the 3D slot, the one this renderer asks for, so the test can
  // look into its storage afterwards.
  node->SetMapper(BaseRenderer::Standard3D, mapper);
  storage->Add(node);

  for (int i = 0; i < 3; ++i)
    renderer->PrepareRender();
  // Renaming changes the node. A failure that is reported once per change would show up again
  // here.
  node->SetName("Reg #1 renamed");
  renderer->PrepareRender();
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // vector.
  EXPECT_TRUE(reports.empty()) << reports.front();
  EXPECT_EQ(mapper->GetLocalStorage(renderer)->m_PropAssembly->GetParts()->GetNumberOfItems(), 0);

  // Writing the keys is all the node needs: the next render draws it, with the same mapper and
  // registration.
  vrex::testing::SetRegVisKeys(node);
  renderer->PrepareRender();
  EXPECT_TRUE(reports.empty()) << reports.front();
  EXPECT_GT(mapper->GetLocalStorage(renderer)->m_PropAssembly->GetParts()->GetNumberOfItems(), 0);

  node->GetPropertyList()->RemoveProperty(nodeProp_RegVisColor3Magnitude);
  // Gives the node a new modification time, so the renderer sees the removal from the property
  // list as a change of the node.
  node->Modified();
  for (int i = 0; i < 3; ++i)
    renderer->PrepareRender();
  // Three renders without a change in between give one report, not three.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find(std::string("Property name: ") + nodeProp_RegVisColor3Magnitude), std::string::npos)
    << reports[0];
  // A key that has nothing to do with the display still changes the node, so the failure is
  // reported once more. Two renders add one report, 1 + 1 = 2.
  node->SetFloatProperty("some key", 1.0f);
  renderer->PrepareRender();
  renderer->PrepareRender();
  EXPECT_EQ(reports.size(), 2u);
  // Releases the lambda, which refers to the local vector of reports, before that vector goes out
  // of scope.
  platform::Diagnostics::SetSink({});
}

TEST(RegistrationWrapperMapperTest, TransferFunction)
{
  BaseRenderer::Pointer renderer = BaseRenderer::New("3d");
  // The size is the number of nodes in the transfer function, and each pair gives a magnitude and
  // the grey expected there.
  struct Case
  {
    unsigned int colorStyle;
    bool interpolate;
    int size;
    std::vector<std::pair<double, double>> greyAt;
  };
  // Interpolated, 2.5 lies halfway between 0.5 and 1.0 and gives 0.75. Stepped, each colour holds
  // until the next threshold: 0.99, 1.98 and 2.97, which are 99 % of 1, 2 and 3, still give the
  // lower one, and the function has three more nodes. Style 0 is the uniform colour, where
  // interpolation makes no difference.
  const std::vector<Case> cases = {
    { 1, true, 4, { { 0.0, 0.0 }, { 0.5, 0.125 }, { 1.0, 0.25 }, { 1.5, 0.375 }, { 2.0, 0.5 }, { 2.5, 0.75 }, { 3.0, 1.0 } } },
    { 1, false, 7, { { 0.0, 0.0 }, { 0.5, 0.0 }, { 0.99, 0.0 }, { 1.0, 0.25 }, { 1.5, 0.25 }, { 1.98, 0.25 }, { 2.0, 0.5 }, { 2.5, 0.5 }, { 2.97, 0.5 }, { 3.0, 1.0 } } },
    { 0, true, 2, { { 0.0, 0.3 }, { 0.5, 0.3 }, { 1.0, 0.3 } } },
    { 0, false, 2, { { 0.0, 0.3 }, { 1.0, 0.3 } } },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::to_string(c.colorStyle) + (c.interpolate ? " interpolated" : " stepped"));
    RegVisKeys keys;
    keys.colorStyle = c.colorStyle;
    keys.interpolate = c.interpolate;
    // Equal channels let a single number check all three. As a float, 0.3 is off by about 1e-8,
    // well within the tolerance of 1e-6 used below.
    keys.uni[0] = keys.uni[1] = keys.uni[2] = 0.3f;
    DataNode::Pointer node = RegistrationNode(TranslationRegistration(1, 2, 2), keys);
    auto mapper = VREXRegistrationWrapperMapper3D::New();
    mapper->SetDataNode(node);
    ASSERT_EQ(updateError(mapper, renderer), "");
    Storage* storage = mapper->GetLocalStorage(renderer);
    vtkColorTransferFunction* lookup = storage->m_ColorLookup;
    EXPECT_EQ(lookup->GetSize(), c.size);
    for (const auto& [x, grey] : c.greyAt)
    {
      double rgb[3];
      lookup->GetColor(x, rgb);
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(rgb[k], grey, 1e-6) << "at " << x;
    }
    // Together these settings colour the deformed drawing by its point array of vector lengths.
    // The range comes from the lookup table, so a colour depends on the magnitude keys and not on
    // the lengths that happen to occur.
    EXPECT_TRUE(storage->m_DeformedMapper->GetScalarVisibility());
    EXPECT_EQ(storage->m_DeformedMapper->GetScalarMode(), VTK_SCALAR_MODE_USE_POINT_DATA);
    EXPECT_STREQ(storage->m_DeformedMapper->GetArrayName(), "VectorMagnitude");
    EXPECT_TRUE(storage->m_DeformedMapper->GetUseLookupTableScalarRange());
    EXPECT_EQ(storage->m_StartMapper->GetScalarMode(), VTK_SCALAR_MODE_USE_POINT_FIELD_DATA);
  }
}

// The 2D grid covers the slice with the FOV spacing in plane and is rebuilt
// when the slice changes, not when the registration is replaced.
TEST(RegistrationWrapperMapperTest, SliceGrid2D)
{
  DataNode::Pointer node = RegistrationNode(TranslationRegistration(1, 2, 2));
  auto mapper = VREXRegistrationWrapperMapper2D::New();
  mapper->SetDataNode(node);
  BaseRenderer::Pointer renderer = BaseRenderer::New("axial");
  Storage* storage = mapper->GetLocalStorage(renderer);

  // No plane yet: nothing happens, and the stamp stays.
  EXPECT_EQ(updateError(mapper, renderer), "");
  EXPECT_EQ(storage->m_UpdateStamp.GetMTime(), 0u);
  // A plane without reference geometry is not drawn on either.
  PlaneGeometry::Pointer loose = axialPlane(4);
  loose->SetReferenceGeometry(nullptr);
  renderer->SetCurrentWorldPlaneGeometry(loose);
  EXPECT_EQ(updateError(mapper, renderer), "");
  EXPECT_EQ(storage->m_UpdateStamp.GetMTime(), 0u);

  // This plane keeps its reference geometry, so this is the first update that draws.
  renderer->SetCurrentWorldPlaneGeometry(axialPlane(4));
  ASSERT_EQ(updateError(mapper, renderer), "");
  vtkPolyData* first = storage->m_DeformedData;
  ASSERT_NE(first, nullptr);
  // 20 mm at 5 mm: 5 x 5 points in plane; the plane's one-slice thickness
  // gives a second layer one slice further along the normal.
  const auto& planeBounds = renderer->GetCurrentWorldPlaneGeometry()->GetBounds();
  // Read from the plane and not fixed: a thickness of 1 gives 1 + 1 = 2 layers and 25 x 2 = 50
  // points.
  const long long layers = static_cast<long long>(std::ceil(planeBounds[5] - planeBounds[4])) + 1;
  EXPECT_EQ(first->GetNumberOfPoints(), 25 * layers);
  double p[3], q[3];
  // Equal indices in the start and the deformed data belong to the same grid point, so their
  // difference is the translation (1, 2, 2).
  storage->m_StartData->GetPoint(0, p);
  first->GetPoint(0, q);
  EXPECT_DOUBLE_EQ(q[0] - p[0], 1.0);
  EXPECT_DOUBLE_EQ(q[1] - p[1], 2.0);
  EXPECT_DOUBLE_EQ(q[2] - p[2], 2.0);
  // Index 4 is the fifth point of the first row, 4 x 5 = 20 further along x with y unchanged. Here
  // p still holds start point 0.
  storage->m_StartData->GetPoint(4, q);
  EXPECT_DOUBLE_EQ(q[0] - p[0], 20.0);
  EXPECT_DOUBLE_EQ(q[1] - p[1], 0.0);
  // The first layer lies in the plane itself.
  EXPECT_NEAR(p[2], renderer->GetCurrentWorldPlaneGeometry()->GetOrigin()[2], 1e-9);

  // A replaced registration without a slice change: no rebuild.
  node->SetData(CRGRegistrationWrapper::New(TranslationRegistration(3, 3, 3)));
  ASSERT_EQ(updateError(mapper, renderer), "");
  // The grid is still the old object and so shows the old translation until something else causes
  // a rebuild.
  EXPECT_EQ(storage->m_DeformedData.GetPointer(), first);
  // Another slice: rebuilt on the new plane, now with the new registration.
  renderer->SetCurrentWorldPlaneGeometry(axialPlane(9));
  ASSERT_EQ(updateError(mapper, renderer), "");
  EXPECT_NE(storage->m_DeformedData.GetPointer(), first);
  storage->m_StartData->GetPoint(0, p);
  storage->m_DeformedData->GetPoint(0, q);
  EXPECT_NEAR(p[2], renderer->GetCurrentWorldPlaneGeometry()->GetOrigin()[2], 1e-9);
  // The difference is now 3 and no longer 1: the rebuild for the new slice also picked up the
  // replaced registration.
  EXPECT_DOUBLE_EQ(q[0] - p[0], 3.0);

  // A fine FOV spacing over the slice is refused like any update failure.
  const itk::ModifiedTimeType stamp = storage->m_UpdateStamp.GetMTime();
  // Over an edge of 20 this spacing means 20 / 0.001 = 20000 intervals, about 400 million points
  // in one layer. The update throws, and its message names the spacing key.
  node->SetProperty(nodeProp_RegVisFOVSpacing, Vector3DProperty::New(Vector3D(0.001, 0.001, 0.001)));
  EXPECT_NE(updateError(mapper, renderer).find(nodeProp_RegVisFOVSpacing), std::string::npos);
  // The refused update leaves the stamp alone, so the new spacing does not count as drawn.
  EXPECT_EQ(storage->m_UpdateStamp.GetMTime(), stamp);
}
