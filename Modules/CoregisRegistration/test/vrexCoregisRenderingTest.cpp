// Registration and evaluation nodes drawn through the platform's render loop
// in real 2D and 3D windows on the virtual display. The expected line
// positions are the lattice moved by the translation, computed here and
// projected with VTK's world-to-display conversion; the expected evaluation
// colours are computed with ITK's own filters.
#include "vrexIdentityRegistration.h"
#include "vrexRegEvalPropertyTags.h"
#include "vrexRegEvalStyleProperty.h"
#include "vrexRegEvalWipeStyleProperty.h"
#include "vrexRegEvaluationMapper2D.h"
#include "vrexRegEvaluationObject.h"
#include "vrexRegistrationWrapperMapper2D.h"
#include "vrexRegistrationWrapperMapper3D.h"
#include "vrexRegVisTestSupport.h"

#include <vrexBaseRenderer.h>
#include <vrexGenericProperty.h>
#include <vrexGeometry3D.h>
#include <vrexImageCast.h>
#include <vrexLevelWindowProperty.h>
#include <vrexPlaneGeometry.h>
#include <vrexStandaloneDataStorage.h>
#include <vrexTestRenderWindow.h>

#include <itkExtractImageFilter.h>
#include <itkGradientMagnitudeImageFilter.h>
#include <itkImageFileReader.h>
#include <itkIntensityWindowingImageFilter.h>
#include <itkResampleImageFilter.h>
#include <itkTranslationTransform.h>

#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

using namespace vrex;
using vrex::testing::Pixel;
using vrex::testing::RegistrationNode;
using vrex::testing::RegVisKeys;
using vrex::testing::TestRenderWindow;
using vrex::testing::TranslationRegistration;

namespace
{
  const Vector3D Shift(1.0, 2.0, 2.0);
  const Pixel White{ 255, 255, 255 };
  const Pixel Green{ 0, 255, 0 };
  const Pixel Magenta{ 255, 0, 255 };
  const Pixel Black{ 0, 0, 0 };

  // A window, its renderer and a storage with one registration node.
  struct RegistrationView
  {
    RegistrationView(MapperSlotId slot, const RegVisKeys& keys)
      : window(256, 256)
      , renderer(BaseRenderer::New(slot == BaseRenderer::Standard2D ? "axial" : "3d", window.GetRenderWindow()))
      , storage(StandaloneDataStorage::New())
      , node(RegistrationNode(TranslationRegistration(Shift[0], Shift[1], Shift[2]), keys))
    {
      renderer->SetMapperID(slot);
      renderer->SetDataStorage(storage);
      // The mappers come from the module's object factory.
      storage->Add(node);
    }

    void Draw(const std::string& name)
    {
      renderer->Render();
      window.CaptureWithoutRender(name);
    }

    // The pixel near the world point that is closest to the expected colour.
    Pixel Near(const Point3D& world, const Pixel& expected) const
    {
      return window.GetClosestPixelAround(renderer->GetVtkRenderer(), world, expected);
    }
    Pixel At(const Point3D& world) const { return window.GetPixelAt(renderer->GetVtkRenderer(), world); }

    TestRenderWindow window;
    BaseRenderer::Pointer renderer;
    StandaloneDataStorage::Pointer storage;
    DataNode::Pointer node;
  };

  // Looks along z at the box [-2, 14]^3 that holds both lattices.
  void LookAlongZ(vtkRenderer* renderer)
  {
    auto box = Geometry3D::New();
    const ScalarType bounds[6] = { 0, 16, 0, 16, 0, 16 };
    box->SetBounds(bounds);
    box->SetOrigin(Point3D(-2.0, -2.0, -2.0));
    TestRenderWindow::FitParallelCamera(renderer, box);
  }
} // namespace

