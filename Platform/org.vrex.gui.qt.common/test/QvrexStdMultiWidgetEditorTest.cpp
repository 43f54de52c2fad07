// The standard display editor in the workbench harness, for real under Xvfb.
#include "QvrexAbstractRenderEditor.h"
#include "QvrexSliceNavigationListener.h"
#include "QvrexStdMultiWidgetEditor.h"
#include "QvrexTimeControl.h"

#include <QVTKOpenGLNativeWidget.h>
#include <QvrexStdMultiWidget.h>
#include <vrexInteractionEventHandler.h>
#include <QvrexTestScreenshot.h>
#include <vrexTimeStepsTestSupport.h>
#include <vrexWorkbenchHarness.h>

#include <orvaneExtensionRegistry.h>
#include <orvaneExtensionType.h>
#include <vrexDataStorageEditorInput.h>
#include <vrexDataStorageService.h>
#include <vrexIPreferences.h>
#include <vrexImage.h>
#include <vrexImageCast.h>
#include <vrexProportionalTimeGeometry.h>
#include <vrexRenderingManager.h>
#include <vrexTimeNavigationController.h>
#include <vrexWorkbenchSetUp.h>

#include <itkImage.h>
#include <itkImageRegionIteratorWithIndex.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QSurfaceFormat>
#include <QTest>
#include <QVBoxLayout>

#include <vtkCallbackCommand.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkRenderWindow.h>
#include <vtkWindowToImageFilter.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
// Runs during static initialisation, before any test creates a window, because Qt applies the
// default surface format only to contexts created after it is set.
const bool kEditorFormatSet = [] {
  QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
  return true;
}();

// A render editor that counts its preference calls.
class CountingRenderEditor : public QvrexAbstractRenderEditor
{
  Q_OBJECT

public:
  // Serves both as the editor id in the registered extension and as the name of the editor's
  // preferences node.
  static const char* const Id;
  void CreateQtPartControl(QWidget*) override {}
  void SetFocus() override {}
  // The pure display functions return empty values; the test that uses this class looks at its
  // preference calls and its data storage, not at any picture.
  QHash<QString, QvrexRenderWindow*> GetQvrexRenderWindows() const override { return {}; }
  vrex::Point3D GetSelectedPosition(const QString& = QString()) const override { return vrex::Point3D(); }
  void SetSelectedPosition(const vrex::Point3D&, const QString& = QString()) override {}
  vrex::TimePointType GetSelectedTimePoint(const QString& = QString()) const override { return 0; }
  void RequestUpdate(int = REQUEST_UPDATE_ALL) override {}
  vrex::TimeNavigationController* GetTimeNavigationController() const override
  {
    return vrex::RenderingManager::GetInstance()->GetTimeNavigationController();
  }
  QHash<QString, vrex::SliceNavigationController*> GetSliceNavigationControllers() const override { return {}; }

  // Counts the preference calls. It is 1 once the editor is open and 2 after one burst of changes.
  int calls = 0;

protected:
  void OnPreferencesChanged(const vrex::IPreferences* preferences) override
  {
    ++calls;
    // The node handed over has to be the same object that the editor returns when asked.
    EXPECT_EQ(preferences, GetPreferences());
  }
};
const char* const CountingRenderEditor::Id = "org.vrex.test.editors.counting";

using FloatVolume = itk::Image<float, 3>;

// value(x, y, z) = x index (ramp), or the step's constant for a series.
vrex::Image::Pointer MakeEditorRamp()
{
  // The three sizes, and below the three spacings, all differ, so that a mix-up of axes changes
  // the result. The origin is off zero so that index and world coordinates cannot be confused.
  auto image = FloatVolume::New();
  FloatVolume::SizeType size = { { 40, 30, 20 } };
  image->SetRegions(size);
  const double spacing[3] = { 0.8, 1.2, 2.0 };
  const double origin[3] = { -12.5, 7.25, 30.0 };
  image->SetSpacing(spacing);
  image->SetOrigin(origin);
  image->Allocate();
  // The iterator with index is needed because each voxel's value is its own x index, which runs
  // from 0 to 39.
  itk::ImageRegionIteratorWithIndex<FloatVolume> it(image, image->GetLargestPossibleRegion());
  for (; !it.IsAtEnd(); ++it)
    it.Set(static_cast<float>(it.GetIndex()[0]));
  vrex::Image::Pointer out;
  vrex::CastToVrexImage(image.GetPointer(), out);
  return out;
}

