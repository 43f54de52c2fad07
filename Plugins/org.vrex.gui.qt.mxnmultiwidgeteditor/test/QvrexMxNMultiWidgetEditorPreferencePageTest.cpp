// The MxN editor's preference page in the headless workbench (offscreen):
// what an empty node shows, what OK stores (read back from the flushed
// preferences file with Python's XML parser), Cancel and Reset.
#include "QvrexMxNMultiWidgetEditor.h"

#include <vrexPythonTestSupport.h>
#include <vrexViewTestSupport.h>
#include <vrexWorkbenchHarness.h>

#include <vrexIPreferences.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

namespace
{
// The harness opens the page by this id, which differs from the class name the activator
// registers.
const QString PageId = "org.vrex.MxNMultiWidgetEditorPreferencePage";

// Every entry of the node below the root: key -> value.
std::map<std::string, std::string> ReadNodeWithPython(const QString& file, const char* node)
{
  // Only nodes directly below the root are searched. A separate parser reads the file, so an error
  // shared by the preferences' own writer and reader cannot hide.
  const vrex::testing::ProgramRun run = vrex::testing::RunPython(R"(
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
for n in root.findall('node'):
    if n.get('name') == sys.argv[2]:
        for e in n.findall('entry'):
            print(e.get('key') + '\t' + e.get('value'))
)",
                                                                  { file.toStdString(), node });
  // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::map<std::string, std::string> entries;
  std::istringstream lines(run.out);
  // Splits at the first tab: "crosshair gap size", tab, "7" gives the key and the value 7. A line
  // without a tab would become both key and value, since npos + 1 wraps to 0.
  for (std::string line; std::getline(lines, line);)
    entries[line.substr(0, line.find('\t'))] = line.substr(line.find('\t') + 1);
  return entries;
}

class MxNPreferencePageTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The plug-in has to be loaded before a page can be opened; when this fails, the test body is
    // not run.
    ASSERT_TRUE(harness.LoadPlugin(MXN_PLUGIN_FILE)) << harness.Problems().join("\n").toStdString();
    node = harness.Preferences()->Node(QvrexMxNMultiWidgetEditor::EDITOR_ID);
    // Starts each test from an empty node, whatever was stored before.
    node->Clear();
  }

  // The page's control and its widgets.
  struct Widgets
  {
    // Open fills these fields by position, so their order must match its list; two swapped check
    // boxes would still compile. The widgets belong to the page's control.
    QCheckBox* constrained;
    QCheckBox* levelWindow;
    QCheckBox* pacs;
    QComboBox* colormap;
    QCheckBox* decorations;
    QSpinBox* gap;
    QPushButton* reset;
  };

  // Fills w only when the page opens. On null the pointers stay as they were, so tests assert the
  // result before they use w.
  orvane::IQtPreferencePage* Open(Widgets& w)
  {
    orvane::IQtPreferencePage* page = harness.OpenPreferencePage(PageId);
    EXPECT_NE(page, nullptr) << harness.Problems().join("\n").toStdString();
    if (!page)
      return nullptr;
    QWidget* control = page->GetQtControl();
    using vrex::testing::FormChild;
    w = { FormChild<QCheckBox>(control, "m_EnableFlexibleZooming"),
          FormChild<QCheckBox>(control, "m_ShowLevelWindowWidget"),
          FormChild<QCheckBox>(control, "m_PACSLikeMouseMode"),
          FormChild<QComboBox>(control, "m_ColormapComboBox"),
          FormChild<QCheckBox>(control, "m_IndividualDecorations"),
          FormChild<QSpinBox>(control, "m_CrosshairGapSize"),
          FormChild<QPushButton>(control, "m_ResetButton") };
    return page;
  }

  static void ExpectDefaults(const Widgets& w)
  {
    EXPECT_TRUE(w.constrained->isChecked());
    EXPECT_TRUE(w.levelWindow->isChecked());
    EXPECT_FALSE(w.pacs->isChecked());
    EXPECT_EQ(w.colormap->currentText(), "Black and white");
    EXPECT_FALSE(w.decorations->isChecked());
    EXPECT_EQ(w.gap->value(), 32);
  }

  // Each value set here differs from its default, so one that is not stored shows up. The colormap
  // is left out because its box has a single entry.
  static void EditAll(const Widgets& w)
  {
    w.constrained->setChecked(false);
    w.levelWindow->setChecked(false);
    w.pacs->setChecked(true);
    w.decorations->setChecked(true);
    w.gap->setValue(7);
  }

  vrex::testing::WorkbenchHarness harness;
  vrex::IPreferences* node = nullptr;
};
} // namespace

