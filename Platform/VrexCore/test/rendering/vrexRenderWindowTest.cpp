// Images, overlays, point sets and the render loop in real windows on the
// virtual display: every picture is read back and compared with values
// computed independently (ITK on the image read by ITK, VTK's own
// world-to-display projection).
#include "vrexRenderingTestImages.h"

#include "vrexBaseRenderer.h"
#include "vrexColorProperty.h"
#include "vrexDataNode.h"
#include "vrexGenericProperty.h"
#include "vrexImageVtkMapper2D.h"
#include "vrexIOUtil.h"
#include "vrexImageToItk.h"
#include "vrexLabelSetImage.h"
#include "vrexLevelWindowProperty.h"
#include "vrexPointSet.h"
#include "vrexRenderingManager.h"
#include "vrexSliceNavigationController.h"
#include "vrexTimeNavigationController.h"
#include "vrexStandaloneDataStorage.h"
#include "vrexVtkMapper.h"
#include "vrexTestRenderWindow.h"

#include <vrexPlatformDiagnostics.h>

#include "vrexImageReadAccessor.h"

#include <itkExtractImageFilter.h>
#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>
#include <itkImageRegionIteratorWithIndex.h>
#include <itkIntensityWindowingImageFilter.h>
#include <itkRGBAPixel.h>
#include <itkRGBPixel.h>
#include <itkVector.h>

#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkActor.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <functional>
#include <string>
#include <vector>

namespace
{
using vrex::testing::Pixel;
using vrex::testing::TestRenderWindow;
using ByteVolume = vrex::test::ByteVolume;

const double Lower = 40.0;
const double Upper = 180.0;

// The head, shrunk by 4 and rotated, once per process.
ByteVolume::Pointer Head()
{
  static ByteVolume::Pointer head = vrex::test::Colin27(4);
  return head;
}

ByteVolume::Pointer Windowed(const ByteVolume* image)
{
  auto filter = itk::IntensityWindowingImageFilter<ByteVolume, ByteVolume>::New();
  filter->SetInput(image);
  filter->SetWindowMinimum(Lower);
  filter->SetWindowMaximum(Upper);
  filter->SetOutputMinimum(0);
  filter->SetOutputMaximum(255);
  filter->Update();
  return filter->GetOutput();
}

vrex::Point3D WorldCentre(const ByteVolume* image, int i, int j, int k, double di = 0, double dj = 0)
{
  itk::ContinuousIndex<double, 3> index;
  index[0] = i + di;
  index[1] = j + dj;
  index[2] = k;
  ByteVolume::PointType point;
  image->TransformContinuousIndexToPhysicalPoint(index, point);
  return vrex::Point3D(point[0], point[1], point[2]);
}

Pixel Grey(int value)
{
  return Pixel{ value, value, value };
}

vrex::DataNode::Pointer AddNode(vrex::DataStorage* storage, vrex::BaseData* data, const std::string& name, int layer = 0)
{
  auto node = vrex::DataNode::New();
  node->SetData(data);
  node->SetName(name);
  node->SetIntProperty("layer", layer);
  storage->Add(node);
  return node;
}

// A window with its renderer, showing a storage.
struct View
{
  View(const char* name, vrex::MapperSlotId slot, vrex::DataStorage* storage, int size = 256)
    : window(size, size)
    , renderer(vrex::BaseRenderer::New(name, window.GetRenderWindow()))
  {
    renderer->SetMapperID(slot);
    renderer->SetDataStorage(storage);
  }

  // Axial slices through the image's own axes, centre slice, camera fitted.
  void StepThrough(const vrex::Image* image)
  {
    vrex::SliceNavigationController* navigation = renderer->GetSliceNavigationController();
    navigation->SetInputWorldTimeGeometry(image->GetTimeGeometry());
    navigation->SetViewDirection(vrex::SliceNavigationController::Original);
    navigation->Update();
    renderer->ResetCamera();
  }

  unsigned int Slice() const { return renderer->GetSliceNavigationController()->GetSlice()->GetPos(); }

  std::string Draw(const std::string& name)
  {
    renderer->Render();
    return window.CaptureWithoutRender(name);
  }

  Pixel At(const vrex::Point3D& world) const { return window.GetPixelAt(renderer->GetVtkRenderer(), world); }

