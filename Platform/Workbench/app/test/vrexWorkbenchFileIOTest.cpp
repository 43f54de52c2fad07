#include "vrexWorkbenchHostTestSupport.h"

#include "QvrexDataManagerView.h"
#include "QvrexLevelWindowWidget.h"
#include "QvrexLogWidget.h"

#include "vrexImage.h"
#include "vrexImageCast.h"
#include "vrexLabelSetImage.h"
#include "vrexPlatformDiagnostics.h"
#include "vrexPointSet.h"
#include "vrexReadableText.h"
#include "vrexReaderProcess.h"
#include "vrexStandaloneDataStorage.h"
#include "vrexTemporoSpatialStringProperty.h"

#include "crgAddressSpaceLimit.h"
#include "crgTestSupport.h"
#include "vrexPythonTestSupport.h"
#include "vrexViewTestSupport.h"

#include <gtest/gtest.h>
#include <chrono>
#include <fstream>
#include <sstream>
#include <map>
#include <array>

#include <QAction>
#include <QDialog>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <itkBinaryThresholdImageFilter.h>
#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>
#include <itkImageRegionConstIterator.h>

#include <sys/stat.h>

using namespace vrex::hosttest;

namespace
{
using FloatImage = itk::Image<float, 3>;

QString writeTextFile(const QString& name)
{
  const QString path = QString::fromStdString(crg::testing::testWorkingDirectory()) + "/" + name;
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write("this is text, not an image\n");
  return path;
}

// Answers the next file dialog with files.
void ChooseFiles(const QStringList& files)
{
  vrex::testing::WhenModal<QFileDialog>(
    [files](QFileDialog* dialog)
    {
      QStringList quoted;
      for (const QString& file : files)
        quoted.append('"' + file + '"');
      dialog->findChild<QLineEdit*>("fileNameEdit")->setText(files.size() == 1 ? files.front() : quoted.join(' '));
      static_cast<QDialog*>(dialog)->accept();
    });
}

using MaskImage = itk::Image<unsigned char, 3>;

// ITK's mask of the head's voxels above 100, written as NIfTI.
MaskImage::Pointer WriteHeadMask(const QString& path)
{
  auto reader = itk::ImageFileReader<FloatImage>::New();
  reader->SetFileName(HeadImage);
  auto threshold = itk::BinaryThresholdImageFilter<FloatImage, MaskImage>::New();
  threshold->SetInput(reader->GetOutput());
  threshold->SetLowerThreshold(100.0f);
  threshold->SetInsideValue(1);
  threshold->SetOutsideValue(0);
  threshold->Update();
  auto writer = itk::ImageFileWriter<MaskImage>::New();
  writer->SetInput(threshold->GetOutput());
  writer->SetFileName(path.toStdString());
  writer->Update();
  return threshold->GetOutput();
}

// The segmentation's voxels against ITK's mask.
void ExpectSegmentationOf(const vrex::DataNode* node, const MaskImage* expected)
{
  const auto* segmentation = dynamic_cast<const vrex::LabelSetImage*>(node->GetData());
  ASSERT_NE(segmentation, nullptr) << node->GetName();
  EXPECT_EQ(segmentation->GetAllLabelValues(), vrex::LabelSetImage::LabelValueVectorType{1});
  itk::Image<unsigned short, 3>::Pointer labels;
  vrex::CastToItkImage(segmentation, labels);
  ASSERT_EQ(labels->GetLargestPossibleRegion().GetSize(), expected->GetLargestPossibleRegion().GetSize());
  itk::ImageRegionConstIterator<itk::Image<unsigned short, 3>> a(labels, labels->GetLargestPossibleRegion());
  itk::ImageRegionConstIterator<MaskImage> b(expected, expected->GetLargestPossibleRegion());
  std::size_t differences = 0, inside = 0;
  for (; !a.IsAtEnd(); ++a, ++b)
  {
    differences += a.Get() != b.Get();
    inside += b.Get() != 0;
  }
  EXPECT_EQ(differences, 0u);
  EXPECT_GT(inside, 1000u);
}

TEST(WorkbenchFileIO, OpenLoadsTheHeadAsOneImageNodeWithItsVoxels)
{
  auto host = StartHost(TestOptions());
  QAction* open = host->GetMenu("file")->findChild<QAction*>("open");
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->shortcut(), QKeySequence(QKeySequence::Open));
  ChooseFiles({HeadImage});
  TriggerAndWait(*host, &vrex::WorkbenchHost::FilesLoaded, [open]() { open->trigger(); });

  const auto all = host->GetDataStorage()->GetAll();
  ASSERT_EQ(all->Size(), 1u);
  vrex::DataNode::Pointer node = all->ElementAt(0);
  EXPECT_EQ(node->GetName(), "ch2");
  auto* image = dynamic_cast<vrex::Image*>(node->GetData());
  ASSERT_NE(image, nullptr);

  FloatImage::Pointer loaded;
  vrex::CastToItkImage(image, loaded);
  auto reader = itk::ImageFileReader<FloatImage>::New();
  reader->SetFileName(HeadImage);
  reader->Update();
  const FloatImage* expected = reader->GetOutput();
  ASSERT_EQ(loaded->GetLargestPossibleRegion().GetSize(), expected->GetLargestPossibleRegion().GetSize());
  itk::ImageRegionConstIterator<FloatImage> a(loaded, loaded->GetLargestPossibleRegion());
  itk::ImageRegionConstIterator<FloatImage> b(expected, expected->GetLargestPossibleRegion());
  std::size_t differences = 0;
  for (; !a.IsAtEnd(); ++a, ++b)
    differences += a.Get() != b.Get();
  EXPECT_EQ(differences, 0u);
  for (unsigned i = 0; i < 3; ++i)
    EXPECT_NEAR(loaded->GetSpacing()[i], expected->GetSpacing()[i], 1e-9);
}

TEST(WorkbenchFileIO, ABadFileIsReportedAndKeepsNoOtherOut)
{
  auto host = StartHost(TestOptions(/*interactive=*/true));
  const QString bad = writeTextFile("broken.nii");
  auto boxes = CloseMessageBoxes();
  ChooseFiles({bad, HeadImage});
  TriggerAndWait(*host, &vrex::WorkbenchHost::FilesLoaded,
                 [&host]() { host->GetMenu("file")->findChild<QAction*>("open")->trigger(); });

  const auto all = host->GetDataStorage()->GetAll();
  ASSERT_EQ(all->Size(), 1u);
  EXPECT_EQ(all->ElementAt(0)->GetName(), "ch2");
  ASSERT_EQ(boxes->texts.size(), 1);
  EXPECT_TRUE(boxes->texts.front().contains(bad)) << boxes->texts.front().toStdString();
}

