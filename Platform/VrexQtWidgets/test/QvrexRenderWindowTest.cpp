// Render windows, multi-widgets and their tool bars, for real under Xvfb.
#include "QvrexInteractionSchemeToolBar.h"
#include "QvrexLevelWindowWidget.h"
#include "QvrexMultiWidgetConfigurationToolBar.h"
#include "QvrexMxNMultiWidget.h"
#include "QvrexRenderWindow.h"
#include "QvrexStdMultiWidget.h"
#include "QvrexTestScreenshot.h"
#include "vrexInteractionEventHandler.h"
#include "vrexQtWidgetsMetaTypes.h"

#include <QVTKOpenGLNativeWidget.h>
#include <vrexDataNode.h>
#include <vrexImage.h>
#include <vrexImageCast.h>
#include <vrexRenderingManager.h>
#include <vrexSliceNavigationController.h>
#include <vrexStandaloneDataStorage.h>

#include <itkImage.h>
#include <itkImageRegionIteratorWithIndex.h>
#include <itkRGBPixel.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QMenu>
#include <QToolButton>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <vtkCamera.h>
#include <vtkImageData.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPropAssembly.h>
#include <vtkPropCollection.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkWindowToImageFilter.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

namespace
{
// The GL widgets need VTK's surface format before the application exists.
const bool kFormatSet = [] {
  // Runs during static initialisation and so before main. The bool exists to give the call a place
  // at namespace scope.
  QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
  return true;
}();

using RampImage = itk::Image<float, 3>;

// A ramp whose value is its index along the axis (x by default) times the
// factor, with anisotropic spacing and an origin off zero.
vrex::Image::Pointer MakeRamp(unsigned int nx = 40, unsigned int ny = 30, unsigned int nz = 20, unsigned int axis = 0,
                              float factor = 1.0f)
{
  auto image = RampImage::New();
  RampImage::SizeType size = { { nx, ny, nz } };
  image->SetRegions(size);
  // Three different spacings make a mixed-up axis show. The default ramp covers 40 * 0.8 = 32 by
  // 30 * 1.2 = 36 by 20 * 2.0 = 40 world units.
  const double spacing[3] = { 0.8, 1.2, 2.0 };
  const double origin[3] = { -12.5, 7.25, 30.0 };
  image->SetSpacing(spacing);
  image->SetOrigin(origin);
  image->Allocate();
  itk::ImageRegionIteratorWithIndex<RampImage> it(image, image->GetLargestPossibleRegion());
  // With axis 1 and factor 3, for example, the voxel at index (5, 2, 0) gets 3 * 2 = 6.
  for (; !it.IsAtEnd(); ++it)
    it.Set(factor * static_cast<float>(it.GetIndex()[axis]));
  vrex::Image::Pointer out;
  vrex::CastToVrexImage(image.GetPointer(), out);
  return out;
}

// Data and name are set before the node is added, so whoever reacts to the addition sees a
// complete node.
vrex::DataNode::Pointer AddNode(vrex::DataStorage* storage, vrex::BaseData* data, const std::string& name)
{
  auto node = vrex::DataNode::New();
  node->SetData(data);
  node->SetName(name);
  storage->Add(node);
  return node;
}

using vrex::test::Screenshot;

// Counts the slice events of a navigation controller.
struct SliceEventCounter
{
  explicit SliceEventCounter(vrex::SliceNavigationController* controller)
    : m_Controller(controller)
  {
    // The command calls back through a bare pointer to this object, so it must not stay registered
    // longer than the counter lives.
    auto command = itk::SimpleMemberCommand<SliceEventCounter>::New();
    command->SetCallbackFunction(this, &SliceEventCounter::Count);
    m_Tag = controller->AddObserver(vrex::GeometrySliceEvent(), command);
  }
  // Uses the controller once more, so the controller has to outlive the counter. The tests declare
  // their counters after the widget, which makes them go first.
  ~SliceEventCounter() { m_Controller->RemoveObserver(m_Tag); }
  void Count() { ++count; }
  int count = 0;

private:
  vrex::SliceNavigationController* m_Controller;
  unsigned long m_Tag;
};

// Each test starts with a storage of its own that holds the ramp node; the helpers put a shown
// widget on it.
class RenderWindowTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    storage = vrex::StandaloneDataStorage::New();
    ramp = MakeRamp();
    node = AddNode(storage, ramp, "ramp");
  }

  // A shown standard multi-widget on the storage, views fitted to the ramp.
  std::unique_ptr<QvrexStdMultiWidget> ShowStdMultiWidget()
  {
    auto widget = std::make_unique<QvrexStdMultiWidget>();
    widget->SetDataStorage(storage);
    widget->InitializeMultiWidget();
    // The windows share the whole width (the cases' pixel positions assume
    // square windows of 319 pixels).
    widget->GetLevelWindowWidget()->hide();
    widget->resize(640, 640);
    widget->show();
    // ASSERT_ needs a function that returns void. Here a window that never appears is reported and
    // the test goes on.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
    QApplication::processEvents();
    return widget;
  }

  // The multi-widget on the storage, shown at that size.
  void ShowMxN(QvrexMxNMultiWidget& widget, int width, int height)
  {
    widget.SetDataStorage(storage);
    widget.InitializeMultiWidget();
    widget.resize(width, height);
    widget.show();
    // A failure here leaves this helper alone, so a test that must stop as well checks
    // HasFatalFailure after the call.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
  }

  vrex::Point3D WorldCentre() const
  {
    return ramp->GetGeometry()->GetCenter();
  }

  vrex::StandaloneDataStorage::Pointer storage;
  vrex::Image::Pointer ramp;
  vrex::DataNode::Pointer node;
};

// In the widget's own coordinates, rounded down: a width of 319 gives 159.
QPoint Centre(QWidget* widget)
{
  return QPoint(widget->width() / 2, widget->height() / 2);
}

