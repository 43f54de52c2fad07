// The MxN display editor on the user's path, under Xvfb: opened in the
// workbench harness on the storage's editor input with real GL windows, on
// mricron-data's Colin27 head; its tool bars, the views that follow it, its
// part events and the preferences it applies. Then the real workbench
// program with the editor opened from the command line.
#include "QvrexMxNMultiWidgetEditor.h"
#include "QvrexMxNMultiWidgetEditorPreferencePage.h"

#include <vrexPythonTestSupport.h>
#include <vrexViewTestSupport.h>
#include <vrexWorkbenchHarness.h>

#include <QvrexAbstractView.h>
#include <QvrexInteractionSchemeToolBar.h>
#include <QvrexMultiWidgetConfigurationToolBar.h>
#include <QvrexMxNMultiWidget.h>
#include <QvrexSliceNavigationListener.h>
#include <QvrexTimeControl.h>
#include <orvaneExtensionRegistry.h>
#include <orvaneExtensionType.h>
#include <orvaneIWorkbenchPartReference.h>
#include <vrexDataStorageEditorInput.h>
#include <vrexDataStorageService.h>
#include <vrexFakeRenderWindowPart.h>
#include <vrexIOUtil.h>
#include <vrexIPreferences.h>
#include <vrexIRenderWindowPartListener.h>
#include <vrexImage.h>
#include <vrexImageCast.h>
#include <vrexInteractionEventHandler.h>
#include <vrexLevelWindowProperty.h>
#include <vrexRenderingManager.h>
#include <vrexSliceNavigationController.h>
#include <vrexTimeStepsTestSupport.h>
#include <vrexWorkbenchSetUp.h>

#include <itkImage.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QVTKOpenGLNativeWidget.h>
#include <vtkNew.h>
#include <vtkRenderWindow.h>

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>
#include <map>
#include <set>

namespace
{
// The lambda runs during static initialisation, so the default surface format is set before main
// can create the application object or a GL window. A window created earlier would keep the old
// format. The bool exists to give the call a place to run.
const bool kFormatSet = [] {
  QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
  return true;
}();

const char* const HeadFile = "/usr/share/mricron/templates/ch2.nii.gz";
const char* const EditorId = QvrexMxNMultiWidgetEditor::EDITOR_ID;

// The number of grey levels among the picture's grey pixels in rect.
int GreyLevels(const QImage& image, const QRect& rect)
{
  // A set keeps one entry for each distinct value, so a flat area of a thousand equal pixels
  // counts as one level and a picture with shading counts many.
  std::set<int> greys;
  // Clipping to the picture keeps pixel() inside its valid range. A null image or a rect outside
  // the picture leaves an empty rectangle, the loops do not run and the result is 0.
  const QRect inside = rect.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
    {
      const QRgb pixel = image.pixel(x, y);
      // Equal channels make a pixel grey. A coloured one such as (255, 0, 0), as a crosshair line
      // or window frame may have, is passed over and cannot raise the count.
      if (qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel))
        greys.insert(qRed(pixel));
    }
  return static_cast<int>(greys.size());
}

// A constant 3D image of value, 20 x 20 x 20 voxels of 1 mm.
vrex::Image::Pointer MakeConstant(float value)
{
  using Volume = itk::Image<float, 3>;
  auto image = Volume::New();
  // Only the size is given, so the index starts at 0 and ITK's defaults of spacing 1 and origin 0
  // apply, which gives the voxels of 1 mm.
  image->SetRegions(Volume::SizeType{ { 20, 20, 20 } });
  image->Allocate();
  // Allocate leaves the voxels uninitialised, so the fill has to follow it before the volume is
  // converted.
  image->FillBuffer(value);
  vrex::Image::Pointer out;
  vrex::CastToVrexImage(image.GetPointer(), out);
  return out;
}

// Four frames of MakeConstant's lattice, frame t of value 10 * (t + 1), over
// the unevenly spaced steps [0, 1000), [1000, 2500), [2500, 4000) and
// [4000, 5500) ms.
const double kFrameStarts[] = { 0.0, 1000.0, 2500.0, 4000.0, 5500.0 };

vrex::Image::Pointer MakeUnevenFrames()
{
  // The pointer pair passes all five entries of kFrameStarts as time bounds. Five bounds enclose
  // four frames, matching the four values, and the last bound, 5500, is the end of the fourth
  // frame and starts none. A change to the array has to be made to the 5 and to the values as
  // well.
  return vrex::testing::ConstantFrames(MakeConstant(0.0f), { kFrameStarts, kFrameStarts + 5 },
                                       { 10.0f, 20.0f, 30.0f, 40.0f });
}

