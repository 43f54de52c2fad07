// The DICOM inspector in the real workbench program under the virtual
// display: one file of a written series on the command line, its node
// selected in the data manager by its series description, the view opened,
// the screenshot and the widget dump read back.
#include "vrexColinSlabSeries.h"

#include <crgTestSupport.h>
#include <vrexPythonTestSupport.h>
#include <vrexWidgetDumpTestSupport.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QString>

#include <cstdlib>
#include <filesystem>

namespace
{
// The program under test: the build's, or another (the installed one) from
// VREX_WORKBENCH_UNDER_TEST.
std::string Workbench()
{
  const char* other = std::getenv("VREX_WORKBENCH_UNDER_TEST");
  return other != nullptr && *other != '\0' ? other : VREX_WORKBENCH_PROGRAM;
}

// The value column of the dumped table's row of that group and element.
QString DumpedValue(const QJsonObject& table, const QString& group, const QString& element)
{
  for (const auto& row : table.value("rows").toArray())
  {
    const QJsonArray cells = row.toObject().value("cells").toArray();
    if (cells.size() == 4 && cells[0].toString() == group && cells[1].toString() == element)
      return cells[3].toString();
  }
  return "<no row>";
}
} // namespace

TEST(DicomInspectorInTheWorkbench, ShowsTheTagsOfTheSliceUnderTheStartingCrosshair)
{
  ASSERT_TRUE(std::filesystem::exists(vrex::dicomtest::ColinHead)) << "mricron-data is not installed";
  const std::string directory = crg::testing::testWorkingDirectory();
  vrex::dicomtest::WriteColinSlabSeries(directory + "/colin");
  const std::string png = directory + "/dicominspector.png";
  const std::string dump = directory + "/dicominspector.json";
  const auto run = vrex::testing::RunProgram(
    Workbench(), { "--preferences", directory + "/preferences.xml", "--no-intro", directory + "/colin/t1_0.dcm",
                   "--select", "Colin slab", "--open-view", "org.vrex.views.dicominspector", "--screenshot", png,
                   "--dump-widgets", dump });
  ASSERT_EQ(0, run.exitCode) << run.out << run.err;

  const QJsonArray widgets = vrex::testing::ReadWidgetDump(QString::fromStdString(dump));
  ASSERT_FALSE(widgets.isEmpty()) << "no widgets in " << dump;
  const QJsonObject table = vrex::testing::FindDumpedWidget(widgets, "tableTags");
  ASSERT_FALSE(table.isEmpty());
  EXPECT_EQ("org.vrex.views.dicominspector", table.value("part").toString().toStdString());
  EXPECT_TRUE(table.value("enabled").toBool());
  EXPECT_EQ(QStringList({ "Group #", "Element #", "Name", "Value" }),
            table.value("headers").toVariant().toStringList());
  EXPECT_EQ("Colin slab", DumpedValue(table, "8", "103e").toStdString());

  // The display starts on the middle one of the five slices, whose instance
  // number is 3; time step 0 at 0 ms.
  const QJsonObject slice = vrex::testing::FindDumpedWidget(widgets, "sliceNumberValueLabel");
  const QJsonObject time = vrex::testing::FindDumpedWidget(widgets, "timePointValueLabel");
  EXPECT_EQ("2", slice.value("text").toString().toStdString());
  EXPECT_EQ("3", DumpedValue(table, "20", "13").toStdString());
  EXPECT_EQ("0(0 [s])", time.value("text").toString().toStdString());

  const QImage picture(QString::fromStdString(png));
  ASSERT_FALSE(picture.isNull());
  const QRect rect = vrex::testing::DumpedGeometry(table);
  ASSERT_TRUE(picture.rect().contains(rect)) << rect.x() << "," << rect.y() << " " << rect.width() << "x"
                                             << rect.height();
  EXPECT_GT(vrex::testing::CountColours(picture, rect), 2);
}