// Presses, moves in equal steps and releases. Each point is computed from the start, so rounding
// does not add up: 50 pixels in 10 steps are 5 pixels a step, and the last step lands exactly on
// the target.
void Drag(QWidget* widget, Qt::MouseButton button, QPoint from, QPoint to, int steps = 10)
{
  QTest::mousePress(widget, button, Qt::NoModifier, from);
  for (int i = 1; i <= steps; ++i)
  {
    const QPoint p = from + (to - from) * i / steps;
    // No button causes a move, so the first button argument is empty, and the held one is passed
    // as the state that tells a drag from hovering. sendEvent delivers it at once, so the steps
    // arrive in order.
    QMouseEvent move(QEvent::MouseMove, p, widget->mapToGlobal(p), Qt::NoButton, button, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
  }
  QTest::mouseRelease(widget, button, Qt::NoModifier, to);
}

// The delta is in eighths of a degree, as Qt counts it: 120 is one notch of a common wheel, and
// positive turns away from the user. The event is handled before this returns.
void Wheel(QWidget* widget, QPoint at, int delta)
{
  QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &wheel);
}
} // namespace

TEST_F(RenderWindowTest, StdMultiWidgetHasTheFourWindows)
{
  // The library put the rendering manager's requests onto the event loop.
  EXPECT_TRUE(vrex::RenderingManager::GetInstance()->HasScheduler());
  auto widget = ShowStdMultiWidget();
  const auto windows = widget->GetRenderWindows();
  ASSERT_EQ(windows.size(), 4);
  // The manager must know each window under its VTK window and give back the very renderer the
  // window holds.
  for (QvrexRenderWindow* window : windows)
    EXPECT_EQ(vrex::RenderingManager::GetInstance()->GetRenderer(window->GetVtkRenderWindow()), window->GetRenderer());
  const struct
  {
    const char* id;
    QvrexRenderWindow::LayoutIndex direction;
    unsigned int slot;
  } expected[] = { { "axial", QvrexRenderWindow::Axial, vrex::BaseRenderer::Standard2D },
                   { "sagittal", QvrexRenderWindow::Sagittal, vrex::BaseRenderer::Standard2D },
                   { "coronal", QvrexRenderWindow::Coronal, vrex::BaseRenderer::Standard2D },
                   { "3d", QvrexRenderWindow::ThreeD, vrex::BaseRenderer::Standard3D } };
  for (const auto& e : expected)
  {
    // value() gives a null pointer for an unknown id, so a missing window fails the next assertion
    // instead of being dereferenced.
    QvrexRenderWindow* window = windows.value(e.id);
    ASSERT_NE(window, nullptr) << e.id;
    EXPECT_EQ(window->GetLayoutIndex(), e.direction);
    EXPECT_EQ(window->GetRenderer()->GetMapperID(), e.slot);
    EXPECT_EQ(window->GetRenderer()->GetDataStorage(), storage.GetPointer());
  }
  // Axial top left, sagittal top right, coronal bottom left.
  EXPECT_LT(windows["axial"]->x(), windows["sagittal"]->x());
  // Widget y grows downwards, so the smaller value is the upper window.
  EXPECT_LT(windows["axial"]->y(), windows["coronal"]->y());
}

TEST_F(RenderWindowTest, ClickSelectsThePositionAndMovesTheOtherPlanes)
{
  auto widget = ShowStdMultiWidget();
  QvrexRenderWindow* axial = widget->GetRenderWindow("axial");
  QvrexRenderWindow* sagittal = widget->GetRenderWindow("sagittal");
  QvrexRenderWindow* coronal = widget->GetRenderWindow("coronal");
  // Start away from the centre.
  widget->SetSelectedPosition(ramp->GetGeometry()->GetCornerPoint(0));
  // The counters and the spy are created after the start position is set, so they see the click
  // alone.
  SliceEventCounter sagittalEvents(sagittal->GetSliceNavigationController());
  SliceEventCounter coronalEvents(coronal->GetSliceNavigationController());
  SliceEventCounter axialEvents(axial->GetSliceNavigationController());
  QSignalSpy positions(widget.get(), &QvrexAbstractMultiWidget::SelectedPositionChanged);

  QTest::mouseClick(axial, Qt::LeftButton, Qt::NoModifier, Centre(axial));

  const vrex::Point3D centre = WorldCentre();
  const vrex::Point3D selected = widget->GetSelectedPosition();
  const vrex::Vector3D spacing = ramp->GetGeometry()->GetSpacing();
  // In the axial plane (x, y) within half a voxel; z is the axial slice's.
  for (int i = 0; i < 2; ++i)
    EXPECT_NEAR(selected[i], centre[i], spacing[i] / 2) << "axis " << i;
  EXPECT_EQ(positions.count(), 1);
  // A click in the axial window moves the position within the axial plane, so that slice stays. x
  // and y change, which moves the sagittal and the coronal slice by one event each.
  EXPECT_EQ(axialEvents.count, 0);
  EXPECT_EQ(sagittalEvents.count, 1);
  EXPECT_EQ(coronalEvents.count, 1);
  // The sagittal and coronal planes pass through the position.
  EXPECT_LT(sagittal->GetRenderer()->GetCurrentWorldPlaneGeometry()->Distance(selected), spacing[0] / 2 + 1e-9);
  // A plane can lie up to half a voxel from the position, as slices come in whole steps: 0.6 here
  // for the y spacing of 1.2, and 0.4 for x above. The small addend absorbs rounding.
  EXPECT_LT(coronal->GetRenderer()->GetCurrentWorldPlaneGeometry()->Distance(selected), spacing[1] / 2 + 1e-9);
  // The position is shared: asking through the id of any of the four windows must give the same
  // point.
  for (const QString& id : { "axial", "sagittal", "coronal", "3d" })
    EXPECT_EQ(widget->GetSelectedPosition(id), selected) << id.toStdString();
}

TEST_F(RenderWindowTest, WheelMovesOneSliceAndTheSelectedPosition)
{
  auto widget = ShowStdMultiWidget();
  QvrexRenderWindow* axial = widget->GetRenderWindow("axial");
  vrex::Stepper* slice = axial->GetSliceNavigationController()->GetSlice();
  const unsigned int before = slice->GetPos();
  const double z = widget->GetSelectedPosition()[2];
  Wheel(axial, Centre(axial), 120);
  EXPECT_EQ(slice->GetPos(), before + 1);
  // One notch is one slice, and the axial slices are 2.0 apart, so z grows by 2.0. It is read
  // through the sagittal window to show that the other windows follow.
  EXPECT_NEAR(widget->GetSelectedPosition("sagittal")[2], z + ramp->GetGeometry()->GetSpacing()[2], 1e-9);
  Wheel(axial, Centre(axial), -120);
  Wheel(axial, Centre(axial), -60); // half a notch does not move
  // One notch up and one down cancel out, and the half notch adds nothing.
  EXPECT_EQ(slice->GetPos(), before);
}

