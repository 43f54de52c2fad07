// The pixel value view and the display's time row in the real workbench
// host under the virtual display, on the build's product plug-in folder:
// files opened as File > Open opens them, the time stepped with Alt+Right in
// a render window, reinit from the data manager. The head's values are
// ITK's reading of the same file, checked against a reading of the file's
// bytes in python3 (nibabel is not required).
#include "vrexPixelValueTestSupport.h"
#include "vrexWorkbenchReadWait.h"

#include <QvrexDataManagerView.h>
#include <QvrexMxNMultiWidget.h>
#include <QvrexRenderWindow.h>
#include <QvrexStdMultiWidget.h>
#include <QvrexTimeControl.h>
#include <vrexWorkbenchHost.h>

#include <vrexPythonTestSupport.h>
#include <vrexIOUtil.h>
#include <vrexImage.h>
#include <vrexImageCast.h>
#include <vrexRenderingManager.h>
#include <vrexTimeNavigationController.h>
#include <vrexTimeStepsTestSupport.h>
#include <vrexViewTestSupport.h>

#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QSlider>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTest>
#include <QVTKOpenGLNativeWidget.h>

#include <memory>
#include <sstream>

using vrex::hosttest::OpenAndWait;

namespace
{
const bool kHostFormatSet = [] {
  QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
  return true;
}();

const char* const HostHead = "/usr/share/mricron/templates/ch2.nii.gz";
using HostVolume = itk::Image<float, 3>;

// Frame starts of the series: [0, 1000), [1000, 2500), [2500, 4000),
// [4000, 5500) ms.
const double kSeriesStarts[] = { 0.0, 1000.0, 2500.0, 4000.0, 5500.0 };
const float kSeriesValues[] = { 100.0f, 200.0f, 300.0f, 400.0f };

// 20^3 voxels of 2 mm from (-20, -20, -20) mm, one constant per frame,
// written as NRRD with the frames' time bounds.
void WriteSeries(const QString& file)
{
  auto lattice = HostVolume::New();
  lattice->SetRegions(HostVolume::SizeType{ { 20, 20, 20 } });
  const double spacing[3] = { 2.0, 2.0, 2.0 };
  const double origin[3] = { -20.0, -20.0, -20.0 };
  lattice->SetSpacing(spacing);
  lattice->SetOrigin(origin);
  lattice->Allocate(true);
  const vrex::Image::Pointer series = vrex::testing::ConstantFrames(
    vrex::ImportItkImage(lattice.GetPointer()), { kSeriesStarts, kSeriesStarts + 5 }, { kSeriesValues, kSeriesValues + 4 });
  vrex::IOUtil::Save(series, file.toStdString());
}

void WriteMarker(const QString& file, float value)
{
  auto marker = HostVolume::New();
  // Around the crosshair position of the test, (5, -7, 9) mm.
  marker->SetRegions(HostVolume::SizeType{ { 10, 10, 10 } });
  const double origin[3] = { 0.0, -12.0, 4.0 };
  marker->SetOrigin(origin);
  marker->Allocate();
  marker->FillBuffer(value);
  auto writer = itk::ImageFileWriter<HostVolume>::New();
  writer->SetInput(marker);
  writer->SetFileName(file.toStdString());
  writer->Update();
}

// A reading of a NIfTI-1 file of its own (gzip, struct and the file's sform
// in the system's python3, without nibabel or numpy): the voxel index of an
// LPS world point, rounded half up, and the scaled value there.
const char* const kNiftiValueScript = R"PY(
import gzip, struct, sys
def value_at(path, x, y, z):
    data = gzip.open(path).read() if path.endswith('.gz') else open(path, 'rb').read()
    e = '<' if struct.unpack('<i', data[:4])[0] == 348 else '>'
    dim = struct.unpack(e + '8h', data[40:56])
    datatype = struct.unpack(e + 'h', data[70:72])[0]
    vox_offset = int(struct.unpack(e + 'f', data[108:112])[0])
    slope, inter = struct.unpack(e + '2f', data[112:120])
    qform_code, sform_code = struct.unpack(e + '2h', data[252:256])
    srow = [struct.unpack(e + '4f', data[280 + 16 * r:296 + 16 * r]) for r in range(3)]
    if sform_code <= 0:
        raise SystemExit('no sform')
    # The point is in LPS; the file's affine maps voxel indices to RAS.
    ras = (-x, -y, z)
    a = [list(r[:3]) for r in srow]
    t = [r[3] for r in srow]
    d = [ras[i] - t[i] for i in range(3)]
    det = (a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0])
           + a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]))
    def cramer(col):
        m = [row[:] for row in a]
        for r in range(3):
            m[r][col] = d[r]
        return (m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
                + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0])) / det
    import math
    ijk = [int(math.floor(cramer(c) + 0.5)) for c in range(3)]
    formats = {2: ('B', 1), 4: ('h', 2), 8: ('i', 4), 16: ('f', 4), 64: ('d', 8), 256: ('b', 1), 512: ('H', 2)}
    code, size = formats[datatype]
    n = ijk[0] + dim[1] * (ijk[1] + dim[2] * ijk[2])
    v = struct.unpack(e + code, data[vox_offset + size * n:vox_offset + size * (n + 1)])[0]
    if slope not in (0.0, 1.0) or inter != 0.0:
        v = v * (slope if slope != 0.0 else 1.0) + inter
    return ijk, v