// steps constant volumes of the ramp's lattice, step t holding 10 * (t + 1),
// from firstTimePoint ms on, duration ms apart.
vrex::Image::Pointer MakeSeries(unsigned int steps, double firstTimePoint = 0.0, double duration = 1.0)
{
  // The ramp serves here only as a pattern for geometry and pixel type; its values are not used.
  // With 4 steps, a first time point of 1000 and a duration of 250, the steps start at 1000, 1250,
  // 1500 and 1750 ms and hold 10, 20, 30 and 40.
  auto series = vrex::Image::New();
  auto first = MakeEditorRamp();
  auto timeGeometry = vrex::ProportionalTimeGeometry::New();
  // Gives every step the ramp's spacing and origin. The volumes below can leave theirs unset,
  // since only their buffers are passed on.
  timeGeometry->Initialize(first->GetGeometry(), steps);
  timeGeometry->SetFirstTimePoint(firstTimePoint);
  timeGeometry->SetStepDuration(duration);
  // Sets up the series with one channel and all its time steps, before the loop fills them one at
  // a time.
  series->Initialize(first->GetPixelType(), *timeGeometry, 1, steps);
  for (unsigned int t = 0; t < steps; ++t)
  {
    auto volume = FloatVolume::New();
    // Has to match the ramp's size, because the series was initialised with that lattice and takes
    // the bare buffer.
    FloatVolume::SizeType size = { { 40, 30, 20 } };
    volume->SetRegions(size);
    volume->Allocate();
    volume->FillBuffer(10.0f * (t + 1));
    series->SetImportVolume(volume->GetBufferPointer(), t);
  }
  return series;
}

// Frames of the ramp's lattice, frame t holding 10 * (t + 1), over the
// unevenly spaced steps [0, 1000), [1000, 2500), [2500, 4000), [4000, 5500) ms.
const double kUnevenStarts[] = { 0.0, 1000.0, 2500.0, 4000.0, 5500.0 };

vrex::Image::Pointer MakeUnevenSeries()
{
  // The iterator pair yields five bounds for four values: each frame lasts from its own bound to
  // the next, and 5500 is just the end of the last one.
  return vrex::testing::ConstantFrames(MakeEditorRamp(), { kUnevenStarts, kUnevenStarts + 5 },
                                       { 10.0f, 20.0f, 30.0f, 40.0f });
}

using vrex::test::Screenshot;

class StdMultiWidgetEditorTest : public ::testing::Test
{
protected:
  // The harness has to switch to real render windows before an editor is opened, since these tests
  // read pixels from them. If that fails, the test body does not run.
  void SetUp() override
  {
    ASSERT_TRUE(harness.UseRealRenderWindows()) << harness.Problems().join("\n").toStdString();
    storage = harness.DataStorage();
  }

  // Makes the display editor current and returns it, or null after a recorded failure, so callers
  // assert the result.
  QvrexStdMultiWidgetEditor* OpenEditor()
  {
    auto* editor = dynamic_cast<QvrexStdMultiWidgetEditor*>(harness.SetActiveRenderWindowPart());
    EXPECT_NE(editor, nullptr) << harness.Problems().join("\n").toStdString();
    if (editor)
    {
      // Clicks and screenshots need a window that is really on screen. Waiting for its exposure
      // and then running the event loop also gets the first renders out of the way.
      EXPECT_TRUE(QTest::qWaitForWindowExposed(editor->GetMultiWidget()->window()));
      harness.ProcessEvents();
    }
    return editor;
  }

  // The node is complete, with data and name, before it enters the storage, so whatever reacts to
  // the addition finds both.
  vrex::DataNode::Pointer Add(vrex::BaseData* data, const std::string& name)
  {
    auto node = vrex::DataNode::New();
    node->SetData(data);
    node->SetName(name);
    storage->Add(node);
    return node;
  }

