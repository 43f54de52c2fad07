// The registration path in the real workbench host under the virtual display
// (1600x1200), on the build's product plug-in folder with the real coregis
// plug-ins and algorithm libraries: registration with the docked control
// view, the visualizer's grid before and after a scene round trip through a
// new start, a visibility tick, and the time slider after a frame correction
// of a fused series. The pictures are the axial window's frame, read back
// and compared with what ITK computes from the same data.
#include "QvrexCoregisTestSupport.h"

#include "crgMultiModalTestSupport.h"
#include "vrexDynamicImageTestSupport.h"
#include "vrexWorkbenchReadWait.h"

#include <QvrexDataManagerModel.h>
#include <QvrexDataManagerView.h>
#include <QvrexLogWidget.h>
#include <QvrexRenderWindow.h>
#include <QvrexStdMultiWidget.h>
#include <QvrexStdMultiWidgetEditor.h>
#include <QvrexTimeControl.h>
#include <QvrexWheelGuard.h>
#include <vrexWorkbenchHost.h>

#include <vrexCoreServices.h>
#include <vrexIPreferencesService.h>
#include <vrexImage.h>
#include <vrexImageToItk.h>
#include <vrexLevelWindow.h>
#include <vrexPythonTestSupport.h>
#include <vrexRenderingManager.h>
#include <vrexRunningJobs.h>
#include <vrexTimeNavigationController.h>

#include <itkEuler3DTransform.h>
#include <itkExtractImageFilter.h>
#include <itkImageFileWriter.h>
#include <itkImageRegionIterator.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QThreadPool>
#include <QTreeView>
#include <QVTKOpenGLNativeWidget.h>

#include <algorithm>
#include <iostream>
#include <cmath>
#include <memory>

using vrex::hosttest::OpenAndWait;
using vrex::hosttest::LoadSceneAndWait;

using namespace coregistest;
using namespace vrex::testing;
using ImageType = crg::testing::ImageType;

namespace
{
// VTK's render windows need their GL format before the first window exists.
const bool kFormatSet = [] {
  QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
  return true;
}();

const QString AlgorithmFolder = CRG_LIBRARY_DIR;
const QString VisualizerViewId = "org.vrex.views.coregis.visualizer";
const QString EvaluatorViewId = "org.vrex.views.coregis.evaluator";
const QString FrameViewId = "org.vrex.views.coregis.framereg";

void WriteImage(const ImageType* image, const QString& file)
{
  auto writer = itk::ImageFileWriter<ImageType>::New();
  writer->SetInput(image);
  writer->SetFileName(file.toStdString());
  writer->Update();
}

// The head moved by a small rigid transform about its centre.
ImageType::Pointer MovedHead(const ImageType* head)
{
  itk::ContinuousIndex<double, 3> centreIndex;
  for (unsigned int d = 0; d < 3; ++d)
    centreIndex[d] = (head->GetLargestPossibleRegion().GetSize(d) - 1) / 2.0;
  itk::Point<double, 3> centre;
  head->TransformContinuousIndexToPhysicalPoint(centreIndex, centre);
  auto transform = itk::Euler3DTransform<double>::New();
  transform->SetCenter(centre);
  transform->SetRotation(0.05, -0.04, 0.07);
  itk::Vector<double, 3> translation;
  translation[0] = 6.0;
  translation[1] = -5.0;
  translation[2] = 3.0;
  transform->SetTranslation(translation);
  return crg::testing::resampleImage(head, transform, head);
}

// The workbench host as the program starts it, on the product's plug-in
// folder, its preferences in the given file and the browser pointed at the
// build's algorithm libraries.
class Session
{
public:
  Session(const QString& preferencesFile, const QStringList& views, bool interactive = false)
  {
    vrex::WorkbenchHost::Options options;
    options.pluginPaths = QStringList(PRODUCT_PLUGIN_DIR);
    options.preferencesFile = preferencesFile;
    options.intro = false;
    options.interactive = interactive;
    options.openViews = views;
    host = std::make_unique<vrex::WorkbenchHost>(options);
    host->Start();
    vrex::IPreferences* browser = vrex::CoreServices::GetPreferencesService()->GetSystemPreferences()->Node(
      CoregisBrowserConstants::VIEW_ID);
    browser->PutBool(CoregisBrowserConstants::LOAD_FROM_APPLICATION_DIR, false);
    browser->Put(CoregisBrowserConstants::CRXG_DIRECTORIES_NODE_NAME, AlgorithmFolder.toStdString());
    host->ShowWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(host->GetMainWindow()));
    Spin(300);
  }