// The 10 mm lattice of 5 mm spacing from the origin (0, 5, 10 per axis;
// lines start at the first two positions of each axis), moved by (1, 2, 2):
// x lines at y = 2, 7, y lines at x = 1, 6 in the uni colour (or the colour
// of magnitude 3), the start grid on 0 and 5.
TEST(vrexCoregisRendering, GridIn3DWindowFollowsTheTranslation)
{
  {
    // The node's mappers are the registration mappers of the module's factory.
    RegistrationView view(BaseRenderer::Standard3D, RegVisKeys());
    ASSERT_NE(nullptr, view.node->GetMapper(BaseRenderer::Standard2D));
    EXPECT_STREQ("VREXRegistrationWrapperMapper2D", view.node->GetMapper(BaseRenderer::Standard2D)->GetNameOfClass());
    EXPECT_STREQ("VREXRegistrationWrapperMapper3D", view.node->GetMapper(BaseRenderer::Standard3D)->GetNameOfClass());
  }
  struct Case
  {
    const char* name;
    unsigned int colorStyle;
    Pixel moved;
  };
  for (const Case& c : { Case{ "regvis-grid-3d", 0, White }, Case{ "regvis-grid-3d-magnitude", 1, Magenta } })
  {
    SCOPED_TRACE(c.name);
    RegVisKeys keys;
    keys.colorStyle = c.colorStyle;
    RegistrationView view(BaseRenderer::Standard3D, keys);
    // Magnitude 3 (the length of the translation) gets its own colour.
    view.node->SetDoubleProperty(nodeProp_RegVisColor3Magnitude, 3.0);
    view.node->SetDoubleProperty(nodeProp_RegVisColor4Magnitude, 4.0);
    view.node->SetColor(1.0f, 0.0f, 1.0f, nullptr, nodeProp_RegVisColor3Value);
    LookAlongZ(view.renderer->GetVtkRenderer());
    view.Draw(c.name);

    for (double y : { 0.0, 5.0 })
    {
      const Point3D moved(3.5 + Shift[0], y + Shift[1], 5.0 + Shift[2]);
      EXPECT_EQ(c.moved, view.Near(moved, c.moved)) << "moved x line at y = " << moved[1];
      const Point3D start(3.5, y, 5.0);
      EXPECT_EQ(Green, view.Near(start, Green)) << "start x line at y = " << y;
    }
    for (double x : { 0.0, 5.0 })
    {
      const Point3D moved(x + Shift[0], 8.5 + Shift[1], 0.0 + Shift[2]);
      EXPECT_EQ(c.moved, view.Near(moved, c.moved)) << "moved y line at x = " << moved[0];
      EXPECT_EQ(Green, view.Near(Point3D(x, 8.5, 0.0), Green)) << "start y line at x = " << x;
    }
    // Midway between lines of both grids.
    for (const Point3D& between : { Point3D(3.0, 3.5, 5.0), Point3D(8.2, 8.7, 5.0), Point3D(3.0, 9.6, 5.0) })
      EXPECT_EQ(Black, view.At(between)) << between;
  }
}

// In an axial window the 2D lattice spans the plane with the FOV spacing:
// lines at 0, 5, ..., 20 of the plane moved by (1, 2) in the plane (and 2
// along the normal).
TEST(vrexCoregisRendering, GridIn2DWindowFollowsTheTranslation)
{
  RegistrationView view(BaseRenderer::Standard2D, RegVisKeys());
  auto reference = Geometry3D::New();
  const ScalarType bounds[6] = { 0, 20, 0, 20, 0, 20 };
  reference->SetBounds(bounds);
  auto plane = PlaneGeometry::New();
  plane->InitializeStandardPlane(reference, PlaneGeometry::Axial, 4.0);
  view.renderer->SetCurrentWorldPlaneGeometry(plane);
  auto box = Geometry3D::New();
  const ScalarType planeBox[6] = { 0, 26, 0, 26, 0, 1 };
  box->SetBounds(planeBox);
  box->SetOrigin(Point3D(-3.0, -3.0, 4.0));
  TestRenderWindow::FitParallelCamera(view.renderer->GetVtkRenderer(), box);
  view.Draw("regvis-grid-2d");

  const double z = 4.0;
  for (double y : { 0.0, 5.0, 10.0, 15.0 })
  {
    const Point3D moved(2.5 + Shift[0], y + Shift[1], z + Shift[2]);
    EXPECT_EQ(White, view.Near(moved, White)) << "moved x line at y = " << moved[1];
    EXPECT_EQ(Green, view.Near(Point3D(2.5, y, z), Green)) << "start x line at y = " << y;
  }
  for (double x : { 0.0, 5.0, 10.0, 15.0 })
  {
    const Point3D moved(x + Shift[0], 13.5 + Shift[1], z + Shift[2]);
    EXPECT_EQ(White, view.Near(moved, White)) << "moved y line at x = " << moved[0];
    EXPECT_EQ(Green, view.Near(Point3D(x, 13.5, z), Green)) << "start y line at x = " << x;
  }
  for (const Point3D& between : { Point3D(3.0, 3.5, z), Point3D(13.2, 8.7, z) })
    EXPECT_EQ(Black, view.At(between)) << between;
}