  vrex::testing::WorkbenchHarness harness;
  vrex::DataStorage::Pointer storage;
};
} // namespace

// Checks the layout of the display editor and then reads grey values back from the three slice
// windows against the known ramp.
TEST_F(StdMultiWidgetEditorTest, IsTheDisplayEditorAndShowsTheRampInFourWindows)
{
  auto ramp = MakeEditorRamp();
  Add(ramp, "ramp");
  QvrexStdMultiWidgetEditor* editor = OpenEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(harness.GetSetUp()->GetDisplayEditorId(), QString(QvrexStdMultiWidgetEditor::EDITOR_ID));
  EXPECT_EQ(harness.GetActiveRenderWindowPart(), editor);
  EXPECT_EQ(editor->GetRowCount(), 2);
  EXPECT_EQ(editor->GetColumnCount(), 2);
  EXPECT_EQ(editor->GetQvrexRenderWindow(0, 1), editor->GetQvrexRenderWindow("sagittal"));
  // Rows are counted from 0, so row 2 lies outside the 2 x 2 grid and gives null.
  EXPECT_EQ(editor->GetQvrexRenderWindow(2, 0), nullptr);
  // Three controllers for four windows: the fourth window is the 3D view, which has no slices to
  // step through.
  EXPECT_EQ(editor->GetSliceNavigationControllers().size(), 3);
  EXPECT_FALSE(editor->GetTimeSlider()->isVisible()) << "one time step";

  const vrex::Point3D centre = ramp->GetGeometry()->GetCenter();
  editor->SetSelectedPosition(centre);
  // Level window from the scalar range 0..39: grey = 255 * x / 39.
  const auto grey = [](double x) { return 255.0 * x / 39.0; };
  for (const char* id : { "axial", "coronal" })
  {
    QvrexRenderWindow* window = editor->GetQvrexRenderWindow(id);
    Screenshot shot(window);
    // Along screen x through the centre, away from the crosshair lines.
    const QPointF c = window->WorldToWidget(centre);
    // The line lies 25 pixels below the centre and is shared by all samples. The ramp depends on x
    // alone, so this shift does not change the expected values.
    const int y = static_cast<int>(c.y()) + 25;
    int previous = -1, rising = 0;
    // Samples the x indices 2, 7, 12 and so on up to 37, which makes eight. As the previous value
    // starts at -1, the first sample counts as rising too, and a gradient running the right way
    // gives 8.
    for (double xIndex = 2; xIndex < 38; xIndex += 5)
    {
      vrex::Point3D index(xIndex, 15.0, 10.0), world;
      // From voxel index to world to widget pixel: the sample position comes from the geometry, so
      // it does not depend on the window's size or zoom.
      ramp->GetGeometry()->IndexToWorld(index, world);
      const int x = static_cast<int>(std::lround(window->WorldToWidget(world).x()));
      const int value = shot.Grey(x, y);
      EXPECT_NEAR(value, grey(xIndex), 2.5) << id << " at x index " << xIndex;
      rising += value > previous;
      previous = value;
    }
    EXPECT_EQ(rising, 8) << id << ": the gradient runs along x";
  }
  QvrexRenderWindow* sagittal = editor->GetQvrexRenderWindow("sagittal");
  Screenshot shot(sagittal);
  vrex::Point3D index;
  // Takes the position which the editor reports and rounds its x index to the nearest voxel,
  // because the sagittal slice shows one column of the ramp. Index 20, for instance, would be grey
  // 130.8.
  ramp->GetGeometry()->WorldToIndex(editor->GetSelectedPosition(), index);
  const double expected = grey(std::round(index[0]));
  const QPointF c = sagittal->WorldToWidget(centre);
  // One point in each quadrant around the crosshair, off its lines. All four must have the same
  // grey, since x is constant over a sagittal slice.
  for (const QPoint offset : { QPoint(-40, 25), QPoint(30, -30), QPoint(25, 40), QPoint(-25, -25) })
    EXPECT_NEAR(shot.Grey(static_cast<int>(c.x()) + offset.x(), static_cast<int>(c.y()) + offset.y()), expected, 2.5)
      << "sagittal is uniform at the crosshair's x";
}