TEST_F(RenderWindowTest, RightDragUpZoomsInAndMiddleDragPans)
{
  auto widget = ShowStdMultiWidget();
  QvrexRenderWindow* axial = widget->GetRenderWindow("axial");
  vtkCamera* camera = axial->GetRenderer()->GetVtkRenderer()->GetActiveCamera();
  const double scale = camera->GetParallelScale();
  const QPoint c = Centre(axial);
  Drag(axial, Qt::RightButton, c, c - QPoint(0, 50));
  // The parallel scale is half the height of the view in world units, so a smaller scale means a
  // larger picture.
  EXPECT_NEAR(camera->GetParallelScale(), scale / std::sqrt(2.0), 1e-6 * scale) << "50 pixels up: 2^0.5 larger";

  const vrex::Point3D world = WorldCentre();
  // The same world point is projected before and after the pan. It must move by the pixels of the
  // drag, also with the zoom from above still in force.
  const QPointF before = axial->WorldToWidget(world);
  Drag(axial, Qt::MiddleButton, c, c + QPoint(20, 10));
  const QPointF after = axial->WorldToWidget(world);
  EXPECT_NEAR(after.x() - before.x(), 20, 0.5);
  EXPECT_NEAR(after.y() - before.y(), 10, 0.5);
}

// Spins until every shown window of the widget has drawn what it was asked
// to draw (at most 20 s).
bool SpinUntilDrawn(const QvrexAbstractMultiWidget& widget)
{
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 20000)
  {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    bool pending = false;
    // Read after events have run, because the drawing happens in the event loop. One pending
    // window is enough for another turn; when the time is up the result is false, which the
    // callers assert on.
    for (QvrexRenderWindow* window : widget.GetRenderWindows())
      pending = pending || window->IsFramePending();
    if (!pending)
      return true;
  }
  return false;
}

// The 3D window hands the mouse to VTK's trackball: a left drag turns the
// camera about the focal point, and the window draws the new view.
TEST_F(RenderWindowTest, ALeftDragInThe3DWindowTurnsTheCamera)
{
  auto widget = ShowStdMultiWidget();
  QvrexRenderWindow* window = widget->GetRenderWindow("3d");
  ASSERT_TRUE(window->Is3D());
  // The first frame has to be finished, or the frame count and the picture taken below could
  // belong to the opening of the window and not to the drag.
  ASSERT_TRUE(SpinUntilDrawn(*widget));
  vtkCamera* camera = window->GetRenderer()->GetVtkRenderer()->GetActiveCamera();
  double before[3], focal[3];
  camera->GetPosition(before);
  camera->GetFocalPoint(focal);
  const unsigned long frames = window->GetFrameCount();
  const QImage shown = window->GetLastFrame();

  const QPoint c = Centre(window);
  Drag(window, Qt::LeftButton, c, c + QPoint(60, 0));
  ASSERT_TRUE(SpinUntilDrawn(*widget));
  double after[3];
  camera->GetPosition(after);
  // Turning about the focal point moves the camera but keeps its distance, so the movement and the
  // distance are checked apart. Zooming would change the second, and no drag at all would leave
  // the first at zero.
  const double distanceBefore = std::sqrt(vtkMath::Distance2BetweenPoints(before, focal));
  const double distanceAfter = std::sqrt(vtkMath::Distance2BetweenPoints(after, focal));
  // A tenth of the distance is far above rounding noise, so a camera that merely jittered fails.
  EXPECT_GT(std::sqrt(vtkMath::Distance2BetweenPoints(before, after)), 0.1 * distanceBefore) << "the camera moved";
  EXPECT_NEAR(distanceAfter, distanceBefore, 1e-6 * distanceBefore) << "about the focal point";
  EXPECT_GT(window->GetFrameCount(), frames);
  EXPECT_FALSE(window->GetLastFrame() == shown);
}

TEST_F(RenderWindowTest, ConstrainedPanKeepsPartOfTheImageInView)
{
  auto widget = ShowStdMultiWidget();
  QvrexRenderWindow* coronal = widget->GetRenderWindow("coronal");
  const QPoint c = Centre(coronal);
  // Each drag spans the whole window. Without a limit five of them would carry the image several
  // window sizes away.
  for (int i = 0; i < 5; ++i)
    Drag(coronal, Qt::MiddleButton, c, c + QPoint(coronal->width(), coronal->height()));
  vtkCamera* camera = coronal->GetRenderer()->GetVtkRenderer()->GetActiveCamera();
  double f[3];
  camera->GetFocalPoint(f);
  // The view centre stays on the image box of the plane.
  const vrex::Point3D focal(f[0], f[1], f[2]);
  vrex::Point2D mm;
  // Map tells whether the projected point falls inside the plane's bounds; the mapped coordinates
  // themselves are not used.
  EXPECT_TRUE(coronal->GetRenderer()->GetCurrentWorldPlaneGeometry()->Map(focal, mm));
}

