// The result views on the user's path with the real display editor on the
// virtual display: the registration visualizer draws a translation as a
// grid and as glyphs, the evaluator shows the difference and checkerboard
// styles of the Colin27 head, and the manipulator's overlay follows a
// spin-box edit. Every picture is read back from the axial window and
// checked at world points projected into the window.
#include "vrexRegEvaluationViewTestSupport.h"
#include "vrexRegVisTestSupport.h"
#include "vrexResultViewFormTestSupport.h"

#include <QVTKOpenGLNativeWidget.h>
#include <QvrexAbstractMultiWidget.h>
#include <QvrexRenderWindow.h>
#include <QvrexSingleNodeSelectionWidget.h>
#include <QvrexStdMultiWidgetEditor.h>
#include <QvrexTestScreenshot.h>
#include <ctkColorPickerButton.h>
#include <vrexWorkbenchHarness.h>

#include <vrexLevelWindowProperty.h>
#include <vrexPlaneGeometry.h>
#include <vrexRenderingManager.h>

#include <itkTranslationTransform.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSurfaceFormat>
#include <QTest>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using vrex::testing::HeadImage;
using vrex::test::Screenshot;

namespace
{
const bool kFormatSet = [] {
  QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
  return true;
}();

struct Rgb
{
  int r, g, b;
};

bool HeadAvailable()
{
  struct stat info;
  return stat(vrex::testing::HeadPath, &info) == 0;
}

// A window's picture with the projection of world points into it.
struct Picture
{
  explicit Picture(QvrexRenderWindow* window)
    : window(window)
    , shot(window)
  {
  }

  QPoint PixelOf(const vrex::Point3D& world) const
  {
    const QPointF p = window->WorldToWidget(world);
    return QPoint(static_cast<int>(std::lround(p.x())), static_cast<int>(std::lround(p.y())));
  }
  Rgb At(const QPoint& pixel) const
  {
    int rgb[3];
    shot.Pixel(pixel.x(), pixel.y(), rgb);
    return Rgb{ rgb[0], rgb[1], rgb[2] };
  }
  Rgb At(const vrex::Point3D& world) const { return At(PixelOf(world)); }
  // Whether a pixel within one pixel of the world point passes the test
  // (thin lines may fall between two pixels).
  bool Near(const vrex::Point3D& world, const std::function<bool(const Rgb&)>& test) const
  {
    const QPoint centre = PixelOf(world);
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (test(At(centre + QPoint(dx, dy))))
          return true;
    return false;
  }
  int Width() const { return shot.dims[0]; }
  int Height() const { return shot.dims[1]; }

  QvrexRenderWindow* window;
  Screenshot shot;
};

// A line pixel of the colour: lines that fall between two pixel rows are
// drawn at part of their brightness, so the colour is compared after
// scaling its brightest channel to 255.
std::function<bool(const Rgb&)> Colour(int r, int g, int b, int tolerance = 30)
{
  return [=](const Rgb& c) {
    const int brightest = std::max(c.r, std::max(c.g, c.b));
    if (brightest < 100)
      return false;
    const auto scaled = [brightest](int v) { return v * 255 / brightest; };
    return std::abs(scaled(c.r) - r) <= tolerance && std::abs(scaled(c.g) - g) <= tolerance &&
           std::abs(scaled(c.b) - b) <= tolerance;
  };
}
bool IsRed(const Rgb& c)
{
  static const auto red = Colour(255, 0, 0);
  return red(c);
}
bool IsBlack(const Rgb& c)
{
  return c.r < 20 && c.g < 20 && c.b < 20;
}

class ResultViewDisplayTest : public vrex::testing::ResultViewFormTest
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(harness.UseRealRenderWindows()) << harness.Problems().join("\n").toStdString();
    storage = harness.DataStorage();
    ASSERT_TRUE(storage);
  }

  // Loads the plug-in, opens the display editor and the view; the form's
  // widgets are found under its object name.
  void Open(const char* pluginFile, const QString& viewId, const char* formName)
  {
    ASSERT_TRUE(harness.LoadPlugin(pluginFile)) << harness.Problems().join("\n").toStdString();
    editor = dynamic_cast<QvrexStdMultiWidgetEditor*>(harness.SetActiveRenderWindowPart());
    ASSERT_NE(editor, nullptr) << harness.Problems().join("\n").toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor->GetMultiWidget()->window()));
    ASSERT_TRUE(harness.OpenView(viewId)) << harness.Problems().join("\n").toStdString();
    harness.ProcessEvents();
    controls = vrex::testing::FindForm(formName);
    ASSERT_NE(controls, nullptr);
    ASSERT_EQ(harness.GetActiveRenderWindowPart(), editor) << "the view draws into the display editor";
  }

  // The axial window at the slice through the voxel centres of slice z of
  // the image, without crosshair lines over the picture.
  QvrexRenderWindow* AxialThrough(const HeadImage* image, int z)
  {
    const auto size = image->GetLargestPossibleRegion().GetSize();
    HeadImage::IndexType index = { { static_cast<long>(size[0] / 2), static_cast<long>(size[1] / 2), z } };
    HeadImage::PointType centre;
    image->TransformIndexToPhysicalPoint(index, centre);
    editor->SetSelectedPosition(vrex::Point3D(centre[0], centre[1], centre[2]));
    return Axial();
  }

  QvrexRenderWindow* Axial()
  {
    for (QvrexRenderWindow* window : editor->GetQvrexRenderWindows())
      window->SetCrosshairVisibility(false);
    harness.ProcessEvents();
    return editor->GetQvrexRenderWindow("axial");
  }

  QvrexStdMultiWidgetEditor* editor = nullptr;
};

