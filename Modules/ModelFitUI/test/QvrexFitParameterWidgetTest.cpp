// The fit parameter table: the exact text of small tables, the numbers against printf under a
// decimal-comma C++ locale, bookmark ids with gaps and bookmarks changed in place, several fits as
// a tree, and the copy and save actions through their real dialogs.

#include "QvrexFitParameterModel.h"
#include "QvrexFitParameterWidget.h"
#include "vrexFitJobRecorder.h"
#include "vrexFitTableTestSupport.h"
#include "vrexPythonTestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QDir>
#include <QTreeView>

#include <cmath>
#include <limits>

namespace
{
  using namespace vrex::testing;
  using Type = vrex::modelFit::Parameter::Type;

  // Each test gets a fresh widget, model and tester. The tests drive the widget's setters and
  // buttons and read the outcome from the model or from the exported text.
  class FitParameterTable : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      // Dialogs drawn by Qt are ordinary widgets of this process, so a test can find and answer
      // them, which it could not do with those of the platform.
      QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
      widget.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
      auto* view = widget.findChild<QTreeView*>("tableFitParameter");
      ASSERT_NE(view, nullptr);
      EXPECT_TRUE(view->isSortingEnabled());
      model = qobject_cast<QvrexFitParameterModel*>(view->model());
      // A fatal failure in SetUp keeps the test body from running, so the tests can use the model
      // pointer without checking it.
      ASSERT_NE(model, nullptr);
      tester = std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::Warning);
    }

    /** The table's text as the copy action puts it on the clipboard. */
    std::string Copied()
    {
      // The marker keeps an earlier copy from passing for a new one: if the button writes nothing,
      // the result is "unchanged".
      QApplication::clipboard()->setText("unchanged");
      ClickButton(&widget, "btnCopyResultsToClipboard");
      return QApplication::clipboard()->text().toStdString();
    }

    // The order of the members matters, as they are destroyed from the last to the first: the
    // tester goes before the widget whose model it watches, and this guard goes after both.
    const QtWarningsFail warningsFail;
    QvrexFitParameterWidget widget;
    QvrexFitParameterModel* model = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;
  };
} // namespace

// One fit is carried through the states of the table: without bookmarks, with two, outside the
// images, and finally without any fit. Each step starts from what the previous one left set.
TEST_F(FitParameterTable, SmallTablesGiveExactTexts)
{
  // The names hold a comma, a line feed and a carriage return, each of which the export replaces
  // with one space. Fit parameters keep their given order while static ones are sorted by name. Of
  // several static values only the first is shown, so AIF gives 7, and an empty list gives an
  // empty cell.
  const auto fit = MakeFit("fit", "uid1",
                           { { "slope", Type::Parameter, 2.5 }, { "a,b", Type::Derived, -1 },
                             { "crit\nline", Type::Criterion, 0.125 }, { "Chi^2\r", Type::Evaluation, 1e-5 } },
                           { { "number", { 2 } }, { "empty", {} }, { "AIF", { 7, 8 } } });
  // The last coordinate is the smallest power of ten that "%g" still writes without an exponent:
  // 1e-4 gives 0.0001, while the 1e-5 of Chi^2 gives 1e-05.
  const auto bookmarks = MakeBookmarks({ MakePoint(1, 2, 3), MakePoint(0.5, 1.25, 1e-4) });
  widget.setFits({ fit });
  widget.setCurrentPosition(MakePoint(1.5, 1.5, 1.5));
  EXPECT_EQ(Copied(), "Name,Type,Value\n"
                      "slope,parameter,2.5\n"
                      "a b,derived,-1\n"
                      "crit line,criterion,0.125\n"
                      "Chi^2 ,evaluation,1e-05\n"
                      "AIF,static,7\n"
                      "empty,static,\n"
                      "number,static,2\n");
  EXPECT_EQ(model->index(0, 0).data(Qt::ToolTipRole).toString(), "Name of the parameter.");
  EXPECT_EQ(model->index(0, 1).data(Qt::ToolTipRole).toString(), "Type of the parameter.");
  EXPECT_EQ(model->index(0, 2).data(Qt::ToolTipRole).toString(), "Value of a (static) fit parameter");
  // The table only displays the fit, so it must refuse edits and must not offer them through its
  // flags either.
  EXPECT_FALSE(model->setData(model->index(0, 2), 3.0));
  EXPECT_FALSE(model->flags(model->index(0, 2)) & Qt::ItemIsEditable);

  widget.setPositionBookmarks(bookmarks);
  EXPECT_EQ(model->columnCount(), 5);
  EXPECT_EQ(Copied(), "Name,Type,Value,Value @ Pos 0 (1|2|3),Value @ Pos 1 (0.5|1.25|0.0001)\n"
                      "slope,parameter,2.5,2.5,2.5\n"
                      "a b,derived,-1,-1,-1\n"
                      "crit line,criterion,0.125,0.125,0.125\n"
                      "Chi^2 ,evaluation,1e-05,1e-05,1e-05\n"
                      "AIF,static,7,7,7\n"
                      "empty,static,,,\n"
                      "number,static,2,2,2\n");
  // Outside the images the value is ReadVoxel's NaN.
  widget.setCurrentPosition(MakePoint(100, 0, 0));
  EXPECT_EQ(model->index(0, 2).data().toString(), "nan");
  // A null set is valid input and means no bookmarks, which leaves the three fixed columns.
  widget.setPositionBookmarks(nullptr);
  EXPECT_EQ(model->columnCount(), 3);
  widget.setFits({});
  EXPECT_EQ(Copied(), "Name,Type,Value\n");
  // The bookmark columns do not depend on a fit: without one, the header still lists them above no
  // rows.
  widget.setPositionBookmarks(bookmarks);
  EXPECT_EQ(Copied(), "Name,Type,Value,Value @ Pos 0 (1|2|3),Value @ Pos 1 (0.5|1.25|0.0001)\n");
}