// The resident memory of this process in bytes.
std::size_t ResidentBytes()
{
  // The first two fields of statm are the total and the resident size, both counted in pages, so
  // the second is multiplied by the page size: 25600 pages of 4096 bytes are 100 MiB. If the file
  // cannot be read, both stay 0 and the function returns 0.
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// A part reference for the part-event table: a part of that id (no part).
class TableReference : public orvane::IWorkbenchPartReference
{
public:
  TableReference(const QString& id, orvane::IWorkbenchPart::Pointer part) : m_Id(id), m_Part(part) {}
  QString GetId() const override { return m_Id; }
  // May return null: two rows of the part table use that, one for a view and one for an editor
  // part that is already gone while its id is still known.
  orvane::IWorkbenchPart::Pointer GetPart() const override { return m_Part; }
  QString GetPartName() const override { return m_Id; }

private:
  QString m_Id;
  orvane::IWorkbenchPart::Pointer m_Part;
};

// Records the INPUT_CHANGED events of the page's parts.
class InputListener : public orvane::IPartListener
{
public:
  Events::Types GetPartEventTypes() const override { return Events::INPUT_CHANGED; }
  void PartInputChanged(const orvane::IWorkbenchPartReference::Pointer& reference) override
  {
    // Ids are appended in order of arrival and repeats are kept, so comparing the list with a
    // single id also proves that the event came once.
    ids << reference->GetId();
  }
  QStringList ids;
};

// A view as the views of the workbench follow render-window parts: a
// render-window part listener that forwards to a slice-navigation listener.
class FollowingView : public QvrexAbstractView, public vrex::IRenderWindowPartListener
{
  Q_OBJECT

public:
  static const char* const Id;
  void SetFocus() override {}
  // The three part callbacks pass their argument on unchanged, so the slice listener sees the same
  // sequence of parts as the view does.
  void RenderWindowPartActivated(vrex::IRenderWindowPart* part) override { listener.RenderWindowPartActivated(part); }
  void RenderWindowPartDeactivated(vrex::IRenderWindowPart* part) override
  {
    listener.RenderWindowPartDeactivated(part);
  }
  void RenderWindowPartInputChanged(vrex::IRenderWindowPart* part) override
  {
    listener.RenderWindowPartInputChanged(part);
  }
  // Public so that a test can attach a signal spy to it.
  QvrexSliceNavigationListener listener;

protected:
  void CreateQtPartControl(QWidget* parent) override
  {
    auto* label = new QLabel("following", parent);
    if (parent->layout())
      parent->layout()->addWidget(label);
    // The view may be created when a render-window part is already active, in which case no
    // activation event follows. Handing over the current part here connects the listener from the
    // start.
    listener.RenderWindowPartActivated(GetRenderWindowPart());
  }
};
const char* const FollowingView::Id = "org.vrex.test.mxn.following";

// The rendering manager's render turns while it lives: how many were
// queued, and how many of the windows each one found requested. Restores the
// GUI layer's scheduler (a zero-delay timer) at its end.
struct RenderTurns
{
  // The manager keeps a scheduler that refers to this object and to multiWidget, and so do the
  // timers it queues. Both therefore have to outlive the turns that were queued, which is why a
  // test lets the events run before the object goes out of scope.
  explicit RenderTurns(QvrexAbstractMultiWidget* multiWidget)
  {
    vrex::RenderingManager::GetInstance()->SetScheduler([this, multiWidget](vrex::RenderingManager::Task task) {
      QTimer::singleShot(0, QCoreApplication::instance(), [this, multiWidget, task] {
        // The pending flags are added up before task() runs, while the requests are still open. On
        // a 2 x 2 grid, a turn that covers all windows records 4, and one that was queued for a
        // single window records 1.
        int requested = 0;
        for (QvrexRenderWindow* window : multiWidget->GetRenderWindows())
          requested += vrex::RenderingManager::GetInstance()->IsUpdatePending(window->GetVtkRenderWindow());
        requestedWindows.push_back(requested);
        task();
      });
    });
  }
  ~RenderTurns()
  {
    // The rendering manager is a singleton that lives on after the test. Without this replacement
    // it would keep calling a lambda whose this pointer is gone.
    vrex::RenderingManager::GetInstance()->SetScheduler([](vrex::RenderingManager::Task task) {
      QTimer::singleShot(0, QCoreApplication::instance(), std::move(task));
    });
  }
  // One entry for each turn, in order: the size is the number of turns and an entry is the number
  // of windows that turn found requested.
  std::vector<int> requestedWindows;
};

// Googletest builds a new fixture for each test, so each one gets its own harness and storage. The
// rendering manager is shared by the whole process, and a test that depends on its state has to
// set that state itself.
class MxNEditorTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // A fatal failure in SetUp keeps the test body from running, so the tests may rely on real
    // windows and a loaded plug-in without checking for them.
    ASSERT_TRUE(harness.UseRealRenderWindows()) << harness.Problems().join("\n").toStdString();
    ASSERT_TRUE(harness.LoadPlugin(MXN_PLUGIN_FILE)) << harness.Problems().join("\n").toStdString();
    storage = harness.DataStorage();
    // Drops values left under the editor's node, such as the gap of 10 that the preference test
    // stores, so that an editor opened afterwards starts with its defaults.
    harness.Preferences()->Node(EditorId)->Clear();
  }

  // An exception from the reader becomes a test failure. The assertion returns from this helper
  // alone, so a caller that wants to stop as well has to wrap the call in ASSERT_NO_FATAL_FAILURE.
  void LoadHead() { ASSERT_NO_THROW(vrex::IOUtil::Load(HeadFile, *storage)); }

  orvane::IEditorInput::Pointer StorageInput() const
  {
    return orvane::IEditorInput::Pointer(
      new vrex::DataStorageEditorInput(harness.GetSetUp()->GetDataStorageService()->GetActiveDataStorage()));
  }

  QvrexMxNMultiWidgetEditor* Open()
  {
    // The cast gives null both when opening failed and when the id led to another class. The
    // failure is reported with EXPECT because ASSERT cannot be used in a function that returns a
    // value, so callers test the result themselves. The raw pointer carries no ownership.
    auto* editor = dynamic_cast<QvrexMxNMultiWidgetEditor*>(harness.OpenEditor(EditorId, StorageInput()).GetPointer());
    EXPECT_NE(editor, nullptr) << harness.Problems().join("\n").toStdString();
    if (editor)
    {
      // A GL window has no surface to draw on before it is exposed. After this wait the windows
      // are rendered at once, so that a picture grabbed right after Open does not depend on a
      // queued render request.
      EXPECT_TRUE(QTest::qWaitForWindowExposed(editor->GetMultiWidget()->window()));
      harness.ProcessEvents();
      for (QvrexRenderWindow* window : editor->GetQvrexRenderWindows())
        window->ForceImmediateUpdate();
    }
    return editor;
  }

  // The editor open on the head, with its grid and configuration tool bar.
  void OpenOnTheHead()
  {
    // The head is loaded first, so the editor opens on a storage that already has its data. The
    // assertions below return from this helper only, and the tests therefore call it through
    // ASSERT_NO_FATAL_FAILURE.
    LoadHead();
    m_Editor = Open();
    ASSERT_NE(m_Editor, nullptr);
    m_MxN = m_Editor->GetMxNMultiWidget();
    m_Config = m_Editor->GetConfigurationToolBar();
    ASSERT_TRUE(m_MxN && m_Config);
  }

  // Declared first and therefore destroyed last: the storage pointer below is released while the
  // workbench still stands.
  vrex::testing::WorkbenchHarness harness;
  vrex::DataStorage::Pointer storage;
  // This pointer and the two after it are filled by OpenOnTheHead. They do not own what they point
  // to, and they stay null in tests that call Open directly.
  QvrexMxNMultiWidgetEditor* m_Editor = nullptr;
  QvrexMxNMultiWidget* m_MxN = nullptr;
  QvrexMultiWidgetConfigurationToolBar* m_Config = nullptr;
};
} // namespace

