// The view in the real workbench program under the virtual display: a
// synthetic DCE series written as NRRD with its time bounds, the view opened
// from the command line, its widgets read back from the widget dump and its
// dock from the screenshot; the concentration plug-in it requires is active
// beside it. Then the workbench host in this process, with every plug-in of
// the build, as a user drives it: a binary NIfTI mask made a segmentation
// in the data manager and offered as AIF mask, and an AIF file in ms refused.
#include "crgTestSupport.h"
#include "vrexFittingViewHostRun.h"
#include "vrexViewTestSupport.h"
#include "vrexWorkbenchReadWait.h"

#include <QvrexDataManagerView.h>
#include <QvrexLogWidget.h>
#include <QvrexSingleNodeSelectionWidget.h>
#include <vrexWorkbenchHost.h>

#include <vrexImageCast.h>
#include <vrexLabelSetImage.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTableView>
#include <QTest>
#include <QTextEdit>

#include <fstream>

#include <itkImageFileWriter.h>
#include <itkImageRegionIteratorWithIndex.h>
#include <itkNrrdImageIO.h>

#include <gtest/gtest.h>

#include <cmath>

using vrex::hosttest::OpenAndWait;

namespace
{
// 16 x 16 x 4 double voxels, 60 frames of 1 s; the signal rises after a
// bolus at 3 s over a baseline that varies across the slab.
std::string WriteDCESeries(const std::string& directory)
{
  using Series = itk::Image<double, 4>;
  auto series = Series::New();
  series->SetRegions(Series::SizeType{ { 16, 16, 4, 60 } });
  Series::SpacingType spacing;
  spacing[0] = 2.0, spacing[1] = 2.0, spacing[2] = 4.0, spacing[3] = 1000.0;
  series->SetSpacing(spacing);
  series->Allocate();
  for (itk::ImageRegionIteratorWithIndex<Series> it(series, series->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    const auto i = it.GetIndex();
    const double t = static_cast<double>(i[3]);
    const double enhancement = t > 3.0 ? 0.5 * (1.0 - std::exp(-(t - 3.0) / 5.0)) : 0.0;
    it.Set((80.0 + 5.0 * i[0] + 3.0 * i[1]) * (1.0 + enhancement));
  }
  const std::string path = directory + "/DCE.nrrd";
  auto writer = itk::ImageFileWriter<Series>::New();
  // NRRD keeps the time bounds of the frames.
  writer->SetImageIO(itk::NrrdImageIO::New());
  writer->SetInput(series);
  writer->SetFileName(path);
  writer->Update();
  return path;
}
} // namespace

TEST(MRPerfusionHost, TheViewOpensOnADCESeriesInTheRealProgram)
{
  const std::string directory = crg::testing::testWorkingDirectory();
  const std::string series = WriteDCESeries(directory);

  const auto list = vrex::testing::RunProgram(WORKBENCH_PROGRAM, { "--list-plugins" });
  ASSERT_EQ(list.exitCode, 0) << list.out << list.err;
  EXPECT_TRUE(vrex::testing::ListsPluginActive(list.out, "org.vrex.gui.qt.pharmacokinetics.concentration.mri"))
    << list.out;
  EXPECT_TRUE(vrex::testing::ListsPluginActive(list.out, "org.vrex.gui.qt.pharmacokinetics.mri")) << list.out;

  vrex::testing::ExpectIdleViewOnSeries(
    vrex::testing::RunFittingViewInHost(WORKBENCH_PROGRAM, "org.vrex.views.pharmacokinetics.mri", series, directory),
    "DCE");
}

namespace
{
// A mask on the series' grid as NIfTI (unsigned char, 1 inside); with grey,
// a float image of fractions instead.
std::string WriteMaskNIfTI(const std::string& path, bool grey = false)
{
  using Mask = itk::Image<float, 3>;
  auto mask = Mask::New();
  mask->SetRegions(Mask::SizeType{ { 16, 16, 4 } });
  Mask::SpacingType spacing;
  spacing[0] = 2.0, spacing[1] = 2.0, spacing[2] = 4.0;
  mask->SetSpacing(spacing);
  mask->Allocate(true);
  for (itk::ImageRegionIteratorWithIndex<Mask> it(mask, mask->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    const auto i = it.GetIndex();
    const bool inside = i[0] >= 12 && i[0] < 15 && i[1] >= 3 && i[1] < 7;
    it.Set(grey ? 0.25f * static_cast<float>(i[0]) : (inside ? 1.0f : 0.0f));
  }
  if (grey)
  {
    auto writer = itk::ImageFileWriter<Mask>::New();
    writer->SetInput(mask);
    writer->SetFileName(path);
    writer->Update();
    return path;
  }
  using Binary = itk::Image<unsigned char, 3>;
  auto binary = Binary::New();
  binary->CopyInformation(mask);
  binary->SetRegions(mask->GetLargestPossibleRegion());
  binary->Allocate();
  itk::ImageRegionIteratorWithIndex<Binary> out(binary, binary->GetLargestPossibleRegion());
  for (itk::ImageRegionIteratorWithIndex<Mask> it(mask, mask->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it, ++out)
    out.Set(static_cast<unsigned char>(it.Get()));
  auto writer = itk::ImageFileWriter<Binary>::New();
  writer->SetInput(binary);
  writer->SetFileName(path);
  writer->Update();
  return path;
}

// The workbench host of the program with every plug-in of the build, its
// window shown, the series loaded and the perfusion view open on an AIF
// model.
class MRPerfusionInWorkbench : public ::testing::Test
{
protected:
  void SetUp() override
  {
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    directory = crg::testing::testWorkingDirectory();
    vrex::WorkbenchHost::Options options;
    options.pluginPaths = QStringList(QFileInfo(PERFUSION_PLUGIN_FILE).absolutePath());
    options.preferencesFile = QString::fromStdString(directory) + "/preferences.xml";
    options.interactive = false;
    options.intro = false;
    host = std::make_unique<vrex::WorkbenchHost>(options);
    host->Start();
    host->ShowWindow();
    QApplication::processEvents();
    // As the program does: the view opens, then the files load (the series selector takes the new series).
    ASSERT_TRUE(host->ShowView("org.vrex.views.pharmacokinetics.mri").IsNotNull())
      << host->Problems().join("\n").toStdString();
    QApplication::processEvents();
    const auto loaded = OpenAndWait(*host, { QString::fromStdString(WriteDCESeries(directory)) });
    ASSERT_TRUE(loaded.errors.isEmpty()) << loaded.errors.join("\n").toStdString();
    QApplication::processEvents();
    form = vrex::testing::FindForm("MRPerfusionViewControls");
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(Child<QvrexSingleNodeSelectionWidget>("timeSeriesNodeSelector")->GetSelectedNode()->GetName(), "DCE");
    Child<QComboBox>("comboModel")->setCurrentIndex(2);
    QApplication::processEvents();
  }

  void TearDown() override
  {
    if (host)
      host->Shutdown();
    host.reset();
  }

  template <class T>
  T* Child(const char* name) const
  {
    T* widget = form->findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  void Screenshot(const QString& name) const
  {
    QApplication::processEvents();
    EXPECT_FALSE(vrex::testing::SaveScreenshot(host->GrabWindow(), name).isEmpty());
    // The whole form of the view, also what its dock scrolls away.
    EXPECT_FALSE(vrex::testing::SaveScreenshot(form->grab().toImage(), name + "-view").isEmpty());
  }

  std::string directory;
  std::unique_ptr<vrex::WorkbenchHost> host;
  QWidget* form = nullptr;
};
} // namespace

// The real program takes masks with --segmentation: a binary NIfTI mask
// loads (the screenshot run ends with 0), an image of fractions fails the
// run, named with its value.
TEST(MRPerfusionHost, TheProgramLoadsMasksGivenAsSegmentations)
{
  const std::string directory = crg::testing::testWorkingDirectory();
  const std::string series = WriteDCESeries(directory);
  struct Row
  {
    std::string mask;
    int exitCode;
  };
  for (const Row& row : { Row{ WriteMaskNIfTI(directory + "/artery.nii.gz"), 0 },
                          Row{ WriteMaskNIfTI(directory + "/grey.nii", true), 1 } })
  {
    SCOPED_TRACE(row.mask);
    const auto run = vrex::testing::RunProgram(
      WORKBENCH_PROGRAM, { "--no-intro", series, "--segmentation", row.mask, "--preferences",
                           directory + "/segmentation-preferences.xml", "--screenshot", directory + "/segmentation.png",
                           "--quit-after", "10000" });
    EXPECT_EQ(run.exitCode, row.exitCode) << run.out << run.err;
    if (row.exitCode != 0)
      EXPECT_NE((run.out + run.err).find("\"grey\" cannot become a segmentation: it holds the value 0.25"),
                std::string::npos)
        << run.out << run.err;
  }
}

// A binary NIfTI mask loaded as an image is no mask; "Convert to
// segmentation" in the data manager makes it one, and the AIF mask
// selector offers it. A mask given as a segmentation on opening is offered
// at once; a grey-value image given so is refused and adds nothing.
TEST_F(MRPerfusionInWorkbench, ABinaryNIfTIMaskIsOfferedAsAIFMaskAfterConversion)
{
  const auto loaded = OpenAndWait(*host, { QString::fromStdString(WriteMaskNIfTI(directory + "/artery.nii.gz")) });
  ASSERT_EQ(loaded.nodes.size(), 1);
  const vrex::DataNode::Pointer mask = loaded.nodes.front();
  auto* aifMask = Child<QvrexSingleNodeSelectionWidget>("AIFMaskNodeSelector");
  ASSERT_NE(aifMask, nullptr);
  EXPECT_FALSE(aifMask->IsSelectable(mask)) << "an image is no mask";

  QvrexDataManagerView* manager = host->GetDataManager();
  ASSERT_NE(manager, nullptr);
  ASSERT_TRUE(host->SelectNodes({ "artery" }).isEmpty());
  QAction* convert = manager->GetConvertToSegmentationAction();
  ASSERT_NE(convert, nullptr);
  EXPECT_TRUE(manager->GetContextMenu()->actions().contains(convert));
  ASSERT_TRUE(convert->isEnabled());
  convert->trigger();
  QApplication::processEvents();
  const auto* segmentation = dynamic_cast<const vrex::LabelSetImage*>(mask->GetData());
  ASSERT_NE(segmentation, nullptr);
  EXPECT_EQ(segmentation->GetAllLabelValues(), vrex::LabelSetImage::LabelValueVectorType{ 1 });
  EXPECT_FALSE(convert->isEnabled()) << "nothing left to convert";
  EXPECT_TRUE(aifMask->IsSelectable(mask));
  EXPECT_TRUE(Child<QvrexSingleNodeSelectionWidget>("maskNodeSelector")->IsSelectable(mask));
  aifMask->SetCurrentSelection({ mask });
  QApplication::processEvents();
  EXPECT_EQ(aifMask->GetSelectedNode(), mask);
  EXPECT_TRUE(Child<QPushButton>("btnModelling")->isEnabled());
  Screenshot("perfusion-aif-mask-converted");

  const auto opened = OpenAndWait(*host, { QString::fromStdString(WriteMaskNIfTI(directory + "/tissue.nii")) }, true);
  ASSERT_EQ(opened.nodes.size(), 1);
  EXPECT_NE(dynamic_cast<const vrex::LabelSetImage*>(opened.nodes.front()->GetData()), nullptr);
  EXPECT_TRUE(aifMask->IsSelectable(opened.nodes.front()));

  const std::size_t nodes = host->GetDataStorage()->GetAll()->size();
  const auto refused = OpenAndWait(*host, { QString::fromStdString(WriteMaskNIfTI(directory + "/grey.nii", true)) }, true);
  ASSERT_EQ(refused.errors.size(), 1);
  EXPECT_TRUE(refused.errors.front().contains("\"grey\" cannot become a segmentation: it holds the value 0.25"))
    << refused.errors.front().toStdString();
  EXPECT_EQ(host->GetDataStorage()->GetAll()->size(), nodes);
}

// An AIF CSV in ms for the series in s is refused: the info box and the
// Start button's tool tip name the file and both ranges and say the times
// look like milliseconds; Start stays disabled.
TEST_F(MRPerfusionInWorkbench, AnAIFFileInMillisecondsIsRefusedNamingBothRanges)
{
  const QString file = QString::fromStdString(directory) + "/aif-ms.csv";
  {
    std::ofstream csv(file.toStdString());
    for (unsigned int k = 0; k <= 118; ++k)
      csv << k * 500 << "," << (k < 6 ? 0.0 : 3.0 * std::exp(-0.05 * (k * 0.5 - 3.0))) << "\n";
  }
  auto* fromFile = Child<QRadioButton>("radioAIFFile");
  ASSERT_TRUE(fromFile->isVisible());
  fromFile->click();
  QApplication::processEvents();
  vrex::testing::WhenFileDialogTakes(file);
  QTest::mouseClick(Child<QPushButton>("btnAIFFile"), Qt::LeftButton);
  QApplication::processEvents();
  const QString expected = "The AIF file \"" + file +
                           "\" is refused: its times run from 0 to 59000, the series \"DCE\" runs from 0 s to 59 s. "
                           "The AIF must cover the series' time range, in seconds. The file's times look like "
                           "milliseconds: give them in seconds (divided by 1000).";
  EXPECT_TRUE(vrex::testing::IsRedBoldLine(Child<QTextEdit>("infoBox"), expected))
    << Child<QTextEdit>("infoBox")->toPlainText().toStdString();
  auto* start = Child<QPushButton>("btnModelling");
  EXPECT_FALSE(start->isEnabled());
  EXPECT_EQ(start->toolTip(), expected);
  Screenshot("perfusion-aif-file-in-ms");
}

// The view's dock closed while its fit runs: the fit goes on, its maps reach
// the data storage below the series, and the log dock says so. The mask
// opened as a segmentation is taken by the AIF mask selector on its own.
TEST_F(MRPerfusionInWorkbench, AViewClosedMidFitLeavesItsMapsInTheDataStorage)
{
  const auto opened = OpenAndWait(*host, { QString::fromStdString(WriteMaskNIfTI(directory + "/artery.nii.gz")) }, true);
  ASSERT_EQ(opened.nodes.size(), 1);
  QApplication::processEvents();
  EXPECT_EQ(Child<QvrexSingleNodeSelectionWidget>("AIFMaskNodeSelector")->GetSelectedNode(), opened.nodes.front());
  auto* start = Child<QPushButton>("btnModelling");
  ASSERT_TRUE(start->isEnabled());
  QStringList logged;
  // The connection ends with the test (the log dock outlives it).
  QObject receiver;
  QObject::connect(host->GetLogWidget(), &QvrexLogWidget::MessageAdded, &receiver,
                   [&logged](int, const QString& text) { logged.append(text); });
  QTest::mouseClick(start, Qt::LeftButton);
  QDockWidget* dock = nullptr;
  for (auto* candidate : host->GetMainWindow()->findChildren<QDockWidget*>())
    if (candidate->isAncestorOf(form))
      dock = candidate;
  ASSERT_NE(dock, nullptr);
  // No events between the start and the close: the results cannot reach the view before it is gone.
  dock->close();
  form = nullptr;
  ASSERT_TRUE(vrex::testing::SpinUntil([&logged] { return logged.join("\n").contains("view stored"); }, 120000))
    << logged.join("\n").toStdString();
  ASSERT_TRUE(vrex::testing::SpinUntilPoolIdle());
  QApplication::processEvents();
  const vrex::DataNode::Pointer series = host->GetDataStorage()->GetNamedNode("DCE");
  ASSERT_TRUE(series.IsNotNull());
  QStringList children;
  const auto derivations = host->GetDataStorage()->GetDerivations(series);
  for (const auto& child : *derivations)
    children.append(QString::fromStdString(child->GetName()));
  EXPECT_TRUE(children.contains("Ktrans")) << children.join(", ").toStdString();
  EXPECT_TRUE(children.contains("ve")) << children.join(", ").toStdString();
  EXPECT_TRUE(logged.join("\n").contains("was closed while the fit \"Standard Tofts Model_pixel\" runs"))
    << logged.join("\n").toStdString();
  EXPECT_FALSE(vrex::testing::SaveScreenshot(host->GrabWindow(), "perfusion-fit-stored-after-close").isEmpty());
}

// Start values typed into the view's table reach the fit with every digit:
// on a series whose left half holds no signal, Ktrans starting at 0 fits
// there at once and ve, which cannot change the signal then, keeps the
// typed 0.005.
TEST_F(MRPerfusionInWorkbench, AStartValueOf0Point005TypedInTheTableReachesTheFit)
{
  using Series = itk::Image<double, 4>;
  auto zeros = Series::New();
  zeros->SetRegions(Series::SizeType{ { 16, 16, 4, 60 } });
  Series::SpacingType spacing;
  spacing[0] = 2.0, spacing[1] = 2.0, spacing[2] = 4.0, spacing[3] = 1000.0;
  zeros->SetSpacing(spacing);
  zeros->Allocate();
  for (itk::ImageRegionIteratorWithIndex<Series> it(zeros, zeros->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    const double t = static_cast<double>(it.GetIndex()[3]);
    it.Set(it.GetIndex()[0] < 8 || t <= 3.0 ? 0.0 : 2.0 * (1.0 - std::exp(-(t - 3.0) / 5.0)));
  }
  auto writer = itk::ImageFileWriter<Series>::New();
  writer->SetInput(zeros);
  writer->SetFileName(directory + "/Zeros.nrrd");
  writer->Update();
  const auto loaded = OpenAndWait(*host, { QString::fromStdString(directory + "/Zeros.nrrd") });
  ASSERT_EQ(loaded.nodes.size(), 1);
  const vrex::DataNode::Pointer series = loaded.nodes.front();
  Child<QvrexSingleNodeSelectionWidget>("timeSeriesNodeSelector")->SetCurrentSelection({ series });
  ASSERT_EQ(OpenAndWait(*host, { QString::fromStdString(WriteMaskNIfTI(directory + "/artery.nii.gz")) }, true)
              .nodes.size(),
            1);
  QApplication::processEvents();

  auto* manual = Child<QRadioButton>("radioButton_StartParameters");
  QTest::mouseClick(manual, Qt::LeftButton, Qt::NoModifier, QPoint(6, manual->height() / 2));
  ASSERT_TRUE(manual->isChecked());
  auto* table = form->findChild<QTableView*>("initialsView");
  ASSERT_NE(table, nullptr);
  QAbstractItemModel* values = table->model();
  for (const auto& [name, text] : { std::pair<QString, QString>{ "Ktrans", "0" }, std::pair<QString, QString>{ "ve", "0.005" } })
  {
    int row = -1;
    for (int r = 0; r < values->rowCount(); ++r)
      row = values->index(r, 0).data().toString() == name ? r : row;
    ASSERT_GE(row, 0) << name.toStdString();
    const QModelIndex cell = values->index(row, 2);
    table->scrollTo(cell);
    const QPoint center = table->visualRect(cell).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, center);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, center);
    auto* editor = qobject_cast<QLineEdit*>(table->indexWidget(cell));
    ASSERT_NE(editor, nullptr) << name.toStdString();
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(cell.data().toString(), text);
  }
  Screenshot("perfusion-start-value-typed");

  auto* start = Child<QPushButton>("btnModelling");
  ASSERT_TRUE(start->isEnabled());
  auto* infoBox = Child<QTextEdit>("infoBox");
  QTest::mouseClick(start, Qt::LeftButton);
  ASSERT_TRUE(vrex::testing::SpinUntil([infoBox] { return infoBox->toPlainText().contains("Fitting finished."); }))
    << infoBox->toPlainText().toStdString();
  ASSERT_TRUE(vrex::testing::SpinUntilPoolIdle());
  QApplication::processEvents();
  std::map<std::string, double> atEmptyVoxel;
  const auto derivations = host->GetDataStorage()->GetDerivations(series);
  for (const auto& child : *derivations)
  {
    itk::Image<double, 3>::Pointer map;
    vrex::CastToItkImage(dynamic_cast<vrex::Image*>(child->GetData()), map);
    if (map)
      atEmptyVoxel[child->GetName()] = map->GetPixel({ { 0, 0, 0 } });
  }
  ASSERT_EQ(atEmptyVoxel.count("ve"), 1u) << infoBox->toPlainText().toStdString();
  EXPECT_EQ(atEmptyVoxel["Ktrans"], 0.0);
  EXPECT_EQ(atEmptyVoxel["ve"], 0.005);
}

// With the Brix model chosen at the window's default size, the strategy's
// radio buttons keep the height they need, and the open page of the fit
// configuration shows its content without scrolling: the dock scrolls the
// form rather than squeeze its group boxes.
TEST_F(MRPerfusionInWorkbench, TheBrixModelLeavesTheFittingStrategyUncut)
{
  auto* model = Child<QComboBox>("comboModel");
  const int brix = model->findText("Brix", Qt::MatchContains);
  ASSERT_GT(brix, 0);
  model->setCurrentIndex(brix);
  QApplication::processEvents();
  ASSERT_TRUE(Child<QWidget>("groupDescBrix")->isVisible());
  Screenshot("perfusion-brix-strategy");
  for (const char* name : { "radioPixelBased", "radioROIbased" })
  {
    SCOPED_TRACE(name);
    auto* radio = Child<QRadioButton>(name);
    EXPECT_GE(radio->height(), radio->sizeHint().height());
    // Inside its group box's contents, below the title.
    const QRect inGroup(radio->mapTo(Child<QWidget>("groupBox"), QPoint(0, 0)), radio->size());
    EXPECT_TRUE(Child<QWidget>("groupBox")->contentsRect().contains(inGroup)) << inGroup.y() << "+" << inGroup.height();
  }
  auto* page = Child<QWidget>("groupStartParameter");
  auto* pageArea = qobject_cast<QScrollArea*>(page->parentWidget()->parentWidget());
  ASSERT_NE(pageArea, nullptr);
  EXPECT_GE(pageArea->viewport()->height(), page->minimumSizeHint().height());
}
