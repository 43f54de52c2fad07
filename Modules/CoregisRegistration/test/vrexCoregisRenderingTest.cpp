// Registration nodes drawn through the platform's render loop in real 2D
// and 3D windows on the virtual display. The expected line positions are
// the lattice moved by the translation, computed here and projected with
// VTK's world-to-display conversion.
#include "vrexRegistrationWrapperMapper2D.h"
#include "vrexRegistrationWrapperMapper3D.h"
#include "vrexRegVisTestSupport.h"

#include <vrexBaseRenderer.h>
#include <vrexGeometry3D.h>
#include <vrexPlaneGeometry.h>
#include <vrexStandaloneDataStorage.h>
#include <vrexTestRenderWindow.h>

#include <vtkRenderer.h>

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

  // A window, its renderer and a storage with one registration node whose
  // mappers are bound directly.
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
      node->SetMapper(BaseRenderer::Standard2D, VREXRegistrationWrapperMapper2D::New());
      node->SetMapper(BaseRenderer::Standard3D, VREXRegistrationWrapperMapper3D::New());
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