TEST_F(MxNPreferencePageTest, AnEmptyNodeShowsTheDefaults)
{
  Widgets w{};
  ASSERT_NE(Open(w), nullptr);
  ExpectDefaults(w);
  EXPECT_EQ(w.colormap->count(), 1);
  EXPECT_EQ(w.gap->minimum(), 0);
  EXPECT_EQ(w.gap->maximum(), 99);
  EXPECT_EQ(w.constrained->text(), "Use constraint zooming and panning");
  EXPECT_TRUE(node->Keys().empty()) << "showing writes nothing";
}

TEST_F(MxNPreferencePageTest, OkStoresTheSixValuesWithTheirTypes)
{
  Widgets w{};
  orvane::IQtPreferencePage* page = Open(w);
  ASSERT_NE(page, nullptr);
  EditAll(w);
  ASSERT_TRUE(page->PerformOk());
  // PerformOk changes only the nodes in memory, so the file must be written before Python reads
  // it.
  harness.Preferences()->Flush();

  // The keys are spelled out instead of taken from the constants, so a renamed constant, which
  // would lose users' stored values, fails here.
  const std::map<std::string, std::string> expected = { { "Use constrained zooming and panning", "false" },
                                                        { "Show level/window widget", "false" },
                                                        { "PACS like mouse interaction", "true" },
                                                        { "Render window widget colormap", "0" },
                                                        { "Render window individual decorations", "true" },
                                                        { "crosshair gap size", "7" } };
  EXPECT_EQ(ReadNodeWithPython(harness.PreferencesFile(), QvrexMxNMultiWidgetEditor::EDITOR_ID), expected);
  // Read back through the typed getters as the editor reads them.
  EXPECT_EQ(node->GetInt("crosshair gap size", 32), 7);
  EXPECT_TRUE(node->GetBool("PACS like mouse interaction", false));

  // A second page shows the stored values.
  Widgets again{};
  ASSERT_NE(Open(again), nullptr);
  EXPECT_FALSE(again.constrained->isChecked());
  EXPECT_TRUE(again.pacs->isChecked());
  EXPECT_EQ(again.gap->value(), 7);
}

TEST_F(MxNPreferencePageTest, CancelLeavesTheNodeAndResetEmptiesItAtOnce)
{
  // Both values differ from the defaults, so the page can show them only by reading the node.
  node->PutInt("crosshair gap size", 12);
  node->PutBool("PACS like mouse interaction", true);
  Widgets w{};
  orvane::IQtPreferencePage* page = Open(w);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(w.gap->value(), 12);
  EditAll(w);
  page->PerformCancel();
  // The comparison depends on order: the gap was put first but is expected second, as an uppercase
  // P sorts before a lowercase c.
  EXPECT_EQ(node->Keys(), (std::vector<std::string>{ "PACS like mouse interaction", "crosshair gap size" }));
  EXPECT_EQ(node->GetInt("crosshair gap size", 32), 12);
  EXPECT_EQ(w.gap->value(), 7) << "the widgets keep their edits until the next Update";

  // A real click also covers the connection made in CreateQtControl, which a direct call of the
  // slot would miss.
  QTest::mouseClick(w.reset, Qt::LeftButton);
  EXPECT_TRUE(node->Keys().empty()) << "Reset removes the keys at once";
  ExpectDefaults(w);
  page->PerformCancel();
  EXPECT_TRUE(node->Keys().empty()) << "Cancel does not bring them back";
}

TEST_F(MxNPreferencePageTest, StoredValuesOutsideTheWidgetsRangesShowSomethingTheWidgetsHave)
{
  // The box has one entry, so index 5 fails the range check in Update and becomes 0, while the
  // spin box itself cuts 500 down to 99.
  node->PutInt("Render window widget colormap", 5);
  node->PutInt("crosshair gap size", 500);
  Widgets w{};
  ASSERT_NE(Open(w), nullptr);
  EXPECT_EQ(w.colormap->currentIndex(), 0);
  EXPECT_EQ(w.gap->value(), 99);
}