// A click into the axial window moves the sagittal and coronal planes to the clicked point, and
// the listener sums this up in one signal.
TEST_F(StdMultiWidgetEditorTest, ClickMovesThePlanesAndTheListenerSignalsOnce)
{
  auto ramp = MakeEditorRamp();
  Add(ramp, "ramp");
  QvrexStdMultiWidgetEditor* editor = OpenEditor();
  ASSERT_NE(editor, nullptr);
  // Starts at a corner of the image, so that the click in the middle is sure to move the
  // crosshair. The events are processed before the listener is attached, so this move is not
  // counted.
  editor->SetSelectedPosition(ramp->GetGeometry()->GetCornerPoint(0));
  harness.ProcessEvents();
  QvrexSliceNavigationListener listener;
  listener.RenderWindowPartActivated(editor);
  QSignalSpy sliceChanged(&listener, &QvrexSliceNavigationListener::SliceChanged);
  QvrexRenderWindow* axial = editor->GetQvrexRenderWindow("axial");
  QTest::mouseClick(axial, Qt::LeftButton, Qt::NoModifier, QPoint(axial->width() / 2, axial->height() / 2));
  harness.ProcessEvents();
  EXPECT_EQ(sliceChanged.count(), 1);
  const vrex::Point3D selected = editor->GetSelectedPosition();
  const vrex::Point3D centre = ramp->GetGeometry()->GetCenter();
  const vrex::Vector3D spacing = ramp->GetGeometry()->GetSpacing();
  // Only x and y are compared, because an axial click does not choose z. Half a voxel is allowed
  // for the pixel and slice grid: 0.4 in x and 0.6 in y.
  for (int i = 0; i < 2; ++i)
    EXPECT_NEAR(selected[i], centre[i], spacing[i] / 2);
  // The displayed plane must have followed the selected point, not just the stored position. The
  // nearest slice can lie at most half a spacing away; the small extra term absorbs rounding.
  EXPECT_LE(editor->GetQvrexRenderWindow("sagittal")->GetRenderer()->GetCurrentWorldPlaneGeometry()->Distance(selected),
            spacing[0] / 2 + 1e-9);
  EXPECT_LE(editor->GetQvrexRenderWindow("coronal")->GetRenderer()->GetCurrentWorldPlaneGeometry()->Distance(selected),
            spacing[1] / 2 + 1e-9);
}

// Moving the slider must change three things alike: the controller's step, the time point the
// editor reports, and the picture.
TEST_F(StdMultiWidgetEditorTest, TimeSliderSelectsTheStepShownInTheWindows)
{
  // Four steps of a constant volume: step t holds the value 10 * (t + 1).
  auto series = MakeSeries(4);
  Add(series, "series");
  QvrexStdMultiWidgetEditor* editor = OpenEditor();
  ASSERT_NE(editor, nullptr);
  QSlider* slider = editor->GetTimeSlider();
  EXPECT_TRUE(slider->isVisible());
  // The slider counts from 0, so four steps give a maximum of 3.
  EXPECT_EQ(slider->maximum(), 3);
  slider->setValue(2);
  vrex::TimeNavigationController* time = editor->GetTimeNavigationController();
  EXPECT_EQ(time->GetSelectedTimeStep(), 2u);
  EXPECT_EQ(series->GetTimeGeometry()->TimePointToTimeStep(editor->GetSelectedTimePoint()), 2u);
  // The selection above is immediate, but the windows render from the event loop, so it has to run
  // before the screenshot.
  harness.ProcessEvents();
  QvrexRenderWindow* axial = editor->GetQvrexRenderWindow("axial");
  Screenshot shot(axial);
  // Level window over 10..40: step 2 (30) is grey 170.
  const QPointF c = axial->WorldToWidget(series->GetGeometry()->GetCenter());
  // Read 30 pixels away from the centre in both directions, clear of the crosshair. Step 2 gives
  // 255 * (30 - 10) / 30 = 170; its neighbours would give 85 and 255.
  EXPECT_NEAR(shot.Grey(static_cast<int>(c.x()) + 30, static_cast<int>(c.y()) + 30), 255.0 * (30 - 10) / 30, 2.5);
}