TEST_F(RenderWindowTest, CrosshairHasItsColoursOutsideTheGap)
{
  auto widget = ShowStdMultiWidget();
  // The gap is the full width, 32 pixels centred on the position, so it reaches 16 to each side.
  // The offsets below keep clear of that edge: 20 lies outside, 12 inside.
  widget->SetCrosshairGap(32);
  widget->SetSelectedPosition(WorldCentre());
  QvrexRenderWindow* axial = widget->GetRenderWindow("axial");
  // No image is drawn in the axial window, so only the crosshair shows.
  storage->Remove(node);
  // Taken through the camera of the moment, and the shot follows directly, so that both refer to
  // the same view.
  const QPointF centre = axial->WorldToWidget(widget->GetSelectedPosition());
  Screenshot shot(axial);
  // The pixel positions below are widget coordinates, which fit the shot only if both have the
  // same width.
  ASSERT_EQ(shot.dims[0], axial->width());
  double sagittalColour[3], coronalColour[3];
  QvrexRenderWindow::GetCrosshairColor(QvrexRenderWindow::Sagittal, sagittalColour);
  QvrexRenderWindow::GetCrosshairColor(QvrexRenderWindow::Coronal, coronalColour);
  // The colours run from 0 to 1 and the pixels from 0 to 255. A component of 0.5 becomes 127.5 and
  // accepts 120 to 135.
  const auto matches = [](const int rgb[3], const double colour[3]) {
    for (int c = 0; c < 3; ++c)
      if (std::abs(rgb[c] - colour[c] * 255) > 8)
        return false;
    return true;
  };
  // Along the horizontal line (the coronal plane) and the vertical line (the
  // sagittal plane): the colour outside the gap, background inside.
  const int cx = static_cast<int>(std::floor(centre.x())), cy = static_cast<int>(std::floor(centre.y()));
  // Looks at three neighbouring pixels across the line. True means that one of them has the
  // colour, so inside the gap a false result proves that all three are free of it.
  const auto lineAt = [&](bool horizontal, int offset, const double colour[3]) {
    // The line may fall on either pixel next to the exact position.
    for (int d = -1; d <= 1; ++d)
    {
      int rgb[3];
      if (horizontal)
        shot.Pixel(cx + offset, cy + d, rgb);
      else
        shot.Pixel(cx + d, cy + offset, rgb);
      if (matches(rgb, colour))
        return true;
    }
    return false;
  };
  for (const int offset : { -100, -40, -20, 20, 40, 100 })
  {
    EXPECT_TRUE(lineAt(true, offset, coronalColour)) << "horizontal at " << offset;
    EXPECT_TRUE(lineAt(false, offset, sagittalColour)) << "vertical at " << offset;
  }
  for (const int offset : { -12, -5, 0, 5, 12 })
  {
    EXPECT_FALSE(lineAt(true, offset, coronalColour)) << "gap, horizontal at " << offset;
    EXPECT_FALSE(lineAt(false, offset, sagittalColour)) << "gap, vertical at " << offset;
  }
  // Without the crosshair nothing is drawn there.
  widget->SetCrosshairVisibility(false);
  Screenshot hidden(axial);
  int rgb[3];
  // This pixel lies at offset 40, outside the gap, where the loop above found the line. A sum of 0
  // means black in all three channels.
  hidden.Pixel(cx + 40, cy, rgb);
  EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0);
}

TEST_F(RenderWindowTest, PACSSchemeWithZoomMakesTheLeftDragZoom)
{
  auto widget = ShowStdMultiWidget();
  QvrexRenderWindow* axial = widget->GetRenderWindow("axial");
  QvrexInteractionSchemeToolBar toolBar;
  // Toolbar and windows share this handler, so an action triggered in the toolbar changes what the
  // mouse does in the windows.
  toolBar.SetInteractionEventHandler(widget->GetInteractionEventHandler());
  ASSERT_TRUE(widget->GetInteractionEventHandler()->SetInteractionScheme(vrex::InteractionSchemeSwitcher::PACS));
  toolBar.GetAction(vrex::InteractionEventHandler::Zoom)->trigger();
  EXPECT_EQ(widget->GetInteractionEventHandler()->GetPACSLeftButtonAction(), vrex::InteractionEventHandler::Zoom);
  const vrex::Point3D position = widget->GetSelectedPosition();
  vtkCamera* camera = axial->GetRenderer()->GetVtkRenderer()->GetActiveCamera();
  const double scale = camera->GetParallelScale();
  const QPoint c = Centre(axial);
  // Starts away from the centre and goes 100 pixels up. Had the press still selected, the position
  // would have moved off the centre, which the check below would notice.
  Drag(axial, Qt::LeftButton, c + QPoint(30, 30), c - QPoint(0, 70));
  EXPECT_LT(camera->GetParallelScale(), scale);
  EXPECT_EQ(widget->GetSelectedPosition(), position) << "the crosshair stays";
  // Back in the standard scheme the left button selects again.
  widget->GetInteractionEventHandler()->SetInteractionScheme(vrex::InteractionSchemeSwitcher::Standard);
  // The same point where the drag began: now that the scheme selects again, the position has to
  // change.
  QTest::mouseClick(axial, Qt::LeftButton, Qt::NoModifier, c + QPoint(30, 30));
  EXPECT_NE(widget->GetSelectedPosition(), position);
}