  ~Session()
  {
    if (host)
    {
      SpinUntilPoolIdle();
      host->Shutdown();
    }
  }

  static void Spin(int ms)
  {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
  }

  vrex::DataStorage::Pointer Storage() const { return host->GetDataStorage(); }

  QvrexStdMultiWidget* Display() const { return host->GetMainWindow()->findChild<QvrexStdMultiWidget*>(); }

  QvrexRenderWindow* Axial() const
  {
    QvrexStdMultiWidget* display = Display();
    return display != nullptr ? display->GetRenderWindow1() : nullptr;
  }

  // The axial window's frame as it was last drawn, read without asking it
  // to draw again.
  QImage AxialFrame() const
  {
    QvrexRenderWindow* axial = Axial();
    return axial != nullptr ? axial->GetLastFrame().convertToFormat(QImage::Format_RGB32) : QImage();
  }

  // Spins until every render request is served (and at least a few turns).
  void Settle() const
  {
    Spin(200);
    QvrexStdMultiWidget* display = Display();
    SpinUntil(
      [display]
      {
        for (QvrexRenderWindow* window : display->GetRenderWindows())
        {
          if (vrex::RenderingManager::GetInstance()->IsUpdatePending(window->GetVtkRenderWindow()))
            return false;
        }
        return true;
      },
      10000);
    Spin(100);
  }

  // The log dock's lines of error level.
  QStringList ErrorLines() const
  {
    QStringList lines;
    QvrexLogWidget* log = host->GetLogWidget();
    for (int row = 0; log != nullptr && row < log->count(); ++row)
    {
      if (QvrexLogWidget::LevelOf(log->item(row)) == QvrexLogWidget::Level::Error)
        lines << log->item(row)->text();
    }
    return lines;
  }

  // The user's choice of the library's algorithm in the open browser view
  // (rescan, click on its row); the algorithm's name, empty on failure.
  QString ChooseInBrowser(const QString& libraryName)
  {
    auto scanner = crg::deployment::DLLDirectoryBrowser::New();
    scanner->addDLLSearchLocation(AlgorithmFolder.toStdString());
    scanner->update();
    QString algorithmName;
    for (const auto& info : scanner->getLibraryInfos())
    {
      if (QFileInfo(QString::fromStdString(info->getLibraryFilePath())).fileName().contains("VREX_" + libraryName + "."))
        algorithmName = QString::fromStdString(info->getAlgorithmUID()->getName());
    }
    if (algorithmName.isEmpty() || host->ShowView(BrowserViewId).IsNull())
      return QString();
    auto* rescan = FindInForms<QPushButton>("CoregisBrowserControls", "m_pbSearchFolder");
    auto* tree = FindInForms<QTreeView>("CoregisBrowserControls", "m_algoTreeView");
    if (rescan == nullptr || tree == nullptr)
      return QString();
    QTest::mouseClick(rescan, Qt::LeftButton);
    QApplication::processEvents();
    const QModelIndexList found =
      tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole, algorithmName, 1, Qt::MatchExactly);
    if (found.isEmpty())
      return QString();
    tree->scrollTo(found.front());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(found.front()).center());
    QApplication::processEvents();
    return algorithmName;
  }

  // Reinit on the named node from the data manager's selection.
  void ReinitOn(const QString& name) const
  {
    EXPECT_TRUE(host->SelectNodes({ name }).isEmpty()) << name.toStdString();
    QApplication::processEvents();
    QAction* reinit = host->GetDataManager()->GetReinitAction();
    EXPECT_TRUE(reinit->isEnabled());
    reinit->trigger();
  }

  // Clicks the visibility box of the node's row in the data manager.
  bool ClickVisibilityBox(const vrex::DataNode* node) const
  {
    QvrexDataManagerView* manager = host->GetDataManager();
    if (manager == nullptr)
      return false;
    QTreeView* tree = manager->GetTreeView();
    const QModelIndex index = manager->GetModel()->GetIndex(node);
    if (!index.isValid())
      return false;
    tree->scrollTo(index);
    QStyleOptionViewItem option;
    option.initFrom(tree->viewport());
    option.rect = tree->visualRect(index);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay |
                      QStyleOptionViewItem::HasDecoration;
    option.text = index.data().toString();
    option.checkState = static_cast<Qt::CheckState>(index.data(Qt::CheckStateRole).toInt());
    const QRect box = tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
    return true;
  }

  std::unique_ptr<vrex::WorkbenchHost> host;
};