// A named pipe (a file whose opening or reading may never end, as one on a
// hung mount) given to the workbench (the command line, a drop; Qt's file
// dialog offers none) is refused by name at once, before any read starts;
// the file beside it loads.
TEST(WorkbenchFileIO, ANamedPipeIsRefusedByNameAtOnce)
{
  auto host = StartHost(TestOptions());
  const QString pipe = QString::fromStdString(crg::testing::testWorkingDirectory()) + "/pipe.nii";
  QFile::remove(pipe);
  ASSERT_EQ(::mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
  const auto start = std::chrono::steady_clock::now();
  const auto result = OpenAndWait(*host, {pipe, HeadImage});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(result.nodes.size(), 1);
  EXPECT_EQ(result.nodes.front()->GetName(), "ch2");
  ASSERT_EQ(result.errors.size(), 1);
  EXPECT_TRUE(result.errors.front().contains(pipe + "\n  The file is a named pipe (FIFO), not a regular file"))
    << result.errors.front().toStdString();
  // The head's read alone.
  EXPECT_LT(seconds, 20.0);
  QFile::remove(pipe);
}

// A named pipe given as a segmentation, and one a NRRD header names as its
// "data file:", are refused by name within 2 s: no reader waits on them.
TEST(WorkbenchFileIO, APipeAsASegmentationOrAsADataFileIsRefusedByNameAtOnce)
{
  auto host = StartHost(TestOptions());
  const std::string folder = crg::testing::testWorkingDirectory();
  const QString pipe = QString::fromStdString(folder) + "/segmentation-pipe.nrrd";
  const QString data = QString::fromStdString(folder) + "/data-pipe.raw";
  const QString header = QString::fromStdString(folder) + "/pipe-data.nhdr";
  for (const QString& fifo : { pipe, data })
  {
    QFile::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  }
  {
    std::ofstream(header.toStdString()) << "NRRD0004\ntype: unsigned char\ndimension: 3\nsizes: 4 4 2\n"
                                           "encoding: raw\ndata file: data-pipe.raw\n\n";
  }
  struct Case
  {
    QString file;
    bool asSegmentation;
    QString named;
  };
  const Case cases[] = { { pipe, true, pipe + "\n  The file is a named pipe (FIFO), not a regular file" },
                         { header, false, data + "\" is a named pipe (FIFO), not a regular file" },
                         { header, true, data + "\" is a named pipe (FIFO), not a regular file" } };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.file.toStdString() + (c.asSegmentation ? " as a segmentation" : ""));
    const auto start = std::chrono::steady_clock::now();
    const auto result = OpenAndWait(*host, { c.file }, c.asSegmentation);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(result.nodes.isEmpty());
    ASSERT_EQ(result.errors.size(), 1);
    EXPECT_TRUE(result.errors.front().contains(c.named)) << result.errors.front().toStdString();
    EXPECT_LT(seconds, 2.0);
  }
  for (const QString& file : { pipe, data, header })
    QFile::remove(file);
}

TEST(WorkbenchFileIO, OpenFilesCountsEveryFailure)
{
  auto host = StartHost(TestOptions());
  const auto result = OpenAndWait(*host, {writeTextFile("a.nii"), "/no/such/file.nrrd", HeadImage});
  EXPECT_EQ(result.nodes.size(), 1);
  EXPECT_EQ(result.errors.size(), 2);
  EXPECT_TRUE(result.errors[1].contains("/no/such/file.nrrd"));
}

TEST(WorkbenchFileIO, FiltersComeFromTheKnownFileTypes)
{
  auto host = StartHost(TestOptions());
  const QString open = vrex::WorkbenchFileIO::OpenFilter();
  EXPECT_TRUE(open.startsWith("All supported files (")) << open.toStdString();
  EXPECT_TRUE(open.contains("*.nii.gz"));
  EXPECT_TRUE(open.contains("Images ("));
  EXPECT_TRUE(open.endsWith("All files (*)"));

  OpenAndWait(*host, {HeadImage});
  const vrex::BaseData* image = host->GetDataStorage()->GetAll()->ElementAt(0)->GetData();
  const QStringList extensions = vrex::WorkbenchFileIO::SaveExtensions(image);
  EXPECT_TRUE(extensions.contains("nrrd"));
  EXPECT_TRUE(extensions.contains("nii.gz"));
  EXPECT_FALSE(extensions.contains("vps")); // the point-set format takes no images
}

TEST(WorkbenchFileIO, SaveSelectedWritesTheNodeWithTheDialogsFile)
{
  auto host = StartHost(TestOptions());
  OpenAndWait(*host, {HeadImage});
  const QString target = QString::fromStdString(crg::testing::testWorkingDirectory()) + "/saved.nrrd";
  vrex::testing::WhenModal<QFileDialog>(
    [target](QFileDialog* dialog)
    {
      dialog->findChild<QLineEdit*>("fileNameEdit")->setText(target);
      static_cast<QDialog*>(dialog)->accept();
    });
  host->SaveNodesDialog({host->GetDataStorage()->GetAll()->ElementAt(0)});
  ASSERT_TRUE(QFile::exists(target));
  auto reader = itk::ImageFileReader<FloatImage>::New();
  reader->SetFileName(target.toStdString());
  reader->Update();
  EXPECT_EQ(reader->GetOutput()->GetLargestPossibleRegion().GetSize()[0], 181u);
}
} // namespace