// The same value is sent through the three places that format numbers: an image value, a static
// value and a coordinate in a header. Printf gives the expected text for each.
TEST_F(FitParameterTable, NumbersAreFormattedAsPrintfDoesUnderAnyGlobalLocale)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  // Text written through a C++ stream with this global locale would have "1,5" for 1.5, and the
  // comma would split the cell in the exported text.
  const CommaLocale commaLocale;
  // 15.78125 and 1.125 are exact binary ties at 6 and 3 digits: printf rounds them to even.
  for (const double value :
       { 1.5, -2.0, 1e6, 0.1234567, 1e-5, 123456.0, 1234567.0, 15.78125, 1.125, nan, infinity, -infinity })
  {
    SCOPED_TRACE(value);
    widget.setFits({ MakeFit("fit", "uid", { { "p", Type::Parameter, value } }, { { "s", { value } } }) });
    // The value also serves as a coordinate, so NaN and the infinities pass through the header
    // too. Such a point can lie outside the images, which is why only the header of this column is
    // checked and not its cell.
    widget.setPositionBookmarks(MakeBookmarks({ MakePoint(value, 1.5, -2) }));
    widget.setCurrentPosition(MakePoint(1, 1, 1));
    // Row 0 is read from the parameter image and row 1 from the static values. The tie 15.78125
    // must give 15.7812 in both, and the tie 1.125 must give 1.12 in the header.
    EXPECT_EQ(model->index(0, 2).data().toString().toStdString(), Printf("%g", value));
    EXPECT_EQ(model->index(1, 2).data().toString().toStdString(), Printf("%g", value));
    EXPECT_EQ(model->headerData(3, Qt::Horizontal).toString().toStdString(),
              "Value @ Pos 0 (" + Printf("%.3g", value) + "|1.5|-2)");
  }
}

TEST_F(FitParameterTable, BookmarkColumnsFollowThePointsOfTheSetInIdOrder)
{
  const auto fit = MakeFit("fit", "uid", { { "p", Type::Parameter, 4 } });
  auto bookmarks = MakeBookmarks({ MakePoint(0, 0, 0), MakePoint(1, 1, 1), MakePoint(2, 2, 2) });
  widget.setFits({ fit });
  widget.setPositionBookmarks(bookmarks);
  // Three fixed columns and the bookmarks 0, 1 and 2 in columns 3 to 5.
  ASSERT_EQ(model->columnCount(), 6);
  const QModelIndex lastBookmark = model->index(0, 5);
  EXPECT_EQ(lastBookmark.data().toString(), "4");
  // Changed in place, before the next reset (as the point list's remove button does): the cells
  // and headers of the gone columns are empty, also through an index a view still holds.
  bookmarks->RemovePointIfExists(2, 0);
  bookmarks->RemovePointIfExists(1, 0);
  // The model counts the points of the shared set on each call and not those present at the last
  // reset, so 3 + 1 columns remain although the widget was not told of the change.
  EXPECT_EQ(model->columnCount(), 4);
  EXPECT_FALSE(model->headerData(5, Qt::Horizontal).isValid());
  EXPECT_FALSE(model->headerData(4, Qt::Horizontal).isValid());
  EXPECT_FALSE(model->data(lastBookmark).isValid());
  EXPECT_EQ(model->headerData(3, Qt::Horizontal).toString(), "Value @ Pos 0 (0|0|0)");
  // Ids with a gap (new points take the id after the largest, 1 and 2; then id 1 goes): the
  // columns show the remaining points by ascending id, with their ids.
  EXPECT_EQ(bookmarks->InsertPoint(MakePoint(1.5, 1.5, 1.5), 0), 1u);
  EXPECT_EQ(bookmarks->InsertPoint(MakePoint(3, 3, 3), 0), 2u);
  bookmarks->RemovePointIfExists(1, 0);
  widget.setPositionBookmarks(bookmarks);
  // The ids 0 and 2 are left. A bookmark's column follows from its place among the remaining ids,
  // so id 2 is in column 4 and not in column 5.
  ASSERT_EQ(model->columnCount(), 5);
  EXPECT_EQ(model->headerData(3, Qt::Horizontal).toString(), "Value @ Pos 0 (0|0|0)");
  EXPECT_EQ(model->headerData(4, Qt::Horizontal).toString(), "Value @ Pos 2 (3|3|3)");
  EXPECT_EQ(model->index(0, 4).data().toString(), "4");
  EXPECT_FALSE(model->headerData(5, Qt::Horizontal).isValid());
}

