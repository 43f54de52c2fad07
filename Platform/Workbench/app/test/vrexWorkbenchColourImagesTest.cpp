// Colour images and other pixel types in the real program's standard
// display: a colour PNG and a colour JPEG that PIL writes, and pydicom's RGB
// (run-length coded) and YBR_FULL_422 test files, each opened on its own,
// show their colours where the file has them (PIL's and pydicom's reading,
// the YBR file converted as pydicom converts it, are the reference); 64-bit
// integer images load and are drawn; none of these runs logs an error (a
// 2D image's side views, which cannot show it, stay empty).

#include "crgTestSupport.h"
#include "vrexWorkbenchRunSupport.h"
#include "vrexPythonTestSupport.h"
#include "vrexWidgetDumpTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

// A namespace of its own: the test sources of the program are compiled as
// one unit.
namespace colourimages
{
namespace fs = std::filesystem;

const std::string PydicomFiles = "/usr/lib/python3/dist-packages/pydicom/data/test_files/";

// The colour class of a pixel: r, g, b (pure red, green, blue), y (yellow),
// w (white), k (black) or '.' (anything else, or mixed).
const char* const ClassifyPython = R"(
def colour_class(p):
    r, g, b = (int(v) for v in p[:3])
    hi, lo = 170, 90
    if r > hi and g < lo and b < lo: return 'r'
    if g > hi and r < lo and b < lo: return 'g'
    if b > hi and r < lo and g < lo: return 'b'
    if r > hi and g > hi and b < lo: return 'y'
    if min(r, g, b) > 215: return 'w'
    if max(r, g, b) < 30: return 'k'
    return '.'
)";

char ColourClass(QRgb pixel)
{
  const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
  const int hi = 170, lo = 90;
  if (r > hi && g < lo && b < lo)
    return 'r';
  if (g > hi && r < lo && b < lo)
    return 'g';
  if (b > hi && r < lo && g < lo)
    return 'b';
  if (r > hi && g > hi && b < lo)
    return 'y';
  if (std::min({r, g, b}) > 215)
    return 'w';
  if (std::max({r, g, b}) < 30)
    return 'k';
  return '.';
}

// argv[1]: the file to describe, argv[2]: "png" or "jpeg" to write it
// first (bands of red, green and blue over a yellow strip), else "dicom".
// Prints the file's width and height, then a grid of GridSize x GridSize
// cells: the colour class at each cell's centre where the 5 x 5 pixels
// around it are all of that class, else '.'.
const int GridSize = 10;
const char* const DescribeScript = R"(
import sys
import numpy as np
path, kind = sys.argv[1], sys.argv[2]
if kind in ('png', 'jpeg'):
    from PIL import Image
    w, h = 150, 120
    a = np.zeros((h, w, 3), np.uint8)
    a[:, :50] = (255, 0, 0)
    a[:, 50:100] = (0, 255, 0)
    a[:, 100:] = (0, 0, 255)
    a[90:, :] = (255, 255, 0)
    Image.fromarray(a).save(path, **({'quality': 95} if kind == 'jpeg' else {}))
    a = np.asarray(Image.open(path).convert('RGB'))
else:
    import pydicom
    from pydicom.pixel_data_handlers.util import convert_color_space
    ds = pydicom.dcmread(path)
    a = ds.pixel_array
    if ds.PhotometricInterpretation.startswith('YBR_FULL'):
        a = convert_color_space(a, 'YBR_FULL', 'RGB')
h, w = a.shape[:2]
print(w, h)
n = int(sys.argv[3])
for row in range(n):
    line = ''
    for col in range(n):
        x, y = int((col + 0.5) * w / n), int((row + 0.5) * h / n)
        around = {colour_class(a[j, i]) for j in range(max(0, y - 2), min(h, y + 3))
                  for i in range(max(0, x - 2), min(w, x + 3))}
        line += around.pop() if len(around) == 1 else '.'
    print(line)
)";

using ProgramRun = vrex::hosttest::ProgramRun;

ProgramRun runWorkbench(const QStringList& arguments, const QString& preferences)
{
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("VREX_PLUGIN_PATH");
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(VREX_WORKBENCH_PROGRAM,
                QStringList({"--plugin-path", HOST_TEST_PLUGIN_DIR, "--preferences", preferences, "--no-intro"}) +
                  arguments);
  return vrex::hosttest::RunToEnd(process, 120000);
}

// The rows of the log dock in the widget dump.
QStringList logRows(const QJsonArray& widgets)
{
  QStringList rows;
  for (const auto& row : vrex::testing::FindDumpedWidget(widgets, "org.vrex.workbench.log").value("rows").toArray())
    rows << (row.isString() ? row.toString() : QString::fromUtf8(QJsonDocument(row.toObject()).toJson()));
  return rows;
}