namespace
{
// Saves a scene of the head with a point-set child through File > Save scene...
// and loads it into a fresh workbench through File > Load scene...
TEST(WorkbenchFileIO, ASavedSceneLoadsBackWithItsNamesParentsAndVoxels)
{
  auto host = StartHost(TestOptions());
  OpenAndWait(*host, {HeadImage});
  vrex::DataStorage::Pointer storage = host->GetDataStorage();
  ASSERT_EQ(storage->GetAll()->Size(), 1u);
  vrex::DataNode::Pointer head = storage->GetAll()->ElementAt(0);
  auto points = vrex::PointSet::New();
  vrex::Point3D point;
  point[0] = 10.5;
  point[1] = -20.25;
  point[2] = 30.0;
  points->InsertPoint(0, point);
  auto landmarks = vrex::DataNode::New();
  landmarks->SetName("landmarks");
  landmarks->SetData(points);
  storage->Add(landmarks, head);

  const QString directory = QString::fromStdString(crg::testing::testWorkingDirectory()) + "/scene";
  ASSERT_TRUE(QDir().mkpath(directory));
  for (const char* action : {"saveScene", "loadScene"})
    ASSERT_NE(host->GetMenu("file")->findChild<QAction*>(action), nullptr) << action;
  ChooseFiles({directory});
  host->GetMenu("file")->findChild<QAction*>("saveScene")->trigger();
  ASSERT_TRUE(QFile::exists(directory + "/index.xml"));

  // A fresh workbench on a fresh storage.
  storage = nullptr;
  ASSERT_TRUE(host->Shutdown());
  host.reset();
  host = StartHost(TestOptions());
  storage = host->GetDataStorage();
  ASSERT_EQ(storage->GetAll()->Size(), 0u);
  ChooseFiles({directory});
  TriggerAndWait(*host, &vrex::WorkbenchHost::SceneLoaded,
                 [&host]() { host->GetMenu("file")->findChild<QAction*>("loadScene")->trigger(); });

  ASSERT_EQ(storage->GetAll()->Size(), 2u);
  vrex::DataNode::Pointer loadedHead = storage->GetNamedNode("ch2");
  vrex::DataNode::Pointer loadedPoints = storage->GetNamedNode("landmarks");
  ASSERT_TRUE(loadedHead && loadedPoints);
  const auto parents = storage->GetSources(loadedPoints, nullptr, true);
  ASSERT_EQ(parents->Size(), 1u);
  EXPECT_EQ(parents->ElementAt(0).GetPointer(), loadedHead.GetPointer());
  auto* loadedSet = dynamic_cast<vrex::PointSet*>(loadedPoints->GetData());
  ASSERT_NE(loadedSet, nullptr);
  ASSERT_EQ(loadedSet->GetSize(), 1);
  for (unsigned i = 0; i < 3; ++i)
    EXPECT_NEAR(loadedSet->GetPoint(0)[i], point[i], 1e-9);

  FloatImage::Pointer before;
  FloatImage::Pointer after;
  vrex::CastToItkImage(dynamic_cast<vrex::Image*>(head->GetData()), before);
  vrex::CastToItkImage(dynamic_cast<vrex::Image*>(loadedHead->GetData()), after);
  ASSERT_EQ(before->GetLargestPossibleRegion().GetSize(), after->GetLargestPossibleRegion().GetSize());
  itk::ImageRegionConstIterator<FloatImage> a(before, before->GetLargestPossibleRegion());
  itk::ImageRegionConstIterator<FloatImage> b(after, after->GetLargestPossibleRegion());
  std::size_t differences = 0;
  for (; !a.IsAtEnd(); ++a, ++b)
    differences += a.Get() != b.Get();
  EXPECT_EQ(differences, 0u);
}

// The contrast set with the display's level window control is the head's
// own and comes back with a saved scene in a fresh workbench, where the
// control shows it again.
// An image opens on the window of the bulk of its values, whatever its
// pixel type: an 8-bit image holding 0 to 20 and a CT-like volume of
// -1039 to 1336 (air, brain, skull and two outliers), written by nibabel;
// the level and window fields read the 0.5 % and 99.5 % quantiles numpy
// finds (the lower neighbours). Whole range and Reset are in the control's
// menu and give the whole range.
TEST(WorkbenchFileIO, AnImageOpensOnTheWindowOfTheBulkOfItsValues)
{
  const std::string directory = crg::testing::testWorkingDirectory();
  const vrex::testing::ProgramRun written = vrex::testing::RunPython(R"(
import sys, numpy as np, nibabel as nib
d = sys.argv[1]
x, y, z = np.meshgrid(np.arange(64), np.arange(64), np.arange(40), indexing='ij')
small = ((x * 3 + y * 5 + z) % 21).astype(np.uint8)
r = ((x - 31.5) / 28) ** 2 + ((y - 31.5) / 30) ** 2 + ((z - 19.5) / 18) ** 2
ct = np.where(r > 1, -1000 + (x * 7 + y * 13 + z * 5) % 31 - 15,
              np.where(r > 0.8, 1000 + (x + y + z) % 300, 20 + (x * 3 + y * 5 + z) % 40)).astype(np.int16)
ct[0, 0, 0], ct[-1, -1, -1] = -1039, 1336
for name, image in (('small', small), ('ct', ct)):
    nib.save(nib.Nifti1Image(image, np.diag([2.0, 2.0, 2.0, 1.0])), d + '/' + name + '.nii.gz')
    v = image.astype(np.float64).ravel()
    lo, hi = np.quantile(v, [0.005, 0.995], method='lower')
    print(name, (lo + hi) / 2, hi - lo, v.min(), v.max())
)",
                                                                     { directory });
  ASSERT_EQ(written.exitCode, 0) << written.err;
  std::map<std::string, std::array<double, 4>> expected;
  std::istringstream lines(written.out);
  std::string name;
  std::array<double, 4> values{};
  while (lines >> name >> values[0] >> values[1] >> values[2] >> values[3])
    expected[name] = values;
  ASSERT_EQ(expected.size(), 2u) << written.out;
  EXPECT_EQ(expected["small"][3], 20.0);
  EXPECT_EQ(expected["ct"][2], -1039.0);
  EXPECT_EQ(expected["ct"][3], 1336.0);

  auto host = StartHost(TestOptions());
  auto* control = host->GetMainWindow()->findChild<QvrexLevelWindowWidget*>("levelWindowWidget");
  ASSERT_NE(control, nullptr);
  for (const char* file : {"small", "ct"})
  {
    SCOPED_TRACE(file);
    const auto loaded = OpenAndWait(*host, {QString::fromStdString(directory + "/" + file + ".nii.gz")});
    ASSERT_EQ(loaded.nodes.size(), 1);
    QTRY_VERIFY(control->GetDataNode() == loaded.nodes.front().GetPointer());
    const std::array<double, 4>& bulk = expected[file];
    const double level = control->findChild<QLineEdit*>("levelEdit")->text().toDouble();
    const double window = control->findChild<QLineEdit*>("windowEdit")->text().toDouble();
    EXPECT_NEAR(level, bulk[0], 1e-9) << "level";
    EXPECT_NEAR(window, bulk[1], 1e-9) << "window";

    std::unique_ptr<QMenu> menu(control->CreateContextMenu());
    std::map<QString, QAction*> actions;
    for (QAction* action : menu->actions())
      actions[action->text()] = action;
    ASSERT_TRUE(actions["Whole range"] && actions["Reset"]);
    EXPECT_TRUE(actions["Whole range"]->isEnabled());
    actions["Whole range"]->trigger();
    const double wholeWindow = control->findChild<QLineEdit*>("windowEdit")->text().toDouble();
    // The byte range for 8 bits, else the values' range.
    EXPECT_EQ(wholeWindow, std::string(file) == "small" ? 255.0 : bulk[3] - bulk[2]);
    EXPECT_LT(window, wholeWindow) << "the bulk is narrower than the whole range";
    EXPECT_TRUE(actions["Reset"]->isEnabled());
    host->GetDataStorage()->Remove(loaded.nodes.front());
  }
}

TEST(WorkbenchFileIO, TheContrastOfTheLevelWindowControlComesBackWithTheScene)
{
  auto host = StartHost(TestOptions());
  OpenAndWait(*host, {HeadImage});
  vrex::DataStorage::Pointer storage = host->GetDataStorage();
  ASSERT_EQ(storage->GetAll()->Size(), 1u);
  auto* control = host->GetMainWindow()->findChild<QvrexLevelWindowWidget*>("levelWindowWidget");
  ASSERT_NE(control, nullptr);
  QTRY_VERIFY(control->GetDataNode() != nullptr);
  EXPECT_EQ(control->GetDataNode()->GetName(), "ch2");
  // Initialised from the data: the bulk of the unsigned char head's values,
  // in the byte range.
  const vrex::LevelWindow initial = control->GetLevelWindow();
  EXPECT_LT(initial.GetUpperWindowBound() - initial.GetLowerWindowBound(), 255.0);
  EXPECT_EQ(initial.GetRangeMin(), 0.0);
  EXPECT_EQ(initial.GetRangeMax(), 255.0);

  // The whole range from the control's menu.
  std::unique_ptr<QMenu> menu(control->CreateContextMenu());
  QAction* whole = nullptr;
  for (QAction* action : menu->actions())
    if (action->text() == "Whole range")
      whole = action;
  ASSERT_NE(whole, nullptr);
  whole->trigger();
  const vrex::LevelWindow set = control->GetLevelWindow();
  EXPECT_EQ(set.GetLowerWindowBound(), 0.0);
  EXPECT_EQ(set.GetUpperWindowBound(), 255.0);

  const QString directory = QString::fromStdString(crg::testing::testWorkingDirectory()) + "/contrast-scene";
  ASSERT_TRUE(QDir().mkpath(directory));
  ASSERT_TRUE(host->SaveScene(directory));
  storage = nullptr;
  ASSERT_TRUE(host->Shutdown());
  host.reset();

  host = StartHost(TestOptions());
  ASSERT_EQ(LoadSceneAndWait(*host, directory), 1);
  control = host->GetMainWindow()->findChild<QvrexLevelWindowWidget*>("levelWindowWidget");
  ASSERT_NE(control, nullptr);
  QTRY_VERIFY(control->GetDataNode() != nullptr);
  EXPECT_EQ(control->GetDataNode()->GetName(), "ch2");
  EXPECT_EQ(control->GetLevelWindow(), set);
}