// Opens the editor with a 3D image alone, adds a series later, and then checks that every way of
// choosing a frame keeps slider, spin box, label, picture and listeners in step.
TEST_F(StdMultiWidgetEditorTest, ASeriesAddedLaterGetsTheTimeRowWhoseSliderSpinBoxAndKeysSelectTheFrame)
{
  // The views are set up for a 3D image first: their time has one step.
  auto ramp = Add(MakeEditorRamp(), "ramp");
  QvrexStdMultiWidgetEditor* editor = OpenEditor();
  ASSERT_NE(editor, nullptr);
  QvrexTimeControl* row = editor->GetTimeControl();
  ASSERT_NE(row, nullptr);
  EXPECT_FALSE(row->isVisible()) << "no node has more than one time step";
  QvrexSliceNavigationListener listener;
  listener.RenderWindowPartActivated(editor);
  QSignalSpy timePoints(&listener, &QvrexSliceNavigationListener::SelectedTimePointChanged);

  // Four steps of 250 ms from 1000 ms; step t holds 10 * (t + 1).
  auto series = MakeSeries(4, 1000.0, 250.0);
  auto seriesNode = Add(series, "series");
  // Hides the ramp so that it cannot cover the series; the greys read below have to come from the
  // series alone.
  ramp->SetVisibility(false);
  harness.ProcessEvents();
  ASSERT_TRUE(row->isVisible());
  EXPECT_EQ(row->GetSlider()->maximum(), 3);
  EXPECT_EQ(row->GetSpinBox()->maximum(), 3);
  vrex::TimeNavigationController* time = editor->GetTimeNavigationController();

  QvrexRenderWindow* axial = editor->GetQvrexRenderWindow("axial");
  // Worked out once and reused for all screenshots, as stepping through time does not move or zoom
  // the axial view.
  const QPointF c = axial->WorldToWidget(series->GetGeometry()->GetCenter());
  // Level window over 10..40: the grey of step t.
  const auto shownGrey = [&]() {
    // Lets the pending render happen before the picture is taken; otherwise the grey of the
    // previous step would be read.
    harness.ProcessEvents();
    Screenshot shot(axial);
    return shot.Grey(static_cast<int>(c.x()) + 30, static_cast<int>(c.y()) + 30);
  };
  // Comes to 85 per step: 0, 85, 170 and 255 for the steps 0 to 3.
  const auto grey = [](int step) { return 255.0 * (10.0 * (step + 1) - 10) / 30; };

  // The order matters, as each move starts from the step the one before left: 3, then left to 2,
  // home to 0, right to 1, slider to 2, end to 3. Each entry changes the step, so each must also
  // produce a new time point.
  const struct
  {
    const char* how;
    std::function<void()> act;
    int step;
  } moves[] = {
    { "spin box", [&] { row->GetSpinBox()->setValue(3); }, 3 },
    { "Alt+Left", [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier); }, 2 },
    { "Alt+Home", [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home, Qt::AltModifier); }, 0 },
    { "Alt+Right", [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right, Qt::AltModifier); }, 1 },
    { "slider", [&] { row->GetSlider()->setValue(2); }, 2 },
    { "Alt+End", [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::AltModifier); }, 3 },
  };
  // Qt has a focus widget only while one of its windows is active, and the key moves below send
  // their events to that widget.
  QApplication::setActiveWindow(axial->window());
  for (const auto& move : moves)
  {
    // True for the names that begin with Alt, the key moves. They get the focus on the axial
    // window first, to show that the keys work from a render window and not just inside the time
    // row.
    if (std::string(move.how).rfind("Alt", 0) == 0)
    {
      axial->setFocus(Qt::OtherFocusReason);
      ASSERT_EQ(QApplication::focusWidget(), axial) << move.how;
    }
    // Remembered because the listener may signal late: after the move either the count has already
    // risen or the test waits up to two seconds for the signal.
    const int before = timePoints.count();
    move.act();
    EXPECT_EQ(time->GetSelectedTimeStep(), static_cast<unsigned>(move.step)) << move.how;
    EXPECT_EQ(row->GetSlider()->value(), move.step) << move.how;
    EXPECT_EQ(row->GetSpinBox()->value(), move.step) << move.how;
    // For example, step 3 is 1000 + 250 * 3 = 1750 ms, which the label and the listener's signal
    // both have to show.
    const double timePoint = 1000.0 + 250.0 * move.step;
    EXPECT_EQ(row->GetTimeLabel()->text(), QString("%1 ms").arg(timePoint)) << move.how;
    EXPECT_NEAR(shownGrey(), grey(move.step), 2.5) << move.how;
    // The views' slice-navigation listeners see the new time point.
    ASSERT_TRUE(timePoints.count() > before || timePoints.wait(2000)) << move.how;
    EXPECT_DOUBLE_EQ(timePoints.last().at(0).toDouble(), timePoint) << move.how;
  }

  // Without a node of several steps the row goes.
  storage->Remove(seriesNode);
  harness.ProcessEvents();
  EXPECT_FALSE(row->isVisible());
}