// Glyphs: an arrow from each of the 8 lattice points (0 and 5 per axis)
// along (1, 2, 2), as long as the translation.
TEST(vrexCoregisRendering, GlyphsPointAlongTheTranslation)
{
  RegVisKeys keys;
  keys.grid = false;
  keys.glyph = true;
  keys.showStart = false;
  RegistrationView view(BaseRenderer::Standard3D, keys);
  LookAlongZ(view.renderer->GetVtkRenderer());
  view.Draw("regvis-glyphs-3d");
  for (double x : { 0.0, 5.0 })
    for (double y : { 0.0, 5.0 })
    {
      const Point3D start(x, y, 5.0);
      const Pixel ahead = view.At(start + Shift * 0.4);
      EXPECT_GT(ahead.r + ahead.g + ahead.b, 90) << "along the arrow from " << start << ": " << ahead;
      EXPECT_EQ(Black, view.At(start - Shift * 0.4)) << "behind the arrow from " << start;
      EXPECT_EQ(Black, view.At(start + Vector3D(-Shift[1], Shift[0], 0.0) * 0.4)) << "beside the arrow from " << start;
    }
}

// ------------------------------------------------------------ evaluation

namespace
{
  using Volume = itk::Image<unsigned char, 3>;
  using Plane = itk::Image<unsigned char, 2>;
  using FloatPlane = itk::Image<float, 2>;

  constexpr const char* HeadPath = "/usr/share/mricron/templates/ch2.nii.gz";
  // The moving image is the target moved by (2, 1, 0) voxels.
  const int ShiftVoxels[3] = { 2, 1, 0 };

  // The Colin27 head at 4 mm.
  Volume::Pointer ReadHead()
  {
    auto reader = itk::ImageFileReader<Volume>::New();
    reader->SetFileName(HeadPath);
    reader->Update();
    Volume::Pointer image = reader->GetOutput();
    auto resampler = itk::ResampleImageFilter<Volume, Volume>::New();
    Volume::SizeType size;
    Volume::SpacingType spacing;
    for (unsigned int d = 0; d < 3; ++d)
    {
      spacing[d] = 4.0;
      size[d] = static_cast<itk::SizeValueType>(image->GetLargestPossibleRegion().GetSize()[d] * image->GetSpacing()[d] / 4.0);
    }
    resampler->SetInput(image);
    resampler->SetSize(size);
    resampler->SetOutputSpacing(spacing);
    resampler->SetOutputOrigin(image->GetOrigin());
    resampler->SetOutputDirection(image->GetDirection());
    resampler->Update();
    return resampler->GetOutput();
  }

  // Windowing of a node's level window as ITK does it (0..255).
  template <class TImage>
  typename TImage::Pointer Window(const TImage* image, double lower, double upper)
  {
    auto window = itk::IntensityWindowingImageFilter<TImage, TImage>::New();
    window->SetInput(image);
    window->SetWindowMinimum(lower);
    window->SetWindowMaximum(upper);
    window->SetOutputMinimum(0);
    window->SetOutputMaximum(255);
    window->Update();
    return window->GetOutput();
  }

  // The head, its shifted copy, the evaluation node in an axial 2D window.
  struct EvaluationView
  {
    EvaluationView(bool translation, double movingLower = 0.0, double movingUpper = 255.0)
      : window(256, 256)
      , renderer(BaseRenderer::New("axial", window.GetRenderWindow()))
      , storage(StandaloneDataStorage::New())
      , target(ReadHead())
      , movingLower(movingLower)
      , movingUpper(movingUpper)
    {
      auto origin = target->GetOrigin();
      for (unsigned int d = 0; d < 3; ++d)
        origin[d] += ShiftVoxels[d] * target->GetSpacing()[d];
      moving = Volume::New();
      moving->SetRegions(target->GetLargestPossibleRegion());
      moving->SetSpacing(target->GetSpacing());
      moving->SetDirection(target->GetDirection());
      moving->SetOrigin(origin);
      moving->Allocate();
      std::copy(target->GetBufferPointer(),
                target->GetBufferPointer() + target->GetLargestPossibleRegion().GetNumberOfPixels(),
                moving->GetBufferPointer());
      offset.Fill(0.0);
      for (unsigned int d = 0; d < 3; ++d)
        offset[d] = ShiftVoxels[d] * target->GetSpacing()[d];

      targetNode = ImageNode(ImportItkImage(target.GetPointer()), 0.0, 255.0);
      movingNode = ImageNode(ImportItkImage(moving.GetPointer()), movingLower, movingUpper);
      auto object = RegEvaluationObject::New();
      object->SetTargetNode(targetNode);
      object->SetMovingNode(movingNode);
      // Mapping the moving image onto the target asks, for each target
      // point p, for the moving point p + offset: the registration's inverse
      // kernel. A translation by -offset has exactly that inverse.
      object->SetRegistration(translation ? CRGRegistrationWrapper::New(vrex::testing::TranslationRegistration(
                                              -offset[0], -offset[1], -offset[2]))
                                          : GenerateIdentityRegistration3D());
      node = DataNode::New();
      node->SetName("evaluation");
      node->SetData(object);
      RegEvaluationMapper2D::SetDefaultProperties(node);
      storage->Add(node);
      renderer->SetDataStorage(storage);
      renderer->SetMapperID(BaseRenderer::Standard2D);
      SetSlice(Slice);
    }