TEST(WorkbenchFileIO, ADamagedSceneIsReportedAndAddsNothing)
{
  auto host = StartHost(TestOptions());
  const QString directory = QString::fromStdString(crg::testing::testWorkingDirectory()) + "/damaged";
  ASSERT_TRUE(QDir().mkpath(directory));
  QFile index(directory + "/index.xml");
  ASSERT_TRUE(index.open(QIODevice::WriteOnly));
  index.write("<scene><node name=\"x\"");
  index.close();
  EXPECT_EQ(LoadSceneAndWait(*host, directory), -1);
  EXPECT_EQ(host->GetDataStorage()->GetAll()->Size(), 0u);
}
} // namespace

namespace
{
// pydicom's test files: a five-slice CT series (16 x 16 pixels, 2.5 mm apart,
// files without extension), one MR slice without series description and a
// truncated copy of it.
const QString PydicomFiles = "/usr/lib/python3/dist-packages/pydicom/data/test_files/";
const QString CTSeriesFile = PydicomFiles + "dicomdirtests/98892001/CT5N/2062";
const char* const CTSeriesDescription = "SmartScore - Gated 0.5 sec";

// The series as pydicom and numpy read it: the slices ordered along the
// normal of their orientation by position, one line per slice with its
// instance number, then the rescaled values row by row.
const char* const PydicomSeriesScript = R"(
import os, sys, numpy, pydicom
folder = os.path.dirname(sys.argv[1])
uid = pydicom.dcmread(sys.argv[1], stop_before_pixels=True).SeriesInstanceUID
slices = [pydicom.dcmread(os.path.join(folder, name)) for name in sorted(os.listdir(folder))]
slices = [s for s in slices if s.SeriesInstanceUID == uid]
normal = numpy.cross(*numpy.reshape(numpy.array(slices[0].ImageOrientationPatient, float), (2, 3)))
slices.sort(key=lambda s: float(numpy.dot(normal, numpy.array(s.ImagePositionPatient, float))))
for s in slices:
    values = s.pixel_array.astype(numpy.float64) * float(s.RescaleSlope) + float(s.RescaleIntercept)
    print(s.InstanceNumber, ' '.join(repr(float(v)) for v in values.flatten()))
)";