// ------------------------------------------------------------ visualizer

// The lattice of the axial plane as the 2D registration mapper lays it out:
// from the plane's origin along its axes at the grid spacing.
struct PlaneLattice
{
  PlaneLattice(const vrex::PlaneGeometry* plane, double spacing)
    : origin(plane->GetOrigin())
    , spacing(spacing)
  {
    for (int axis = 0; axis < 2; ++axis)
    {
      axes[axis] = plane->GetAxisDirection(axis);
      extent[axis] = plane->GetExtentInMM(axis);
      start[axis] = plane->GetBounds()[2 * axis];
    }
  }
  vrex::Point3D At(double i, double j) const { return origin + axes[0] * (i * spacing) + axes[1] * (j * spacing); }
  // The lattice positions per plane axis (ceil(extent / spacing) + 1).
  int Count(int axis) const { return static_cast<int>(std::ceil(extent[axis] / spacing - 1e-9)) + 1; }

  vrex::Point3D origin;
  vrex::Vector3D axes[2];
  double extent[2];
  // The lattice starts at the plane's origin only for planes whose bounds start at 0.
  double start[2];
  double spacing;
};

// The translation (6, 8, 0): length 10, shown through the direct kernel.
const vrex::Vector3D Shift(6.0, 8.0, 0.0);
constexpr double GridSpacing = 10.0;

class RegistrationVisualizerDisplayTest : public ResultViewDisplayTest
{
protected:
  void SetUp() override
  {
    ResultViewDisplayTest::SetUp();
    node = vrex::DataNode::New();
    node->SetName("translation");
    node->SetData(vrex::CRGRegistrationWrapper::New(vrex::testing::TranslationRegistration(Shift[0], Shift[1], Shift[2])));
    storage->Add(node);
    Open(VISUALIZER_PLUGIN_FILE, "org.vrex.views.coregis.visualizer", "CoregisRegVisControls");
    Select("registrationNodeSelector", node);
    // A field of view of 60 x 40 x 40 mm from the origin, 10 mm cells, every line.
    Get<QComboBox>("m_comboDirection")->setCurrentIndex(0);
    Get<QSpinBox>("m_sbGridFrequency")->setValue(1);
    const double size[3] = { 60.0, 40.0, 40.0 };
    const char* sizeBoxes[3] = { "m_sbFOVSizeX", "m_sbFOVSizeY", "m_sbFOVSizeZ" };
    const char* spacingBoxes[3] = { "m_sbGridSpX", "m_sbGridSpY", "m_sbGridSpZ" };
    const char* originBoxes[3] = { "m_sbFOVOriginX", "m_sbFOVOriginY", "m_sbFOVOriginZ" };
    for (int i = 0; i < 3; ++i)
    {
      Get<QDoubleSpinBox>(sizeBoxes[i])->setValue(size[i]);
      Get<QDoubleSpinBox>(spacingBoxes[i])->setValue(GridSpacing);
      Get<QDoubleSpinBox>(originBoxes[i])->setValue(0.0);
    }
    Get<QRadioButton>("radioColorUni")->setChecked(true);
    Get<ctkColorPickerButton>("btnUniColor")->setColor(QColor(255, 0, 0));
  }