// Pixels whose colour differs by more than tolerance in any channel.
QVector<QPoint> DifferentPixels(const QImage& a, const QImage& b, int tolerance = 8)
{
  QVector<QPoint> points;
  if (a.size() != b.size())
    return points;
  for (int y = 0; y < a.height(); ++y)
  {
    for (int x = 0; x < a.width(); ++x)
    {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
          std::abs(qBlue(p) - qBlue(q)) > tolerance)
        points.append(QPoint(x, y));
    }
  }
  return points;
}

// A picture of the pixels (white on black), for whoever looks at the screenshots.
QImage MaskPicture(const QSize& size, const QVector<QPoint>& points)
{
  QImage picture(size, QImage::Format_RGB32);
  picture.fill(Qt::black);
  for (const QPoint& p : points)
    picture.setPixel(p, qRgb(255, 255, 255));
  return picture;
}

// The grey a plain 2D window shows for the value through the level window
// (a 256-entry grey table over the window's bounds).
int GreyThrough(const vrex::LevelWindow& window, double value)
{
  const double low = window.GetLowerWindowBound();
  const double high = window.GetUpperWindowBound();
  const double index = std::floor((value - low) / (high - low) * 256.0);
  return static_cast<int>(std::clamp(index, 0.0, 255.0));
}

// Presses Start and spins until the control view is idle again and no job
// of the pool runs any more.
::testing::AssertionResult StartAndWaitOnHost(QPushButton* start, const ControlView& view)
{
  QTest::mouseClick(start, Qt::LeftButton);
  if (view.Idle())
    return ::testing::AssertionFailure() << "the view did not start working";
  if (!SpinUntil([&view] { return view.Idle(); }))
    return ::testing::AssertionFailure() << "the view did not become idle again";
  if (!SpinUntilPoolIdle())
    return ::testing::AssertionFailure() << "a job of the pool still runs";
  QApplication::processEvents();
  return ::testing::AssertionSuccess();
}

class CoregisWorkbenchHostTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    if (!crg::testing::headImageAvailable())
      GTEST_SKIP() << "mricron-data is not installed";
    ASSERT_TRUE(directory.isValid());
    preferences = directory.filePath("preferences.xml");
  }

  QTemporaryDir directory;
  QString preferences;
};
} // namespace

