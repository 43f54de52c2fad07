// The pixel value view in the real workbench program under the virtual
// display: the Colin27 head loaded from the command line, the view opened,
// the screenshot and the widget dump read back.
#include "vrexPixelValueTestSupport.h"

#include <crgTestSupport.h>
#include <vrexPythonTestSupport.h>
#include <vrexWidgetDumpTestSupport.h>

#include <itkImage.h>
#include <itkImageFileReader.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <locale.h>

namespace
{
const char* const ColinHead = "/usr/share/mricron/templates/ch2.nii.gz";

// The program under test: the build's, or another (the installed one) from
// VREX_WORKBENCH_UNDER_TEST.
std::string Workbench()
{
  const char* other = std::getenv("VREX_WORKBENCH_UNDER_TEST");
  return other != nullptr && *other != '\0' ? other : VREX_WORKBENCH_PROGRAM;
}

// The program run on one file with the pixel value view open: its screenshot
// and widget dump in the test's folder under <stem>.png and <stem>.json.
struct PixelValueRun
{
  std::string png;
  QJsonArray widgets;
  QJsonObject name;
  QJsonObject value;
};

PixelValueRun RunWithThePixelValueView(const std::string& file, const std::string& stem)
{
  const std::string directory = crg::testing::testWorkingDirectory();
  PixelValueRun result;
  result.png = directory + "/" + stem + ".png";
  const std::string dump = directory + "/" + stem + ".json";
  const auto run = vrex::testing::RunProgram(
    Workbench(), { "--preferences", directory + "/preferences.xml", "--no-intro", file, "--open-view",
                   "org.vrex.views.pixelvalue", "--screenshot", result.png, "--dump-widgets", dump });
  EXPECT_EQ(0, run.exitCode) << run.out << run.err;
  result.widgets = vrex::testing::ReadWidgetDump(QString::fromStdString(dump));
  EXPECT_FALSE(result.widgets.isEmpty()) << "no widgets in " << dump;
  result.name = vrex::testing::FindDumpedWidget(result.widgets, "imageNameLineEdit");
  result.value = vrex::testing::FindDumpedWidget(result.widgets, "pixelValueLineEdit");
  return result;
}

} // namespace

TEST(PixelValueInTheWorkbench, ShowsTheHeadsValueUnderTheStartingCrosshair)
{
  const PixelValueRun run = RunWithThePixelValueView(ColinHead, "pixelvalue");
  const QJsonObject& name = run.name;
  const QJsonObject& value = run.value;
  const std::string& png = run.png;
  ASSERT_FALSE(name.isEmpty());
  ASSERT_FALSE(value.isEmpty());
  EXPECT_EQ("org.vrex.views.pixelvalue", value.value("part").toString().toStdString());
  EXPECT_EQ("ch2", name.value("text").toString().toStdString());

  // The display starts on the middle slice along each axis.
  using ImageType = itk::Image<float, 3>;
  auto reader = itk::ImageFileReader<ImageType>::New();
  reader->SetFileName(ColinHead);
  reader->Update();
  const auto size = reader->GetOutput()->GetLargestPossibleRegion().GetSize();
  ImageType::IndexType middle;
  for (unsigned int i = 0; i < 3; ++i)
    middle[i] = static_cast<itk::IndexValueType>(size[i] / 2);
  EXPECT_EQ(vrex::testing::PrintfPixelValue(reader->GetOutput()->GetPixel(middle)),
            value.value("text").toString().toStdString())
    << middle;

  // The value field shows its text: its pixels are not all of one colour.
  const QImage picture(QString::fromStdString(png));
  ASSERT_FALSE(picture.isNull());
  const QRect field = vrex::testing::DumpedGeometry(value);
  ASSERT_TRUE(picture.rect().contains(field)) << field.x() << "," << field.y() << " " << field.width() << "x"
                                              << field.height();
  EXPECT_GT(vrex::testing::CountColours(picture, field), 1);
}

// An RT dose is shown in Gy: pydicom's rtdose.dcm (doses stored as integers
// with a DoseGridScaling of 1e-6) holds 0.975 Gy at its centre voxel, where
// the display starts.
TEST(PixelValueInTheWorkbench, ShowsAnRTDoseInGrayUnderTheStartingCrosshair)
{
  const std::string dose = "/usr/lib/python3/dist-packages/pydicom/data/test_files/rtdose.dcm";
  if (!std::ifstream(dose))
    GTEST_SKIP() << dose << " is not installed (python3-pydicom)";
  // The file in a folder of its own, so that no other file joins its series.
  const std::string folder = crg::testing::testWorkingDirectory() + "/dose";
  ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
  {
    std::ifstream in(dose, std::ios::binary);
    std::ofstream out(folder + "/rtdose.dcm", std::ios::binary);
    out << in.rdbuf();
  }
  const PixelValueRun run = RunWithThePixelValueView(folder + "/rtdose.dcm", "rtdose");
  ASSERT_FALSE(run.value.isEmpty());
  EXPECT_EQ("rtdose", run.name.value("text").toString().toStdString());
  EXPECT_EQ(vrex::testing::PrintfPixelValue(0.975), run.value.value("text").toString().toStdString());
}
