// Loads libVrexChart at run time (this program does not link it): the
// library registers its module and its resource tree on load.
#include "pxModule.h"
#include "pxModuleRegistry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLibrary>

TEST(VrexChartModuleTest, LoadingTheLibraryRegistersModuleAndChartResources)
{
  // Checked before the load, so that the tree found afterwards can only have come with the
  // library.
  EXPECT_FALSE(QDir(QStringLiteral(":/Chart")).exists());
  QLibrary library(QStringLiteral(VREX_CHART_LIBRARY));
  ASSERT_TRUE(library.load()) << library.errorString().toStdString();

  // One match by name is enough, so other modules in the registry don't disturb the test.
  bool listed = false;
  for (px::Module* module : px::ModuleRegistry::GetModules())
    listed = listed || module->GetName() == "VrexChart";
  EXPECT_TRUE(listed);

  QStringList files = QDir(QStringLiteral(":/Chart/")).entryList(QDir::Files);
  // The sort goes by character code: upper case comes before lower case, and "Chart.js" before
  // "Chart_dark.css" because '.' is below '_'.
  files.sort();
  EXPECT_EQ(files, (QStringList{"Chart.css", "Chart.js", "Chart_dark.css", "QvrexChartWidget.html", "empty.html",
                                "empty.js", "plotly-1.44.1.min.js"}));
  QFile plotly(QStringLiteral(":/Chart/plotly-1.44.1.min.js"));
  ASSERT_TRUE(plotly.open(QIODevice::ReadOnly));
  EXPECT_GT(plotly.size(), 2000000);
  EXPECT_TRUE(plotly.read(200).contains("plotly.js v1.44.1"));
  // The resource bytes belong to the loaded library, so the file is closed before the unload takes
  // them away.
  plotly.close();

  ASSERT_TRUE(library.unload());
  EXPECT_FALSE(QDir(QStringLiteral(":/Chart")).exists());
  for (px::Module* module : px::ModuleRegistry::GetModules())
    EXPECT_NE(module->GetName(), "VrexChart");
}