TEST_F(CoregisWorkbenchHostTest, ARegistrationWithDockedViewsIsShownWithoutErrorsAndItsGridSurvivesASceneRoundTrip)
{
  const ImageType::Pointer head = crg::testing::loadHeadImage(4.0);
  const QString headFile = directory.filePath("head.nii.gz");
  const QString movedFile = directory.filePath("moved.nii.gz");
  WriteImage(head, headFile);
  WriteImage(MovedHead(head), movedFile);
  const QString sceneFolder = directory.filePath("scene");
  ASSERT_TRUE(QDir().mkpath(sceneFolder));

  QVector<QPoint> gridBefore;
  QSize axialSize;
  {
    Session session(preferences, { BrowserViewId, ControlViewId, EvaluatorViewId });
    QMainWindow* window = session.host->GetMainWindow();
    QScreen* screen = window->screen();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(QSize(1600, 1200), screen->geometry().size()) << "the virtual display";

    // Browser, control and evaluator docked: the window's frame lies inside the screen.
    for (const QString& id : { BrowserViewId, ControlViewId, EvaluatorViewId })
      EXPECT_FALSE(session.host->GetPage()->FindView(id).IsNull()) << id.toStdString();
    EXPECT_TRUE(screen->geometry().contains(window->frameGeometry()))
      << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
      << window->frameGeometry().width() << "x" << window->frameGeometry().height();
    EXPECT_TRUE(screen->availableGeometry().contains(window->frameGeometry()));

    // The images through the host's file IO, the algorithm through the browser.
    const auto loaded = OpenAndWait(*session.host, { headFile, movedFile });
    ASSERT_EQ(2, loaded.nodes.size()) << loaded.errors.join("\n").toStdString();
    const vrex::DataNode::Pointer target = loaded.nodes[0];
    const vrex::DataNode::Pointer moving = loaded.nodes[1];
    ASSERT_FALSE(session.ChooseInBrowser("MultiModal_rigid_default").isEmpty());
    // The browser and the control, each taller than the Data Manager's
    // column can spare, share the other side of the window as tabs: the
    // control's comes to the front, as a click on it does.
    ASSERT_FALSE(session.host->ShowView(ControlViewId).IsNull());
    session.Spin(100);
    ControlView view;
    ASSERT_NE(view.Load(), nullptr);
    QTest::mouseClick(view.Load(), Qt::LeftButton);
    ASSERT_EQ(1, view.Tabs()->currentIndex()) << "loaded";
    view.Tabs()->setCurrentIndex(0);
    view.Moving()->SetCurrentSelection({ moving });
    view.Target()->SetCurrentSelection({ target });
    view.MapEntity()->setChecked(false);
    view.Tabs()->setCurrentIndex(1);
    session.Spin(200);
    SaveScreenshot(session.host->GrabWindow(), "host-docked-views");

    // The Start button, scrolled to as a user would, is where a click reaches it.
    QPushButton* start = view.Start();
    ASSERT_TRUE(start->isEnabled());
    QScrollArea* scroll = nullptr;
    for (QWidget* parent = start->parentWidget(); parent != nullptr && scroll == nullptr; parent = parent->parentWidget())
      scroll = qobject_cast<QScrollArea*>(parent);
    ASSERT_NE(scroll, nullptr) << "the control view's content scrolls";
    scroll->ensureWidgetVisible(start);
    session.Spin(100);
    ASSERT_TRUE(start->isVisible());
    ASSERT_GT(start->height(), 10) << "the button is not squeezed";
    const QPoint centre = start->mapToGlobal(start->rect().center());
    EXPECT_TRUE(screen->geometry().contains(centre));
    ASSERT_EQ(start, QApplication::widgetAt(centre)) << "something else is at the button's place";
    ASSERT_TRUE(StartAndWaitOnHost(start, view));
    session.Settle();

    // No error line in the log dock; the registration node in the data manager.
    EXPECT_TRUE(session.ErrorLines().isEmpty()) << session.ErrorLines().join("\n").toStdString();
    const vrex::DataNode::Pointer registration = session.Storage()->GetNamedNode("Reg #1");
    ASSERT_TRUE(registration);
    const QModelIndex row = session.host->GetDataManager()->GetModel()->GetIndex(registration);
    ASSERT_TRUE(row.isValid());
    EXPECT_EQ("Reg #1", row.data().toString());

    // Unticking the moving image changes the axial window within one turn.
    session.Display()->SetCrosshairVisibility(false);
    session.Settle();
    const QImage ticked = session.AxialFrame();
    ASSERT_TRUE(session.ClickVisibilityBox(moving));
    ASSERT_FALSE(moving->IsVisible());
    QApplication::processEvents();
    const QImage unticked = session.AxialFrame();
    const QVector<QPoint> changed = DifferentPixels(ticked, unticked);
    SaveScreenshot(ticked, "host-axial-ticked");
    SaveScreenshot(unticked, "host-axial-unticked-one-turn");
    EXPECT_GT(changed.size(), ticked.width() * ticked.height() / 50) << "pixels changed after one turn";
    ASSERT_TRUE(session.ClickVisibilityBox(moving));
    ASSERT_TRUE(moving->IsVisible());
    session.Settle();

    // The evaluator on the registration: Start evaluation, clicked, hides itself and hands the focus to Stop
    // evaluation, not to the style box that appears below it, so neither the wheel over the box nor an
    // arrow key changes the style.
    {
      ASSERT_FALSE(session.host->ShowView(EvaluatorViewId).IsNull());
      session.Spin(100);
      window->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(window));
      const QString form = "CoregisRegistrationEvaluatorControls";
      auto* selection = FindInForms<QvrexSingleNodeSelectionWidget>(form, "registrationNodeSelector");
      auto* evaluate = FindInForms<QPushButton>(form, "pbEval");
      auto* stop = FindInForms<QPushButton>(form, "pbStop");
      auto* style = FindInForms<QComboBox>(form, "comboStyle");
      ASSERT_TRUE(selection != nullptr && evaluate != nullptr && stop != nullptr && style != nullptr);
      selection->SetCurrentSelection({ registration });
      session.Spin(100);
      ASSERT_TRUE(evaluate->isVisible() && evaluate->isEnabled());
      QTest::mouseClick(evaluate, Qt::LeftButton);
      session.Spin(200);
      ASSERT_TRUE(stop->isVisible());
      ASSERT_TRUE(style->isVisible());
      ASSERT_FALSE(evaluate->isVisible());
      EXPECT_EQ(stop, window->focusWidget());
      EXPECT_FALSE(QvrexWheelGuard::IsValueWidget(window->focusWidget()));
      const int before = style->currentIndex();
      ASSERT_GT(style->count(), 1);
      for (const int delta : { -120, 120, -120 })
      {
        const QPoint centre = style->rect().center();
        QWheelEvent wheel(centre, style->mapToGlobal(centre), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(style, &wheel);
        QApplication::processEvents();
      }
      EXPECT_EQ(before, style->currentIndex()) << "the wheel changed the style";
      for (const Qt::Key key : { Qt::Key_Down, Qt::Key_Up, Qt::Key_Down })
        QTest::keyClick(window->focusWidget() != nullptr ? window->focusWidget() : window, key);
      QApplication::processEvents();
      EXPECT_EQ(before, style->currentIndex()) << "an arrow key changed the style";
      QTest::mouseClick(stop, Qt::LeftButton);
      session.Spin(100);
      EXPECT_TRUE(evaluate->isVisible());
      EXPECT_FALSE(QvrexWheelGuard::IsValueWidget(window->focusWidget()));
      EXPECT_TRUE(session.ErrorLines().isEmpty()) << session.ErrorLines().join("\n").toStdString();
    }

    // The visualizer sets the registration up for display: the grid is drawn.
    ASSERT_FALSE(session.host->ShowView(VisualizerViewId).IsNull());
    session.Spin(200);
    auto* selector = FindInForms<QvrexSingleNodeSelectionWidget>("CoregisRegVisControls", "registrationNodeSelector");
    ASSERT_NE(selector, nullptr);
    selector->SetCurrentSelection({ registration });
    auto* update = FindInForms<QPushButton>("CoregisRegVisControls", "m_pbUpdateViz");
    ASSERT_NE(update, nullptr);
    ASSERT_TRUE(update->isEnabled());
    QTest::mouseClick(update, Qt::LeftButton);
    // The views fitted to the head through the data manager, as after the new start.
    session.ReinitOn("head");
    session.Settle();
    const QImage withGrid = session.AxialFrame();
    registration->SetVisibility(false);
    session.Settle();
    const QImage withoutGrid = session.AxialFrame();
    registration->SetVisibility(true);
    session.Settle();
    gridBefore = DifferentPixels(withGrid, withoutGrid);
    axialSize = withGrid.size();
    SaveScreenshot(withGrid, "host-axial-grid");
    SaveScreenshot(MaskPicture(withGrid.size(), gridBefore), "host-axial-grid-pixels");
    SaveScreenshot(session.host->GrabWindow(), "host-with-grid");
    EXPECT_GT(gridBefore.size(), 500) << "the grid is drawn";
    EXPECT_TRUE(session.ErrorLines().isEmpty()) << session.ErrorLines().join("\n").toStdString();

    ASSERT_TRUE(session.host->SaveScene(sceneFolder));
  }

  // A new start, Load scene: the same grid, no error line.
  {
    Session session(preferences, {});
    ASSERT_EQ(3, LoadSceneAndWait(*session.host, sceneFolder)) << "the head, the moved head and the registration";
    const vrex::DataNode::Pointer registration = session.Storage()->GetNamedNode("Reg #1");
    ASSERT_TRUE(registration);
    session.ReinitOn("head");
    session.Display()->SetCrosshairVisibility(false);
    session.Settle();
    const QImage withGrid = session.AxialFrame();
    ASSERT_EQ(axialSize, withGrid.size()) << "the axial window kept its size";
    registration->SetVisibility(false);
    session.Settle();
    const QImage withoutGrid = session.AxialFrame();
    registration->SetVisibility(true);
    session.Settle();
    const QVector<QPoint> gridAfter = DifferentPixels(withGrid, withoutGrid);
    SaveScreenshot(withGrid, "host-axial-grid-after-scene");
    SaveScreenshot(MaskPicture(withGrid.size(), gridAfter), "host-axial-grid-pixels-after-scene");
    EXPECT_NEAR(gridAfter.size(), gridBefore.size(), 0.05 * gridBefore.size());
    QImage before(axialSize, QImage::Format_Mono);
    before.fill(0);
    for (const QPoint& p : gridBefore)
      before.setPixel(p, 1);
    int same = 0;
    for (const QPoint& p : gridAfter)
      same += before.pixelIndex(p) == 1 ? 1 : 0;
    EXPECT_GE(same, 0.95 * gridBefore.size()) << "the grid lies where it lay";
    EXPECT_TRUE(session.ErrorLines().isEmpty()) << session.ErrorLines().join("\n").toStdString();
  }
}