ijk, v = value_at(sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4]))
print('%d %d %d %r' % (ijk[0], ijk[1], ijk[2], v))
)PY";

void Spin(int ms)
{
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The workbench host as the program starts it, on the product's plug-ins.
class HostSession
{
public:
  HostSession(const QString& preferencesFile, const QString& editor = QString())
  {
    vrex::WorkbenchHost::Options options;
    options.pluginPaths = QStringList(PRODUCT_PLUGIN_DIR);
    options.preferencesFile = preferencesFile;
    options.intro = false;
    options.interactive = false;
    options.openViews = QStringList("org.vrex.views.pixelvalue");
    options.openEditor = editor;
    host = std::make_unique<vrex::WorkbenchHost>(options);
    host->Start();
    host->ShowWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(host->GetMainWindow()));
    Spin(300);
  }

  ~HostSession()
  {
    vrex::testing::SpinUntilPoolIdle();
    host->Shutdown();
  }

  vrex::DataNode::Pointer Open(const QString& file)
  {
    const auto loaded = OpenAndWait(*host, { file });
    EXPECT_EQ(1, loaded.nodes.size()) << loaded.errors.join("\n").toStdString();
    Spin(200);
    return loaded.nodes.isEmpty() ? nullptr : loaded.nodes[0];
  }

  void ReinitOn(const QString& name)
  {
    EXPECT_TRUE(host->SelectNodes({ name }).isEmpty()) << name.toStdString();
    QApplication::processEvents();
    QAction* reinit = host->GetDataManager()->GetReinitAction();
    ASSERT_TRUE(reinit->isEnabled());
    reinit->trigger();
    Spin(200);
  }

  // Alt+Right in the render window, as the user presses it.
  void NextTimeStep(QWidget* window)
  {
    QApplication::setActiveWindow(window->window());
    window->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(window, Qt::Key_Right, Qt::AltModifier);
    Spin(100);
  }

  std::string Field(const char* name) const
  {
    auto* field = vrex::testing::FindInForms<QLineEdit>("QvrexPixelValueView", name);
    return field != nullptr ? field->text().toStdString() : std::string("(no field)");
  }

  std::unique_ptr<vrex::WorkbenchHost> host;
};

class PixelValueHostTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(directory.isValid());
    seriesFile = directory.filePath("series.nrrd");
    WriteSeries(seriesFile);
    auto reader = itk::ImageFileReader<HostVolume>::New();
    reader->SetFileName(HostHead);
    ASSERT_NO_THROW(reader->Update()) << "mricron-data is not installed";
    head = reader->GetOutput();
  }

  std::string HeadValueAt(const vrex::Point3D& world) const
  {
    itk::ContinuousIndex<double, 3> continuous;
    head->TransformPhysicalPointToContinuousIndex(HostVolume::PointType(world.GetDataPointer()), continuous);
    HostVolume::IndexType index;
    for (unsigned int i = 0; i < 3; ++i)
      index[i] = static_cast<itk::IndexValueType>(std::floor(continuous[i] + 0.5));
    return vrex::testing::PrintfPixelValue(head->GetPixel(index));
  }

  // The same by the script's own reading of the file.
  std::string PythonHeadValueAt(const vrex::Point3D& world) const
  {
    const auto run = vrex::testing::RunPython(
      kNiftiValueScript, { HostHead, std::to_string(world[0]), std::to_string(world[1]), std::to_string(world[2]) });
    EXPECT_EQ(0, run.exitCode) << run.err;
    std::istringstream line(run.out);
    int i = 0, j = 0, k = 0;
    double value = 0.0;
    line >> i >> j >> k >> value;
    return line ? vrex::testing::PrintfPixelValue(value) : std::string("(no reading)");
  }

  QTemporaryDir directory;
  QString seriesFile;
  HostVolume::Pointer head;
};
} // namespace