  TestRenderWindow window;
  vrex::BaseRenderer::Pointer renderer;
};

void ExpectGreyAt(const View& view, const ByteVolume* reference, int i, int j, int k, const std::string& what)
{
  const Pixel expected = Grey(reference->GetPixel({ { i, j, k } }));
  const Pixel actual = view.At(WorldCentre(reference, i, j, k));
  EXPECT_LE(actual.Distance(expected), 1) << what << " voxel (" << i << ", " << j << ", " << k << "): " << actual
                                          << " instead of " << expected;
}

TEST(vrexRenderWindow, ImageIn2DWindowShowsLevelWindowedVoxels)
{
  // A bright voxel amid the head, drawn and referenced alike.
  ByteVolume::Pointer head = vrex::test::Colin27(4);
  const int bi = 22, bj = 27;
  const int bk = static_cast<int>(head->GetLargestPossibleRegion().GetSize()[2] / 2);
  head->SetPixel({ { bi, bj, bk } }, 255);
  head->SetPixel({ { bi - 1, bj, bk } }, 60);
  head->SetPixel({ { bi + 1, bj, bk } }, 60);
  const ByteVolume::Pointer reference = Windowed(head);

  auto storage = vrex::StandaloneDataStorage::New();
  vrex::Image::Pointer image = vrex::test::ToVrex(head.GetPointer());
  vrex::DataNode::Pointer node = AddNode(storage, image, "head");
  // The default window is the bulk of the head's values (its dark half
  // and tissue, not the one bright voxel), in the whole unsigned char range.
  vrex::LevelWindow defaults;
  ASSERT_TRUE(node->GetLevelWindow(defaults));
  EXPECT_EQ(0.0, defaults.GetLowerWindowBound());
  EXPECT_LT(defaults.GetUpperWindowBound(), 255.0);
  EXPECT_EQ(0.0, defaults.GetRangeMin());
  EXPECT_EQ(255.0, defaults.GetRangeMax());
  vrex::LevelWindow levelWindow;
  levelWindow.SetWindowBounds(Lower, Upper);
  node->SetLevelWindow(levelWindow);

  View view("axial", vrex::BaseRenderer::Standard2D, storage);
  view.StepThrough(image);
  ASSERT_EQ(static_cast<unsigned int>(bk), view.Slice());
  view.Draw("image2d");

  const auto size = head->GetLargestPossibleRegion().GetSize();
  for (int j = 3; j < static_cast<int>(size[1]) - 3; j += 7)
    for (int i = 3; i < static_cast<int>(size[0]) - 3; i += 6)
      ExpectGreyAt(view, reference, i, j, bk, "head");

  // The bright voxel covers its own pixels, out to nearly its faces, and
  // its neighbours keep their values.
  EXPECT_EQ(Grey(255), view.At(WorldCentre(head, bi, bj, bk)));
  for (double offset : { -0.4, 0.4 })
  {
    EXPECT_EQ(Grey(255), view.At(WorldCentre(head, bi, bj, bk, offset, 0))) << offset;
    EXPECT_EQ(Grey(255), view.At(WorldCentre(head, bi, bj, bk, 0, offset))) << offset;
  }
  ExpectGreyAt(view, reference, bi - 1, bj, bk, "left neighbour");
  ExpectGreyAt(view, reference, bi + 1, bj, bk, "right neighbour");
  EXPECT_LE(view.At(WorldCentre(head, bi, bj, bk, 0.6, 0)).Distance(Grey(reference->GetPixel({ { bi + 1, bj, bk } }))), 1);

  // With texture interpolation, the face between bright and dark blends.
  node->SetBoolProperty("texture interpolation", true);
  view.Draw("image2d-texture-interpolation");
  const Pixel blended = view.At(WorldCentre(head, bi, bj, bk, 0.45, 0));
  EXPECT_LT(blended.r, 250);
  EXPECT_GT(blended.r, reference->GetPixel({ { bi + 1, bj, bk } }) + 5);

  // The same slice as a 2D image (zero thickness) shows as one slice.
  using ByteSlice = itk::Image<unsigned char, 2>;
  auto flat = ByteSlice::New();
  ByteSlice::SizeType flatSize;
  flatSize[0] = size[0];
  flatSize[1] = size[1];
  flat->SetRegions(flatSize);
  ByteSlice::SpacingType flatSpacing;
  flatSpacing[0] = head->GetSpacing()[0];
  flatSpacing[1] = head->GetSpacing()[1];
  flat->SetSpacing(flatSpacing);
  flat->Allocate();
  for (unsigned int j = 0; j < size[1]; ++j)
    for (unsigned int i = 0; i < size[0]; ++i)
      flat->SetPixel({ { i, j } }, head->GetPixel({ { i, j, static_cast<unsigned int>(bk) } }));
  auto flatStorage = vrex::StandaloneDataStorage::New();
  vrex::Image::Pointer flatImage = vrex::test::ToVrex(flat.GetPointer());
  ASSERT_EQ(0.0, flatImage->GetGeometry()->GetExtent(2));
  AddNode(flatStorage, flatImage, "flat")->SetLevelWindow(levelWindow);
  View flatView("flat", vrex::BaseRenderer::Standard2D, flatStorage);
  flatView.StepThrough(flatImage);
  flatView.Draw("image2d-flat");
  for (int j = 3; j < static_cast<int>(size[1]) - 3; j += 9)
    for (int i = 3; i < static_cast<int>(size[0]) - 3; i += 8)
    {
      const Pixel expected = Grey(reference->GetPixel({ { i, j, bk } }));
      const vrex::Point3D world(i * flatSpacing[0], j * flatSpacing[1], 0.0);
      EXPECT_LE(flatView.At(world).Distance(expected), 1) << "flat voxel (" << i << ", " << j << ")";
    }
}

// A binary mask of value 1 in the voxel box [i0, i1) x [j0, j1) of every slice.
vrex::Image::Pointer Mask(const ByteVolume* like, int i0, int i1, int j0, int j1)
{
  auto mask = ByteVolume::New();
  mask->CopyInformation(like);
  mask->SetRegions(like->GetLargestPossibleRegion());
  mask->Allocate(true);
  const auto size = like->GetLargestPossibleRegion().GetSize();
  for (int k = 0; k < static_cast<int>(size[2]); ++k)
    for (int j = j0; j < j1; ++j)
      for (int i = i0; i < i1; ++i)
        mask->SetPixel({ { i, j, k } }, 1);
  return vrex::test::ToVrex(mask.GetPointer());
}

TEST(vrexRenderWindow, BinaryOverlaysShowTheirColourAndTheHigherLayerWins)
{
  const ByteVolume::Pointer head = Head();
  const ByteVolume::Pointer reference = Windowed(head);
  auto storage = vrex::StandaloneDataStorage::New();
  vrex::Image::Pointer image = vrex::test::ToVrex(head.GetPointer());
  vrex::DataNode::Pointer headNode = AddNode(storage, image, "head");
  vrex::LevelWindow levelWindow;
  levelWindow.SetWindowBounds(Lower, Upper);
  headNode->SetLevelWindow(levelWindow);
  // Red over [10, 20)^2, green over [15, 25)^2: they overlap in [15, 20)^2.
  vrex::DataNode::Pointer red = AddNode(storage, Mask(head, 10, 20, 10, 20), "red", 1);
  red->SetBoolProperty("binary", true);
  red->SetColor(1.0f, 0.0f, 0.0f);
  vrex::DataNode::Pointer green = AddNode(storage, Mask(head, 15, 25, 15, 25), "green", 2);
  green->SetBoolProperty("binary", true);
  green->SetColor(0.0f, 1.0f, 0.0f);

  View view("axial", vrex::BaseRenderer::Standard2D, storage);
  view.StepThrough(image);
  const int k = static_cast<int>(view.Slice());
  const Pixel redPixel{ 255, 0, 0 };
  const Pixel greenPixel{ 0, 255, 0 };

  struct Case
  {
    const char* name;
    int redLayer;
    int greenLayer;
    bool greenVisible;
    Pixel overlap;
  };
  const Case cases[] = {
    { "overlay-green-on-top", 1, 2, true, greenPixel },
    { "overlay-red-on-top", 3, 2, true, redPixel },
    { "overlay-green-hidden", 1, 2, false, redPixel },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    red->SetIntProperty("layer", c.redLayer);
    green->SetIntProperty("layer", c.greenLayer);
    green->SetVisibility(c.greenVisible);
    view.Draw(c.name);
    EXPECT_EQ(c.overlap, view.At(WorldCentre(head, 17, 17, k)));
    EXPECT_EQ(redPixel, view.At(WorldCentre(head, 11, 12, k)));
    if (c.greenVisible)
      EXPECT_EQ(greenPixel, view.At(WorldCentre(head, 23, 22, k)));
    else
      ExpectGreyAt(view, reference, 23, 22, k, "under the hidden mask");
    // Outside both masks the head shows through the overlays' transparent part.
    ExpectGreyAt(view, reference, 30, 30, k, "beside the masks");
    ExpectGreyAt(view, reference, 12, 30, k, "beside the masks");
  }

  // A half-transparent overlay blends with the head.
  red->SetIntProperty("layer", 1);
  green->SetVisibility(false);
  red->SetOpacity(0.5f);
  view.Draw("overlay-red-half");
  const int grey = reference->GetPixel({ { 12, 12, k } });
  const Pixel blended = view.At(WorldCentre(head, 12, 12, k));
  EXPECT_NEAR(0.5 * 255 + 0.5 * grey, blended.r, 2);
  EXPECT_NEAR(0.5 * grey, blended.g, 2);
  red->SetOpacity(1.0f);

  // A label set above the red mask: layer 0 holds label 1 (blue) over
  // [16, 24) x [8, 16), overlapping red in [16, 20) x [10, 16), and label 2
  // (magenta) over [28, 36) x [8, 16); layer 1 holds label 3 (cyan) over
  // [28, 36) x [30, 36).
  auto labelSet = vrex::LabelSetImage::New();
  labelSet->Initialize(image);
  auto paint = [&labelSet](int i0, int i1, int j0, int j1, unsigned short value) {
    auto view = vrex::ImageToItkImage<unsigned short, 3>(labelSet);
    auto* pixels = const_cast<unsigned short*>(view->GetBufferPointer());
    const auto size = view->GetLargestPossibleRegion().GetSize();
    for (std::size_t k = 0; k < size[2]; ++k)
      for (int j = j0; j < j1; ++j)
        for (int i = i0; i < i1; ++i)
          pixels[(k * size[1] + j) * size[0] + i] = value;
  };
  auto label = [](unsigned short value, float r, float g, float b) {
    auto created = vrex::Label::New(value, "label " + std::to_string(value));
    vrex::Color colour;
    colour.Set(r, g, b);
    created->SetColor(colour);
    created->SetOpacity(1.0f);
    return created;
  };
  paint(16, 24, 8, 16, 1);
  paint(28, 36, 8, 16, 2);
  labelSet->AddLabel(label(1, 0, 0, 1), 0);
  vrex::Label::Pointer magenta = label(2, 1, 0, 1);
  labelSet->AddLabel(magenta, 0);
  labelSet->AddLayer({ label(3, 0, 1, 1).GetPointer() });
  labelSet->SetActiveLayer(1);
  paint(28, 36, 30, 36, 3);
  labelSet->SetActiveLayer(0);
  vrex::DataNode::Pointer labels = AddNode(storage, labelSet, "labels", 4);

  view.Draw("overlay-label-set");
  EXPECT_EQ((Pixel{ 0, 0, 255 }), view.At(WorldCentre(head, 17, 12, k))) << "over red";
  EXPECT_EQ((Pixel{ 0, 0, 255 }), view.At(WorldCentre(head, 22, 9, k)));
  EXPECT_EQ((Pixel{ 255, 0, 255 }), view.At(WorldCentre(head, 30, 14, k)));
  EXPECT_EQ((Pixel{ 0, 255, 255 }), view.At(WorldCentre(head, 33, 32, k))) << "second layer";
  EXPECT_EQ(redPixel, view.At(WorldCentre(head, 12, 12, k)));
  ExpectGreyAt(view, reference, 30, 22, k, "between the labels");

  // A hidden label lets the head through; below the red mask, red wins.
  magenta->SetVisible(false);
  labels->SetIntProperty("layer", 0);
  view.Draw("overlay-label-set-below-red");
  ExpectGreyAt(view, reference, 30, 14, k, "under the hidden label");
  EXPECT_EQ(redPixel, view.At(WorldCentre(head, 17, 12, k)));
  EXPECT_EQ((Pixel{ 0, 0, 255 }), view.At(WorldCentre(head, 22, 9, k)));
}

TEST(vrexRenderWindow, PointSetIn2DAnd3DWindowsAndTheImageOutline)
{
  const ByteVolume::Pointer head = Head();
  const ByteVolume::Pointer reference = Windowed(head);
  auto storage = vrex::StandaloneDataStorage::New();
  vrex::Image::Pointer image = vrex::test::ToVrex(head.GetPointer());
  vrex::DataNode::Pointer headNode = AddNode(storage, image, "head");
  vrex::LevelWindow levelWindow;
  levelWindow.SetWindowBounds(Lower, Upper);
  headNode->SetLevelWindow(levelWindow);

  View axial("axial", vrex::BaseRenderer::Standard2D, storage);
  axial.StepThrough(image);
  const int k = static_cast<int>(axial.Slice());
  const vrex::Point3D world = WorldCentre(head, 30, 20, k);
  auto points = vrex::PointSet::New();
  points->InsertPoint(0, world);
  vrex::DataNode::Pointer pointNode = AddNode(storage, points, "point", 5);
  float rgb[3];
  ASSERT_TRUE(pointNode->GetColor(rgb));
  EXPECT_EQ(1.0f, rgb[0]);
  EXPECT_EQ(1.0f, rgb[1]);
  EXPECT_EQ(0.0f, rgb[2]);
  float size = 0;
  ASSERT_TRUE(pointNode->GetFloatProperty("pointsize", size));
  EXPECT_EQ(2.0f, size);
  pointNode->SetFloatProperty("pointsize", 8.0f);
  const Pixel yellow{ 255, 255, 0 };

  axial.Draw("pointset-2d");
  EXPECT_EQ(yellow, axial.window.GetClosestPixelAround(axial.renderer->GetVtkRenderer(), world, yellow));
  // Two slices further the point is not drawn: the head shows there.
  axial.renderer->GetSliceNavigationController()->GetSlice()->SetPos(k + 2);
  axial.Draw("pointset-2d-two-slices-away");
  const Pixel there = axial.At(WorldCentre(head, 30, 20, k + 2));
  EXPECT_LE(there.Distance(Grey(reference->GetPixel({ { 30, 20, k + 2 } }))), 1) << there;
  axial.renderer->GetSliceNavigationController()->GetSlice()->SetPos(k);

  // 3D: looking along the image's z axis, the outline is the rectangle of
  // the box, the sphere sits at the point, the rest is background.
  View volume("3d", vrex::BaseRenderer::Standard3D, storage);
  TestRenderWindow::FitParallelCamera(volume.renderer->GetVtkRenderer(), image->GetGeometry(), 1.1);
  volume.Draw("outline-3d");
  vtkRenderer* renderer3D = volume.renderer->GetVtkRenderer();
  const vrex::BaseGeometry* geometry = image->GetGeometry();
  const Pixel white{ 255, 255, 255 };
  const Pixel black{ 0, 0, 0 };
  // Points on the four sides of the front face, a quarter along each.
  for (int edge = 0; edge < 4; ++edge)
  {
    const vrex::Point3D a = geometry->GetCornerPoint(edge < 2 ? 0 : 6);
    const vrex::Point3D b = geometry->GetCornerPoint(edge % 2 == 0 ? 2 : 4);
    const vrex::Point3D onEdge = a + (b - a) * 0.25;
    EXPECT_EQ(white, volume.window.GetClosestPixelAround(renderer3D, onEdge, white)) << "edge " << edge;
  }
  const vrex::Point3D centre = geometry->GetCenter();
  EXPECT_EQ(black, volume.At(centre + (geometry->GetCornerPoint(0) - centre) * 0.5));
  EXPECT_EQ(black, volume.At(centre + (geometry->GetCornerPoint(6) - centre) * 0.5));
  const Pixel sphere = volume.At(world);
  EXPECT_GT(sphere.r, 150);
  EXPECT_GT(sphere.g, 150);
  EXPECT_LT(sphere.b, 60);

  // With the axial view known to the rendering manager, the 3D view shows
  // its slice in the box.
  vrex::RenderingManager* manager = vrex::RenderingManager::GetInstance();
  manager->AddRenderWindow(axial.window.GetRenderWindow(), axial.renderer);
  volume.Draw("outline-3d-with-axial-plane");
  manager->RemoveRenderWindow(axial.window.GetRenderWindow());
  for (const auto& ij : { std::pair<int, int>{ 12, 25 }, { 25, 30 }, { 20, 40 } })
  {
    const Pixel expected = Grey(reference->GetPixel({ { ij.first, ij.second, k } }));
    EXPECT_LE(volume.At(WorldCentre(head, ij.first, ij.second, k)).Distance(expected), 1);
  }
}

// Throws whenever it is asked to draw.
class ThrowingMapper : public vrex::VtkMapper
{
public:
  vrexClassMacro(ThrowingMapper, vrex::VtkMapper);
  itkFactorylessNewMacro(Self);
  vtkProp* GetVtkProp(vrex::BaseRenderer*) override { return m_Actor; }
  void GenerateDataForRenderer(vrex::BaseRenderer*) override { vrexThrow() << "the test mapper fails"; }

private:
  vtkSmartPointer<vtkActor> m_Actor = vtkSmartPointer<vtkActor>::New();
};

// Changes its node whenever it draws, as a mapper that sets a default does.
class TouchingMapper : public ThrowingMapper
{
public:
  vrexClassMacro(TouchingMapper, ThrowingMapper);
  itkFactorylessNewMacro(Self);
  void GenerateDataForRenderer(vrex::BaseRenderer*) override
  {
    GetDataNode()->SetIntProperty("drawn", ++m_Draws);
  }

private:
  int m_Draws = 0;
};

// Data no factory draws.
class UndrawnData : public vrex::BaseData
{
public:
  vrexClassMacro(UndrawnData, vrex::BaseData);
  itkFactorylessNewMacro(Self);
  vrexCloneMacro(Self);

protected:
  UndrawnData() = default;
  UndrawnData(const UndrawnData& other) : vrex::BaseData(other) {}
};

TEST(vrexRenderWindow, RenderLoopReportsAFailingMapperOnceAndDrawsTheRest)
{
  const ByteVolume::Pointer head = Head();
  const ByteVolume::Pointer reference = Windowed(head);
  auto storage = vrex::StandaloneDataStorage::New();
  vrex::Image::Pointer image = vrex::test::ToVrex(head.GetPointer());
  vrex::DataNode::Pointer headNode = AddNode(storage, image, "head");
  vrex::LevelWindow levelWindow;
  levelWindow.SetWindowBounds(Lower, Upper);
  headNode->SetLevelWindow(levelWindow);
  auto failing = AddNode(storage, vrex::PointSet::New(), "failing", 3);
  failing->SetMapper(vrex::BaseRenderer::Standard2D, ThrowingMapper::New());
  AddNode(storage, UndrawnData::New(), "undrawn");
  auto empty = vrex::DataNode::New();
  empty->SetName("empty");
  storage->Add(empty);

  std::vector<std::string> reports;
  vrex::platform::Diagnostics::SetSink(
    [&reports](vrex::platform::Diagnostics::Level, const std::string& text) { reports.push_back(text); });
  View view("axial", vrex::BaseRenderer::Standard2D, storage);
  view.StepThrough(image);
  const int k = static_cast<int>(view.Slice());
  for (int i = 0; i < 3; ++i)
    EXPECT_NO_THROW(view.Draw("render-loop"));
  ASSERT_EQ(1u, reports.size());
  EXPECT_NE(std::string::npos, reports[0].find("failing"));
  EXPECT_NE(std::string::npos, reports[0].find("the test mapper fails"));
  ExpectGreyAt(view, reference, 20, 30, k, "beside the failing node");
  ASSERT_EQ(1u, view.renderer->GetMapperProps().size());

  // A change of the node is a new modification time: reported again, once.
  failing->SetFloatProperty("some key", 1.0f);
  view.Draw("render-loop");
  view.Draw("render-loop");
  EXPECT_EQ(2u, reports.size());
  vrex::platform::Diagnostics::SetSink({});
}

// Runs the queued tasks like one turn of an event loop.
struct TestScheduler
{
  std::vector<vrex::RenderingManager::Task> queue;
  int Turn()
  {
    std::vector<vrex::RenderingManager::Task> tasks;
    tasks.swap(queue);
    for (auto& task : tasks)
      task();
    return static_cast<int>(tasks.size());
  }
};

// Counts the renders of a window (its EndEvent).
struct RenderCounter
{
  explicit RenderCounter(vtkRenderWindow* window)
  {
    auto command = vtkSmartPointer<vtkCallbackCommand>::New();
    command->SetClientData(&count);
    command->SetCallback([](vtkObject*, unsigned long, void* count, void*) { ++*static_cast<int*>(count); });
    window->AddObserver(vtkCommand::EndEvent, command);
  }
  int count = 0;
};

TEST(vrexRenderWindow, RenderingManagerCoalescesRequestsAndInitializesViews)
{
  const ByteVolume::Pointer head = Head();
  auto storage = vrex::StandaloneDataStorage::New();
  vrex::Image::Pointer image = vrex::test::ToVrex(head.GetPointer());
  vrex::DataNode::Pointer headNode = AddNode(storage, image, "head");
  vrex::RenderingManager* manager = vrex::RenderingManager::GetInstance();
  manager->SetDataStorage(storage);
  View axial("axial", vrex::BaseRenderer::Standard2D, nullptr);
  View volume("3d", vrex::BaseRenderer::Standard3D, nullptr);
  manager->AddRenderWindow(axial.window.GetRenderWindow(), axial.renderer);
  manager->AddRenderWindow(volume.window.GetRenderWindow(), volume.renderer);
  EXPECT_EQ(storage.GetPointer(), axial.renderer->GetDataStorage());
  RenderCounter axialRenders(axial.window.GetRenderWindow());
  RenderCounter volumeRenders(volume.window.GetRenderWindow());

  // Without a scheduler a request renders at once.
  manager->RequestUpdate(axial.window.GetRenderWindow());
  EXPECT_EQ(1, axialRenders.count);

  TestScheduler scheduler;
  manager->SetScheduler([&scheduler](vrex::RenderingManager::Task task) { scheduler.queue.push_back(task); });
  for (int i = 0; i < 10; ++i)
    manager->RequestUpdateAll();
  EXPECT_EQ(1, axialRenders.count);
  EXPECT_EQ(0, volumeRenders.count);
  EXPECT_EQ(1, scheduler.Turn());
  EXPECT_EQ(2, axialRenders.count);
  EXPECT_EQ(1, volumeRenders.count);
  EXPECT_EQ(0, scheduler.Turn());

  // Only the 3D windows.
  manager->RequestUpdateAll(vrex::RenderingManager::REQUEST_UPDATE_3DWINDOWS);
  scheduler.Turn();
  EXPECT_EQ(2, axialRenders.count);
  EXPECT_EQ(2, volumeRenders.count);

  manager->ForceImmediateUpdateAll();
  EXPECT_EQ(3, axialRenders.count);
  EXPECT_EQ(3, volumeRenders.count);

  // The geometry's slices reach the 2D navigation, its camera is fitted
  // to the centre slice, and the windows are requested.
  vtkCamera* camera = axial.renderer->GetVtkRenderer()->GetActiveCamera();
  camera->SetFocalPoint(1000, 1000, 1000);
  camera->SetPosition(1000, 1000, 2000);
  ASSERT_TRUE(manager->InitializeViews(image->GetTimeGeometry()));
  vrex::SliceNavigationController* navigation = axial.renderer->GetSliceNavigationController();
  // The rotated head is stepped through along the world's z axis.
  const double alignedSlices =
    vrex::SliceNavigationController::WorldAlignedGeometry(image->GetGeometry())->GetExtent(2);
  EXPECT_EQ(alignedSlices, navigation->GetSlice()->GetSteps());
  const vrex::PlaneGeometry* plane = axial.renderer->GetCurrentWorldPlaneGeometry();
  ASSERT_NE(nullptr, plane);
  double focal[3];
  camera->GetFocalPoint(focal);
  const vrex::Point3D planeCentre = plane->GetCenter();
  EXPECT_NEAR(0.0, plane->Distance(vrex::Point3D(focal[0], focal[1], focal[2])), 1e-6);
  EXPECT_NEAR(planeCentre[0], focal[0], 1e-6);
  EXPECT_TRUE(camera->GetParallelProjection());
  EXPECT_EQ(1, scheduler.Turn());
  EXPECT_EQ(4, axialRenders.count);
  EXPECT_EQ(1u, axial.renderer->GetMapperProps().size());

  // Bounding objects: the head alone gives a geometry on the world axes
  // around it; with a point far outside, an axis-aligned box around both.
  navigation->GetSlice()->SetPos(0);
  ASSERT_TRUE(manager->InitializeViewsByBoundingObjects(storage));
  EXPECT_EQ(alignedSlices, navigation->GetSlice()->GetSteps());
  EXPECT_EQ(navigation->GetSlice()->GetSteps() / 2, navigation->GetSlice()->GetPos());
  auto far = vrex::PointSet::New();
  far->InsertPoint(0, vrex::Point3D(400, -300, 250));
  vrex::DataNode::Pointer farNode = AddNode(storage, far, "far");
  vrex::TimeGeometry::Pointer bounding = vrex::RenderingManager::ComputeBoundingGeometry(storage);
  ASSERT_TRUE(bounding.IsNotNull());
  EXPECT_TRUE(bounding->GetGeometryForTimeStep(0)->IsInside(vrex::Point3D(400, -300, 250)));
  EXPECT_TRUE(bounding->GetGeometryForTimeStep(0)->IsInside(image->GetGeometry()->GetCornerPoint(3)));
  farNode->SetBoolProperty("includeInBoundingBox", false);
  EXPECT_FALSE(vrex::RenderingManager::ComputeBoundingGeometry(storage)->GetGeometryForTimeStep(0)->IsInside(
    vrex::Point3D(400, -300, 250)));
  storage->Remove(farNode);
  EXPECT_FALSE(manager->InitializeViewsByBoundingObjects(vrex::StandaloneDataStorage::New()));
  scheduler.Turn();
  const int rendered = axialRenders.count;

  // A node removed while a request waits is simply no longer drawn.
  manager->RequestUpdate(axial.window.GetRenderWindow());
  storage->Remove(headNode);
  scheduler.Turn();
  EXPECT_EQ(rendered + 1, axialRenders.count);
  EXPECT_TRUE(axial.renderer->GetMapperProps().empty());

  // A removed window is never rendered again, also with a request pending.
  manager->RequestUpdateAll();
  manager->RemoveRenderWindow(axial.window.GetRenderWindow());
  scheduler.Turn();
  const int volumeRendered = volumeRenders.count;
  manager->ForceImmediateUpdateAll();
  EXPECT_EQ(rendered + 1, axialRenders.count);
  EXPECT_EQ(volumeRendered + 1, volumeRenders.count);

  manager->RemoveRenderWindow(volume.window.GetRenderWindow());
  manager->SetScheduler({});
  manager->SetDataStorage(nullptr);
  EXPECT_TRUE(manager->GetAllRegisteredRenderWindows().empty());
}

// What the mappers draw changes with the nodes' properties and with the
// nodes in the storage: each such change requests the windows that show the
// storage, once per event-loop turn however many changes it holds, and a
// mapper that changes its own node while drawing requests nothing more.
TEST(vrexRenderWindow, NodeChangesRequestTheWindowsOfTheirStorageOncePerTurn)
{
  const ByteVolume::Pointer head = Head();
  auto storage = vrex::StandaloneDataStorage::New();
  vrex::Image::Pointer image = vrex::test::ToVrex(head.GetPointer());
  vrex::DataNode::Pointer headNode = AddNode(storage, image, "head");
  vrex::RenderingManager* manager = vrex::RenderingManager::GetInstance();
  TestScheduler scheduler;
  manager->SetScheduler([&scheduler](vrex::RenderingManager::Task task) { scheduler.queue.push_back(task); });
  manager->SetDataStorage(storage);
  View axial("axial", vrex::BaseRenderer::Standard2D, nullptr);
  View other("other", vrex::BaseRenderer::Standard2D, vrex::StandaloneDataStorage::New());
  manager->AddRenderWindow(axial.window.GetRenderWindow(), axial.renderer);
  manager->AddRenderWindow(other.window.GetRenderWindow(), other.renderer);
  ASSERT_TRUE(manager->InitializeViews(image->GetTimeGeometry()));
  scheduler.Turn();
  RenderCounter axialRenders(axial.window.GetRenderWindow());
  RenderCounter otherRenders(other.window.GetRenderWindow());
  ASSERT_EQ(1u, axial.renderer->GetMapperProps().size());

  const std::vector<std::pair<std::string, std::function<void()>>> changes = {
    { "visibility", [&] { headNode->SetVisibility(false); } },
    { "visibility back", [&] { headNode->SetVisibility(true); } },
    { "opacity", [&] { headNode->SetOpacity(0.5f); } },
    { "colour", [&] { headNode->SetColor(1.0f, 0.0f, 0.0f); } },
    { "level window", [&] { headNode->SetLevelWindow(vrex::LevelWindow(50, 20)); } },
    { "layer", [&] { headNode->SetIntProperty("layer", 2); } },
    { "node added", [&] { AddNode(storage, vrex::PointSet::New(), "points"); } },
    { "node removed", [&] { storage->Remove(storage->GetNamedNode("points")); } },
    { "five changes", [&] {
        for (int i = 0; i < 5; ++i)
          headNode->SetOpacity(0.1f * i);
      } } };
  for (const auto& [what, change] : changes)
  {
    SCOPED_TRACE(what);
    const int before = axialRenders.count;
    change();
    EXPECT_TRUE(manager->IsUpdatePending(axial.window.GetRenderWindow()));
    EXPECT_FALSE(manager->IsUpdatePending(other.window.GetRenderWindow()));
    EXPECT_EQ(before, axialRenders.count);
    EXPECT_EQ(1, scheduler.Turn());
    EXPECT_EQ(before + 1, axialRenders.count);
    EXPECT_EQ(0, scheduler.Turn());
  }
  headNode->SetVisibility(false);
  scheduler.Turn();
  EXPECT_TRUE(axial.renderer->GetMapperProps().empty());
  EXPECT_EQ(0, otherRenders.count);

  // A mapper that changes its node while it draws.
  auto touched = AddNode(storage, vrex::PointSet::New(), "touched");
  touched->SetMapper(vrex::BaseRenderer::Standard2D, TouchingMapper::New());
  scheduler.Turn();
  int drawn = 0;
  EXPECT_TRUE(touched->GetIntProperty("drawn", drawn));
  EXPECT_EQ(0, scheduler.Turn());
  EXPECT_FALSE(manager->IsUpdatePending(axial.window.GetRenderWindow()));

  manager->RemoveRenderWindow(axial.window.GetRenderWindow());
  manager->RemoveRenderWindow(other.window.GetRenderWindow());
  manager->SetScheduler({});
  manager->SetDataStorage(nullptr);
}

// Frames 3.7 ms apart from 0, as a file gives them (44 frames of 2x2x2
// shorts): selecting any step shows that frame in a 2D window. Rounding once
// put the start of some steps just below the step, and selecting such a step
// drew the frame before it. The file's frames are all zero; the copy drawn
// here keeps its header and gives frame s the value s, so that each frame
// can be told from its neighbours.
TEST(vrexRenderWindow, EveryFrameOfAFortyFourFrameSeriesIsDrawnWhenItsStepIsSelected)
{
  const std::string finding = VREX_FUZZ_IMAGE_DIR "/proportional_step_start_maps_to_previous_step_3.7ms_44_frames.mha";
  const std::string file = "frames44.mha";
  {
    std::ifstream in(finding, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    const std::string text = content.str();
    const std::string dataStart = "ElementDataFile = LOCAL\n";
    const std::size_t header = text.find(dataStart);
    ASSERT_NE(std::string::npos, header);
    std::ofstream out(file, std::ios::binary);
    out << text.substr(0, header + dataStart.size());
    for (short frame = 0; frame < 44; ++frame)
      for (int voxel = 0; voxel < 8; ++voxel)
      {
        const char bytes[2] = { static_cast<char>(frame & 0xff), static_cast<char>(frame >> 8) }; // little-endian
        out.write(bytes, 2);
      }
  }
  std::vector<vrex::BaseData::Pointer> loaded = vrex::IOUtil::Load(file);
  ASSERT_EQ(1u, loaded.size());
  auto* image = dynamic_cast<vrex::Image*>(loaded.front().GetPointer());
  ASSERT_NE(nullptr, image);
  ASSERT_EQ(44u, image->GetTimeSteps());

  // The reference: ITK's reading of the file, one frame extracted at a time
  // and windowed to the node's level window.
  using Series = itk::Image<short, 4>;
  using Frame = itk::Image<short, 3>;
  auto reader = itk::ImageFileReader<Series>::New();
  reader->SetFileName(file);
  reader->Update();
  const Series::RegionType whole = reader->GetOutput()->GetLargestPossibleRegion();
  ASSERT_EQ(44u, whole.GetSize()[3]);

  auto storage = vrex::StandaloneDataStorage::New();
  vrex::DataNode::Pointer node = AddNode(storage, image, "frames");
  vrex::LevelWindow levelWindow;
  levelWindow.SetWindowBounds(0.0, 43.0);
  node->SetLevelWindow(levelWindow);

  vrex::RenderingManager* manager = vrex::RenderingManager::GetInstance();
  manager->SetScheduler({});
  manager->SetDataStorage(storage);
  View axial("axial", vrex::BaseRenderer::Standard2D, nullptr);
  manager->AddRenderWindow(axial.window.GetRenderWindow(), axial.renderer);
  ASSERT_TRUE(manager->InitializeViews(image->GetTimeGeometry()));
  const unsigned int slice = axial.Slice();
  vrex::TimeNavigationController* time = manager->GetTimeNavigationController();
  for (unsigned int step = 0; step < 44; ++step)
  {
    SCOPED_TRACE("step " + std::to_string(step));
    time->SetSelectedTimeStep(step);
    EXPECT_EQ(step, time->GetSelectedTimeStep());
    EXPECT_EQ(step, axial.renderer->GetTimeStep(image));

    Series::RegionType region = whole;
    region.SetIndex(3, step);
    region.SetSize(3, 0);
    auto extract = itk::ExtractImageFilter<Series, Frame>::New();
    extract->SetInput(reader->GetOutput());
    extract->SetExtractionRegion(region);
    extract->SetDirectionCollapseToSubmatrix();
    auto window = itk::IntensityWindowingImageFilter<Frame, ByteVolume>::New();
    window->SetInput(extract->GetOutput());
    window->SetWindowMinimum(0);
    window->SetWindowMaximum(43);
    window->SetOutputMinimum(0);
    window->SetOutputMaximum(255);
    window->Update();
    const ByteVolume* reference = window->GetOutput();

    axial.Draw("frames44");
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i)
        ExpectGreyAt(axial, reference, i, j, static_cast<int>(slice), "frame");
  }
  manager->RemoveRenderWindow(axial.window.GetRenderWindow());
  manager->SetDataStorage(nullptr);
}

// The test pattern of the pixel-type table: voxel (i, j, k) of a 7 x 6 x 3
// lattice (unit spacing, origin 0; 2D files keep k = 0) holds
// offset + 9 i + 4 j + k in its first component; colour files hold
// scale * (30 i, 40 j, 255 - 30 i) with the alpha scale * 0 in column 2,
// scale * 128 in column 3 and scale * 255 elsewhere.
constexpr int PatternX = 7, PatternY = 6, PatternZ = 3;

double PatternValue(double offset, int i, int j, int k)
{
  return offset + 9.0 * i + 4.0 * j + k;
}

std::array<double, 4> PatternColour(double scale, int i, int j)
{
  return { scale * 30 * i, scale * 40 * j, scale * (255 - 30 * i), scale * (i == 2 ? 0 : (i == 3 ? 128 : 255)) };
}

template <class TImage>
typename TImage::Pointer PatternImage()
{
  auto image = TImage::New();
  typename TImage::SizeType size;
  size.Fill(1);
  size[0] = PatternX;
  size[1] = PatternY;
  if (TImage::ImageDimension > 2)
    size[2] = PatternZ;
  if (TImage::ImageDimension > 3)
    size[3] = 2;
  image->SetRegions(size);
  image->Allocate();
  return image;
}

template <class T, unsigned int D = 3>
void WriteScalars(const std::string& file, double offset)
{
  using ImageType = itk::Image<T, D>;
  auto image = PatternImage<ImageType>();
  for (itk::ImageRegionIteratorWithIndex<ImageType> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    const auto& index = it.GetIndex();
    // A later time step is brighter (it is not the one drawn).
    const double later = D > 3 ? 100.0 * index[D - 1] : 0.0;
    it.Set(static_cast<T>(PatternValue(offset, index[0], index[1], D > 2 ? index[2] : 0) + later));
  }
  auto writer = itk::ImageFileWriter<ImageType>::New();
  writer->SetInput(image);
  writer->SetFileName(file);
  writer->Update();
}

template <class TPixel, unsigned int D>
void WriteColours(const std::string& file, double scale)
{
  using ImageType = itk::Image<TPixel, D>;
  auto image = PatternImage<ImageType>();
  for (itk::ImageRegionIteratorWithIndex<ImageType> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    const std::array<double, 4> colour = PatternColour(scale, it.GetIndex()[0], it.GetIndex()[1]);
    TPixel pixel;
    for (unsigned int c = 0; c < TPixel::Length; ++c)
      pixel[c] = static_cast<typename TPixel::ComponentType>(colour[c]);
    it.Set(pixel);
  }
  auto writer = itk::ImageFileWriter<ImageType>::New();
  writer->SetInput(image);
  writer->SetFileName(file);
  writer->Update();
}

// Vectors: the pattern in component 0, noise in the others.
void WriteVectors(const std::string& file, double offset)
{
  using ImageType = itk::Image<itk::Vector<float, 3>, 3>;
  auto image = PatternImage<ImageType>();
  for (itk::ImageRegionIteratorWithIndex<ImageType> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    const auto& index = it.GetIndex();
    itk::Vector<float, 3> vector;
    vector[0] = static_cast<float>(PatternValue(offset, index[0], index[1], index[2]));
    vector[1] = static_cast<float>(-1000 * index[0]);
    vector[2] = static_cast<float>(5000 * index[1]);
    it.Set(vector);
  }
  auto writer = itk::ImageFileWriter<ImageType>::New();
  writer->SetInput(image);
  writer->SetFileName(file);
  writer->Update();
}

struct PixelTypeCase
{
  std::string file;
  std::function<void(const std::string&)> write;
  itk::IOComponentEnum component;
  // Scalars: the pattern's offset; colour: its scale.
  double offset;
  bool colour;
};

void PrintTo(const PixelTypeCase& c, std::ostream* out)
{
  *out << c.file;
}

class vrexRenderWindowPixelTypes : public ::testing::TestWithParam<PixelTypeCase>
{
};

// Every pixel type the readers give is drawn, in a 2D window and in a 3D
// window through that window's plane: scalars and vectors (component 0)
// through the grey window over the pattern's range, colour pixels in their
// colours (8-bit ones from the start window 0 to 255, 16-bit ones from their
// own range). 64-bit integers, which VTK's reslice cannot take, among them;
// the image keeps the file's values and type.
TEST_P(vrexRenderWindowPixelTypes, EveryPixelTypeIsDrawnIn2DAnd3DWindows)
{
  const PixelTypeCase& c = GetParam();
  ASSERT_NO_THROW(c.write(c.file));
  std::vector<vrex::BaseData::Pointer> loaded;
  ASSERT_NO_THROW(loaded = vrex::IOUtil::Load(c.file));
  ASSERT_EQ(1u, loaded.size());
  auto* image = dynamic_cast<vrex::Image*>(loaded.front().GetPointer());
  ASSERT_NE(nullptr, image);
  ASSERT_EQ(c.component, image->GetPixelType(0).GetComponentType()) << image->GetPixelType(0).GetTypeAsString();
  const bool flat = image->GetDimension() == 2;
  const int k = flat ? 0 : 1;

  std::vector<std::string> reports;
  vrex::platform::Diagnostics::SetSink(
    [&reports](vrex::platform::Diagnostics::Level, const std::string& text) { reports.push_back(text); });
  auto storage = vrex::StandaloneDataStorage::New();
  vrex::DataNode::Pointer node = AddNode(storage, image, "pattern");
  vrex::LevelWindow levelWindow;
  ASSERT_TRUE(node->GetLevelWindow(levelWindow));
  double lower = c.offset, upper = PatternValue(c.offset, PatternX - 1, PatternY - 1, flat ? 0 : PatternZ - 1);
  if (c.colour)
  {
    // The start window: the byte range, or the 16-bit values' own range.
    lower = 0;
    upper = c.offset == 1 ? 255 : 255 * c.offset;
    EXPECT_EQ(lower, levelWindow.GetLowerWindowBound());
    EXPECT_EQ(upper, levelWindow.GetUpperWindowBound());
  }
  else
  {
    levelWindow.SetWindowBounds(lower, upper);
    node->SetLevelWindow(levelWindow);
  }
  const auto expected = [&](int i, int j) {
    const auto window = [&](double v) { return std::min(255.0, std::max(0.0, 255 * (v - lower) / (upper - lower))); };
    if (!c.colour)
    {
      const int grey = static_cast<int>(std::lround(window(PatternValue(c.offset, i, j, k))));
      return Pixel{ grey, grey, grey };
    }
    const std::array<double, 4> colour = PatternColour(c.offset, i, j);
    const double alpha = image->GetPixelType(0).GetNumberOfComponents() == 4 ? window(colour[3]) / 255 : 1.0;
    return Pixel{ static_cast<int>(std::lround(window(colour[0]) * alpha)),
                  static_cast<int>(std::lround(window(colour[1]) * alpha)),
                  static_cast<int>(std::lround(window(colour[2]) * alpha)) };
  };

  View axial("axial", vrex::BaseRenderer::Standard2D, storage);
  axial.StepThrough(image);
  ASSERT_EQ(static_cast<unsigned int>(k), axial.Slice());
  axial.Draw("pixel-type-2d-" + c.file);
  View volume("3d", vrex::BaseRenderer::Standard3D, storage);
  TestRenderWindow::FitParallelCamera(volume.renderer->GetVtkRenderer(), image->GetGeometry(), 1.1);
  vrex::RenderingManager* manager = vrex::RenderingManager::GetInstance();
  manager->AddRenderWindow(axial.window.GetRenderWindow(), axial.renderer);
  volume.Draw("pixel-type-3d-" + c.file);
  manager->RemoveRenderWindow(axial.window.GetRenderWindow());
  vrex::platform::Diagnostics::SetSink({});
  EXPECT_TRUE(reports.empty()) << reports.front();

  // Inner voxels: the 3D window's outline runs along the border ones.
  for (int j = 1; j < PatternY - 1; ++j)
    for (int i = 1; i < PatternX - 1; ++i)
    {
      const vrex::Point3D world(i, j, k);
      EXPECT_LE(axial.At(world).Distance(expected(i, j)), 1)
        << "2D, voxel (" << i << ", " << j << "): " << axial.At(world) << " instead of " << expected(i, j);
      EXPECT_LE(volume.At(world).Distance(expected(i, j)), 1)
        << "3D, voxel (" << i << ", " << j << "): " << volume.At(world) << " instead of " << expected(i, j);
    }

  // The image still holds the file's values.
  EXPECT_EQ(c.component, image->GetPixelType(0).GetComponentType());
  if (c.component == itk::IOComponentEnum::LONGLONG || c.component == itk::IOComponentEnum::LONG)
  {
    const vrex::ImageReadAccessor pixels(image);
    const auto* values = static_cast<const std::int64_t*>(pixels.GetData());
    EXPECT_EQ(static_cast<std::int64_t>(PatternValue(c.offset, 5, 4, 0)), values[5 + PatternX * 4]);
  }
}

// Offsets beyond 32 bits for the 64-bit integers, so that only a copy of
// their own width (or a double one) keeps the pattern apart.
const double Beyond32Bits = 1099511627776.0; // 2^40
INSTANTIATE_TEST_SUITE_P(
  EveryPixelType,
  vrexRenderWindowPixelTypes,
  ::testing::Values(
    PixelTypeCase{ "uchar.nrrd", [](const std::string& f) { WriteScalars<unsigned char>(f, 20); },
                   itk::IOComponentEnum::UCHAR, 20, false },
    PixelTypeCase{ "char.nrrd", [](const std::string& f) { WriteScalars<signed char>(f, -60); },
                   itk::IOComponentEnum::CHAR, -60, false },
    PixelTypeCase{ "ushort.nrrd", [](const std::string& f) { WriteScalars<unsigned short>(f, 30000); },
                   itk::IOComponentEnum::USHORT, 30000, false },
    PixelTypeCase{ "short.mha", [](const std::string& f) { WriteScalars<short>(f, -1000); },
                   itk::IOComponentEnum::SHORT, -1000, false },
    PixelTypeCase{ "uint.nrrd", [](const std::string& f) { WriteScalars<unsigned int>(f, 3e9); },
                   itk::IOComponentEnum::UINT, 3e9, false },
    PixelTypeCase{ "int.nii.gz", [](const std::string& f) { WriteScalars<int>(f, -2e9); }, itk::IOComponentEnum::INT,
                   -2e9, false },
    PixelTypeCase{ "longlong.nrrd", [](const std::string& f) { WriteScalars<long long>(f, -Beyond32Bits); },
                   itk::IOComponentEnum::LONGLONG, -Beyond32Bits, false },
    PixelTypeCase{ "ulonglong.nrrd",
                   [](const std::string& f) { WriteScalars<unsigned long long>(f, 64 * Beyond32Bits); },
                   itk::IOComponentEnum::ULONGLONG, 64 * Beyond32Bits, false },
    PixelTypeCase{ "longlong.mha", [](const std::string& f) { WriteScalars<long long>(f, Beyond32Bits); },
                   itk::IOComponentEnum::LONGLONG, Beyond32Bits, false },
    // NIfTI's 64-bit integers come as ITK's long types.
    PixelTypeCase{ "longlong.nii", [](const std::string& f) { WriteScalars<long long>(f, Beyond32Bits); },
                   itk::IOComponentEnum::LONG, Beyond32Bits, false },
    PixelTypeCase{ "ulonglong-4d.nii.gz",
                   [](const std::string& f) { WriteScalars<unsigned long long, 4>(f, Beyond32Bits); },
                   itk::IOComponentEnum::ULONG, Beyond32Bits, false },
    PixelTypeCase{ "float.nrrd", [](const std::string& f) { WriteScalars<float>(f, -0.5); },
                   itk::IOComponentEnum::FLOAT, -0.5, false },
    PixelTypeCase{ "double.mha", [](const std::string& f) { WriteScalars<double>(f, 1e12); },
                   itk::IOComponentEnum::DOUBLE, 1e12, false },
    PixelTypeCase{ "vector.nrrd", [](const std::string& f) { WriteVectors(f, 7); }, itk::IOComponentEnum::FLOAT, 7,
                   false },
    PixelTypeCase{ "rgb.png", [](const std::string& f) { WriteColours<itk::RGBPixel<unsigned char>, 2>(f, 1); },
                   itk::IOComponentEnum::UCHAR, 1, true },
    PixelTypeCase{ "rgba.png", [](const std::string& f) { WriteColours<itk::RGBAPixel<unsigned char>, 2>(f, 1); },
                   itk::IOComponentEnum::UCHAR, 1, true },
    PixelTypeCase{ "rgb16.png", [](const std::string& f) { WriteColours<itk::RGBPixel<unsigned short>, 2>(f, 200); },
                   itk::IOComponentEnum::USHORT, 200, true },
    PixelTypeCase{ "rgba16.png",
                   [](const std::string& f) { WriteColours<itk::RGBAPixel<unsigned short>, 2>(f, 200); },
                   itk::IOComponentEnum::USHORT, 200, true },
    PixelTypeCase{ "rgb24.nii", [](const std::string& f) { WriteColours<itk::RGBPixel<unsigned char>, 3>(f, 1); },
                   itk::IOComponentEnum::UCHAR, 1, true }),
  [](const ::testing::TestParamInfo<PixelTypeCase>& info) {
    std::string name = info.param.file;
    for (char& ch : name)
      if (!std::isalnum(static_cast<unsigned char>(ch)))
        ch = '_';
    return name;
  });
} // namespace