// Update requests are gathered until the event loop runs: ten requests for all windows lead to one
// render in each of the four.
TEST_F(StdMultiWidgetEditorTest, TenRequestsInOneTurnRenderEachWindowOnce)
{
  Add(MakeEditorRamp(), "ramp");
  QvrexStdMultiWidgetEditor* editor = OpenEditor();
  ASSERT_NE(editor, nullptr);
  // Finishes renders still pending from opening the editor, which would otherwise be counted
  // below.
  harness.ProcessEvents();
  QHash<vtkRenderWindow*, int> renders;
  vtkNew<vtkCallbackCommand> counter;
  counter->SetClientData(&renders);
  // VTK takes a plain function pointer, so the lambda captures nothing and gets the table as
  // client data. A window not yet in the table starts at 0 when it is first counted.
  counter->SetCallback([](vtkObject* caller, unsigned long, void* data, void*) {
    ++(*static_cast<QHash<vtkRenderWindow*, int>*>(data))[static_cast<vtkRenderWindow*>(caller)];
  });
  // EndEvent fires once a render is complete, so each count is one finished picture of that
  // window.
  for (QvrexRenderWindow* window : editor->GetQvrexRenderWindows())
    window->GetVtkRenderWindow()->AddObserver(vtkCommand::EndEvent, counter);
  for (int i = 0; i < 10; ++i)
    editor->RequestUpdate();
  EXPECT_TRUE(renders.isEmpty()) << "nothing renders before the event loop runs";
  QTest::qWait(50);
  // Four entries mean that every window rendered; the loop after it checks that none did so twice.
  ASSERT_EQ(renders.size(), 4);
  for (auto it = renders.begin(); it != renders.end(); ++it)
    EXPECT_EQ(it.value(), 1);
  // The observers point to the local table, while the windows live on until the harness is torn
  // down, so they have to go before the test returns.
  for (QvrexRenderWindow* window : editor->GetQvrexRenderWindows())
    window->GetVtkRenderWindow()->RemoveObserver(counter);
}