// Standard output of Debian's python3 running script with arguments.
QString runPython(const char* script, const QString& argument)
{
  const vrex::testing::ProgramRun run = vrex::testing::RunPython(script, {argument.toStdString()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return QString::fromStdString(run.out);
}

void ExpectTheCTSeries(const vrex::DataNode* node)
{
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->GetName(), CTSeriesDescription);
  auto* image = dynamic_cast<vrex::Image*>(node->GetData());
  ASSERT_NE(image, nullptr);
  FloatImage::Pointer loaded;
  vrex::CastToItkImage(image, loaded);
  ASSERT_EQ(loaded->GetLargestPossibleRegion().GetSize(), FloatImage::SizeType({16, 16, 5}));
  EXPECT_NEAR(loaded->GetSpacing()[2], 2.5, 1e-4);

  const QStringList slices = runPython(PydicomSeriesScript, CTSeriesFile).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(slices.size(), 5);
  auto* instanceNumbers =
    dynamic_cast<vrex::TemporoSpatialStringProperty*>(image->GetProperty("DICOM.0020.0013").GetPointer());
  ASSERT_NE(instanceNumbers, nullptr);
  std::size_t differences = 0;
  for (int z = 0; z < 5; ++z)
  {
    const QStringList values = slices[z].split(' ');
    ASSERT_EQ(values.size(), 1 + 16 * 16);
    EXPECT_EQ(instanceNumbers->GetValue(0, z), values[0].toStdString()) << "slice " << z;
    for (int y = 0; y < 16; ++y)
    {
      for (int x = 0; x < 16; ++x)
        differences += loaded->GetPixel({x, y, z}) != values[1 + y * 16 + x].toFloat();
    }
  }
  EXPECT_EQ(differences, 0u);
}

TEST(WorkbenchFileIO, ADICOMFileLoadsItsWholeSeriesNamedByTheSeriesDescription)
{
  auto host = StartHost(TestOptions());
  const auto result = OpenAndWait(*host, {CTSeriesFile});
  ASSERT_TRUE(result.errors.isEmpty()) << result.errors.join('\n').toStdString();
  ASSERT_EQ(host->GetDataStorage()->GetAll()->Size(), 1u);
  ASSERT_EQ(result.nodes.size(), 1);
  ExpectTheCTSeries(result.nodes.front());
}

TEST(WorkbenchFileIO, OpenOffersTheDICOMFilterAndLoadsTheSeries)
{
  auto host = StartHost(TestOptions());
  QStringList filters;
  vrex::testing::WhenModal<QFileDialog>(
    [&filters](QFileDialog* dialog)
    {
      filters = dialog->nameFilters();
      dialog->findChild<QLineEdit*>("fileNameEdit")->setText(CTSeriesFile);
      static_cast<QDialog*>(dialog)->accept();
    });
  TriggerAndWait(*host, &vrex::WorkbenchHost::FilesLoaded,
                 [&host]() { host->GetMenu("file")->findChild<QAction*>("open")->trigger(); });
  // The DICOM files of the series have no extension: the filter offers every file.
  EXPECT_TRUE(filters.contains("DICOM (*.dcm *.DCM *.ima *)")) << filters.join("\n").toStdString();
  ASSERT_EQ(host->GetDataStorage()->GetAll()->Size(), 1u);
  ExpectTheCTSeries(host->GetDataStorage()->GetAll()->ElementAt(0));
}

// A DICOM file whose Series Description holds 16 MB (pydicom writes it)
// opens in about the time of the same file with a short one: its node's
// name is the description cut to a few hundred bytes, with its length.
TEST(WorkbenchFileIO, ADICOMFileWithAHugeSeriesDescriptionOpensWithItsNameCut)
{
  auto host = StartHost(TestOptions());
  const std::string folder = crg::testing::testWorkingDirectory() + "/huge-description";
  const vrex::testing::ProgramRun written = vrex::testing::RunPython(
    "import os, sys, warnings, pydicom, pydicom.uid\n"
    "warnings.simplefilter('ignore')\n"
    "for name, description in (('sound', 'a short one'), ('huge', 'D' * (16 << 20))):\n"
    "    os.makedirs(os.path.join(sys.argv[2], name), exist_ok=True)\n"
    "    ds = pydicom.dcmread(sys.argv[1])\n"
    "    ds.SeriesDescription = description\n"
    "    # Implicit VR, whose values have lengths of 32 bits: a text of 16 MB stays a text.\n"
    "    ds.file_meta.TransferSyntaxUID = pydicom.uid.ImplicitVRLittleEndian\n"
    "    ds.is_implicit_VR, ds.is_little_endian = True, True\n"
    "    ds.save_as(os.path.join(sys.argv[2], name, 'image.dcm'))\n",
    { (PydicomFiles + "MR_small.dcm").toStdString(), folder });
  ASSERT_EQ(written.exitCode, 0) << written.err;
  double seconds[2] = { 0, 0 };
  const char* names[2] = { "sound", "huge" };
  for (int i = 0; i < 2; ++i)
  {
    const auto start = std::chrono::steady_clock::now();
    const auto result = OpenAndWait(*host, { QString::fromStdString(folder + "/" + names[i] + "/image.dcm") });
    seconds[i] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(result.errors.isEmpty()) << result.errors.join('\n').toStdString();
    ASSERT_EQ(result.nodes.size(), 1);
    const std::string name = result.nodes.front()->GetName();
    if (i == 0)
      EXPECT_EQ(name, "a short one");
    else
    {
      EXPECT_LE(name.size(), vrex::MostReadableNameBytes);
      EXPECT_EQ(name.rfind("DDDD", 0), 0u) << name;
      EXPECT_NE(name.find("(16777216 bytes in all)"), std::string::npos) << name;
    }
  }
  EXPECT_LT(seconds[1], seconds[0] + 5.0) << seconds[0] << " s for the sound file";
}

// A DICOM file without series description keeps its file stem; one the
// reader refuses is named with the reader's reason and adds nothing, while
// the good files beside it load.
TEST(WorkbenchFileIO, ADICOMFileWithoutDescriptionKeepsItsStemAndARefusedOneAddsNothing)
{
  auto host = StartHost(TestOptions());
  const QString truncated = PydicomFiles + "MR_truncated.dcm";
  const auto result = OpenAndWait(*host, {truncated, PydicomFiles + "MR_small.dcm"});
  ASSERT_EQ(result.nodes.size(), 1);
  EXPECT_EQ(result.nodes.front()->GetName(), "MR_small");
  ASSERT_EQ(result.errors.size(), 1);
  EXPECT_TRUE(result.errors.front().contains(truncated)) << result.errors.front().toStdString();
  EXPECT_TRUE(result.errors.front().contains("VREX DICOM Reader v2 (autoselect)")) << result.errors.front().toStdString();
  EXPECT_EQ(host->GetDataStorage()->GetAll()->Size(), 1u);
}

// A DICOM file beside a damaged file of its folder (whose series cannot be
// told) is refused, naming the damaged file and the reader option; with
// File > Leave out unreadable files of DICOM series checked (kept in the
// preferences) it loads, as pydicom reads it.
TEST(WorkbenchFileIO, TheReaderOptionToLeaveOutUnreadableSeriesFilesIsInTheFileMenu)
{
  auto host = StartHost(TestOptions());
  const QString folder = QString::fromStdString(crg::testing::testWorkingDirectory()) + "/unreadable_beside";
  QDir().mkpath(folder);
  const QString sound = folder + "/MR_small.dcm";
  QFile::remove(sound);
  ASSERT_TRUE(QFile::copy(PydicomFiles + "MR_small.dcm", sound));
  QFile damaged(folder + "/damaged.dcm");
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
  damaged.write(QByteArray(128, '\0') + "DICM" + QByteArray("\x02\x00\x00\x00UL\x04\x00\xff\xff\x00\x00", 12));
  damaged.close();

  QAction* leaveOut = host->GetMenu("file")->findChild<QAction*>("leaveOutUnreadableFiles");
  ASSERT_NE(leaveOut, nullptr);
  EXPECT_TRUE(leaveOut->isCheckable());
  EXPECT_FALSE(leaveOut->isChecked());
  auto result = OpenAndWait(*host, {sound});
  ASSERT_EQ(result.errors.size(), 1);
  EXPECT_TRUE(result.errors.front().contains("\"" + folder + "/damaged.dcm\" could not be read"))
    << result.errors.front().toStdString();
  EXPECT_TRUE(result.errors.front().contains("Leave out unreadable files of the series"))
    << result.errors.front().toStdString();
  EXPECT_EQ(host->GetDataStorage()->GetAll()->Size(), 0u);

  leaveOut->trigger();
  EXPECT_TRUE(vrex::WorkbenchFileIO::LeavesOutUnreadableSeriesFiles());
  result = OpenAndWait(*host, {sound});
  ASSERT_TRUE(result.errors.isEmpty()) << result.errors.join('\n').toStdString();
  ASSERT_EQ(result.nodes.size(), 1);
  auto* image = dynamic_cast<vrex::Image*>(result.nodes.front()->GetData());
  ASSERT_NE(image, nullptr);
  FloatImage::Pointer loaded;
  vrex::CastToItkImage(image, loaded);
  const QStringList values =
    runPython("import sys, pydicom\n"
              "ds = pydicom.dcmread(sys.argv[1])\n"
              "print(' '.join(repr(float(v)) for v in ds.pixel_array.flatten()))\n",
              sound)
      .split(' ', Qt::SkipEmptyParts);
  ASSERT_EQ(values.size(), 64 * 64);
  std::size_t differences = 0;
  for (int i = 0; i < values.size(); ++i)
    differences += loaded->GetPixel({i % 64, i / 64, 0}) != values[i].toFloat();
  EXPECT_EQ(differences, 0u);
  leaveOut->trigger();
  EXPECT_FALSE(vrex::WorkbenchFileIO::LeavesOutUnreadableSeriesFiles());
}
} // namespace

// Two DICOM series that pydicom writes in the folder of the first argument
// (the outside-encoder corpus's writers, the second): "untimed", 2 slices at
// 3 temporal positions without any time (read with 1 s steps assumed), and
// "tilted", 4 CT slices of 15 degrees of gantry tilt (read as a stack along
// their normal).
const char* const WarnedSeriesScript = R"(
import os, sys
sys.path.insert(0, os.path.dirname(sys.argv[2]))
import vrexOutsideEncoders as corpus
corpus.dynamic(os.path.join(sys.argv[1], 'untimed'))
corpus.series(os.path.join(sys.argv[1], 'tilted'), signed=1, modality='CT', gantry_tilt=15.0)
)";

// The note of what reads warned of, and its text (empty without a note).
QDialog* ReadWarningsNote(vrex::WorkbenchHost& host)
{
  return host.GetMainWindow()->findChild<QDialog*>("org.vrex.workbench.readwarnings");
}

QString ReadWarningsText(vrex::WorkbenchHost& host)
{
  QDialog* note = ReadWarningsNote(host);
  auto* text = note ? note->findChild<QPlainTextEdit*>("org.vrex.workbench.readwarnings.text") : nullptr;
  return text ? text->toPlainText() : QString();
}