// Where the image is drawn in the window: the rows and columns that hold
// at least a quarter as many pixels of the files' colours as the fullest
// one (the files have no black border; the crosshair's lines, one or two
// pixels wide, and the orientation letters count far less).
QRect drawnRectangle(const QImage& picture, const QRect& window)
{
  // One pixel in from the window's frame.
  const QRect inside = window.adjusted(2, 2, -2, -2);
  std::vector<int> columns(inside.width()), rows(inside.height());
  for (int y = 0; y < inside.height(); ++y)
    for (int x = 0; x < inside.width(); ++x)
    {
      const char kind = ColourClass(picture.pixel(inside.left() + x, inside.top() + y));
      if (kind == 'r' || kind == 'g' || kind == 'b' || kind == 'y' || kind == 'w')
      {
        ++columns[x];
        ++rows[y];
      }
    }
  const auto full = [](const std::vector<int>& counts, int n) {
    return n > 0 && 4 * n >= *std::max_element(counts.begin(), counts.end());
  };
  const auto first = [&full](const std::vector<int>& counts) {
    return static_cast<int>(
      std::find_if(counts.begin(), counts.end(), [&](int n) { return full(counts, n); }) - counts.begin());
  };
  const auto last = [&full](const std::vector<int>& counts) {
    return static_cast<int>(
             counts.rend() - std::find_if(counts.rbegin(), counts.rend(), [&](int n) { return full(counts, n); })) -
           1;
  };
  const int left = first(columns), right = last(columns), top = first(rows), bottom = last(rows);
  if (right < left || bottom < top)
    return QRect();
  return QRect(QPoint(inside.left() + left, inside.top() + top), QPoint(inside.left() + right, inside.top() + bottom));
}

struct ColourFile
{
  const char* name;
  // "png" or "jpeg" (written by PIL in the test), "dicom" (pydicom's file).
  const char* kind;
};

void PrintTo(const ColourFile& c, std::ostream* out)
{
  *out << c.name;
}

class vrexWorkbenchColourImage : public ::testing::TestWithParam<ColourFile>
{
};

// The axial window shows the file's colours where the file has them: at
// each cell centre of a grid over the drawn image whose neighbourhood in
// the file is of one colour, the screen shows that colour.
TEST_P(vrexWorkbenchColourImage, ShowsItsColoursWhereTheFileHasThemAndLogsNoError)
{
  const ColourFile& c = GetParam();
  const fs::path folder = fs::path(crg::testing::testWorkingDirectory()) / ("colour-" + std::string(c.name));
  fs::create_directories(folder);
  std::string file;
  if (std::string(c.kind) == "dicom")
  {
    // A folder of its own: the reader reads the file's series.
    file = (folder / c.name).string();
    fs::copy_file(PydicomFiles + c.name, file, fs::copy_options::overwrite_existing);
  }
  else
  {
    file = (folder / (std::string("bands.") + c.kind)).string();
  }
  const vrex::testing::ProgramRun python = vrex::testing::RunPython(
    std::string(ClassifyPython) + DescribeScript, {file, c.kind, std::to_string(GridSize)});
  ASSERT_EQ(0, python.exitCode) << python.err;
  std::istringstream description(python.out);
  int width = 0, height = 0;
  description >> width >> height;
  std::vector<std::string> grid(GridSize);
  for (std::string& line : grid)
    description >> line;
  ASSERT_TRUE(description && width > 0 && height > 0) << python.out;

  const QString png = QString::fromStdString((folder / "shot.png").string());
  const QString json = QString::fromStdString((folder / "widgets.json").string());
  const ProgramRun run =
    runWorkbench({QString::fromStdString(file), "--dump-widgets", json, "--screenshot", png, "--quit-after", "20000"},
                 QString::fromStdString((folder / "preferences.xml").string()));
  ASSERT_EQ(0, run.exitCode) << run.output.toStdString();
  EXPECT_FALSE(run.output.contains("Error")) << run.output.toStdString();
  const QJsonArray widgets = vrex::testing::ReadWidgetDump(json);
  ASSERT_FALSE(widgets.isEmpty());
  for (const QString& row : logRows(widgets))
    EXPECT_FALSE(row.contains("Error")) << row.toStdString();

  const QImage picture(png);
  ASSERT_FALSE(picture.isNull());
  const QRect window = vrex::testing::DumpedGeometry(vrex::testing::FindDumpedWidget(widgets, "stdmulti.axial"));
  ASSERT_GE(window.width(), 100);
  ASSERT_GE(window.height(), 100);
  const QRect image = drawnRectangle(picture, window);
  ASSERT_GE(image.width(), 60) << "the image is not drawn in colour";
  ASSERT_GE(image.height(), 40) << "the image is not drawn in colour";
  // Square pixels: the drawn rectangle has the file's proportions.
  EXPECT_NEAR(double(image.width()) / image.height(), double(width) / height, 0.05);

  int checked = 0;
  std::string seen;
  for (int row = 0; row < GridSize; ++row)
  {
    std::string line;
    for (int col = 0; col < GridSize; ++col)
    {
      const int x = image.left() + static_cast<int>((col + 0.5) * image.width() / GridSize);
      const int y = image.top() + static_cast<int>((row + 0.5) * image.height() / GridSize);
      const char shown = ColourClass(picture.pixel(x, y));
      line += shown;
      const char expected = grid[row][col];
      if (expected == '.')
        continue;
      ++checked;
      EXPECT_EQ(expected, shown) << "cell " << col << ", " << row << " at " << x << ", " << y;
    }
    seen += line + "\n";
  }
  // Red, green and blue areas among them.
  std::string all;
  for (const std::string& line : grid)
    all += line;
  for (char colour : {'r', 'g', 'b'})
    EXPECT_GE(std::count(all.begin(), all.end(), colour), 4) << colour << " in the file's grid";
  EXPECT_GE(checked, GridSize * GridSize / 3);
  if (HasFailure())
  {
    std::string expected;
    for (const std::string& line : grid)
      expected += line + "\n";
    ADD_FAILURE() << "the file:\n" << expected << "the screen:\n" << seen;
  }
}