TEST_F(RenderWindowTest, MxNLayoutsAndTheirFiles)
{
  QvrexMxNMultiWidget widget(nullptr, Qt::WindowFlags(), "mxn");
  widget.SetDataStorage(storage);
  widget.InitializeMultiWidget();
  widget.resize(600, 400);
  widget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
  EXPECT_EQ(widget.GetRenderWindows().size(), 1);
  // Created after the first layout, so that it counts the calls below alone.
  QSignalSpy layoutChanged(&widget, &QvrexAbstractMultiWidget::LayoutChanged);
  ASSERT_TRUE(widget.SetLayout(2, 3));
  EXPECT_EQ(widget.GetRenderWindows().size(), 6);
  EXPECT_EQ(widget.GetRowCount(), 2);
  EXPECT_EQ(widget.GetColumnCount(), 3);
  EXPECT_EQ(layoutChanged.count(), 1);
  // Zero rows, a negative column count and too many columns. Each is refused as a whole, so the
  // six windows stay.
  for (const auto& bad : { std::make_pair(0, 2), std::make_pair(2, -1), std::make_pair(1, 17) })
    EXPECT_FALSE(widget.SetLayout(bad.first, bad.second));
  EXPECT_EQ(widget.GetRenderWindows().size(), 6);

  auto mask = AddNode(storage, MakeRamp(10, 10, 10), "mask");
  // Windows are addressed by row and column, both from 0, so (0, 1) is entry 1 of the saved list
  // and (1, 2) is entry 5.
  widget.GetRenderWindow(0, 1)->SetLayoutIndex(QvrexRenderWindow::Sagittal);
  widget.GetRenderWindow(1, 2)->SetLayoutIndex(QvrexRenderWindow::ThreeD);
  // Hides the ramp for one renderer alone. (1, 0) is entry 1 * 3 + 0 = 3, the one expected below
  // to list just the mask.
  node->SetVisibility(false, widget.GetRenderWindow(1, 0)->GetRenderer());
  std::stringstream saved;
  widget.SaveLayout(&saved);
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(saved.str()));
  ASSERT_TRUE(document.isObject()) << saved.str();
  const QJsonObject root = document.object();
  EXPECT_EQ(root["rows"].toInt(), 2);
  EXPECT_EQ(root["columns"].toInt(), 3);
  const QJsonArray windows = root["windows"].toArray();
  ASSERT_EQ(windows.size(), 6);
  const char* directions[] = { "axial", "sagittal", "axial", "axial", "axial", "3d" };
  for (int i = 0; i < 6; ++i)
  {
    const QJsonObject w = windows[i].toObject();
    // The file lists the windows row by row: entry 5 is row 5 / 3 = 1 and column 5 % 3 = 2.
    EXPECT_EQ(w["row"].toInt(), i / 3);
    EXPECT_EQ(w["column"].toInt(), i % 3);
    EXPECT_EQ(w["viewDirection"].toString(), QString(directions[i]));
    const QJsonArray names = w["nodes"].toArray();
    if (i == 3)
      EXPECT_EQ(names, QJsonArray({ "mask" }));
    else
      EXPECT_EQ(names, QJsonArray({ "ramp", "mask" }));
  }

  // Another layout, then the saved one restored.
  ASSERT_TRUE(widget.SetLayout(1, 1));
  node->SetVisibility(true, widget.GetRenderWindow(0, 0)->GetRenderer());
  const nlohmann::json description = nlohmann::json::parse(saved.str());
  // The change to one window has signalled as well; cleared, the spy shows that loading signals
  // once and not once per window.
  layoutChanged.clear();
  ASSERT_TRUE(widget.LoadLayout(&description));
  EXPECT_EQ(layoutChanged.count(), 1);
  EXPECT_EQ(widget.GetRowCount(), 2);
  EXPECT_EQ(widget.GetColumnCount(), 3);
  // Describing the restored layout must give back exactly what was saved, which covers directions
  // and node lists in one comparison.
  EXPECT_EQ(widget.GetLayoutDescription(), description);

  // Malformed and inconsistent descriptions change nothing.
  QSignalSpy errors(&widget, &QvrexMxNMultiWidget::LayoutError);
  // One fault each, in this order: an array instead of an object, missing columns and windows,
  // zero rows, an unknown direction, one window for two cells, a column outside the grid, and a
  // node name that is a number.
  const char* refused[] = {
    R"([1, 2])",
    R"({"rows": 1})",
    R"({"rows": 0, "columns": 1, "windows": []})",
    R"({"rows": 1, "columns": 1, "windows": [{"row": 0, "column": 0, "viewDirection": "oblique"}]})",
    R"({"rows": 1, "columns": 2, "windows": [{"row": 0, "column": 0, "viewDirection": "axial"}]})",
    R"({"rows": 1, "columns": 1, "windows": [{"row": 0, "column": 3, "viewDirection": "axial"}]})",
    R"({"rows": 1, "columns": 1, "windows": [{"row": 0, "column": 0, "viewDirection": "axial", "nodes": [3]}]})",
  };
  for (const char* text : refused)
  {
    const nlohmann::json bad = nlohmann::json::parse(text);
    EXPECT_FALSE(widget.LoadLayout(&bad)) << text;
    // Compared after each text, so a description that was applied up to its fault would be noticed
    // at once.
    EXPECT_EQ(widget.GetLayoutDescription(), description) << text;
  }
  // One error for each refused text, no more and no less. The count also makes the index 3 used
  // below valid: it is the fourth text, the one with the unknown direction.
  EXPECT_EQ(errors.count(), static_cast<int>(std::size(refused)));
  EXPECT_EQ(layoutChanged.count(), 1) << "refused layouts signal no change";
  EXPECT_TRUE(errors[3][0].toString().contains("oblique")) << errors[3][0].toString().toStdString();

  // An unknown node name leaves its window empty.
  const nlohmann::json unknown = nlohmann::json::parse(
    R"({"rows": 1, "columns": 2, "windows": [{"row": 0, "column": 0, "viewDirection": "coronal", "nodes": ["nothing"]},
        {"row": 0, "column": 1, "viewDirection": "axial", "nodes": ["ramp"]}]})");
  ASSERT_TRUE(widget.LoadLayout(&unknown));
  // A window's list decides for all nodes: those it does not name are hidden there. With a name
  // that fits no node, both the ramp and the mask are hidden.
  EXPECT_FALSE(node->IsVisible(widget.GetRenderWindow(0, 0)->GetRenderer()));
  EXPECT_FALSE(mask->IsVisible(widget.GetRenderWindow(0, 0)->GetRenderer()));
  EXPECT_TRUE(node->IsVisible(widget.GetRenderWindow(0, 1)->GetRenderer()));
  EXPECT_EQ(widget.GetRenderWindow(0, 0)->GetLayoutIndex(), QvrexRenderWindow::Coronal);
}

// The windows of a grid draw one after the other in one GL context: what
// one leaves set must not change what the next shows. Two images of one
// layer, in a grid of every view direction: each window shows the later
// one over the earlier, as it shows the later one alone.
TEST_F(RenderWindowTest, WindowsOfAGridDrawTheLaterOfTwoImagesOfOneLayerOnTop)
{
  // The same grid, its values along y.
  auto later = AddNode(storage, MakeRamp(40, 30, 20, 1, 3.0f), "later");

  QvrexMxNMultiWidget widget(nullptr, Qt::WindowFlags(), "mxn");
  widget.SetDataStorage(storage);
  widget.InitializeMultiWidget();
  widget.resize(640, 480);
  widget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
  ASSERT_TRUE(widget.SetLayout(3, 4));
  const QvrexRenderWindow::LayoutIndex directions[] = { QvrexRenderWindow::Axial, QvrexRenderWindow::Sagittal,
                                                         QvrexRenderWindow::Coronal, QvrexRenderWindow::ThreeD };
  // The column picks the direction and the three rows repeat it, so each direction is drawn early
  // and late in the sequence.
  for (int i = 0; i < 12; ++i)
    widget.GetRenderWindow(i / 4, i % 4)->SetLayoutIndex(directions[i % 4]);
  vrex::RenderingManager::GetInstance()->InitializeViews(ramp->GetTimeGeometry());
  ASSERT_TRUE(SpinUntilDrawn(widget));

  // The last drawn frames in row order, so the same index means the same window in all three sets.
  auto frames = [&widget] {
    std::vector<QImage> shown;
    for (int i = 0; i < 12; ++i)
      shown.push_back(widget.GetRenderWindow(i / 4, i % 4)->GetLastFrame());
    return shown;
  };
  const std::vector<QImage> both = frames();
  // Without a renderer the visibility applies to all windows. The update is then requested and
  // waited for, or the frames of the previous state would be read.
  node->SetVisibility(false);
  vrex::RenderingManager::GetInstance()->RequestUpdateAll();
  ASSERT_TRUE(SpinUntilDrawn(widget));
  const std::vector<QImage> laterAlone = frames();
  node->SetVisibility(true);
  later->SetVisibility(false);
  vrex::RenderingManager::GetInstance()->RequestUpdateAll();
  ASSERT_TRUE(SpinUntilDrawn(widget));
  const std::vector<QImage> earlierAlone = frames();
  for (int i = 0; i < 12; ++i)
  {
    ASSERT_FALSE(both[i].isNull()) << i;
    Screenshot(widget.GetRenderWindow(i / 4, i % 4));
    // Frames are in device pixels, widget sizes in logical ones, hence the factor.
    EXPECT_EQ(both[i].size(), widget.GetRenderWindow(i / 4, i % 4)->size() *
                                widget.GetRenderWindow(i / 4, i % 4)->devicePixelRatioF())
      << i;
    // This alone would also hold if nothing were drawn, since blank frames are equal. The next
    // check rules that out: with the later image hidden the picture has to differ.
    EXPECT_TRUE(both[i] == laterAlone[i]) << "window " << i << " shows the later image on top";
    EXPECT_FALSE(both[i] == earlierAlone[i]) << "window " << i << " shows something";
  }
}