    // Every voxel opaque, so that checkerboard and wipe show their colours
    // as they are rather than blended with the black background.
    static DataNode::Pointer ImageNode(Image* image, double lower, double upper)
    {
      auto imageNode = DataNode::New();
      imageNode->SetData(image);
      LevelWindow levelWindow;
      levelWindow.SetWindowBounds(lower, upper);
      imageNode->SetProperty("levelwindow", LevelWindowProperty::New(levelWindow));
      LevelWindow opacity;
      opacity.SetWindowBounds(-2.0, -1.0);
      imageNode->SetProperty("opaclevelwindow", LevelWindowProperty::New(opacity));
      return imageNode;
    }

    void SetSlice(double z)
    {
      auto plane = PlaneGeometry::New();
      plane->InitializeStandardPlane(targetNode->GetData()->GetGeometry(), PlaneGeometry::Axial, z);
      renderer->SetCurrentWorldPlaneGeometry(plane);
      renderer->ResetCamera();
    }

    void Draw(const std::string& name)
    {
      renderer->Render();
      window.CaptureWithoutRender(name);
    }

    // ITK's target slice and moving image on the slice grid, each windowed
    // by its node's level window.
    void Expectations(Plane::Pointer& targetSlice, Plane::Pointer& movingSlice) const
    {
      auto extract = itk::ExtractImageFilter<Volume, Plane>::New();
      Volume::RegionType region = target->GetLargestPossibleRegion();
      region.SetIndex(2, Slice);
      region.SetSize(2, 0);
      extract->SetExtractionRegion(region);
      extract->SetInput(target);
      extract->SetDirectionCollapseToSubmatrix();
      extract->Update();
      targetSlice = Window<Plane>(extract->GetOutput(), 0.0, 255.0);

      auto transform = itk::TranslationTransform<double, 3>::New();
      transform->SetOffset(translated ? offset : itk::TranslationTransform<double, 3>::OutputVectorType(0.0));
      auto resample = itk::ResampleImageFilter<Volume, Volume>::New();
      resample->SetInput(moving);
      resample->SetTransform(transform);
      Volume::RegionType sliceRegion = target->GetLargestPossibleRegion();
      sliceRegion.SetIndex(2, 0);
      sliceRegion.SetSize(2, 1);
      Volume::PointType origin;
      target->TransformIndexToPhysicalPoint({ { 0, 0, Slice } }, origin);
      resample->SetSize(sliceRegion.GetSize());
      resample->SetOutputOrigin(origin);
      resample->SetOutputSpacing(target->GetSpacing());
      resample->SetOutputDirection(target->GetDirection());
      resample->SetDefaultPixelValue(0);
      resample->Update();
      auto flatten = itk::ExtractImageFilter<Volume, Plane>::New();
      Volume::RegionType flat = resample->GetOutput()->GetLargestPossibleRegion();
      flat.SetSize(2, 0);
      flatten->SetExtractionRegion(flat);
      flatten->SetInput(resample->GetOutput());
      flatten->SetDirectionCollapseToSubmatrix();
      flatten->Update();
      movingSlice = Window<Plane>(flatten->GetOutput(), movingLower, movingUpper);
    }