  // "Update visualization", then the views are set to the registration's
  // field of view (the user's global re-initialisation).
  Picture Update()
  {
    QTest::mouseClick(Get<QPushButton>("m_pbUpdateViz"), Qt::LeftButton);
    EXPECT_TRUE(vrex::RenderingManager::GetInstance()->InitializeViewsByBoundingObjects(storage));
    harness.ProcessEvents();
    // Zoomed out, so that the window shows the surroundings of the field of view.
    QvrexRenderWindow* axial = Axial();
    axial->Zoom(0.6);
    harness.ProcessEvents();
    return Picture(axial);
  }

  PlaneLattice Lattice() const
  {
    return PlaneLattice(editor->GetQvrexRenderWindow("axial")->GetRenderer()->GetCurrentWorldPlaneGeometry(),
                        GridSpacing);
  }

  vrex::DataNode::Pointer node;
};

TEST_F(RegistrationVisualizerDisplayTest, GridLinesLieOnTheMovedLatticeInsideTheFieldOfView)
{
  const Picture picture = Update();
  const PlaneLattice lattice = Lattice();
  EXPECT_NEAR(lattice.extent[0], 60.0, 1e-6) << "the axial plane is the field of view";
  EXPECT_NEAR(lattice.extent[1], 40.0, 1e-6);
  ASSERT_EQ(lattice.start[0], 0.0);
  ASSERT_EQ(lattice.start[1], 0.0);

  // Segment midpoints of the moved lattice are red, cell centres black.
  int segments = 0;
  for (int i = 0; i + 1 < lattice.Count(0); ++i)
    for (int j = 0; j + 1 < lattice.Count(1); ++j)
    {
      EXPECT_TRUE(picture.Near(lattice.At(i + 0.5, j) + Shift, IsRed)) << "line along x from " << i << ", " << j;
      EXPECT_TRUE(picture.Near(lattice.At(i, j + 0.5) + Shift, IsRed)) << "line along y from " << i << ", " << j;
      EXPECT_TRUE(IsBlack(picture.At(lattice.At(i + 0.5, j + 0.5) + Shift))) << "cell " << i << ", " << j;
      segments += 2;
    }
  EXPECT_EQ(segments, 2 * 6 * 4);

  // Every red pixel lies in the field of view moved by the translation
  // (one pixel of tolerance); there are red pixels only where lines are.
  vrex::Point3D first = lattice.At(0, 0) + Shift, last = lattice.At(6, 4) + Shift;
  const QPoint a = picture.PixelOf(first), b = picture.PixelOf(last);
  const QRect region = QRect(a, b).normalized().adjusted(-1, -1, 1, 1);
  EXPECT_TRUE(QRect(0, 0, picture.Width(), picture.Height()).contains(region)) << "the whole grid is shown";
  int inside = 0, outside = 0;
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x)
      if (IsRed(picture.At(QPoint(x, y))))
        ++(region.contains(x, y) ? inside : outside);
  EXPECT_EQ(outside, 0);
  EXPECT_GT(inside, 100);
  // Where the unmoved lattice's lines would be (away from the moved ones) is black.
  EXPECT_TRUE(IsBlack(picture.At(lattice.At(1.5, 1.0)))) << "no line at the start lattice";
}