TEST_F(MxNEditorTest, ShowsTheHeadBetweenItsToolBarsWithTheDefaults)
{
  LoadHead();
  // Set to the opposite of the editor's default before it opens. Otherwise the check for true
  // further down could pass on a value that was already there.
  vrex::RenderingManager::GetInstance()->SetConstrainedPanningZooming(false);
  QvrexMxNMultiWidgetEditor* editor = Open();
  ASSERT_NE(editor, nullptr);
  QvrexMxNMultiWidget* mxn = editor->GetMxNMultiWidget();
  ASSERT_NE(mxn, nullptr);
  EXPECT_EQ(mxn->objectName(), "mxn");

  // Left to right: scheme tool bar, the grid, configuration tool bar (the
  // scheme tool bar shown here to have a place).
  QvrexInteractionSchemeToolBar* scheme = editor->GetSchemeToolBar();
  QvrexMultiWidgetConfigurationToolBar* config = editor->GetConfigurationToolBar();
  ASSERT_TRUE(scheme && config);
  EXPECT_FALSE(scheme->isVisible()) << "hidden in the standard scheme";
  EXPECT_TRUE(config->isVisible());
  scheme->show();
  harness.ProcessEvents();
  // Each widget's x is taken in the coordinates of the common top-level window. Positions relative
  // to the direct parents could not be compared.
  const auto left = [](QWidget* w) { return w->mapTo(w->window(), QPoint(0, 0)).x(); };
  // The + 1 turns the strict comparison into "at most", so neighbours may touch but not overlap.
  // With a tool bar 40 pixels wide at x = 0, a grid at 40 passes (40 < 41) and one at 39 fails (40
  // < 40).
  EXPECT_LT(left(scheme) + scheme->width(), left(mxn) + 1);
  EXPECT_LT(left(mxn) + mxn->width(), left(config) + 1);
  scheme->hide();

  EXPECT_EQ(mxn->GetCrosshairGap(), 32u);
  EXPECT_TRUE(vrex::RenderingManager::GetInstance()->GetConstrainedPanningZooming());
  EXPECT_EQ(mxn->GetInteractionEventHandler()->GetInteractionScheme(), vrex::InteractionSchemeSwitcher::Standard);
  // Asking the editor by row and column gives null although the grid has a window there. The tests
  // reach windows through the grid or by window id.
  EXPECT_EQ(editor->GetQvrexRenderWindow(0, 0), nullptr);
  EXPECT_FALSE(editor->GetTimeControl()->isVisible()) << "one time step";

  ASSERT_EQ(mxn->GetRenderWindows().size(), 1);
  const QImage shown = vrex::testing::GrabAsShown(mxn);
  vrex::testing::SaveScreenshot(shown, "mxn-editor-head");
  // An empty window has a handful of greys at most, so more than 100 levels show that the image
  // itself was drawn.
  EXPECT_GT(GreyLevels(shown, shown.rect()), 100);
}

TEST_F(MxNEditorTest, TheConfigurationToolBarReachesTheGrid)
{
  ASSERT_NO_FATAL_FAILURE(OpenOnTheHead());
  QvrexMxNMultiWidgetEditor* editor = m_Editor;
  QvrexMxNMultiWidget* mxn = m_MxN;
  QvrexMultiWidgetConfigurationToolBar* config = m_Config;

  // A layout re-enables the crosshair.
  mxn->SetCrosshairVisibility(false);
  // Triggering the action takes the same path as a click: tool bar, signal, editor, grid.
  config->GetAction("layout.2x3")->trigger();
  EXPECT_EQ(mxn->GetRenderWindows().size(), 6);
  EXPECT_EQ(mxn->GetRowCount(), 2);
  EXPECT_EQ(mxn->GetColumnCount(), 3);
  EXPECT_TRUE(mxn->GetCrosshairVisibility());
  // Refused layouts change nothing, and the crosshair is enabled all the same.
  mxn->SetCrosshairVisibility(false);
  // Zero rows is not a layout. The call goes straight to the editor's slot, and the six windows
  // from before have to survive it.
  editor->OnLayoutSet(0, 4);
  EXPECT_EQ(mxn->GetRenderWindows().size(), 6);
  EXPECT_TRUE(mxn->GetCrosshairVisibility());

  config->GetAction("scheme.pacs")->trigger();
  EXPECT_TRUE(editor->GetSchemeToolBar()->isVisible());
  EXPECT_EQ(mxn->GetInteractionEventHandler()->GetInteractionScheme(), vrex::InteractionSchemeSwitcher::PACS);
  config->GetAction("scheme.standard")->trigger();
  EXPECT_FALSE(editor->GetSchemeToolBar()->isVisible());
  EXPECT_EQ(mxn->GetInteractionEventHandler()->GetInteractionScheme(), vrex::InteractionSchemeSwitcher::Standard);

  ASSERT_TRUE(mxn->IsSynchronized());
  // The action toggles. The second trigger brings synchronisation back, so the rest of the test
  // goes on in the initial state.
  config->GetAction("synchronize")->trigger();
  EXPECT_FALSE(mxn->IsSynchronized());
  config->GetAction("synchronize")->trigger();
  EXPECT_TRUE(mxn->IsSynchronized());

  // Save and load through the injected file chooser.
  QTemporaryDir directory;
  QString chosen = directory.filePath("layout.json");
  // The path is captured by reference, so assigning to chosen later redirects the chooser without
  // installing it again. Its bool argument is ignored, and saving and loading get the same path.
  config->SetFileChooser([&chosen](bool) { return chosen; });
  QStringList reported;
  // Messages are collected here, which lets the test count them and read their text.
  config->SetErrorReporter([&reported](const QString& message) { reported << message; });
  // Two windows leave the default direction so that the file's order can be checked. Windows are
  // listed row by row: in three columns, (0, 1) is entry 0 * 3 + 1 = 1 and (1, 2) is entry 1 * 3 +
  // 2 = 5.
  mxn->GetRenderWindow(0, 1)->SetLayoutIndex(QvrexRenderWindow::Sagittal);
  mxn->GetRenderWindow(1, 2)->SetLayoutIndex(QvrexRenderWindow::Coronal);
  config->GetAction("saveLayout")->trigger();
  QFile file(chosen);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
  ASSERT_TRUE(document.isObject());
  EXPECT_EQ(document["rows"].toInt(), 2);
  EXPECT_EQ(document["columns"].toInt(), 3);
  QStringList directions;
  for (const QJsonValue& window : document["windows"].toArray())
    directions << window["viewDirection"].toString();
  EXPECT_EQ(directions, QStringList({ "axial", "sagittal", "axial", "axial", "axial", "coronal" }));
  const nlohmann::json saved = mxn->GetLayoutDescription();

  // Going to one window first makes the load rebuild the grid. Loading into the unchanged 2 x 3
  // grid would pass even if it did nothing.
  config->GetAction("layout.1x1")->trigger();
  ASSERT_EQ(mxn->GetRenderWindows().size(), 1);
  config->GetAction("loadLayout")->trigger();
  EXPECT_EQ(mxn->GetLayoutDescription(), saved);
  EXPECT_TRUE(reported.isEmpty()) << reported.join("\n").toStdString();

  // A malformed file and a well-formed one that describes no layout.
  for (const char* text : { "{ \"rows\": 2, ", "{ \"rows\": 0, \"columns\": 3, \"windows\": [] }" })
  {
    chosen = directory.filePath("bad.json");
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the load is triggered.
    std::ofstream(chosen.toStdString()) << text;
    config->GetAction("loadLayout")->trigger();
    EXPECT_EQ(mxn->GetLayoutDescription(), saved) << text;
  }
  // Both are refused by the tool bar, naming the file, before the grid sees them.
  ASSERT_EQ(reported.size(), 2) << reported.join("\n").toStdString();
  for (const QString& message : reported)
    EXPECT_TRUE(message.contains(chosen)) << message.toStdString();
  // Messages come in the order of the two files: entry 0 belongs to the truncated text, entry 1 to
  // the one with 0 rows, which parses but breaks the size limit.
  EXPECT_TRUE(reported[1].contains("1 to 16 rows and columns")) << reported[1].toStdString();
}