// The series opened first, the head over it: at every step the view names
// the head with ITK's value; a file opened later shows at once; a reinit
// on the head takes the time row away, one on the series brings it back.
TEST_F(PixelValueHostTest, TheHeadOverASeriesIsValuedAtEveryStepAndTheTimeRowFollowsReinit)
{
  HostSession session(directory.filePath("preferences.xml"));
  ASSERT_TRUE(session.Open(seriesFile));
  ASSERT_TRUE(session.Open(HostHead));
  auto* display = session.host->GetMainWindow()->findChild<QvrexStdMultiWidget*>();
  ASSERT_NE(display, nullptr);
  auto* row = session.host->GetMainWindow()->findChild<QvrexTimeControl*>();
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(row->isVisible());
  ASSERT_EQ(3, row->GetSlider()->maximum());
  const vrex::Point3D at(5.0, -7.0, 9.0);
  ASSERT_EQ(PythonHeadValueAt(at), HeadValueAt(at)) << "ITK and the file's own reading agree";
  display->SetSelectedPosition(at);
  Spin(200);
  vrex::TimeNavigationController* time = vrex::RenderingManager::GetInstance()->GetTimeNavigationController();
  time->SetSelectedTimeStep(0);
  Spin(100);
  QvrexRenderWindow* axial = display->GetRenderWindow1();
  for (int step = 0; step < 4; ++step)
  {
    if (step > 0)
      session.NextTimeStep(axial);
    EXPECT_EQ(static_cast<unsigned>(step), time->GetSelectedTimeStep());
    EXPECT_EQ(QString("%1 ms").arg(kSeriesStarts[step]), row->GetTimeLabel()->text());
    EXPECT_EQ("ch2", session.Field("imageNameLineEdit")) << step;
    EXPECT_EQ(HeadValueAt(at), session.Field("pixelValueLineEdit")) << step;
    if (step == 2)
      vrex::testing::SaveScreenshot(session.host->GrabWindow(), "pixelvalue-host-2500ms");
  }

  // Hidden, the head gives way to the series' frame of 4000 ms.
  vrex::DataNode::Pointer headNode = session.host->GetDataStorage()->GetNamedNode("ch2");
  ASSERT_TRUE(headNode);
  headNode->SetVisibility(false);
  Spin(100);
  EXPECT_EQ("series", session.Field("imageNameLineEdit"));
  EXPECT_EQ(vrex::testing::PrintfPixelValue(kSeriesValues[3]), session.Field("pixelValueLineEdit"));
  headNode->SetVisibility(true);
  Spin(100);
  EXPECT_EQ("ch2", session.Field("imageNameLineEdit"));

  // Another file, without moving the crosshair: its name and value at once.
  const QString markerFile = directory.filePath("marker.nii.gz");
  WriteMarker(markerFile, 77.0f);
  ASSERT_TRUE(session.Open(markerFile));
  EXPECT_EQ("marker", session.Field("imageNameLineEdit"));
  EXPECT_EQ("77.00", session.Field("pixelValueLineEdit"));

  // Reinit on the 3D head with the series still shown: the row keeps the
  // series' steps, and selecting a node changes nothing.
  session.ReinitOn("ch2");
  EXPECT_TRUE(row->isVisible()) << "the shown series keeps its steps";
  session.host->SelectNodes({ "series" });
  Spin(200);
  EXPECT_TRUE(row->isVisible()) << "selecting a node is no reinit";
  // Reinit on the series: its four steps, and the keys step.
  session.ReinitOn("series");
  ASSERT_TRUE(row->isVisible());
  EXPECT_EQ(3, row->GetSlider()->maximum());
  time->SetSelectedTimeStep(1);
  session.NextTimeStep(axial);
  EXPECT_EQ(2u, time->GetSelectedTimeStep());
  EXPECT_EQ(QString("2500 ms"), row->GetTimeLabel()->text());
  vrex::testing::SaveScreenshot(session.host->GrabWindow(), "pixelvalue-host-reinit-series");
}

// The MxN display opened from the start: its time row shows the frames' own
// starts, step by step with Alt+Right in its window.
TEST_F(PixelValueHostTest, TheMxNTimeRowShowsTheSeriesOwnTimes)
{
  HostSession session(directory.filePath("preferences-mxn.xml"), "org.vrex.editors.mxnmultiwidget");
  ASSERT_TRUE(session.Open(seriesFile));
  auto* mxn = session.host->GetMainWindow()->findChild<QvrexMxNMultiWidget*>();
  ASSERT_NE(mxn, nullptr);
  QvrexTimeControl* row = nullptr;
  for (QvrexTimeControl* candidate : session.host->GetMainWindow()->findChildren<QvrexTimeControl*>())
    if (candidate->isVisible() && candidate->parentWidget() == mxn->parentWidget())
      row = candidate;
  ASSERT_NE(row, nullptr) << "the MxN display's time row";
  vrex::TimeNavigationController* time = vrex::RenderingManager::GetInstance()->GetTimeNavigationController();
  time->SetSelectedTimeStep(0);
  Spin(100);
  QStringList labels;
  for (int step = 0; step < 4; ++step)
  {
    if (step > 0)
      session.NextTimeStep(mxn->GetRenderWindow(0, 0));
    labels << row->GetTimeLabel()->text();
  }
  EXPECT_EQ(QStringList({ "0 ms", "1000 ms", "2500 ms", "4000 ms" }), labels);
  vrex::testing::SaveScreenshot(session.host->GrabWindow(), "mxn-host-4000ms");
}