#ifdef VREX_READER_STAND_IN_LIBRARY
// A reader that answers a sound image with a warning of almost 64 MB, or
// with 100,000 warnings (a stand-in preloaded into the image reader): the
// image loads with at most a hundred warnings and a note of the rest, each
// cut to what a person reads, and the next file loads at once.
TEST(WorkbenchFileIO, AFloodOfReaderWarningsLeavesTheNextFileToLoadAtOnce)
{
  if (crg::testing::underSanitizer)
    GTEST_SKIP() << "a preloaded library cannot go ahead of a sanitizer's runtime in the reader";
  auto host = StartHost(TestOptions());
  const std::string reader = vrex::detail::ProgramBesideLibrary(
    reinterpret_cast<const void*>(&vrex::detail::EndIdleHelpers), "VrexImageReaderHelper");
  for (const char* standIn : { "a warning of 64 MB", "100000 warnings" })
  {
    SCOPED_TRACE(standIn);
    vrex::detail::EndIdleHelpers(reader);
    ::setenv("LD_PRELOAD", VREX_READER_STAND_IN_LIBRARY, 1);
    ::setenv("VREX_READER_STAND_IN", standIn, 1);
    const auto start = std::chrono::steady_clock::now();
    const auto flooded = OpenAndWait(*host, { HeadImage });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::unsetenv("VREX_READER_STAND_IN");
    ::unsetenv("LD_PRELOAD");
    vrex::detail::EndIdleHelpers(reader);
    EXPECT_LT(seconds, 20.0);
    ASSERT_EQ(flooded.nodes.size(), 1);
    int warnings = 0;
    for (const auto& file : flooded.warnings)
      for (const QString& warning : file.second)
      {
        ++warnings;
        EXPECT_LE(warning.toUtf8().size(), static_cast<int>(vrex::MostReadableTextBytes));
        EXPECT_FALSE(warning.contains(QChar(0x1b)));
      }
    EXPECT_GE(warnings, 1);
    EXPECT_LE(warnings, 101);
    const auto next = std::chrono::steady_clock::now();
    const auto sound = OpenAndWait(*host, { HeadImage });
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - next).count(), 20.0);
    ASSERT_EQ(sound.nodes.size(), 1);
    EXPECT_EQ(sound.nodes.front()->GetName(), "ch2");
    host->GetDataStorage()->Remove(flooded.nodes.front());
    host->GetDataStorage()->Remove(sound.nodes.front());
  }
}
#endif

// A read whose warnings change how its data are taken (time steps assumed,
// a tilted series) shows them in a note beside the main window, not modal,
// that names each file and gives the warnings in full: the user sees them
// without opening the Log. A later read's warnings join the open note; a
// read without warnings opens none.
TEST(WorkbenchFileIO, AReadsWarningsShowInANoteThatNamesTheFile)
{
  auto host = StartHost(TestOptions());
  const QString folder = QString::fromStdString(crg::testing::testWorkingDirectory()) + "/warned";
  const vrex::testing::ProgramRun written =
    vrex::testing::RunPython(WarnedSeriesScript, { folder.toStdString(), VREX_OUTSIDE_ENCODERS_SCRIPT });
  ASSERT_EQ(written.exitCode, 0) << written.err;
  const auto note = [&host]() { return ReadWarningsNote(*host); };
  const auto noteText = [&host]() { return ReadWarningsText(*host); };

  ASSERT_TRUE(OpenAndWait(*host, { HeadImage }).errors.isEmpty());
  EXPECT_EQ(note(), nullptr) << noteText().toStdString();

  const QString untimed = folder + "/untimed/image00.dcm";
  auto result = OpenAndWait(*host, { untimed });
  ASSERT_TRUE(result.errors.isEmpty()) << result.errors.join('\n').toStdString();
  ASSERT_EQ(result.warnings.size(), 1);
  EXPECT_EQ(result.warnings.front().first, untimed);
  ASSERT_NE(note(), nullptr);
  EXPECT_TRUE(note()->isVisible());
  EXPECT_FALSE(note()->isModal());
  EXPECT_TRUE(noteText().startsWith(untimed + ":")) << noteText().toStdString();
  EXPECT_TRUE(noteText().contains("Temporal Position Identifier (0020,0100) is taken as seconds, time steps of 1 s "
                                  "assumed."))
    << noteText().toStdString();

  const QString tilted = folder + "/tilted/slice01.dcm";
  result = OpenAndWait(*host, { tilted });
  ASSERT_TRUE(result.errors.isEmpty()) << result.errors.join('\n').toStdString();
  EXPECT_TRUE(noteText().contains(untimed + ":")) << noteText().toStdString();
  EXPECT_TRUE(noteText().contains(tilted + ":")) << noteText().toStdString();
  EXPECT_TRUE(noteText().contains("are tilted (gantry tilt): their positions run 15.00\u00b0 off the slices' normal "
                                  "(its Gantry/Detector Tilt (0018,1120) is 15.00\u00b0)"))
    << noteText().toStdString();
  // The note leaves the main window usable and closes with its button.
  EXPECT_TRUE(host->GetMainWindow()->isEnabled());
  note()->close();
  for (int i = 0; i < 100 && note() != nullptr; ++i)
    QTest::qWait(10);
  EXPECT_EQ(note(), nullptr);
}

// Echoes that scanners write under one Series Instance UID open apart: a
// file of each echo gives its echo's 3D series, and the note says that the
// folder holds 2 echoes and which file opens the other. An ultrasound cine
// opens as one 2D image over 10 time steps 40 ms apart, without a warning.
TEST(WorkbenchFileIO, EchoesOpenApartWithTheNoteAndACineOverTime)
{
  auto host = StartHost(TestOptions());
  const QString folder = QString::fromStdString(crg::testing::testWorkingDirectory()) + "/kinds";
  const vrex::testing::ProgramRun written =
    vrex::testing::RunOutsideEncoders(VREX_OUTSIDE_ENCODERS_SCRIPT, folder.toStdString(),
                                      "corpus.echoes(os.path.join(sys.argv[1], 'echoes'))\n"
                                      "os.makedirs(os.path.join(sys.argv[1], 'cine'), exist_ok=True)\n"
                                      "corpus.cine(os.path.join(sys.argv[1], 'cine', 'cine.dcm'))\n");
  ASSERT_EQ(written.exitCode, 0) << written.err;
  for (int echo : { 1, 2 })
  {
    SCOPED_TRACE(echo);
    const QString file = folder + QString("/echoes/echo%1_slice01.dcm").arg(echo);
    const auto result = OpenAndWait(*host, { file });
    ASSERT_TRUE(result.errors.isEmpty()) << result.errors.join('\n').toStdString();
    ASSERT_EQ(result.nodes.size(), 1);
    auto* image = dynamic_cast<vrex::Image*>(result.nodes.front()->GetData());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetDimension(), 3u);
    EXPECT_EQ(image->GetDimension(2), 3u);
    const QString other = folder + QString("/echoes/echo%1_slice00.dcm").arg(3 - echo);
    EXPECT_TRUE(ReadWarningsText(*host).contains(
      file + ":\n  The folder of the DICOM series of \"" + file + "\" holds 2 echoes under its Series Instance UID"))
      << ReadWarningsText(*host).toStdString();
    EXPECT_TRUE(ReadWarningsText(*host).contains(QString("Echo Number %1, Echo Time %2 ms (3 files) opens from \"")
                                                   .arg(3 - echo)
                                                   .arg(10 * (3 - echo)) +
                                                 other + "\""))
      << ReadWarningsText(*host).toStdString();
  }
  ReadWarningsNote(*host)->close();
  for (int i = 0; i < 100 && ReadWarningsNote(*host) != nullptr; ++i)
    QTest::qWait(10);
  const QString cine = folder + "/cine/cine.dcm";
  const auto result = OpenAndWait(*host, { cine });
  ASSERT_TRUE(result.errors.isEmpty()) << result.errors.join('\n').toStdString();
  EXPECT_TRUE(result.warnings.isEmpty());
  ASSERT_EQ(result.nodes.size(), 1);
  auto* image = dynamic_cast<vrex::Image*>(result.nodes.front()->GetData());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetDimension(2), 1u);
  ASSERT_EQ(image->GetTimeSteps(), 10u);
  for (unsigned int t = 0; t < 10; ++t)
    EXPECT_DOUBLE_EQ(image->GetTimeGeometry()->GetMinimumTimePoint(t), 40.0 * t);
}