// Layout files as people write and name them: a name without extension is
// saved as ".json", "3D" is the 3D direction, and nodes the storage does not
// hold are reported with the file while the rest of the layout loads.
TEST_F(MxNEditorTest, LayoutFilesAsPeopleWriteThem)
{
  ASSERT_NO_FATAL_FAILURE(OpenOnTheHead());
  QvrexMxNMultiWidget* mxn = m_MxN;
  QvrexMultiWidgetConfigurationToolBar* config = m_Config;
  std::string head;
  const auto all = storage->GetAll();
  for (const auto& node : *all)
    if (head.empty() && dynamic_cast<vrex::Image*>(node->GetData()) != nullptr)
      head = node->GetName();
  // The node's name is looked up because the hand-written layout below refers to it. With no image
  // node the name would be empty and the later checks would mean nothing.
  ASSERT_FALSE(head.empty());

  QTemporaryDir directory;
  QString chosen;
  config->SetFileChooser([&chosen](bool) { return chosen; });
  QStringList reported;
  config->SetErrorReporter([&reported](const QString& message) { reported << message; });

  const struct
  {
    const char* typed;
    const char* written;
  } saved[] = { { "mine", "mine.json" }, { "mine.json", "mine.json" }, { "mine.layout", "mine.layout" } };
  for (const auto& c : saved)
  {
    SCOPED_TRACE(c.typed);
    // A new directory for each case, so that a "mine.json" from the first case cannot stand in for
    // a missing one in the second. The whole listing is compared, so an additional file fails too.
    QTemporaryDir place;
    chosen = place.filePath(c.typed);
    config->GetAction("saveLayout")->trigger();
    EXPECT_EQ(QDir(place.path()).entryList(QDir::Files), QStringList{ c.written });
  }
  EXPECT_TRUE(reported.isEmpty()) << reported.join("\n").toStdString();

  chosen = directory.filePath("written by hand.json");
  // The head's real name is spliced in between the raw string pieces. "Axial" is capitalised here
  // while the editor writes "axial", so the load also has to accept the other spelling.
  std::ofstream(chosen.toStdString())
    << R"({ "rows": 1, "columns": 2, "windows": [
           { "row": 0, "column": 0, "viewDirection": "Axial", "nodes": [ ")" << head << R"(" ] },
           { "row": 0, "column": 1, "viewDirection": "3D", "nodes": [ "ghost", ")" << head << R"(" ] } ] })";
  config->GetAction("loadLayout")->trigger();
  ASSERT_EQ(mxn->GetRenderWindows().size(), 2);
  EXPECT_EQ(mxn->GetRenderWindow(0, 0)->GetLayoutIndex(), QvrexRenderWindow::Axial);
  EXPECT_EQ(mxn->GetRenderWindow(0, 1)->GetLayoutIndex(), QvrexRenderWindow::ThreeD);
  const auto headNode = storage->GetNamedNode(head);
  // The head is listed after "ghost" in the same window, so this fails if an unknown name ends the
  // reading of that window's nodes.
  EXPECT_TRUE(headNode->IsVisible(mxn->GetRenderWindow(0, 1)->GetRenderer()));
  ASSERT_EQ(reported.size(), 1) << reported.join("\n").toStdString();
  EXPECT_EQ(reported.front(), QString("The layout file \"%1\" names nodes that are not in the data storage: \"ghost\" "
                                      "(window at row 0, column 1). The windows show the layout's other nodes.")
                                .arg(chosen));
}