// Brings its own editor class into the workbench and checks that it gets one preference call after
// creation and one for a whole burst of writes.
TEST_F(StdMultiWidgetEditorTest, RenderEditorGetsOnePreferenceCallPerBurst)
{
  // The editor is built by name from the extension, so this string has to equal the class
  // attribute in the XML below. Both steps have to precede the opening.
  orvane::ExtensionType::registerType("CountingRenderEditor", &orvane::extensionTypeConstructHelper<CountingRenderEditor>,
                                      &orvane::extensionTypeDeleteHelper<CountingRenderEditor>);
  harness.GetWorkbench()->GetExtensionRegistry()->AddContribution(
    "org.vrex.test.editors",
    QString("<plugin><extension point=\"org.orvane.ui.editors\"><editor id=\"%1\" name=\"Counting\" "
            "class=\"CountingRenderEditor\"/></extension></plugin>")
      .arg(CountingRenderEditor::Id)
      .toUtf8());
  // Uses the service's active reference as input, which is why the editor must report the same
  // storage as the fixture.
  auto part = harness.OpenEditor(CountingRenderEditor::Id, orvane::IEditorInput::Pointer(new vrex::DataStorageEditorInput(
                                                             harness.GetSetUp()->GetDataStorageService()->GetActiveDataStorage())));
  auto* editor = dynamic_cast<CountingRenderEditor*>(part.GetPointer());
  ASSERT_NE(editor, nullptr) << harness.Problems().join("\n").toStdString();
  harness.ProcessEvents();
  // Opening alone yields one call, although no preference was written, so an editor can apply its
  // settings there.
  EXPECT_EQ(editor->calls, 1) << "one call after the control exists";
  EXPECT_EQ(editor->GetDataStorage(), storage);
  vrex::IPreferences* preferences = editor->GetPreferences();
  ASSERT_NE(preferences, nullptr);
  EXPECT_EQ(preferences->AbsolutePath(), std::string("/") + CountingRenderEditor::Id);
  // Six writes to six keys, of two value types. None is delivered at once, and together they raise
  // the count from 1 to 2, not to 7.
  preferences->PutBool("Use constrained zooming and panning", false);
  preferences->PutBool("Show level/window widget", false);
  preferences->PutBool("PACS like mouse interaction", true);
  preferences->PutInt("Render window widget colormap", 0);
  preferences->PutBool("Render window individual decorations", true);
  preferences->PutInt("crosshair gap size", 12);
  EXPECT_EQ(editor->calls, 1) << "nothing before the event loop runs";
  harness.ProcessEvents();
  EXPECT_EQ(editor->calls, 2);
}

// Calls the editor's tool bar handlers directly and looks for their effect in the multi widget.
TEST_F(StdMultiWidgetEditorTest, ToolBarRequestsReachTheMultiWidget)
{
  QvrexStdMultiWidgetEditor* editor = OpenEditor();
  ASSERT_NE(editor, nullptr);
  QvrexAbstractMultiWidget* multiWidget = editor->GetMultiWidget();
  editor->OnSynchronize(false);
  EXPECT_FALSE(multiWidget->IsSynchronized());
  editor->OnInteractionSchemeChanged(vrex::InteractionSchemeSwitcher::PACS);
  EXPECT_EQ(multiWidget->GetInteractionEventHandler()->GetInteractionScheme(), vrex::InteractionSchemeSwitcher::PACS);
  // The one request that has no effect: the grid stays at two rows with four windows although 3 x
  // 3 was asked for.
  editor->OnLayoutSet(3, 3);
  EXPECT_EQ(editor->GetRowCount(), 2) << "the standard display keeps its 2 x 2 grid";
  EXPECT_EQ(editor->GetQvrexRenderWindows().size(), 4);
}

#include "QvrexStdMultiWidgetEditorTest.moc"