// The data files of a scene are read as files opened on their own are: what
// their reads warn of shows in the same note, each file named. A scene of
// one four-dimensional MetaImage, whose format stores no time unit, warns
// that its time axis's numbers are taken as milliseconds.
TEST(WorkbenchFileIO, ASceneLoadsReadWarningsShowInTheNote)
{
  auto host = StartHost(TestOptions());
  const QString directory = QString::fromStdString(crg::testing::testWorkingDirectory()) + "/warned-scene";
  ASSERT_TRUE(QDir().mkpath(directory));
  using SeriesImage = itk::Image<float, 4>;
  auto series = SeriesImage::New();
  series->SetRegions(SeriesImage::SizeType{ { 3, 2, 2, 3 } });
  series->Allocate();
  series->FillBuffer(1.0f);
  auto writer = itk::ImageFileWriter<SeriesImage>::New();
  writer->SetInput(series);
  const QString data = directory + "/series.mha";
  writer->SetFileName(data.toStdString());
  writer->Update();
  QFile index(directory + "/index.xml");
  ASSERT_TRUE(index.open(QIODevice::WriteOnly));
  index.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<Scene version=\"1\"><Node uid=\"n1\" name=\"series\"><Data file=\"series.mha\"/></Node></Scene>\n");
  index.close();

  ASSERT_EQ(LoadSceneAndWait(*host, directory), 1);
  QDialog* note = ReadWarningsNote(*host);
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->isVisible());
  const QString text = ReadWarningsText(*host);
  EXPECT_TRUE(text.contains(data + ":")) << text.toStdString();
  EXPECT_TRUE(text.contains("The time axis of \"" + data + "\" names no unit; its numbers are taken as "))
    << text.toStdString();
}

// A refused file's cause reads in the status bar and in the Log however long
// its path: the status bar shortens the message in the middle, so that its
// end shows within the bar's room, and gives it whole as its tooltip; the
// Log wraps the line at its width, every line of it inside the viewport.
TEST(WorkbenchFileIO, ARefusedFilesCauseShowsInTheStatusBarAndTheLog)
{
  auto host = StartHost(TestOptions());
  const QString file = QString::fromStdString(crg::testing::testWorkingDirectory()) + "/" +
                       QString("a-folder-of-a-long-name/").repeated(16) + "missing.nrrd";
  const auto result = OpenAndWait(*host, { file });
  ASSERT_EQ(result.errors.size(), 1);
  const QString error = result.errors.front();
  const QString full = "1 file(s) could not be loaded: " + error;

  QStatusBar* bar = host->GetMainWindow()->statusBar();
  const QString shown = bar->currentMessage();
  EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(error.right(12))) << shown.toStdString() << "\n" << error.toStdString();
  EXPECT_TRUE(shown.startsWith("1 file(s) could not be loaded: ")) << shown.toStdString();
  EXPECT_LT(bar->fontMetrics().horizontalAdvance(shown), bar->width());
  EXPECT_EQ(bar->toolTip(), full);

  QvrexLogWidget* log = host->GetLogWidget();
  QListWidgetItem* line = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT(
    [&]()
    {
      for (int i = 0; i < log->count(); ++i)
        if (log->item(i)->toolTip() == error &&
            QvrexLogWidget::LevelOf(log->item(i)) == vrex::platform::Diagnostics::Level::Error)
          line = log->item(i);
      return line != nullptr;
    }(),
    5000);
  const QRect rect = log->visualItemRect(line);
  const int width = log->viewport()->width();
  ASSERT_GT(width, 0);
  EXPECT_LE(rect.right(), width);
  // At least as many lines as the text's length over the width.
  const int lines = log->fontMetrics().horizontalAdvance(line->text()) / width + 1;
  EXPECT_GE(rect.height(), lines * log->fontMetrics().height()) << rect.height() << " for " << lines << " lines";
  EXPECT_GE(lines, 2);
}

// Images and segmentations opened in one go (the command line's files and
// --segmentation files) are counted together in the status bar.
TEST(WorkbenchFileIO, ImagesAndSegmentationsOpenedTogetherAreCountedTogether)
{
  auto host = StartHost(TestOptions());
  const QString mask = QString::fromStdString(crg::testing::testWorkingDirectory()) + "/counted-mask.nii.gz";
  WriteHeadMask(mask);
  const auto result = OpenAndWait(*host, QStringList{ HeadImage }, QStringList{ mask });
  ASSERT_TRUE(result.errors.isEmpty()) << result.errors.join('\n').toStdString();
  ASSERT_EQ(result.nodes.size(), 2);
  EXPECT_EQ(host->GetMainWindow()->statusBar()->currentMessage(), "2 node(s) loaded");
  EXPECT_EQ(host->GetDataStorage()->GetAll()->Size(), 2u);
  EXPECT_NE(dynamic_cast<vrex::LabelSetImage*>(result.nodes[1]->GetData()), nullptr);
}