TEST_F(MxNEditorTest, ADataBasedLayoutShowsEachNodeInItsOwnWindow)
{
  // The values lie 90 apart, so the bands of plus and minus 2 greys searched below cannot overlap.
  const float values[] = { 40.0f, 130.0f, 220.0f };
  for (float value : values)
  {
    auto node = vrex::DataNode::New();
    node->SetData(MakeConstant(value));
    node->SetName("constant " + std::to_string(static_cast<int>(value)));
    // Grey = value.
    vrex::LevelWindow levelWindow(127.5, 255.0);
    // Level 127.5 with window 255 runs from 127.5 - 127.5 = 0 to 127.5 + 127.5 = 255, so a voxel
    // of 130 is drawn as grey 130 and can be found by its value in the picture.
    levelWindow.SetRangeMinMax(0.0, 255.0);
    node->SetProperty("levelwindow", vrex::LevelWindowProperty::New(levelWindow));
    storage->Add(node);
  }
  QvrexMxNMultiWidgetEditor* editor = Open();
  ASSERT_NE(editor, nullptr);
  QvrexMxNMultiWidget* mxn = editor->GetMxNMultiWidget();
  editor->GetConfigurationToolBar()->GetAction("dataBasedLayout")->trigger();
  harness.ProcessEvents();
  // Three nodes give three windows in a single row, which is why the loop below addresses them as
  // (0, w). Window w is expected to hold the node that was added as number w.
  ASSERT_EQ(mxn->GetRenderWindows().size(), 3);
  for (int w = 0; w < 3; ++w)
  {
    QvrexRenderWindow* window = mxn->GetRenderWindow(0, w);
    window->ForceImmediateUpdate();
    const QImage shot = vrex::testing::GrabAsShown(window);
    vrex::testing::SaveScreenshot(shot, QString("mxn-data-based-%1").arg(w));
    // The greys of the picture's inner part (frame and corner texts left out).
    std::map<int, int> greys;
    // Cuts a fifth off every side: a 500 x 400 picture leaves its central 300 x 240 pixels.
    const QRect inner = shot.rect().adjusted(shot.width() / 5, shot.height() / 5, -shot.width() / 5, -shot.height() / 5);
    for (int y = inner.top(); y <= inner.bottom(); ++y)
      for (int x = inner.left(); x <= inner.right(); ++x)
      {
        const QRgb pixel = shot.pixel(x, y);
        if (qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel))
          ++greys[qRed(pixel)];
      }
    for (int n = 0; n < 3; ++n)
    {
      // Counts the pixels within 2 greys of node n's value, 128 to 132 for 130, which allows for
      // rounding in the drawing. The window's own node has to fill more than half of the inner
      // part, and the other two may not have a single pixel there.
      int near = 0;
      for (int g = static_cast<int>(values[n]) - 2; g <= static_cast<int>(values[n]) + 2; ++g)
        near += greys.count(g) ? greys[g] : 0;
      if (n == w)
        EXPECT_GT(near, inner.width() * inner.height() / 2) << "window " << w << " shows its node";
      else
        EXPECT_EQ(near, 0) << "window " << w << " shows node " << n;
    }
  }
}

TEST_F(MxNEditorTest, ALayoutChangeReachesTheViewsThatFollowTheEditor)
{
  LoadHead();
  // The registry creates a view from the class name in its extension. The type is registered under
  // the same className() that the XML below uses, and this has to happen before the view is
  // opened.
  orvane::ExtensionType::registerType(FollowingView::staticMetaObject.className(),
                                      &orvane::extensionTypeConstructHelper<FollowingView>,
                                      &orvane::extensionTypeDeleteHelper<FollowingView>);
  harness.GetWorkbench()->GetExtensionRegistry()->AddContribution(
    "org.vrex.test.mxn",
    QString("<plugin><extension point=\"org.orvane.ui.views\"><view id=\"%1\" name=\"Following\" class=\"%2\"/>"
            "</extension></plugin>")
      .arg(FollowingView::Id, FollowingView::staticMetaObject.className())
      .toUtf8());
  QvrexMxNMultiWidgetEditor* editor = Open();
  ASSERT_NE(editor, nullptr);
  auto* view = dynamic_cast<FollowingView*>(harness.OpenView(FollowingView::Id).GetPointer());
  ASSERT_NE(view, nullptr) << harness.Problems().join("\n").toStdString();
  // The view follows the active render-window part, so the editor is made that part before its
  // layout changes.
  harness.SetActiveRenderWindowPart(editor);

  InputListener inputs;
  // Added just before the layout change, so events from opening the editor and the view are not
  // recorded. The listener is a local object and is taken off the page again once the events have
  // run.
  harness.GetPage()->AddPartListener(&inputs);
  editor->GetConfigurationToolBar()->GetAction("layout.2x2")->trigger();
  harness.ProcessEvents();
  harness.GetPage()->RemovePartListener(&inputs);
  // Six or four new windows alike have to be announced as one input change, from the editor and
  // from no other part.
  EXPECT_EQ(inputs.ids, QStringList(EditorId));

  // A window the new layout made moves its slice.
  QSignalSpy sliceChanged(&view->listener, &QvrexSliceNavigationListener::SliceChanged);
  const QStringList ids = editor->GetMxNMultiWidget()->GetRenderWindowIds();
  ASSERT_EQ(ids.size(), 4);
  vrex::Stepper* slice = editor->GetQvrexRenderWindow(ids.last())->GetSliceNavigationController()->GetSlice();
  // With more than two slices there is a neighbour to move to from any position.
  ASSERT_GT(slice->GetSteps(), 2u);
  // At position 0 a step back would leave the slice where it is and send nothing, so the direction
  // depends on the position.
  slice->GetPos() > 0 ? slice->Previous() : slice->Next();
  harness.ProcessEvents();
  EXPECT_GE(sliceChanged.count(), 1);
}