TEST_F(RegistrationVisualizerDisplayTest, GlyphsPointAlongTheTranslation)
{
  const Picture grid = Update();
  const PlaneLattice lattice = Lattice();
  Get<QPushButton>("m_pbStyleGlyph")->setChecked(true);
  const Picture glyphs = Update();

  int changed = 0;
  for (int y = 0; y < glyphs.Height(); ++y)
    for (int x = 0; x < glyphs.Width(); ++x)
      changed += IsRed(grid.At(QPoint(x, y))) != IsRed(glyphs.At(QPoint(x, y))) ? 1 : 0;
  EXPECT_GT(changed, 100) << "the glyphs change the picture";
  for (int i = 1; i < 5; ++i)
    for (int j = 1; j < 3; ++j)
    {
      const vrex::Point3D start = lattice.At(i, j);
      EXPECT_TRUE(glyphs.Near(start + Shift * 0.5, IsRed)) << "along the arrow from " << i << ", " << j;
      EXPECT_TRUE(IsBlack(glyphs.At(start - Shift * 0.3))) << "behind the arrow from " << i << ", " << j;
      EXPECT_TRUE(IsBlack(glyphs.At(lattice.At(i + 0.5, j) + Shift))) << "no grid line " << i << ", " << j;
    }
}

// The translation is 10 mm long: between the medium (5 mm, yellow) and the
// large magnitude (15 mm, red) of the defaults.
TEST_F(RegistrationVisualizerDisplayTest, MagnitudeColoursFollowTheTranslationsLength)
{
  struct Case
  {
    bool interpolate;
    int r, g, b;
  };
  for (const Case& c : { Case{ false, 255, 255, 0 }, Case{ true, 255, 128, 0 } })
  {
    SCOPED_TRACE(c.interpolate ? "interpolated" : "classes");
    Get<QRadioButton>("radioColorVecMag")->setChecked(true);
    Get<QCheckBox>("cbVevMagInterlolate")->setChecked(c.interpolate);
    const Picture picture = Update();
    const PlaneLattice lattice = Lattice();
    for (int i = 0; i < 5; i += 2)
      EXPECT_TRUE(picture.Near(lattice.At(i + 0.5, 1) + Shift, Colour(c.r, c.g, c.b, 15)))
        << "line from " << i << ", 1";
  }
}

// ------------------------------------------------------------ evaluation views

// Display properties of an image node that the evaluation picture uses: a
// level window of 0..255 and every voxel opaque. The node itself is hidden,
// so that the window shows the evaluation picture alone.
void ShowThroughEvaluationOnly(vrex::DataNode* node)
{
  vrex::LevelWindow levelWindow;
  levelWindow.SetWindowBounds(0.0, 255.0);
  node->SetProperty("levelwindow", vrex::LevelWindowProperty::New(levelWindow));
  vrex::LevelWindow opacity;
  opacity.SetWindowBounds(-2.0, -1.0);
  node->SetProperty("opaclevelwindow", vrex::LevelWindowProperty::New(opacity));
  node->SetVisibility(false);
}

// The middle axial slice.
int SliceOf(const HeadImage* image)
{
  return static_cast<int>(image->GetLargestPossibleRegion().GetSize()[2] / 2);
}

// The voxels of one axial slice of the target and the grey shown at their centres.
struct SliceSamples
{
  // Voxels (x, y) of the slice whose target value passes the test.
  static std::vector<HeadImage::IndexType> Voxels(const HeadImage* image, const std::function<bool(float)>& test)
  {
    std::vector<HeadImage::IndexType> voxels;
    const auto size = image->GetLargestPossibleRegion().GetSize();
    for (long y = 1; y + 1 < static_cast<long>(size[1]); ++y)
      for (long x = 1; x + 1 < static_cast<long>(size[0]); ++x)
      {
        const HeadImage::IndexType index = { { x, y, SliceOf(image) } };
        if (test(image->GetPixel(index)))
          voxels.push_back(index);
      }
    return voxels;
  }

  static vrex::Point3D Centre(const HeadImage* image, const HeadImage::IndexType& index)
  {
    HeadImage::PointType point;
    image->TransformIndexToPhysicalPoint(index, point);
    return vrex::Point3D(point[0], point[1], point[2]);
  }

  static double MeanGrey(const Picture& picture, const HeadImage* image, const std::vector<HeadImage::IndexType>& voxels)
  {
    double sum = 0.0;
    for (const auto& index : voxels)
      sum += picture.At(Centre(image, index)).r;
    return voxels.empty() ? 0.0 : sum / voxels.size();
  }
};

bool IsHead(float value)
{
  return value > 40.0f;
}