// A 3D image and a series of unevenly spaced frames: the row shows each
// frame's own start and the windows that frame; a reinit on the 3D image
// while the series is shown fits the windows to the image and keeps the
// row, its steps and the time on display; with the series hidden it hides
// the row (nothing to step through), whatever else changes in the storage;
// a reinit on the series brings it back, and the keys work.
TEST_F(StdMultiWidgetEditorTest, TheTimeRowFollowsEachReinitAndTheSeriesOwnTimeBounds)
{
  auto rampNode = Add(MakeEditorRamp(), "ramp");
  auto series = MakeUnevenSeries();
  auto seriesNode = Add(series, "series");
  QvrexStdMultiWidgetEditor* editor = OpenEditor();
  ASSERT_NE(editor, nullptr);
  // Hidden after the editor was opened with both nodes, so that the pictures read below show the
  // series.
  rampNode->SetVisibility(false);
  QvrexTimeControl* row = editor->GetTimeControl();
  ASSERT_NE(row, nullptr);
  harness.ProcessEvents();
  ASSERT_TRUE(row->isVisible());
  ASSERT_EQ(row->GetSlider()->maximum(), 3);
  QvrexRenderWindow* axial = editor->GetQvrexRenderWindow("axial");
  const QPointF c = axial->WorldToWidget(series->GetGeometry()->GetCenter());
  for (int step = 0; step < 4; ++step)
  {
    row->GetSpinBox()->setValue(step);
    harness.ProcessEvents();
    // The label shows the frame's own start, so 0, 1000, 2500 and 4000 ms. Evenly spread steps
    // would put other numbers here, which is what the uneven bounds are for.
    EXPECT_EQ(row->GetTimeLabel()->text(), QString("%1 ms").arg(kUnevenStarts[step])) << step;
    EXPECT_EQ(series->GetTimeGeometry()->TimePointToTimeStep(editor->GetSelectedTimePoint()),
              static_cast<unsigned>(step));
    // Level window over 10..40: the grey of frame step.
    Screenshot shot(axial);
    // The same greys as for the even series, 0, 85, 170 and 255, because frame values depend on
    // the step and not on its duration.
    EXPECT_NEAR(shot.Grey(static_cast<int>(c.x()) + 30, static_cast<int>(c.y()) + 30), 255.0 * (10.0 * step) / 30,
                2.5)
      << step;
  }

  // Reinit on the 3D image (as the data manager does) with the series shown:
  // the windows step through the image, the row through the series.
  vrex::RenderingManager* manager = vrex::RenderingManager::GetInstance();
  vrex::TimeNavigationController* time = editor->GetTimeNavigationController();
  // Chosen before the reinit as the state it must preserve: step 2, which begins at 2500 ms.
  time->SetSelectedTimeStep(2);
  ASSERT_TRUE(manager->InitializeViews(rampNode->GetData()->GetTimeGeometry()));
  harness.ProcessEvents();
  // The windows now slice through the 3D image's geometry, while the checks that follow find the
  // row still on the series with a maximum of 3.
  EXPECT_EQ(axial->GetSliceNavigationController()->GetInputWorldTimeGeometry(), rampNode->GetData()->GetTimeGeometry());
  ASSERT_TRUE(row->isVisible()) << "the shown series keeps its steps";
  EXPECT_EQ(row->GetSlider()->maximum(), 3);
  EXPECT_EQ(time->GetSelectedTimeStep(), 2u);
  EXPECT_EQ(row->GetTimeLabel()->text(), QString("%1 ms").arg(kUnevenStarts[2]));
  // The row has to keep working after the reinit, not just stay visible: frame 1 covers 1000 up to
  // 2500 ms, and the selected time point must fall into it.
  row->GetSpinBox()->setValue(1);
  harness.ProcessEvents();
  EXPECT_EQ(series->GetTimeGeometry()->TimePointToTimeStep(editor->GetSelectedTimePoint()), 1u);

  // With the series hidden: one step, no row, also after the series' node
  // changes.
  seriesNode->SetVisibility(false);
  ASSERT_TRUE(manager->InitializeViews(rampNode->GetData()->GetTimeGeometry()));
  harness.ProcessEvents();
  EXPECT_FALSE(row->isVisible()) << "nothing shown has more than one step";
  // Two changes of the node, the second making the series visible again. Neither may bring the row
  // back; that is left to the next reinit.
  seriesNode->SetBoolProperty("selected", true);
  seriesNode->SetVisibility(true);
  harness.ProcessEvents();
  EXPECT_FALSE(row->isVisible()) << "a change of a node is no reinit";

  // Reinit on the series: its four steps, Alt+Right to the next.
  ASSERT_TRUE(manager->InitializeViews(series->GetTimeGeometry()));
  harness.ProcessEvents();
  ASSERT_TRUE(row->isVisible());
  EXPECT_EQ(row->GetSlider()->maximum(), 3);
  // Starts from step 1 so that Alt+Right has one definite result: step 2 with the label 2500 ms.
  time->SetSelectedTimeStep(1);
  // Window and focus are set up again before the key is sent, since the shortcut is meant to work
  // from the axial window.
  QApplication::setActiveWindow(axial->window());
  axial->setFocus(Qt::OtherFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), axial);
  QTest::keyClick(axial, Qt::Key_Right, Qt::AltModifier);
  EXPECT_EQ(time->GetSelectedTimeStep(), 2u);
  EXPECT_EQ(row->GetSlider()->value(), 2);
  EXPECT_EQ(row->GetTimeLabel()->text(), QString("2500 ms"));
}