TEST_F(CoregisWorkbenchHostTest, TheTimeSliderShowsTheLastFrameOfAFrameCorrectedFusedSeries)
{
  // Three frames of the head, the last two moved by known translations,
  // fused into one 3D+t file by the fusion program.
  const ImageType::Pointer head = crg::testing::loadHeadImage(4.0);
  const std::vector<Shift> shifts = { Shift{ { 0, 0, 0 } }, Shift{ { 6, -4, 3 } }, Shift{ { -5, 6, 4 } } };
  const auto frames = shiftedHeadFrames(head, shifts);
  // The last frame is also darker, so that no other frame shows the same greys.
  for (itk::ImageRegionIterator<ImageType> it(frames[2], frames[2]->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    it.Set(0.6f * it.Get());
  std::vector<std::string> arguments = { "-i" };
  for (std::size_t t = 0; t < frames.size(); ++t)
  {
    const QString file = directory.filePath(QString("frame%1.nii.gz").arg(t));
    WriteImage(frames[t], file);
    arguments.push_back(file.toStdString());
  }
  const QString fusedFile = directory.filePath("fused.nrrd");
  for (const char* argument : { "-t", "0", "1000", "2000", "3000", "-o" })
    arguments.push_back(argument);
  arguments.push_back(fusedFile.toStdString());
  const auto fuse = RunProgram(FUSE_PROGRAM, arguments);
  ASSERT_EQ(0, fuse.exitCode) << fuse.out << fuse.err;

  // The views are set up for a 3D image first; the series comes later.
  const QString headFile = directory.filePath("head.nii.gz");
  WriteImage(head, headFile);
  Session session(preferences, { BrowserViewId, FrameViewId });
  const auto first = OpenAndWait(*session.host, { headFile });
  ASSERT_EQ(1, first.nodes.size()) << first.errors.join("\n").toStdString();
  const auto loaded = OpenAndWait(*session.host, { fusedFile });
  ASSERT_EQ(1, loaded.nodes.size()) << loaded.errors.join("\n").toStdString();
  const vrex::DataNode::Pointer series = loaded.nodes[0];
  ASSERT_EQ(3u, series->GetData()->GetTimeGeometry()->CountTimeSteps());

  // The frame correction through its view.
  ASSERT_FALSE(session.ChooseInBrowser("MultiModal_translation_default").isEmpty());
  ASSERT_FALSE(session.host->ShowView(FrameViewId).IsNull());
  const auto frameView = [](const char* name) { return FindInForms<QWidget>("CoregisFrameCorrectionControls", name); };
  auto* load = qobject_cast<QPushButton*>(frameView("m_pbLoadSelected"));
  ASSERT_NE(load, nullptr);
  QTest::mouseClick(load, Qt::LeftButton);
  auto* image = qobject_cast<QvrexSingleNodeSelectionWidget*>(frameView("imageNodeSelector"));
  ASSERT_NE(image, nullptr);
  image->SetCurrentSelection({ series });
  auto* start = qobject_cast<QPushButton*>(frameView("m_pbStartReg"));
  ASSERT_NE(start, nullptr);
  ASSERT_TRUE(start->isEnabled());
  QWidget* selectionTab = frameView("m_tabSelection");
  QTest::mouseClick(start, Qt::LeftButton);
  ASSERT_TRUE(SpinUntil([selectionTab] { return selectionTab->isEnabled(); }));
  ASSERT_TRUE(SpinUntilPoolIdle());
  const vrex::DataNode::Pointer corrected = session.Storage()->GetNamedNode("fusedcorrected #1");
  ASSERT_TRUE(corrected);
  EXPECT_TRUE(session.ErrorLines().isEmpty()) << session.ErrorLines().join("\n").toStdString();
  const auto* result = dynamic_cast<const vrex::Image*>(corrected->GetData());
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(3u, result->GetTimeGeometry()->CountTimeSteps());

  // Only the result is shown; the time row's slider moved to its last step.
  series->SetVisibility(false);
  first.nodes[0]->SetVisibility(false);
  session.Settle();
  QvrexTimeControl* row = session.host->GetMainWindow()->findChild<QvrexTimeControl*>();
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(row->isVisible()) << "a node with several time steps";
  ASSERT_EQ(2, row->GetSlider()->maximum());
  QSlider* slider = row->GetSlider();
  slider->setFocus();
  QTest::keyClick(slider, Qt::Key_End);
  EXPECT_EQ(2, slider->value());
  EXPECT_EQ(2u, vrex::RenderingManager::GetInstance()->GetTimeNavigationController()->GetSelectedTimeStep());

  // The axial window through the centre voxel's slice, without the crosshair.
  using Series = itk::Image<float, 4>;
  const Series::ConstPointer result4D = vrex::ImageToItkImage<float, 4>(result);
  ASSERT_TRUE(result4D);
  Series::RegionType lastFrame = result4D->GetLargestPossibleRegion();
  lastFrame.SetIndex(3, 2);
  lastFrame.SetSize(3, 0);
  auto extract = itk::ExtractImageFilter<Series, ImageType>::New();
  extract->SetInput(result4D);
  extract->SetExtractionRegion(lastFrame);
  extract->SetDirectionCollapseToSubmatrix();
  extract->Update();
  const ImageType::Pointer expected = extract->GetOutput();
  const ImageType::SizeType size = expected->GetLargestPossibleRegion().GetSize();
  const long k = static_cast<long>(size[2] / 2);
  ImageType::PointType centre;
  expected->TransformIndexToPhysicalPoint({ { static_cast<long>(size[0] / 2), static_cast<long>(size[1] / 2), k } },
                                          centre);
  QvrexStdMultiWidget* display = session.Display();
  display->SetCrosshairVisibility(false);
  display->SetSelectedPosition(vrex::Point3D(centre));
  session.Settle();
  const QImage shown = session.AxialFrame();
  SaveScreenshot(shown, "host-axial-last-frame");
  SaveScreenshot(session.host->GrabWindow(), "host-frame-correction");

  vrex::LevelWindow window;
  ASSERT_TRUE(corrected->GetLevelWindow(window));
  QvrexRenderWindow* axial = session.Axial();
  int sampled = 0, equal = 0, equalToFirst = 0;
  const ImageType::Pointer firstFrame = frameOf(result, 0);
  for (long j = 0; j < static_cast<long>(size[1]); ++j)
  {
    for (long i = 0; i < static_cast<long>(size[0]); ++i)
    {
      const ImageType::IndexType index = { { i, j, k } };
      ImageType::PointType world;
      expected->TransformIndexToPhysicalPoint(index, world);
      const QPointF at = axial->WorldToWidget(vrex::Point3D(world));
      const QPoint pixel(static_cast<int>(std::floor(at.x())), static_cast<int>(std::floor(at.y())));
      if (!shown.rect().adjusted(1, 1, -1, -1).contains(pixel))
        continue;
      const int grey = qRed(shown.pixel(pixel));
      ++sampled;
      equal += std::abs(grey - GreyThrough(window, expected->GetPixel(index))) <= 2 ? 1 : 0;
      equalToFirst += std::abs(grey - GreyThrough(window, firstFrame->GetPixel(index))) <= 2 ? 1 : 0;
    }
  }
  ASSERT_GT(sampled, static_cast<int>(size[0] * size[1] / 2)) << "the slice is in the window";
  EXPECT_GE(equal, 0.98 * sampled) << equal << " of " << sampled << " voxels";
  EXPECT_LT(equalToFirst, 0.8 * sampled) << "the first frame would not pass";
}

// A DICOM series opened while a registration runs (ITK's thread pool busy
// in the background) loads as it does without one: the DICOM work runs in
// a helper program, not in a fork of the busy workbench.
TEST_F(CoregisWorkbenchHostTest, ADICOMSeriesOpensWhileARegistrationRuns)
{
  const QString series =
    "/usr/lib/python3/dist-packages/pydicom/data/test_files/dicomdirtests/98892001/CT5N/2062";
  if (!QFile::exists(series))
    GTEST_SKIP() << "python3-pydicom is not installed";
  const ImageType::Pointer head = crg::testing::loadHeadImage(2.0);
  const QString headFile = directory.filePath("head.nii.gz");
  const QString movedFile = directory.filePath("moved.nii.gz");
  WriteImage(head, headFile);
  WriteImage(MovedHead(head), movedFile);

  Session session(preferences, { BrowserViewId, ControlViewId });
  const auto loaded = OpenAndWait(*session.host, { headFile, movedFile });
  ASSERT_EQ(2, loaded.nodes.size()) << loaded.errors.join("\n").toStdString();

  // The series alone, twice (the second read finds a DICOM helper started),
  // removed again each time.
  QElapsedTimer timer;
  qint64 aloneMs = 0;
  for (int read = 0; read < 2; ++read)
  {
    timer.restart();
    auto alone = OpenAndWait(*session.host, { series });
    aloneMs = timer.elapsed();
    ASSERT_EQ(1, alone.nodes.size()) << alone.errors.join("\n").toStdString();
    session.Storage()->Remove(alone.nodes[0]);
  }

  ASSERT_FALSE(session.ChooseInBrowser("MultiModal_rigid_default").isEmpty());
  ControlView view;
  ASSERT_NE(view.Load(), nullptr);
  QTest::mouseClick(view.Load(), Qt::LeftButton);
  view.Tabs()->setCurrentIndex(0);
  view.Moving()->SetCurrentSelection({ loaded.nodes[1] });
  view.Target()->SetCurrentSelection({ loaded.nodes[0] });
  view.MapEntity()->setChecked(false);
  view.Tabs()->setCurrentIndex(1);
  QPushButton* start = view.Start();
  ASSERT_TRUE(start->isEnabled());
  start->click();
  ASSERT_FALSE(view.Idle()) << "the registration did not start";
  session.Spin(300);

  timer.restart();
  auto busy = OpenAndWait(*session.host, { series });
  const qint64 busyMs = timer.elapsed();
  const bool stillRunning = !view.Idle();
  ASSERT_EQ(1, busy.nodes.size()) << busy.errors.join("\n").toStdString();
  EXPECT_EQ("SmartScore - Gated 0.5 sec", busy.nodes[0]->GetName());
  std::cout << "CT5N series: alone " << aloneMs << " ms, while the registration runs " << busyMs << " ms"
            << (stillRunning ? "" : " (the registration had ended)") << std::endl;
  // A generous bound: the test guards against reads that wait for the busy
  // thread pool; the closing figures are printed above.
  EXPECT_LT(busyMs, std::max<qint64>(5000, 5 * aloneMs));
  EXPECT_TRUE(SpinUntil([&view] { return view.Idle(); }));
  EXPECT_TRUE(SpinUntilPoolIdle());
}

// File > Quit while a registration of the head at 1 mm runs, in an
// interactive host: the question names the registration, "Stop and quit"
// stops it through the algorithm's own stop, and the shutdown that follows
// is over within five seconds with no job left behind.
TEST_F(CoregisWorkbenchHostTest, QuitDuringARegistrationStopsItWithinFiveSeconds)
{
  const ImageType::Pointer head = crg::testing::loadHeadImage(1.0);
  const QString headFile = directory.filePath("head.nii.gz");
  const QString movedFile = directory.filePath("moved.nii.gz");
  WriteImage(head, headFile);
  WriteImage(MovedHead(head), movedFile);

  Session session(preferences, { BrowserViewId, ControlViewId }, true);
  const auto loaded = OpenAndWait(*session.host, { headFile, movedFile });
  ASSERT_EQ(2, loaded.nodes.size()) << loaded.errors.join("\n").toStdString();
  ASSERT_FALSE(session.ChooseInBrowser("MultiModal_rigid_default").isEmpty());
  ControlView view;
  ASSERT_NE(view.Load(), nullptr);
  QTest::mouseClick(view.Load(), Qt::LeftButton);
  view.Tabs()->setCurrentIndex(0);
  view.Moving()->SetCurrentSelection({ loaded.nodes[1] });
  view.Target()->SetCurrentSelection({ loaded.nodes[0] });
  view.Tabs()->setCurrentIndex(1);
  ASSERT_TRUE(view.Start()->isEnabled());
  view.Start()->click();
  session.Spin(1500);
  ASSERT_FALSE(view.Idle()) << "the registration ended before the quit";

  QString asked;
  WhenModal<QMessageBox>(
    [&asked](QMessageBox* box)
    {
      asked = box->text();
      for (QAbstractButton* button : box->buttons())
        if (button->text() == "Stop and quit")
          button->click();
    });
  QElapsedTimer timer;
  timer.start();
  session.host->Quit();
  EXPECT_TRUE(asked.contains("- the registration \"")) << asked.toStdString();
  ASSERT_TRUE(session.host->Shutdown());
  const qint64 endMs = timer.elapsed();
  std::cout << "the host was shut down " << endMs << " ms after Stop and quit" << std::endl;
  EXPECT_LT(endMs, 5000);
  EXPECT_FALSE(session.host->HasAbandonedJobs());
  EXPECT_TRUE(vrex::RunningJobs::Descriptions().empty());
  EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
}