TEST_F(MxNEditorTest, PartEventsSwitchTheMenusForTheEditorsOwnEventsOnly)
{
  LoadHead();
  QvrexMxNMultiWidgetEditor* editor = Open();
  ASSERT_NE(editor, nullptr);
  QvrexMxNMultiWidget* mxn = editor->GetMxNMultiWidget();
  EXPECT_TRUE(mxn->IsMenuWidgetActive()) << "opened";
  EXPECT_EQ(editor->GetPartEventTypes(), 116);

  // Another editor's tab in front hides the display; its own tab shows it.
  auto* other = harness.OpenFakeRenderWindowPart("other");
  ASSERT_NE(other, nullptr);
  harness.SetActiveRenderWindowPart(other);
  EXPECT_FALSE(mxn->IsMenuWidgetActive()) << "hidden";
  harness.SetActiveRenderWindowPart(editor);
  EXPECT_TRUE(mxn->IsMenuWidgetActive()) << "visible";

  // Events of other parts, and the editor's own, delivered straight (the
  // table's pointers go before the editor is closed).
  {
  orvane::IWorkbenchPart::Pointer self(editor);
  orvane::IWorkbenchPart::Pointer fake(other);
  using Handler = void (QvrexMxNMultiWidgetEditor::*)(const orvane::IWorkbenchPartReference::Pointer&);
  // Handlers are held as member pointers, so the loops can call each one directly on the editor
  // without the page filtering the events first.
  const struct
  {
    const char* event;
    Handler handler;
    bool activates;
  } events[] = { { "opened", &QvrexMxNMultiWidgetEditor::PartOpened, true },
                 { "visible", &QvrexMxNMultiWidgetEditor::PartVisible, true },
                 { "closed", &QvrexMxNMultiWidgetEditor::PartClosed, false },
                 { "hidden", &QvrexMxNMultiWidgetEditor::PartHidden, false } };
  // The rows separate the two things that identify the sender. A matching id with a different part
  // object is ignored, while a matching id with a null part still counts as the editor's own.
  const struct
  {
    const char* whose;
    QString id;
    orvane::IWorkbenchPart::Pointer part;
    bool acts;
  } parts[] = { { "another editor", vrex::testing::FakeRenderWindowPart::EditorId, fake, false },
                { "a view", vrex::WorkbenchSetUp::DataManagerViewId, orvane::IWorkbenchPart::Pointer(), false },
                { "another MxN editor", EditorId, fake, false },
                { "its own", EditorId, self, true },
                { "its own, closed", EditorId, orvane::IWorkbenchPart::Pointer(), true } };
  for (const auto& part : parts)
    for (const auto& event : events)
      for (bool before : { false, true })
      {
        // Each pair of part and event runs from both menu states. From one state alone, an ignored
        // event would look the same as one that sets the value already there.
        mxn->ActivateMenuWidget(before);
        mxn->SetCrosshairVisibility(false);
        (editor->*event.handler)(orvane::IWorkbenchPartReference::Pointer(new TableReference(part.id, part.part)));
        EXPECT_EQ(mxn->IsMenuWidgetActive(), part.acts ? event.activates : before) << part.whose << " " << event.event;
        // Among the four events, "opened" alone turns the crosshair back on, and only for the
        // editor's own part. Comparing through std::string compares the text, not the two
        // pointers.
        EXPECT_EQ(mxn->GetCrosshairVisibility(), part.acts && event.event == std::string("opened"))
          << part.whose << " " << event.event;
      }
  }

  // Focus, with the reason "other".
  struct FocusReason : QObject
  {
    bool eventFilter(QObject*, QEvent* event) override
    {
      if (event->type() == QEvent::FocusIn)
        reason = static_cast<QFocusEvent*>(event)->reason();
      // Returning false lets the event go on to the widget; the filter only watches.
      return false;
    }
    // Qt's focus reasons start at 0, so -1 means that no focus event has arrived.
    int reason = -1;
  } focus;
  mxn->window()->activateWindow();
  // Focus events reach widgets of the active window only, and under Xvfb there may be no window
  // manager to activate one, so Qt is told directly.
  QApplication::setActiveWindow(mxn->window());
  // If the grid already had the focus, SetFocus would change nothing and send no FocusIn.
  mxn->clearFocus();
  mxn->setFocusPolicy(Qt::StrongFocus);
  mxn->installEventFilter(&focus);
  editor->SetFocus();
  harness.ProcessEvents();
  // 7 is Qt::OtherFocusReason. A -1 would mean that no focus arrived, and a 3 that it came from
  // the window's activation.
  EXPECT_EQ(focus.reason, 7);
  mxn->removeEventFilter(&focus);

  // Closing the editor leaves no listener behind on the page.
  const int listeners = harness.GetPage()->GetPartListenerCount();
  // Closing ends the editor's life in the workbench, so the editor and mxn pointers are not used
  // after this line.
  ASSERT_TRUE(harness.Close(orvane::IWorkbenchPart::Pointer(editor)));
  harness.ProcessEvents();
  EXPECT_EQ(harness.GetPage()->GetPartListenerCount(), listeners - 1);
}

TEST_F(MxNEditorTest, TheOpenEditorAppliesThePagesValuesOncePerBurst)
{
  LoadHead();
  QvrexMxNMultiWidgetEditor* editor = Open();
  ASSERT_NE(editor, nullptr);
  QvrexMxNMultiWidget* mxn = editor->GetMxNMultiWidget();
  // Four windows make the count of requested windows meaningful; with one, a partial update could
  // not be told from a full one.
  editor->OnLayoutSet(2, 2);
  harness.ProcessEvents();
  orvane::IQtPreferencePage* page = harness.OpenPreferencePage("org.vrex.MxNMultiWidgetEditorPreferencePage");
  ASSERT_NE(page, nullptr) << harness.Problems().join("\n").toStdString();
  QWidget* control = page->GetQtControl();

  // Each entry edits one field of the page's form and checks what the editor made of it. The
  // lambdas capture by reference and run within this test, while page and grid are still open.
  const struct
  {
    const char* what;
    std::function<void()> edit;
    std::function<void()> check;
  } bursts[] = {
    { "gap 10",
      [&] { vrex::testing::FormChild<QSpinBox>(control, "m_CrosshairGapSize")->setValue(10); },
      [&] { EXPECT_EQ(mxn->GetCrosshairGap(), 10u); } },
    { "constrained off",
      [&] { vrex::testing::FormChild<QCheckBox>(control, "m_EnableFlexibleZooming")->setChecked(false); },
      [&] { EXPECT_FALSE(vrex::RenderingManager::GetInstance()->GetConstrainedPanningZooming()); } },
    { "PACS on",
      [&] { vrex::testing::FormChild<QCheckBox>(control, "m_PACSLikeMouseMode")->setChecked(true); },
      [&] {
        EXPECT_TRUE(editor->GetSchemeToolBar()->isVisible());
        EXPECT_EQ(mxn->GetInteractionEventHandler()->GetInteractionScheme(), vrex::InteractionSchemeSwitcher::PACS);
      } },
  };
  for (const auto& burst : bursts)
  {
    burst.edit();
    // Events caused by the edit itself are run off before the counting scheduler is installed, so
    // that the turns counted belong to PerformOk alone.
    harness.ProcessEvents();
    RenderTurns turns(mxn);
    ASSERT_TRUE(page->PerformOk());
    harness.ProcessEvents();
    burst.check();
    // The page's six keys come as one call: one turn renders every window.
    vrex::testing::SpinUntil([&turns] { return !turns.requestedWindows.empty(); }, 10000);
    // The wait above ends at the first turn. This further time gives a surplus second turn the
    // chance to be recorded, without which the check for exactly one would prove little.
    QTest::qWait(200);
    ASSERT_FALSE(turns.requestedWindows.empty()) << burst.what;
    // The first turn has to find all four windows requested, and the next check rules out a second
    // turn. Together they show that the stored keys were applied as one change.
    EXPECT_EQ(turns.requestedWindows.front(), mxn->GetNumberOfRenderWindows()) << burst.what;
    EXPECT_EQ(turns.requestedWindows.size(), 1u) << burst.what;
  }
}

