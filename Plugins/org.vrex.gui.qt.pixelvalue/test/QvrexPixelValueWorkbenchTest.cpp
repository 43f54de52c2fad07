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

} // namespace

TEST(PixelValueInTheWorkbench, ShowsTheHeadsValueUnderTheStartingCrosshair)
{
  const std::string directory = crg::testing::testWorkingDirectory();
  const std::string png = directory + "/pixelvalue.png";
  const std::string dump = directory + "/pixelvalue.json";
  const auto run = vrex::testing::RunProgram(
    Workbench(), { "--preferences", directory + "/preferences.xml", "--no-intro", ColinHead, "--open-view",
                   "org.vrex.views.pixelvalue", "--screenshot", png, "--dump-widgets", dump });
  ASSERT_EQ(0, run.exitCode) << run.out << run.err;

  const QJsonArray widgets = vrex::testing::ReadWidgetDump(QString::fromStdString(dump));
  ASSERT_FALSE(widgets.isEmpty()) << "no widgets in " << dump;
  const QJsonObject name = vrex::testing::FindDumpedWidget(widgets, "imageNameLineEdit");
  const QJsonObject value = vrex::testing::FindDumpedWidget(widgets, "pixelValueLineEdit");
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