// A colour image in the windows of a grid: the axial and coronal windows
// show its red, green and blue bands in their colours, and so does the 3D
// window (the planes of the others).
TEST_F(RenderWindowTest, WindowsOfAGridDrawAColourImageInItsColours)
{
  using ColourImage = itk::Image<itk::RGBPixel<unsigned char>, 3>;
  auto bands = ColourImage::New();
  bands->SetRegions(ColourImage::SizeType{ { 30, 20, 10 } });
  bands->Allocate();
  for (itk::ImageRegionIteratorWithIndex<ColourImage> it(bands, bands->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    itk::RGBPixel<unsigned char> pixel;
    pixel.Fill(0);
    // x runs from 0 to 29, so x / 10 gives the channel: 0 to 9 red, 10 to 19 green, 20 to 29 blue.
    // At x = 14 the pixel is (0, 255, 0).
    pixel[it.GetIndex()[0] / 10] = 255;
    it.Set(pixel);
  }
  vrex::Image::Pointer image;
  vrex::CastToVrexImage(bands.GetPointer(), image);
  // The ramp of the fixture is hidden so that it cannot mix into the bands.
  node->SetVisibility(false);
  AddNode(storage, image, "bands");

  QvrexMxNMultiWidget widget(nullptr, Qt::WindowFlags(), "mxn");
  ShowMxN(widget, 640, 480);
  ASSERT_TRUE(widget.SetLayout(1, 3));
  const QvrexRenderWindow::LayoutIndex directions[] = { QvrexRenderWindow::Axial, QvrexRenderWindow::Coronal,
                                                         QvrexRenderWindow::ThreeD };
  for (int i = 0; i < 3; ++i)
    widget.GetRenderWindow(0, i)->SetLayoutIndex(directions[i]);
  // Fits the views to the colour image, whose geometry is not that of the ramp.
  vrex::RenderingManager::GetInstance()->InitializeViews(image->GetTimeGeometry());
  ASSERT_TRUE(SpinUntilDrawn(widget));
  for (int i = 0; i < 3; ++i)
  {
    QvrexRenderWindow* window = widget.GetRenderWindow(0, i);
    const Screenshot shot(window);
    const QImage frame = window->GetLastFrame();
    ASSERT_FALSE(frame.isNull()) << i;
    int counts[3] = { 0, 0, 0 };
    for (int y = 0; y < frame.height(); ++y)
      for (int x = 0; x < frame.width(); ++x)
      {
        // Counts pure colours: channel c full and the other two zero. The remainder wraps round,
        // so for c = 2 the others are 0 and 1. Interpolated pixels between two bands count for
        // none.
        const QRgb pixel = frame.pixel(x, y);
        const int channels[3] = { qRed(pixel), qGreen(pixel), qBlue(pixel) };
        for (int c = 0; c < 3; ++c)
          counts[c] += channels[c] == 255 && channels[(c + 1) % 3] == 0 && channels[(c + 2) % 3] == 0;
      }
    for (int c = 0; c < 3; ++c)
      EXPECT_GE(counts[c], 200) << "window " << i << " colour " << c;
  }
}

// A change of many windows shows its progress while the windows come or go
// (the events run, so the GUI paints) and refuses another change meanwhile;
// a small change shows none.
TEST_F(RenderWindowTest, ALargeLayoutChangeShowsItsProgressAndRefusesAnotherMeanwhile)
{
  QvrexMxNMultiWidget widget(nullptr, Qt::WindowFlags(), "mxn");
  ShowMxN(widget, 640, 480);
  ASSERT_FALSE(HasFatalFailure());

  // What the watcher has seen during one change; the lambda writes to it by reference, so
  // assigning a new value resets it.
  struct Seen
  {
    QStringList texts;
    bool waitCursor = false;
    bool nestedRefused = false;
    QImage painted;
  };
  Seen seen;
  QTimer watcher;
  // SetLayout blocks this test, but it runs events meanwhile, and the timer fires in them. So the
  // lambda looks at the change from inside it.
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    for (auto* dialog : widget.findChildren<QProgressDialog*>())
      if (dialog->isVisible() && !seen.texts.contains(dialog->labelText()))
      {
        // Each text is recorded once, with a picture taken at that moment, because the dialog is
        // hidden again when SetLayout returns.
        seen.texts.append(dialog->labelText());
        seen.painted = dialog->grab().toImage();
      }
    const QCursor* cursor = QApplication::overrideCursor();
    // Once seen it stays true, as later ticks may run after the cursor has been restored.
    seen.waitCursor = seen.waitCursor || (cursor && cursor->shape() == Qt::WaitCursor);
    // Tried once a progress text has shown that a change is under way, and not repeated after the
    // first refusal. The error text is checked too, so a refusal for another reason does not
    // count.
    if (!seen.texts.isEmpty() && !seen.nestedRefused)
      seen.nestedRefused = !widget.SetLayout(2, 2) && widget.GetLastLayoutError().contains("still being changed");
  });
  watcher.start(0);

  const struct
  {
    // From one window to 8 * 8 = 64, which makes 63, and back to one, which removes 63.
    int extent;
    const char* text;
  } changes[] = { { 8, "Making 63 windows..." }, { 1, "Removing 63 windows..." } };
  for (const auto& change : changes)
  {
    SCOPED_TRACE(change.extent);
    seen = Seen();
    ASSERT_TRUE(widget.SetLayout(change.extent, change.extent));
    EXPECT_EQ(QStringList{ change.text }, seen.texts);
    // The dialog shows its text: dark glyphs on its light background.
    ASSERT_FALSE(seen.painted.isNull());
    // With the variable set, the picture is also saved for looking at; the checks do not depend on
    // it.
    const QString shots = qEnvironmentVariable("VREX_TEST_SCREENSHOT_DIR");
    if (!shots.isEmpty())
      seen.painted.save(QString("%1/mxn-progress-%2.png").arg(shots).arg(change.extent));
    int dark = 0;
    // A grey value below 96 counts as dark. An empty dialog has next to no such pixels, its text
    // has more than 20.
    for (int y = 0; y < seen.painted.height(); ++y)
      for (int x = 0; x < seen.painted.width(); ++x)
        dark += qGray(seen.painted.pixel(x, y)) < 96;
    EXPECT_GT(dark, 20) << "the dialog shows text";
    EXPECT_TRUE(seen.waitCursor);
    EXPECT_TRUE(seen.nestedRefused);
    EXPECT_EQ(change.extent * change.extent, widget.GetRenderWindows().size());
    // The override cursor belongs to the whole application, so it has to be taken back when the
    // change ends.
    EXPECT_EQ(nullptr, QApplication::overrideCursor());
    for (auto* dialog : widget.findChildren<QProgressDialog*>())
      EXPECT_FALSE(dialog->isVisible());
  }
  seen = Seen();
  // Starts from the single window left by the loop, so 4 * 4 - 1 = 15 windows are new. The watcher
  // still runs and would have recorded a dialog.
  ASSERT_TRUE(widget.SetLayout(4, 4));
  EXPECT_TRUE(seen.texts.isEmpty()) << "15 new windows show no progress";
  EXPECT_TRUE(widget.SetLayout(1, 1));
}