// A series of unevenly spaced frames: the MxN time row shows each frame's
// own start, Alt+Right in a window steps through them, and the window shows
// the frame of the step.
TEST_F(MxNEditorTest, TheTimeRowShowsTheSeriesOwnTimePoints)
{
  auto series = MakeUnevenFrames();
  auto node = vrex::DataNode::New();
  node->SetData(series);
  node->SetName("frames");
  storage->Add(node);
  QvrexMxNMultiWidgetEditor* editor = Open();
  ASSERT_NE(editor, nullptr);
  QvrexTimeControl* row = editor->GetTimeControl();
  harness.ProcessEvents();
  ASSERT_TRUE(row->isVisible());
  // The slider counts from 0, so four frames end at 3.
  ASSERT_EQ(row->GetSlider()->maximum(), 3);
  vrex::TimeNavigationController* time = editor->GetTimeNavigationController();
  time->SetSelectedTimeStep(0);
  QvrexRenderWindow* window = editor->GetMxNMultiWidget()->GetRenderWindow(0, 0);
  QApplication::setActiveWindow(window->window());
  window->setFocus(Qt::OtherFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), window);
  QStringList labels;
  // Step 0 is checked as it stands, and each later step follows one key press, which gives three
  // presses for four frames.
  for (int step = 0; step < 4; ++step)
  {
    if (step > 0)
      QTest::keyClick(window, Qt::Key_Right, Qt::AltModifier);
    harness.ProcessEvents();
    EXPECT_EQ(time->GetSelectedTimeStep(), static_cast<unsigned>(step));
    labels << row->GetTimeLabel()->text();
    // The selected time is converted back through the series' own geometry. Step 2 selects 2500
    // ms, which lies in [2500, 4000) and gives frame 2; evenly spaced steps of 1000 ms would
    // select 2000 ms and give frame 1.
    EXPECT_EQ(series->GetTimeGeometry()->TimePointToTimeStep(time->GetSelectedTimePoint()),
              static_cast<unsigned>(step))
      << "the windows draw the frame of the step";
  }
  EXPECT_EQ(labels, QStringList({ "0 ms", "1000 ms", "2500 ms", "4000 ms" }));
}

// 16 x 16 windows on a small image and back to 1 x 1: the process's
// resident memory is within 10 % of what it was before (the windows' freed
// heap is handed back).
TEST_F(MxNEditorTest, ALargeLayoutGivesItsMemoryBackOnTheWayTo1x1)
{
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's allocator keeps freed memory in quarantine";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  // The test for __has_feature is nested because a compiler without it could not parse the call,
  // even behind a defined() in the same condition.
  GTEST_SKIP() << "AddressSanitizer's allocator keeps freed memory in quarantine";
#endif
#endif
  auto node = vrex::DataNode::New();
  node->SetData(MakeConstant(100.0f));
  node->SetName("constant");
  storage->Add(node);
  QvrexMxNMultiWidgetEditor* editor = Open();
  ASSERT_NE(editor, nullptr);
  QvrexMxNMultiWidget* mxn = editor->GetMxNMultiWidget();
  // A fixed size keeps the single window's buffers comparable before and after the large layout.
  mxn->window()->resize(800, 600);
  // Runs events until each window is visible and has no frame pending, and returns false if that
  // takes too long. Memory is measured only after this, since an undrawn window has not yet
  // allocated all it needs.
  const auto drawn = [mxn] {
    return vrex::testing::SpinUntil(
      [mxn] {
        for (QvrexRenderWindow* window : mxn->GetRenderWindows())
          if (!window->isVisible() || window->IsFramePending())
            return false;
        return true;
      },
      50000);
  };
  ASSERT_TRUE(drawn());
  harness.ProcessEvents();
  // Taken with the first window already drawn, so that one-time start-up costs are part of the
  // baseline and do not look like memory that was kept.
  const std::size_t before = ResidentBytes();
  editor->OnLayoutSet(16, 16);
  ASSERT_EQ(mxn->GetRenderWindows().size(), 256);
  ASSERT_TRUE(drawn()) << "the 256 windows were not drawn in time";
  // Used in the failure message alone, to show how far the memory rose in between.
  const std::size_t grid = ResidentBytes();
  vrex::testing::SaveScreenshot(vrex::testing::GrabAsShown(mxn), "mxn-16x16");
  editor->OnLayoutSet(1, 1);
  ASSERT_EQ(mxn->GetRenderWindows().size(), 1);
  ASSERT_TRUE(drawn());
  harness.ProcessEvents();
  const std::size_t after = ResidentBytes();
  // With 200 MiB before, the process has to be below 220 MiB afterwards.
  EXPECT_LT(static_cast<double>(after), 1.1 * static_cast<double>(before))
    << "MiB before " << before / 1048576 << ", with 16 x 16 windows " << grid / 1048576 << ", back at 1 x 1 "
    << after / 1048576;
}