    Point3D VoxelCentre(int x, int y) const
    {
      Volume::PointType point;
      target->TransformIndexToPhysicalPoint({ { x, y, Slice } }, point);
      return Point3D(point[0], point[1], point[2]);
    }
    Pixel At(int x, int y) const { return window.GetPixelAt(renderer->GetVtkRenderer(), VoxelCentre(x, y)); }

    static constexpr int Slice = 22;
    TestRenderWindow window;
    BaseRenderer::Pointer renderer;
    StandaloneDataStorage::Pointer storage;
    Volume::Pointer target, moving;
    itk::TranslationTransform<double, 3>::OutputVectorType offset;
    DataNode::Pointer targetNode, movingNode, node;
    double movingLower, movingUpper;
    bool translated = true;
  };

  bool HeadAvailable()
  {
    struct stat info;
    return stat(HeadPath, &info) == 0;
  }

  // Voxels of the slice checked in every picture: a lattice over the head.
  std::vector<std::pair<int, int>> SampleVoxels(const Plane* slice)
  {
    std::vector<std::pair<int, int>> voxels;
    const auto size = slice->GetLargestPossibleRegion().GetSize();
    for (int y = 3; y < static_cast<int>(size[1]) - 3; y += 4)
      for (int x = 3; x < static_cast<int>(size[0]) - 3; x += 4)
        voxels.emplace_back(x, y);
    return voxels;
  }
} // namespace

// Each style in one window over the real head, checked at voxel centres
// against the style computed from ITK's slices with the nodes' windows.
TEST(vrexCoregisRendering, EvaluationStylesMatchTheirITKComputation)
{
  if (!HeadAvailable())
    GTEST_SKIP() << "mricron-data is not installed";
  EvaluationView view(true);
  Plane::Pointer t, m;
  view.Expectations(t, m);
  const auto size = t->GetLargestPossibleRegion().GetSize();
  auto T = [&](int x, int y) { return int(t->GetPixel({ { x, y } })); };
  auto M = [&](int x, int y) { return int(m->GetPixel({ { x, y } })); };
  auto grey = [](int v) { return Pixel{ v, v, v }; };

  using Gradient = itk::GradientMagnitudeImageFilter<Plane, FloatPlane>;
  auto gradient = Gradient::New();
  gradient->SetInput(t);
  gradient->Update();
  const int wipeX = 20, wipeY = 30;

  struct Case
  {
    const char* name;
    std::function<void(DataNode*)> set;
    std::function<Pixel(int, int)> expected;
    int tolerance;
  };
  const Case cases[] = {
    { "regeval-blend",
      [](DataNode* n) {
        n->SetProperty(nodeProp_RegEvalStyle, RegEvalStyleProperty::New(std::string("Blend")));
        n->SetIntProperty(nodeProp_RegEvalBlendFactor, 30);
      },
      [&](int x, int y) { return grey(int(std::lround(0.7 * T(x, y) + 0.3 * M(x, y)))); }, 1 },
    { "regeval-colorblend",
      [](DataNode* n) { n->SetProperty(nodeProp_RegEvalStyle, RegEvalStyleProperty::New(std::string("Color Blend"))); },
      [&](int x, int y) { return Pixel{ M(x, y), M(x, y), T(x, y) }; }, 1 },
    { "regeval-checkerboard",
      [](DataNode* n) { n->SetProperty(nodeProp_RegEvalStyle, RegEvalStyleProperty::New(std::string("Checkerboard"))); },
      [&](int x, int y) {
        const int fx = x / int(size[0] / 3), fy = y / int(size[1] / 3);
        return grey((fx + fy) % 2 == 0 ? T(x, y) : M(x, y));
      },
      1 },
    { "regeval-wipe-cross",
      [&](DataNode* n) {
        n->SetProperty(nodeProp_RegEvalStyle, RegEvalStyleProperty::New(std::string("Wipe")));
        n->SetProperty(nodeProp_RegEvalWipeStyle, RegEvalWipeStyleProperty::New(std::string("Cross")));
        // Half a voxel past the voxel centre: the position truncates onto it.
        n->SetProperty(nodeProp_RegEvalCurrentPosition,
                       Point3dProperty::New(view.VoxelCentre(wipeX, wipeY) + Vector3D(2.0, 2.0, 0.0)));
      },
      [&](int x, int y) { return grey((x <= wipeX) == (y <= wipeY) ? T(x, y) : M(x, y)); }, 1 },
    { "regeval-wipe-vertical",
      [](DataNode* n) {
        n->SetProperty(nodeProp_RegEvalWipeStyle, RegEvalWipeStyleProperty::New(std::string("Vertical wipe")));
      },
      [&](int x, int y) { return grey(y <= wipeY ? T(x, y) : M(x, y)); }, 1 },
    { "regeval-difference",
      [](DataNode* n) { n->SetProperty(nodeProp_RegEvalStyle, RegEvalStyleProperty::New(std::string("Difference"))); },
      [&](int x, int y) { return grey(std::abs(T(x, y) - M(x, y))); }, 1 },
    { "regeval-contour",
      [](DataNode* n) { n->SetProperty(nodeProp_RegEvalStyle, RegEvalStyleProperty::New(std::string("Contour"))); },
      [&](int x, int y) {
        const int edge = std::min(255, int(gradient->GetOutput()->GetPixel({ { x, y } })));
        return Pixel{ edge, edge, M(x, y) };
      },
      2 },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    c.set(view.node);
    view.Draw(c.name);
    int checked = 0;
    for (const auto& [x, y] : SampleVoxels(t))
    {
      const Pixel expected = c.expected(x, y);
      const Pixel shown = view.At(x, y);
      EXPECT_LE(shown.Distance(expected), c.tolerance) << "voxel " << x << ", " << y << ": " << shown << " instead of "
                                                        << expected;
      ++checked;
    }
    EXPECT_GT(checked, 50);
  }
}

