#include "vrexWorkbenchHostTestSupport.h"

#include "vrexImage.h"
#include "vrexImageCast.h"
#include "vrexPlatformDiagnostics.h"
#include "vrexPointSet.h"

#include "crgTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>

#include <itkImageFileReader.h>
#include <itkImageRegionConstIterator.h>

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

TEST(WorkbenchFileIO, OpenLoadsTheHeadAsOneImageNodeWithItsVoxels)
{
  auto host = StartHost(TestOptions());
  QAction* open = host->GetMenu("file")->findChild<QAction*>("open");
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->shortcut(), QKeySequence(QKeySequence::Open));
  ChooseFiles({HeadImage});
  open->trigger();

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
  host->GetMenu("file")->findChild<QAction*>("open")->trigger();

  const auto all = host->GetDataStorage()->GetAll();
  ASSERT_EQ(all->Size(), 1u);
  EXPECT_EQ(all->ElementAt(0)->GetName(), "ch2");
  ASSERT_EQ(boxes->texts.size(), 1);
  EXPECT_TRUE(boxes->texts.front().contains(bad)) << boxes->texts.front().toStdString();
}

TEST(WorkbenchFileIO, OpenFilesCountsEveryFailure)
{
  auto host = StartHost(TestOptions());
  const auto result = host->OpenFiles({writeTextFile("a.nii"), "/no/such/file.nrrd", HeadImage});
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

  host->OpenFiles({HeadImage});
  const vrex::BaseData* image = host->GetDataStorage()->GetAll()->ElementAt(0)->GetData();
  const QStringList extensions = vrex::WorkbenchFileIO::SaveExtensions(image);
  EXPECT_TRUE(extensions.contains("nrrd"));
  EXPECT_TRUE(extensions.contains("nii.gz"));
  EXPECT_FALSE(extensions.contains("vps")); // the point-set format takes no images
}

TEST(WorkbenchFileIO, SaveSelectedWritesTheNodeWithTheDialogsFile)
{
  auto host = StartHost(TestOptions());
  host->OpenFiles({HeadImage});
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
  host->OpenFiles({HeadImage});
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
  host->GetMenu("file")->findChild<QAction*>("loadScene")->trigger();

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

TEST(WorkbenchFileIO, ADamagedSceneIsReportedAndAddsNothing)
{
  auto host = StartHost(TestOptions());
  const QString directory = QString::fromStdString(crg::testing::testWorkingDirectory()) + "/damaged";
  ASSERT_TRUE(QDir().mkpath(directory));
  QFile index(directory + "/index.xml");
  ASSERT_TRUE(index.open(QIODevice::WriteOnly));
  index.write("<scene><node name=\"x\"");
  index.close();
  EXPECT_EQ(host->LoadScene(directory), -1);
  EXPECT_EQ(host->GetDataStorage()->GetAll()->Size(), 0u);
}
} // namespace