class RegistrationEvaluatorDisplayTest : public ResultViewDisplayTest
{
protected:
  // A node of the image, shown only through the evaluation, in the storage.
  vrex::DataNode::Pointer AddHidden(const HeadImage* image, const std::string& name)
  {
    vrex::DataNode::Pointer node = vrex::testing::ImageNode(image, name);
    ShowThroughEvaluationOnly(node);
    storage->Add(node);
    return node;
  }

  void OpenEvaluator()
  {
    Open(EVALUATOR_PLUGIN_FILE, "org.vrex.views.coregis.evaluator", "CoregisRegistrationEvaluatorControls");
  }

  // Starts a session, shows the style (its index in the settings widget),
  // reads the axial picture and stops the session again.
  template <class TCheck>
  void Evaluate(int style, const HeadImage* target, const TCheck& check)
  {
    Click("pbEval");
    Get<QComboBox>("comboStyle")->setCurrentIndex(style);
    harness.ProcessEvents();
    const Picture picture(AxialThrough(target, SliceOf(target)));
    check(picture);
    Click("pbStop");
  }
};

TEST_F(RegistrationEvaluatorDisplayTest, DifferenceIsFarDarkerWithTheTrueRegistration)
{
  if (!HeadAvailable())
    GTEST_SKIP() << "mricron-data is not installed";
  // The head at 2 mm: at 4 mm the two linear interpolations (moving the copy,
  // mapping it back) leave a third of the unregistered difference.
  vrex::testing::HeadScene scene(2.0);
  ShowThroughEvaluationOnly(scene.target);
  ShowThroughEvaluationOnly(scene.moving);
  storage->Add(scene.target);
  storage->Add(scene.moving);
  storage->Add(scene.registration);
  OpenEvaluator();
  const auto head = SliceSamples::Voxels(scene.head, IsHead);
  ASSERT_GT(head.size(), 200u);

  double registered = -1.0, identity = -1.0;
  Select("registrationNodeSelector", scene.registration);
  ASSERT_EQ(Get<QvrexSingleNodeSelectionWidget>("movingNodeSelector")->GetSelectedNode(), scene.moving);
  Evaluate(4, scene.head, [&](const Picture& picture) { registered = SliceSamples::MeanGrey(picture, scene.head, head); });
  Select("registrationNodeSelector", nullptr);
  Evaluate(4, scene.head, [&](const Picture& picture) { identity = SliceSamples::MeanGrey(picture, scene.head, head); });

  EXPECT_GT(identity, 15.0) << "the moved head differs from the head";
  EXPECT_LE(3.0 * registered, identity) << "registered " << registered << ", identity " << identity;
}

// Checkerboard of three fields per axis over the target's voxels, with the
// identity registration and an intensity-inverted copy of the head: the
// fields show the head and the inverted copy in turn.
TEST_F(RegistrationEvaluatorDisplayTest, CheckerboardFieldsAlternateBetweenTheImages)
{
  if (!HeadAvailable())
    GTEST_SKIP() << "mricron-data is not installed";
  const HeadImage::Pointer head = vrex::testing::readDownsampled<HeadImage>(vrex::testing::HeadPath, 4.0);
  auto inverted = HeadImage::New();
  inverted->CopyInformation(head);
  inverted->SetRegions(head->GetLargestPossibleRegion());
  inverted->Allocate();
  const auto count = head->GetLargestPossibleRegion().GetNumberOfPixels();
  for (itk::SizeValueType i = 0; i < count; ++i)
    inverted->GetBufferPointer()[i] = 255.0f - std::min(255.0f, std::max(0.0f, head->GetBufferPointer()[i]));
  auto target = AddHidden(head, "head");
  auto moving = AddHidden(inverted, "inverted head");
  OpenEvaluator();
  Select("movingNodeSelector", moving);
  Select("targetNodeSelector", target);

  Evaluate(2, head, [&](const Picture& picture) {
    ASSERT_EQ(Get<QSpinBox>("sbChecker")->value(), 3);
    const auto size = head->GetLargestPossibleRegion().GetSize();
    const long field[2] = { static_cast<long>(size[0] / 3), static_cast<long>(size[1] / 3) };
    const auto voxels = SliceSamples::Voxels(head, [](float) { return true; });
    for (long fy = 0; fy < 3; ++fy)
      for (long fx = 0; fx < 3; ++fx)
      {
        // The voxels of the field, one voxel away from its borders.
        std::vector<HeadImage::IndexType> inField;
        double headSum = 0.0, invertedSum = 0.0;
        for (const auto& index : voxels)
          if (index[0] / field[0] == fx && index[1] / field[1] == fy && index[0] % field[0] != 0 &&
              index[1] % field[1] != 0 && (index[0] + 1) % field[0] != 0 && (index[1] + 1) % field[1] != 0)
          {
            inField.push_back(index);
            headSum += std::min(255.0f, std::max(0.0f, head->GetPixel(index)));
            invertedSum += inverted->GetPixel(index);
          }
        ASSERT_FALSE(inField.empty());
        const double shown = SliceSamples::MeanGrey(picture, head, inField);
        const double headMean = headSum / inField.size(), invertedMean = invertedSum / inField.size();
        const bool showsHead = (fx + fy) % 2 == 0;
        EXPECT_NEAR(shown, showsHead ? headMean : invertedMean, 2.0)
          << "field " << fx << ", " << fy << ": head " << headMean << ", inverted " << invertedMean;
        EXPECT_GT(std::abs(headMean - invertedMean), 40.0) << "the images differ in field " << fx << ", " << fy;
      }
  });
}