// With more than one fit the top level holds the fits and their parameters become children. With a
// single fit the parameters themselves are the top level.
TEST_F(FitParameterTable, SeveralFitsAreATreeAndCannotBeExported)
{
  const auto first = MakeFit("first", "u1", { { "p", Type::Parameter, 1 } }, { { "s", { 2 } } });
  const auto second = MakeFit("second", "u2", { { "q", Type::Parameter, 3 } });
  widget.setFits({ first, second });
  ASSERT_EQ(model->rowCount(), 2);
  EXPECT_FALSE(model->hasSingleFit());
  EXPECT_EQ(model->index(0, 0).data().toString(), "first(u1)");
  EXPECT_EQ(model->index(1, 0).data(Qt::ToolTipRole).toString(), "Name (UID) of the fit.");
  // A fit's own row has text in the first column only, since type and value belong to its
  // parameters.
  EXPECT_FALSE(model->index(1, 1).data().isValid());
  const QModelIndex firstFit = model->index(0, 0);
  ASSERT_EQ(model->rowCount(firstFit), 2);
  EXPECT_EQ(model->index(1, 0, firstFit).data().toString(), "s");
  EXPECT_EQ(model->index(1, 1, firstFit).data().toString(), "static");
  EXPECT_EQ(model->index(1, 2, firstFit).data().toString(), "2");
  EXPECT_EQ(model->parent(model->index(1, 2, firstFit)), firstFit);
  // A parameter is a leaf. If it reported rows, a view would descend into it without end.
  EXPECT_EQ(model->rowCount(model->index(0, 0, model->index(1, 0))), 0);

  // Both actions say why there is no text and touch neither the clipboard nor the file.
  const std::string path = QDir::current().filePath("kept.csv").toStdString();
  {
    // The inner scope closes the stream, so the bytes are on disk before the file is read back.
    std::ofstream existing(path);
    existing << "kept bytes";
  }
  for (const char* button : { "btnCopyResultsToClipboard", "btnSaveToFile" })
  {
    SCOPED_TRACE(button);
    QApplication::clipboard()->setText("unchanged");
    Told told;
    // The box opens while the click is being handled, so its recorder has to be set up before. No
    // answer for a file dialog is prepared, because the refusal must come before a file is asked
    // for.
    RecordMessageBox(told);
    ClickButton(&widget, button);
    EXPECT_EQ(told.title, "Cannot export fit parameters!");
    EXPECT_EQ(told.text, "Missing implementation for multiple fits.");
    EXPECT_EQ(QApplication::clipboard()->text(), "unchanged");
    EXPECT_EQ(ReadFile(path), "kept bytes");
  }
}

TEST_F(FitParameterTable, SavedFileHoldsTheCopiedTextAndFailuresAreTold)
{
  // The comma in "a, b" becomes a space next to the one already there, which gives the two spaces
  // in "a  b" below.
  widget.setFits({ MakeFit("fit", "uid", { { "a, b", Type::Parameter, 1.5 }, { "c", Type::Derived, 2 } },
                           { { "s\nt", { 3 } } }) });
  widget.setPositionBookmarks(MakeBookmarks({ MakePoint(1, 1, 1), MakePoint(2, 2, 2) }));
  const std::string copied = Copied();
  const QString path = QDir::current().filePath("parameters.csv");
  AnswerFileDialog(path);
  ClickButton(&widget, "btnSaveToFile");
  EXPECT_EQ(ReadFile(path.toStdString()), copied);
  const auto records = ReadCsvWithPython(path.toStdString());
  // One header record and three parameters. A separator left in a name would show as an additional
  // record or as a record of another length.
  ASSERT_EQ(records.size(), 4u);
  for (const auto& record : records)
  {
    EXPECT_EQ(record.size(), records.front().size());
  }
  EXPECT_EQ(records[1][0], "a  b");
  EXPECT_EQ(records[3][0], "s t");

  Told told;
  AnswerFileDialog(QString());
  RecordMessageBox(told);
  ClickButton(&widget, "btnSaveToFile");
  EXPECT_EQ(told.title, "No file selected!");
  EXPECT_EQ(told.text, "Cannot export pixel dump. Please selected a file.");

  // Opening a file for writing does not create its folder, so this path fails even where the
  // current folder is writable.
  const QString missing = QDir::current().filePath("no such folder/parameters.csv");
  AnswerFileDialog(missing);
  RecordMessageBox(told);
  ClickButton(&widget, "btnSaveToFile");
  EXPECT_EQ(told.title, "Cannot create/open selected file!");
  EXPECT_EQ(told.text, "Cannot open or create the selected file. Export will be aborted. Selected file name: " + missing);
}