// The 3D window draws each plane that 2D windows show once, however many
// windows show it: in a grid of one position the slices are those of the
// three view directions; a window on a slice of its own adds one.
TEST_F(RenderWindowTest, The3DWindowDrawsOneSlicePerPlaneOfTheGrid)
{
  QvrexMxNMultiWidget widget(nullptr, Qt::WindowFlags(), "mxn");
  ShowMxN(widget, 640, 480);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(widget.SetLayout(4, 4));
  const QvrexRenderWindow::LayoutIndex directions[] = { QvrexRenderWindow::Axial, QvrexRenderWindow::Sagittal,
                                                         QvrexRenderWindow::Coronal };
  // The first 15 cells take the three directions in turn, five windows each; the last cell, (3,
  // 3), is left for the 3D window.
  for (int i = 0; i < 15; ++i)
    widget.GetRenderWindow(i / 4, i % 4)->SetLayoutIndex(directions[i % 3]);
  QvrexRenderWindow* threeD = widget.GetRenderWindow(3, 3);
  threeD->SetLayoutIndex(QvrexRenderWindow::ThreeD);
  vrex::RenderingManager::GetInstance()->InitializeViews(ramp->GetTimeGeometry());
  ASSERT_TRUE(SpinUntilDrawn(widget));

  // Props that are no assembly are passed over. Each assembly holds the outline besides its
  // slices, so one part is taken off: three slices and an outline are four parts and count as 3.
  auto slicesDrawn = [threeD] {
    int slices = 0;
    for (const auto& prop : threeD->GetRenderer()->GetMapperProps())
      if (auto* assembly = vtkPropAssembly::SafeDownCast(prop))
        slices += assembly->GetParts()->GetNumberOfItems() - 1; // the outline
    return slices;
  };
  EXPECT_EQ(3, slicesDrawn());

  QvrexRenderWindow* moved = widget.GetRenderWindow(0, 0);
  // Cell (0, 0) is axial and moves one slice on. The other four axial windows still show the old
  // plane, so the 3D window needs 3 + 1 = 4 slices.
  moved->GetSliceNavigationController()->GetSlice()->Next();
  vrex::RenderingManager::GetInstance()->RequestUpdateAll();
  ASSERT_TRUE(SpinUntilDrawn(widget));
  EXPECT_EQ(4, slicesDrawn());
}

// A hidden window draws nothing; shown again, it draws what it missed.
TEST_F(RenderWindowTest, AHiddenWindowDrawsWhenItIsShownAgain)
{
  QvrexMxNMultiWidget widget(nullptr, Qt::WindowFlags(), "mxn");
  widget.SetDataStorage(storage);
  widget.InitializeMultiWidget();
  widget.resize(400, 300);
  widget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
  ASSERT_TRUE(SpinUntilDrawn(widget));
  QvrexRenderWindow* window = widget.GetRenderWindow(0, 0);
  // The axial picture and its frame count, the state that the hidden window must keep.
  const QImage before = window->GetLastFrame();
  const unsigned long frames = window->GetFrameCount();

  window->hide();
  // Changing the direction asks for a new picture while the window is hidden.
  window->SetLayoutIndex(QvrexRenderWindow::Coronal);
  // Runs the event loop for 50 ms, so a frame drawn in spite of the hiding would have time to
  // appear in the count.
  QTest::qWait(50);
  EXPECT_EQ(window->GetFrameCount(), frames) << "hidden, nothing is drawn";
  window->show();
  ASSERT_TRUE(SpinUntilDrawn(widget));
  EXPECT_GT(window->GetFrameCount(), frames);
  EXPECT_FALSE(window->GetLastFrame() == before) << "the coronal plane is shown";
}

TEST_F(RenderWindowTest, DataBasedLayoutShowsOneNodePerWindow)
{
  QvrexMxNMultiWidget widget(nullptr, Qt::WindowFlags(), "mxn");
  auto second = AddNode(storage, MakeRamp(), "second");
  auto third = AddNode(storage, MakeRamp(), "third");
  widget.SetDataStorage(storage);
  widget.InitializeMultiWidget();
  // Makes one row with a column for each node, in the order of the list.
  widget.SetDataBasedLayout({ node, second, third });
  ASSERT_EQ(widget.GetRenderWindows().size(), 3);
  const vrex::DataNode::Pointer nodes[] = { node, second, third };
  for (int w = 0; w < 3; ++w)
    for (int n = 0; n < 3; ++n)
      EXPECT_EQ(nodes[n]->IsVisible(widget.GetRenderWindow(0, w)->GetRenderer()), n == w) << w << ", " << n;
}