INSTANTIATE_TEST_SUITE_P(Files,
                         vrexWorkbenchColourImage,
                         ::testing::Values(ColourFile{"png", "png"}, ColourFile{"jpeg", "jpeg"},
                                           ColourFile{"SC_rgb_rle.dcm", "dicom"},
                                           ColourFile{"SC_ybr_full_422_uncompressed.dcm", "dicom"}),
                         [](const ::testing::TestParamInfo<ColourFile>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch)))
                               ch = '_';
                           return name;
                         });

// 64-bit integer images (NIfTI int64 and uint64 that nibabel writes, an
// NRRD of "long long", MetaImage MET_LONG_LONG and MET_ULONG_LONG files)
// load, are drawn (a ramp: many grey levels in the axial window), and
// nothing is logged as an error.
TEST(vrexWorkbenchColourImages, SixtyFourBitIntegerImagesLoadAndAreDrawn)
{
  const fs::path folder = fs::path(crg::testing::testWorkingDirectory()) / "int64";
  fs::create_directories(folder);
  // Ramps along x beyond the 32-bit range, written by nibabel and by hand.
  const char* const script = R"(
import sys, os
import numpy as np
import nibabel
folder = sys.argv[1]
x = np.arange(40, dtype=np.float64)[:, None, None] * np.ones((40, 30, 5))
for dtype, name in ((np.int64, 'ramp_int64.nii.gz'), (np.uint64, 'ramp_uint64.nii')):
    values = (2 ** 40 + x * 1000).astype(dtype)
    nibabel.save(nibabel.Nifti1Image(values, np.eye(4), dtype=dtype), os.path.join(folder, name))
values = (-(2 ** 40) + x * 1000).astype('<i8')
raw = values.transpose(2, 1, 0).tobytes()
with open(os.path.join(folder, 'ramp.nrrd'), 'wb') as f:
    f.write(b'NRRD0004\ntype: long long\ndimension: 3\nsizes: 40 30 5\nspacings: 1 1 1\nendian: little\n'
            b'encoding: raw\n\n' + raw)
for met, dtype in (('MET_LONG_LONG', '<i8'), ('MET_ULONG_LONG', '<u8')):
    with open(os.path.join(folder, met.lower() + '.mha'), 'wb') as f:
        f.write(('ObjectType = Image\nNDims = 3\nDimSize = 40 30 5\nElementSpacing = 1 1 1\n'
                 'ElementType = %s\nElementByteOrderMSB = False\nElementDataFile = LOCAL\n' % met).encode())
        f.write((2 ** 40 + x * 1000).astype(dtype).transpose(2, 1, 0).tobytes())
for name in sorted(os.listdir(folder)):
    if name.startswith(('ramp', 'met_')):
        print(os.path.join(folder, name))
)";
  const vrex::testing::ProgramRun python = vrex::testing::RunPython(script, {folder.string()});
  ASSERT_EQ(0, python.exitCode) << python.err;
  QStringList files = QString::fromStdString(python.out).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(5, files.size()) << python.out;

  // All of them in one run: each node's mappers draw it in every window
  // (the topmost is the one the picture shows).
  const QString png = QString::fromStdString((folder / "shot.png").string());
  const QString json = QString::fromStdString((folder / "widgets.json").string());
  const ProgramRun run =
    runWorkbench(files + QStringList({"--dump-widgets", json, "--screenshot", png, "--quit-after", "20000"}),
                 QString::fromStdString((folder / "preferences.xml").string()));
  ASSERT_EQ(0, run.exitCode) << run.output.toStdString();
  EXPECT_EQ(files.size(), run.output.count("loaded the node")) << run.output.toStdString();
  EXPECT_FALSE(run.output.contains("Error")) << run.output.toStdString();
  EXPECT_FALSE(run.output.contains("not compiled")) << run.output.toStdString();
  const QJsonArray widgets = vrex::testing::ReadWidgetDump(json);
  for (const QString& row : logRows(widgets))
    EXPECT_FALSE(row.contains("Error")) << row.toStdString();
  const QRect window = vrex::testing::DumpedGeometry(vrex::testing::FindDumpedWidget(widgets, "stdmulti.axial"));
  ASSERT_GE(window.width(), 100);
  // The ramp's 40 columns, windowed: far more grey levels than the
  // background and the frame.
  EXPECT_GE(vrex::testing::CountColours(QImage(png), window), 30);
}
} // namespace colourimages