// The manipulator's overlay of the moving image (the head moved by 8 mm
// along x) on the head: the difference style shows the shift until the
// translation spin box takes the moving image back.
TEST_F(RegistrationEvaluatorDisplayTest, ManipulatorOverlayFollowsTheTranslationSpinBox)
{
  if (!HeadAvailable())
    GTEST_SKIP() << "mricron-data is not installed";
  const HeadImage::Pointer head = vrex::testing::readDownsampled<HeadImage>(vrex::testing::HeadPath, 4.0);
  // moved(x) = head(x + (8, 0, 0)): two voxels, so that no interpolation blurs it.
  auto shift = itk::TranslationTransform<double, 3>::New();
  itk::TranslationTransform<double, 3>::OutputVectorType offset;
  offset[0] = 8.0;
  offset[1] = 0.0;
  offset[2] = 0.0;
  shift->SetOffset(offset);
  auto resample = itk::ResampleImageFilter<HeadImage, HeadImage>::New();
  resample->SetInput(head);
  resample->SetTransform(shift);
  resample->SetReferenceImage(head);
  resample->UseReferenceImageOn();
  resample->Update();
  const HeadImage::Pointer moved = resample->GetOutput();
  auto target = AddHidden(head, "head");
  auto moving = AddHidden(moved, "moved head");
  Open(MANIPULATOR_PLUGIN_FILE, "org.vrex.views.coregis.manipulator", "CoregisRegistrationManipulatorControls");
  Select("movingNodeSelector", moving);
  Select("targetNodeSelector", target);
  ASSERT_TRUE(Get<QRadioButton>("radioNewReg")->isChecked());
  Click("pbStart");
  Get<QComboBox>("comboStyle")->setCurrentIndex(4);
  harness.ProcessEvents();

  // Away from the borders, where the shift brings in the background.
  const auto headVoxels = SliceSamples::Voxels(head, IsHead);
  std::vector<HeadImage::IndexType> inner;
  const long sizeX = static_cast<long>(head->GetLargestPossibleRegion().GetSize()[0]);
  for (const auto& index : headVoxels)
    if (index[0] >= 3 && index[0] < sizeX - 3)
      inner.push_back(index);
  ASSERT_GT(inner.size(), 200u);

  const double before = SliceSamples::MeanGrey(Picture(AxialThrough(head, SliceOf(head))), head, inner);
  auto* translationX = Get<QDoubleSpinBox>("sbTransX");
  translationX->setValue(offset[0]);
  harness.ProcessEvents();
  const Picture after(AxialThrough(head, SliceOf(head)));
  const double corrected = SliceSamples::MeanGrey(after, head, inner);
  EXPECT_GT(before, 15.0) << "the shift shows";
  EXPECT_LT(corrected, 1.0) << "the manual translation takes the moving image back (before " << before << ")";
  int bright = 0;
  for (const auto& index : inner)
    bright += after.At(SliceSamples::Centre(head, index)).r > 3 ? 1 : 0;
  EXPECT_EQ(bright, 0);
  Click("pbCancel");
}
} // namespace