namespace
{
// The workbench program of the build tree (or $VREX_TEST_WORKBENCH, e.g.
// the installed one) with the head and the MxN editor, a screenshot and
// the widget dump.
struct WorkbenchRun
{
  vrex::testing::ProgramRun run;
  QImage shot;
  // Stays null when the program's output has no matching line; the test's minimum width and height
  // then fail.
  QRect editorArea;
  QJsonDocument dump;
};

WorkbenchRun RunWorkbench(const QString& directory, const QString& name, const QString& preferences)
{
  const QString program = qEnvironmentVariableIsSet("VREX_TEST_WORKBENCH") ? qEnvironmentVariable("VREX_TEST_WORKBENCH")
                                                                           : QString(VREX_WORKBENCH_PROGRAM);
  const QString prefs = directory + "/" + name + "-preferences.xml";
  // With no text, no file is written, but its path is still passed on, so the run is pointed at a
  // place of its own and not at the user's stored preferences.
  if (!preferences.isEmpty())
  {
    // The block closes the file, and so flushes it, before the program starts and reads it.
    QFile file(prefs);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(preferences.toUtf8());
  }
  const QString png = directory + "/" + name + ".png";
  const QString json = directory + "/" + name + ".json";
  WorkbenchRun result;
  result.run = vrex::testing::RunProgram(
    program.toStdString(), { "--no-intro", HeadFile, "--open-editor", EditorId, "--preferences", prefs.toStdString(),
                             "--dump-widgets", json.toStdString(), "--screenshot", png.toStdString(), "--quit-after",
                             "60000" });
  // If the program wrote no picture this is a null image, which the caller checks. The same holds
  // for the dump below, which stays empty when its file cannot be opened.
  result.shot = QImage(png);
  // The editor's place is read from the program's own message. Standard output and error are
  // searched together, so it does not matter which one carries the line.
  const QRegularExpressionMatch area =
    QRegularExpression("screenshot written to .* \\(editor area (\\d+) (\\d+) (\\d+) (\\d+)\\)")
      .match(QString::fromStdString(result.run.out + result.run.err));
  if (area.hasMatch())
    result.editorArea = QRect(area.captured(1).toInt(), area.captured(2).toInt(), area.captured(3).toInt(),
                              area.captured(4).toInt());
  QFile dump(json);
  if (dump.open(QIODevice::ReadOnly))
    result.dump = QJsonDocument::fromJson(dump.readAll());
  return result;
}
} // namespace

// Needs no fixture: the workbench runs as a separate process and is judged by its exit code,
// picture and widget dump.
TEST(MxNEditorInTheWorkbench, OpensFromTheCommandLineAndShowsTheHead)
{
  QTemporaryDir directory;
  ASSERT_TRUE(directory.isValid());
  const WorkbenchRun first = RunWorkbench(directory.path(), "mxn", QString());
  ASSERT_EQ(first.run.exitCode, 0) << first.run.out << first.run.err;
  ASSERT_FALSE(first.shot.isNull());
  vrex::testing::SaveScreenshot(first.shot, "mxn-workbench");
  ASSERT_GE(first.editorArea.width(), 200);
  ASSERT_GE(first.editorArea.height(), 200);
  // Greys are counted within the editor area, so shaded buttons or icons elsewhere in the
  // workbench cannot make up for an empty editor.
  EXPECT_GT(GreyLevels(first.shot, first.editorArea), 100);

  // The grid belongs to the editor's part and lies in the editor area.
  QRect grid;
  for (const QJsonValue& widget : first.dump["widgets"].toArray())
  {
    if (widget["objectName"].toString() != "mxn" || widget["class"].toString() != "QvrexMxNMultiWidget")
      continue;
    EXPECT_EQ(widget["part"].toString(), EditorId);
    // The four numbers are x, y, width and height, compared below with the editor area in the same
    // coordinates.
    const QJsonArray g = widget["geometry"].toArray();
    grid = QRect(g[0].toInt(), g[1].toInt(), g[2].toInt(), g[3].toInt());
  }
  ASSERT_FALSE(grid.isEmpty()) << first.dump.toJson().toStdString();
  EXPECT_TRUE(first.editorArea.contains(grid)) << grid.x() << " " << grid.y() << " " << grid.width() << " "
                                               << grid.height();

  // Gap 0: the same picture but around the crossing, where the lines now run through.
  const WorkbenchRun second =
    RunWorkbench(directory.path(), "mxn-gap0",
                 QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<preferences version=\"1\">\n  <node name=\"%1\">\n"
                         "    <entry key=\"crosshair gap size\" value=\"0\"/>\n  </node>\n</preferences>\n")
                   .arg(EditorId));
  ASSERT_EQ(second.run.exitCode, 0) << second.run.out << second.run.err;
  // Pixels are compared one to one below, which needs pictures of equal size.
  ASSERT_EQ(second.shot.size(), first.shot.size());
  vrex::testing::SaveScreenshot(second.shot, "mxn-workbench-gap0");
  QRect changed;
  // Each differing pixel is joined in as a 1 x 1 rectangle, so changed ends up as the box around
  // all differences. One stray change far from the crossing is enough to stretch it beyond the
  // limit.
  for (int y = grid.top(); y <= grid.bottom(); ++y)
    for (int x = grid.left(); x <= grid.right(); ++x)
      if (first.shot.pixel(x, y) != second.shot.pixel(x, y))
        changed |= QRect(x, y, 1, 1);
  ASSERT_FALSE(changed.isEmpty()) << "the lines run through the gap";
  // Within the gap of 32 pixels around the crossing (both lines, both sides).
  EXPECT_LE(changed.width(), 2 * 32 + 4) << changed.x() << " " << changed.y() << " " << changed.width() << " "
                                         << changed.height();
  // 2 * 32 + 4 = 68 pixels: the gap on both sides of the crossing, and 4 more for the width of the
  // lines and their smoothed edges.
  EXPECT_LE(changed.height(), 2 * 32 + 4) << changed.x() << " " << changed.y() << " " << changed.width() << " "
                                          << changed.height();
  EXPECT_TRUE(grid.contains(changed.center()));
}

#include "QvrexMxNMultiWidgetEditorTest.moc"