// With the registration the difference vanishes wherever both images
// overlap; with the identity it shows the shift. A plane beyond the head
// shows the background only.
TEST(vrexCoregisRendering, EvaluationDifferenceShowsTheRegistrationsQuality)
{
  if (!HeadAvailable())
    GTEST_SKIP() << "mricron-data is not installed";
  for (bool translation : { true, false })
  {
    SCOPED_TRACE(translation ? "translation" : "identity");
    EvaluationView view(translation);
    view.translated = translation;
    Plane::Pointer t, m;
    view.Expectations(t, m);
    view.node->SetProperty(nodeProp_RegEvalStyle, RegEvalStyleProperty::New(std::string("Difference")));
    view.Draw(translation ? "regeval-difference-registered" : "regeval-difference-identity");
    const auto size = t->GetLargestPossibleRegion().GetSize();
    int nonzero = 0;
    for (const auto& [x, y] : SampleVoxels(t))
    {
      const int expected = std::abs(int(t->GetPixel({ { x, y } })) - int(m->GetPixel({ { x, y } })));
      const Pixel shown = view.At(x, y);
      EXPECT_LE(shown.Distance(Pixel{ expected, expected, expected }), 1) << x << ", " << y;
      // Inside the overlap the registered difference is 0.
      if (translation && x < int(size[0]) - ShiftVoxels[0] && y < int(size[1]) - ShiftVoxels[1])
        EXPECT_EQ(0, shown.r) << x << ", " << y;
      nonzero += shown.r > 10 ? 1 : 0;
    }
    if (!translation)
      EXPECT_GT(nonzero, 20);
  }

  EvaluationView view(true);
  view.SetSlice(200.0);
  view.Draw("regeval-outside");
  for (int y = 0; y < view.window.GetHeight(); y += 8)
    for (int x = 0; x < view.window.GetWidth(); x += 8)
      ASSERT_EQ((Pixel{ 0, 0, 0 }), view.window.GetPixel(x, y)) << x << ", " << y;
}

// Each side is coloured with its own node's level window.
TEST(vrexCoregisRendering, EvaluationHonoursEachSidesLevelWindow)
{
  if (!HeadAvailable())
    GTEST_SKIP() << "mricron-data is not installed";
  EvaluationView view(true, 40.0, 160.0);
  Plane::Pointer t, m;
  view.Expectations(t, m);
  view.node->SetProperty(nodeProp_RegEvalStyle, RegEvalStyleProperty::New(std::string("Color Blend")));
  view.Draw("regeval-colorblend-windows");
  int differing = 0;
  for (const auto& [x, y] : SampleVoxels(t))
  {
    const Pixel expected{ m->GetPixel({ { x, y } }), m->GetPixel({ { x, y } }), t->GetPixel({ { x, y } }) };
    const Pixel shown = view.At(x, y);
    EXPECT_LE(shown.Distance(expected), 1) << x << ", " << y << ": " << shown << " instead of " << expected;
    differing += std::abs(expected.r - expected.b) > 10 ? 1 : 0;
  }
  // The windows really differ where the head is.
  EXPECT_GT(differing, 20);
}