// The "Segmentations" type of File > Open loads a binary NIfTI mask as a
// segmentation; the same file opened as an image is one, until "Convert to
// segmentation" of the data manager makes it a segmentation. An image of
// fractions is refused there, named with its value, and stays an image.
TEST(WorkbenchFileIO, MasksFromOrdinaryFilesBecomeSegmentations)
{
  auto host = StartHost(TestOptions());
  const QString path = QString::fromStdString(crg::testing::testWorkingDirectory()) + "/mask.nii.gz";
  const MaskImage::Pointer expected = WriteHeadMask(path);
  const QString filter = vrex::WorkbenchFileIO::OpenFilter();
  QString segmentations;
  for (const QString& entry : filter.split(";;"))
    if (vrex::WorkbenchFileIO::IsSegmentationFilter(entry))
      segmentations = entry;
  ASSERT_FALSE(segmentations.isEmpty()) << filter.toStdString();
  for (const char* pattern : {"*.nrrd", "*.nii", "*.nii.gz"})
    EXPECT_TRUE(segmentations.contains(pattern)) << segmentations.toStdString();

  vrex::testing::WhenModal<QFileDialog>(
    [path, segmentations](QFileDialog* dialog)
    {
      dialog->selectNameFilter(segmentations);
      dialog->findChild<QLineEdit*>("fileNameEdit")->setText(path);
      static_cast<QDialog*>(dialog)->accept();
    });
  TriggerAndWait(*host, &vrex::WorkbenchHost::FilesLoaded,
                 [&host]() { host->GetMenu("file")->findChild<QAction*>("open")->trigger(); });
  auto all = host->GetDataStorage()->GetAll();
  ASSERT_EQ(all->Size(), 1u);
  EXPECT_EQ(all->ElementAt(0)->GetName(), "mask");
  ExpectSegmentationOf(all->ElementAt(0), expected);

  // Opened plainly it is an image; the data manager converts it.
  const QString greyPath = QString::fromStdString(crg::testing::testWorkingDirectory()) + "/grey.nii";
  {
    auto grey = FloatImage::New();
    grey->SetRegions(FloatImage::SizeType{{4, 3, 2}});
    grey->Allocate();
    grey->FillBuffer(0.5f);
    auto writer = itk::ImageFileWriter<FloatImage>::New();
    writer->SetInput(grey);
    writer->SetFileName(greyPath.toStdString());
    writer->Update();
  }
  const auto loaded = OpenAndWait(*host, {path, greyPath});
  ASSERT_EQ(loaded.nodes.size(), 2);
  const vrex::DataNode::Pointer image = loaded.nodes[0];
  const vrex::DataNode::Pointer head = loaded.nodes[1];
  EXPECT_EQ(dynamic_cast<const vrex::LabelSetImage*>(image->GetData()), nullptr);
  QvrexDataManagerView* manager = host->GetDataManager();
  ASSERT_NE(manager, nullptr);
  QAction* convert = manager->GetConvertToSegmentationAction();
  ASSERT_TRUE(manager->GetContextMenu()->actions().contains(convert));
  EXPECT_EQ(convert->text(), "Convert to segmentation");
  // Both "mask" nodes selected: the image among them is converted, the segmentation stays as it is.
  ASSERT_TRUE(host->SelectNodes({"mask"}).isEmpty());
  ASSERT_EQ(manager->GetSelectedNodes().size(), 2);
  EXPECT_TRUE(convert->isEnabled());
  const vrex::BaseData::Pointer segmentation = all->ElementAt(0)->GetData();
  convert->trigger();
  ExpectSegmentationOf(image, expected);
  EXPECT_EQ(all->ElementAt(0)->GetData(), segmentation);
  EXPECT_FALSE(convert->isEnabled()) << "nothing left to convert";
  ASSERT_TRUE(host->SelectNodes({"grey"}).isEmpty());
  EXPECT_TRUE(convert->isEnabled());
  convert->trigger();
  EXPECT_NE(dynamic_cast<const vrex::Image*>(head->GetData()), nullptr);
  EXPECT_EQ(dynamic_cast<const vrex::LabelSetImage*>(head->GetData()), nullptr) << "grey values are no labels";
  EXPECT_TRUE(vrex::WorkbenchFileIO::ConvertToSegmentation(head).startsWith(
    "\"grey\" cannot become a segmentation: it holds the value 0.5 (pixel 0 of time step 0)"))
    << vrex::WorkbenchFileIO::ConvertToSegmentation(head).toStdString();
  EXPECT_TRUE(vrex::WorkbenchFileIO::ConvertToSegmentation(image).isEmpty());
  EXPECT_EQ(image->GetName(), "mask");
  EXPECT_TRUE(host->GetDataStorage()->Exists(image));
}

// The 8-bit head opened as a segmentation becomes one label per distinct
// non-zero grey value (as many as numpy counts in nibabel's read), and the
// log says how many: a grey-value image, most likely.
TEST(WorkbenchFileIO, AGreyValueHeadOpenedAsASegmentationIsNamedWithItsNumberOfLabels)
{
  const vrex::testing::ProgramRun counted = vrex::testing::RunPython(
    "import sys, numpy as np, nibabel as nib\n"
    "v = np.unique(np.asarray(nib.load(sys.argv[1]).dataobj))\n"
    "print(int((v != 0).sum()))\n",
    {HeadImage});
  ASSERT_EQ(counted.exitCode, 0) << counted.err;
  const int labels = std::stoi(counted.out);
  ASSERT_GT(labels, 100);

  auto host = StartHost(TestOptions());
  const auto loaded = OpenAndWait(*host, {HeadImage}, true);
  ASSERT_EQ(loaded.nodes.size(), 1) << loaded.errors.join("\n").toStdString();
  const auto* segmentation = dynamic_cast<const vrex::LabelSetImage*>(loaded.nodes.front()->GetData());
  ASSERT_NE(segmentation, nullptr);
  EXPECT_EQ(static_cast<int>(segmentation->GetAllLabelValues().size()), labels);
  const QString warning = QString("\"ch2\" became a segmentation of %1 labels, one per distinct value: if it is a "
                                  "grey-value image, open it as an image instead")
                            .arg(labels);
  QvrexLogWidget* log = host->GetLogWidget();
  const auto warned = [log, &warning]()
  {
    for (int i = 0; i < log->count(); ++i)
      if (log->item(i)->text().endsWith(warning) &&
          QvrexLogWidget::LevelOf(log->item(i)) == vrex::platform::Diagnostics::Level::Warning)
        return true;
    return false;
  };
  QTRY_VERIFY_WITH_TIMEOUT(warned(), 5000);
}

// A mask file whose image would fit but whose segmentation (the image and its
// label image at once) would not is refused from its header, before its
// image is read; opened as an image it gets as far as its data, which is
// cut short.
TEST(WorkbenchFileIO, AMaskWhoseSegmentationCannotFitIsRefusedBeforeItsImageIsRead)
{
  if (crg::testing::underSanitizer)
    GTEST_SKIP() << "the sanitizers' shadow memory is address space";
  const std::string path = crg::testing::testWorkingDirectory() + "/gigavoxels.nhdr";
  {
    // 1.5 G voxels of one byte; the data file holds 16 of them.
    std::ofstream header(path);
    header << "NRRD0004\ntype: uchar\ndimension: 3\nsizes: 1500 1000 1000\nencoding: raw\n"
              "data file: gigavoxels.raw\n\n";
    std::ofstream(crg::testing::testWorkingDirectory() + "/gigavoxels.raw", std::ios::binary) << std::string(16, '\1');
  }
  ASSERT_TRUE(crg::testing::limitAddressSpace(std::uint64_t(3) << 30));
  auto storage = vrex::StandaloneDataStorage::New();

  const auto asMask = vrex::WorkbenchFileIO::Load({ QString::fromStdString(path) }, storage, true);
  ASSERT_EQ(asMask.errors.size(), 1);
  EXPECT_TRUE(asMask.errors[0].startsWith(
    QString("\"%1\" cannot become a segmentation: its image and label image would need 4500000000 bytes, more than the ")
      .arg(QString::fromStdString(path))))
    << asMask.errors[0].toStdString();
  EXPECT_EQ(storage->GetAll()->Size(), 0u);

  const auto asImage = vrex::WorkbenchFileIO::Load({ QString::fromStdString(path) }, storage);
  ASSERT_EQ(asImage.errors.size(), 1);
  EXPECT_FALSE(asImage.errors[0].contains("segmentation")) << asImage.errors[0].toStdString();
  EXPECT_EQ(storage->GetAll()->Size(), 0u);
}
