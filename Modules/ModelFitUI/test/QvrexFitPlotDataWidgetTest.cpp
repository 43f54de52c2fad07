// The plot data table: the exact text of small plot data, the model's own deep copy, a null plot
// data pointer, and the copy and save actions through their real dialogs.

#include "QvrexFitPlotDataModel.h"
#include "QvrexFitPlotDataWidget.h"
#include "vrexFitJobRecorder.h"
#include "vrexFitTableTestSupport.h"
#include "vrexPythonTestSupport.h"

#include <vrexException.h>

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QDir>
#include <QSignalSpy>
#include <QTableView>

namespace
{
  using namespace vrex::testing;
  using CurveValues = vrex::PlotDataCurve::ValuesType;

  vrex::PlotDataCurve::Pointer PlotCurve(const CurveValues& values)
  {
    auto curve = vrex::PlotDataCurve::New();
    curve->SetValues(values);
    return curve;
  }

  void Add(vrex::PlotDataCurveCollection* collection, const std::string& name, const CurveValues& values)
  {
    collection->InsertElement(name, PlotCurve(values));
  }

  vrex::PlotDataCurveCollection::Pointer Collection(std::initializer_list<std::pair<std::string, CurveValues>> curves)
  {
    auto collection = vrex::PlotDataCurveCollection::New();
    for (const auto& [name, values] : curves)
    {
      Add(collection, name, values);
    }
    return collection;
  }

  // Each test starts with a fresh widget whose x name is already set, so the expected headers
  // contain "Time [s]" without any test setting it.
  class PlotDataTable : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
      widget.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
      auto* view = widget.findChild<QTableView*>("tablePlotData");
      ASSERT_NE(view, nullptr);
      EXPECT_FALSE(view->isCornerButtonEnabled());
      model = qobject_cast<QvrexFitPlotDataModel*>(view->model());
      ASSERT_NE(model, nullptr);
      // The tester checks the model's rules on each change and reports breaches as Qt warnings,
      // which is why the warnings guard is a member as well.
      tester = std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::Warning);
      widget.SetXName("Time [s]");
    }

    std::string Copied()
    {
      ClickButton(&widget, "btnCopyResultsToClipboard");
      return QApplication::clipboard()->text().toStdString();
    }

    // Members are destroyed in reverse order, so the tester is gone before the widget and its
    // model, and this guard outlasts them all.
    const QtWarningsFail warningsFail;
    QvrexFitPlotDataWidget widget;
    QvrexFitPlotDataModel* model = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;
  };
} // namespace

// Each row of the table below is fed to the same widget, so a case also shows that nothing of the
// one before it is left over.
TEST_F(PlotDataTable, SmallPlotDataGiveExactTexts)
{
  const std::string interpolated = vrex::MODEL_FIT_PLOT_INTERPOLATED_SIGNAL_NAME();
  const auto only = [](vrex::PlotDataCurveCollection::Pointer current) {
    vrex::ModelFitPlotData data;
    data.currentPositionPlots = current;
    return data;
  };
  // The ids 4 and 7 have a gap to show that headers carry the id and not a running number. The
  // columns are ordered as current position, bookmarks by id, static curves, and the interpolated
  // curve at bookmark 4 gets none.
  vrex::ModelFitPlotData bookmarks;
  bookmarks.currentPositionPlots = Collection({ { "Sample", { { 0, 1 }, { 2, 3 } } } });
  bookmarks.positionalPlots[4] = { MakePoint(1, 2, 3), Collection({ { "Sample", { { 0, 5 }, { 2, 6 } } },
                                                                    { interpolated, { { 0, 9 } } } }) };
  bookmarks.positionalPlots[7] = { MakePoint(0, 0, 0), Collection({ { "Signal", { { 0, 7 }, { 2, 8 } } } }) };
  bookmarks.staticPlots = Collection({ { "AIF", { { 0, 0.5 }, { 2, 1e-5 } } } });
  // Null collections are valid at all three places and count as empty, so only the two fixed
  // columns are left.
  vrex::ModelFitPlotData nullCollections;
  nullCollections.currentPositionPlots = nullptr;
  nullCollections.staticPlots = nullptr;
  nullCollections.positionalPlots[1] = { MakePoint(0, 0, 0), nullptr };
  // In the case of unequal lengths the first curve sets the rows and the x values: A has three
  // points, so there are three rows. B ends after one point and leaves empty cells, and the fourth
  // point of C, at 4.5, does not appear.
  const struct
  {
    const char* name;
    vrex::ModelFitPlotData data;
    std::string text;
  } rows[] = {
    { "empty", vrex::ModelFitPlotData(), "#,Time [s]\n" },
    { "null collections", nullCollections, "#,Time [s]\n" },
    { "interpolated only", only(Collection({ { interpolated, { { 0, 1 }, { 1, 2 } } } })), "#,Time [s]\n" },
    { "unequal lengths",
      only(Collection({ { "A", { { 0, 1 }, { 1.5, 2 }, { 3, 3 } } }, { "B", { { 0, 4 } } },
                        { "C", { { 0, 5 }, { 1.5, 6 }, { 3, 7 }, { 4.5, 8 } } } })),
      "#,Time [s],A,B,C\n0,0,1,4,5\n1,1.5,2,,6\n2,3,3,,7\n" },
    { "bookmarks and static curves", bookmarks,
      "#,Time [s],Sample,Sample @ Pos. #4,Signal @ Pos. #7,AIF\n0,0,1,5,7,0.5\n1,2,3,6,8,1e-05\n" },
    { "names with separators",
      only(Collection({ { "a,b", { { 0, 1 } } }, { "c\nd", { { 0, 2 } } }, { "e\rf", { { 0, 3 } } } })),
      "#,Time [s],a b,c d,e f\n0,0,1,2,3\n" },
  };
  for (const auto& row : rows)
  {
    SCOPED_TRACE(row.name);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    widget.SetPlotData(&row.data);
    // One call must cause exactly one reset. More would make the view rebuild repeatedly, and none
    // would leave it with the old rows.
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(Copied(), row.text);
  }
  // The widget still holds the last case of the loop, the one with separators in its names.
  EXPECT_EQ(model->index(0, 0).data(Qt::ToolTipRole).toString(), "Index in plot.");
  EXPECT_EQ(model->index(0, 1).data(Qt::ToolTipRole).toString(), "x value in plot.");
  EXPECT_EQ(model->index(0, 2).data(Qt::ToolTipRole).toString(), "This is a value of the respective curve.");
  EXPECT_FALSE(model->setData(model->index(0, 2), 3.0));
  // The x name is the header of column 1.
  widget.SetXName("x, in s");
  EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "x, in s");
  // Only the exported text replaces separators, while the header above keeps the comma. The twelve
  // characters reach just past the "a " of the first curve name, which came from "a,b".
  EXPECT_EQ(Copied().substr(0, 12), "#,x  in s,a ");
}