TEST_F(RenderWindowTest, ConfigurationToolBarSignals)
{
  QvrexMxNMultiWidget widget(nullptr, Qt::WindowFlags(), "mxn");
  widget.SetDataStorage(storage);
  auto helper = AddNode(storage, MakeRamp(4, 4, 4), "helper");
  // This property is what keeps the node out of the data-based layout further down.
  helper->SetBoolProperty("helper object", true);
  QvrexMultiWidgetConfigurationToolBar toolBar(&widget);
  toolBar.SetDataStorage(storage);
  QTemporaryDir directory;
  QString chosen;
  // Stands in for the file dialog. It reads the variable at each call, so the test picks the next
  // file by assigning it, and an empty name means cancelled.
  toolBar.SetFileChooser([&chosen](bool) { return chosen; });
  QStringList reported;
  // Collects the messages that would otherwise be put before the user, where a modal box would
  // block the test.
  toolBar.SetErrorReporter([&reported](const QString& message) { reported << message; });

  QSignalSpy layoutSet(&toolBar, &QvrexMultiWidgetConfigurationToolBar::LayoutSet);
  toolBar.GetAction("layout.2x3")->trigger();
  ASSERT_EQ(layoutSet.count(), 1);
  EXPECT_EQ(layoutSet[0][0].toInt(), 2);
  EXPECT_EQ(layoutSet[0][1].toInt(), 3);

  QSignalSpy synchronized(&toolBar, &QvrexMultiWidgetConfigurationToolBar::Synchronized);
  toolBar.GetAction("synchronize")->trigger();
  ASSERT_EQ(synchronized.count(), 1);
  // The first trigger reports false, so synchronisation starts switched on.
  EXPECT_FALSE(synchronized[0][0].toBool());

  QSignalSpy scheme(&toolBar, &QvrexMultiWidgetConfigurationToolBar::InteractionSchemeChanged);
  toolBar.GetAction("scheme.pacs")->trigger();
  toolBar.GetAction("scheme.standard")->trigger();
  ASSERT_EQ(scheme.count(), 2);
  // The signal carries the scheme itself, so the values are read back from the spy through the
  // registered type.
  EXPECT_EQ(scheme[0][0].value<vrex::InteractionSchemeSwitcher::InteractionScheme>(), vrex::InteractionSchemeSwitcher::PACS);
  EXPECT_EQ(scheme[1][0].value<vrex::InteractionSchemeSwitcher::InteractionScheme>(),
            vrex::InteractionSchemeSwitcher::Standard);

  QList<vrex::DataNode::Pointer> dataBased;
  QObject::connect(&toolBar, &QvrexMultiWidgetConfigurationToolBar::SetDataBasedLayout,
          [&dataBased](const QList<vrex::DataNode::Pointer>& nodes) { dataBased = nodes; });
  toolBar.GetAction("dataBasedLayout")->trigger();
  EXPECT_EQ(dataBased, QList<vrex::DataNode::Pointer>({ node })) << "helper objects are left out";

  // Saving writes through the multi-widget; loading parses and hands it over.
  QObject::connect(&toolBar, &QvrexMultiWidgetConfigurationToolBar::SaveLayout, &widget, &QvrexMxNMultiWidget::SaveLayout,
          Qt::DirectConnection);
  // LayoutSet is not connected to the widget here, so the 2x3 chosen above did not reach it; the
  // grid to be saved is set directly.
  widget.SetLayout(1, 2);
  chosen = directory.filePath("layout.json");
  toolBar.GetAction("saveLayout")->trigger();
  // The direct connection has the widget write during the emit, so the file can be read as soon as
  // trigger returns.
  std::ifstream file(chosen.toStdString());
  const nlohmann::json written = nlohmann::json::parse(file);
  EXPECT_EQ(written["columns"], 2);
  nlohmann::json loaded;
  int loads = 0;
  QObject::connect(&toolBar, &QvrexMultiWidgetConfigurationToolBar::LoadLayout, [&](const nlohmann::json* d) {
    // The description arrives as a pointer, so the slot copies it and the test does not need the
    // pointer after the emit.
    loaded = *d;
    ++loads;
  });
  toolBar.GetAction("loadLayout")->trigger();
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(loaded, written);
  EXPECT_TRUE(reported.isEmpty());

  // A file that is not JSON is reported and nothing is emitted.
  chosen = directory.filePath("broken.json");
  // The temporary stream closes at the end of the statement, so the unfinished object is on disk
  // before the load begins.
  std::ofstream(chosen.toStdString()) << "{ \"rows\": 2, ";
  toolBar.GetAction("loadLayout")->trigger();
  EXPECT_EQ(loads, 1);
  ASSERT_EQ(reported.size(), 1);
  EXPECT_TRUE(reported[0].contains("broken.json"));
  // Cancelled dialogs do nothing.
  chosen.clear();
  // An empty name ends both actions early: nothing more is loaded and no error is reported, as
  // cancelling is not a failure.
  toolBar.GetAction("loadLayout")->trigger();
  toolBar.GetAction("saveLayout")->trigger();
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(reported.size(), 1);
}

TEST_F(RenderWindowTest, MenuWidgetSwitchesTheViewDirection)
{
  auto widget = ShowStdMultiWidget();
  QvrexRenderWindow* axial = widget->GetRenderWindow("axial");
  EXPECT_FALSE(axial->IsMenuWidgetActive());
  widget->ActivateMenuWidget(true);
  // Activating goes through the multi-widget and reaches all of its windows, the 3D one included.
  for (QvrexRenderWindow* window : widget->GetRenderWindows())
    EXPECT_TRUE(window->IsMenuWidgetActive());
  QAction* coronal = nullptr;
  // The entry is found by its visible text and stays null if the menu has none, which the
  // assertion below catches before it is triggered.
  for (QAction* action : axial->GetMenuButton()->menu()->actions())
    if (action->text() == "Coronal")
      coronal = action;
  ASSERT_NE(coronal, nullptr);
  coronal->trigger();
  EXPECT_EQ(axial->GetLayoutIndex(), QvrexRenderWindow::Coronal);
  // The window's direction and its navigation controller have to change together, or the window
  // would step through slices of the old direction.
  EXPECT_EQ(axial->GetSliceNavigationController()->GetViewDirection(), vrex::SliceNavigationController::Coronal);
  widget->ActivateMenuWidget(false);
  EXPECT_FALSE(axial->IsMenuWidgetActive());
}