TEST_F(PlotDataTable, TheTableKeepsItsOwnCopyAndRefusesNull)
{
  vrex::ModelFitPlotData data;
  Add(data.currentPositionPlots, "Sample", { { 0, 1 }, { 1, 2 } });
  Add(data.staticPlots, "AIF", { { 0, 3 }, { 1, 4 } });
  data.positionalPlots[0] = { MakePoint(1, 1, 1), Collection({ { "Sample", { { 0, 5 }, { 1, 6 } } } }) };
  widget.SetPlotData(&data);
  const std::string before = Copied();
  // The inspector clears and refills its collections in place on the next redraw.
  data.staticPlots->Initialize();
  data.currentPositionPlots->Initialize();
  // This changes a curve and not just a collection. A copy that duplicated the collections but
  // shared their curves would pass the two clearings above and show 99 here.
  data.positionalPlots.begin()->second.second->ElementAt("Sample")->SetValues({ { 0, 99 } });
  EXPECT_EQ(model->columnCount(), 5);
  EXPECT_EQ(Copied(), before);
  EXPECT_EQ(before, "#,Time [s],Sample,Sample @ Pos. #0,AIF\n0,0,1,5,3\n1,1,2,6,4\n");
  // Column 3 is the bookmark's curve, for which the model gives the entry with its id. Column 2
  // belongs to the current position, has no bookmark and so gives null.
  const auto* entry = model->GetPositionalCurvePoint(model->GetCurveByColumn(3).second);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->first, 0u);
  EXPECT_EQ(model->GetPositionalCurvePoint(model->GetCurveByColumn(2).second), nullptr);

  QSignalSpy reset(model, &QAbstractItemModel::modelReset);
  // The refusal must come before the model starts its reset, so that the table keeps its contents
  // and the view sees no change.
  EXPECT_THROW(widget.SetPlotData(nullptr), vrex::Exception);
  EXPECT_EQ(reset.count(), 0);
  EXPECT_EQ(Copied(), before);
}

TEST_F(PlotDataTable, SavedFileHoldsTheCopiedText)
{
  vrex::ModelFitPlotData data;
  Add(data.currentPositionPlots, "Sample, raw", { { 0, 1 }, { 1, 2 }, { 2, 3 } });
  // The second curve is shorter on purpose: its missing cells must still be written as empty ones,
  // so that each record has four fields.
  Add(data.currentPositionPlots, "Signal", { { 0, 1.5 } });
  widget.SetPlotData(&data);
  const std::string copied = Copied();
  const QString path = QDir::current().filePath("plot.csv");
  AnswerFileDialog(path);
  ClickButton(&widget, "btnSaveToFile");
  EXPECT_EQ(ReadFile(path.toStdString()), copied);
  const auto records = ReadCsvWithPython(path.toStdString());
  ASSERT_EQ(records.size(), 4u);
  for (const auto& record : records)
  {
    EXPECT_EQ(record.size(), 4u);
  }
  // Record 0 is the header, so this is the second data row, where "Signal" has no point any more.
  EXPECT_EQ(records[2][3], "");

  Told told;
  AnswerFileDialog(QString());
  RecordMessageBox(told);
  ClickButton(&widget, "btnSaveToFile");
  EXPECT_EQ(told.title, "No file selected!");
  const QString missing = QDir::current().filePath("missing/plot.csv");
  AnswerFileDialog(missing);
  RecordMessageBox(told);
  ClickButton(&widget, "btnSaveToFile");
  EXPECT_EQ(told.title, "Cannot create/open selected file!");
  // The message ends with the complete path, so the user can see which file could not be opened.
  EXPECT_TRUE(told.text.endsWith(missing));
}
