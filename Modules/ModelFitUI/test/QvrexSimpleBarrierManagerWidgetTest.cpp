// The constraint editor on the offscreen platform, driven through its table view, buttons and
// context menu, and its constraints together with the start-value editor's start in a real fit.

#include "ParameterFitBackgroundJob.h"
#include "QvrexInitialValuesManagerWidget.h"
#include "QvrexSimpleBarrierManagerWidget.h"
#include "QvrexSimpleBarrierModel.h"
#include "QvrexSimpleBarrierParametersDelegate.h"
#include "vrexFitJobRecorder.h"
#include "vrexItemViewTestSupport.h"
#include "vrexModelFitImageHelpers.h"
#include "vrexViewTestSupport.h"

#include <vrexLevenbergMarquardtModelFitFunctor.h>
#include <vrexLinearModelParameterizer.h>
#include <vrexModelFitConstants.h>
#include <vrexPixelBasedParameterFitImageGenerator.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include <limits>

namespace
{
  using namespace vrex::testing;
  using Names = vrex::ModelTraitsInterface::ParameterNamesType;
  using Checker = vrex::SimpleBarrierConstraintChecker;

  // Drives the editor through its cells and buttons and reads the outcome from the checker. The
  // checker is shared with the widget, so an edit in the table is visible there without any
  // further call.
  class ConstraintEditor : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      // The number editors read and write numbers in the C locale's form.
      QLocale::setDefault(QLocale::c());
      // A fixed window size keeps the number of visible rows small enough for the scroll test to
      // get a list longer than its view.
      widget.resize(400, 300);
      widget.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
      view = widget.findChild<QTableView*>("constraintsView");
      ASSERT_NE(view, nullptr);
      model = qobject_cast<QvrexSimpleBarrierModel*>(view->model());
      ASSERT_NE(model, nullptr);
      tester = std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::Warning);
      add = widget.findChild<QPushButton*>("btnAdd");
      del = widget.findChild<QPushButton*>("btnDel");
      ASSERT_TRUE(add && del);
      EXPECT_EQ(add->text(), "+");
      EXPECT_EQ(del->text(), "-");
      // The position of a name is its parameter index in the checker: slope is 0 and offset is 1.
      widget.setChecker(checker, Names{ "slope", "offset" });
    }

    /** Checks exactly the names in the row's list editor. */
    void CheckNames(int row, const QStringList& names)
    {
      auto* list = OpenEditor<QListWidget>(view, model->index(row, 0));
      ASSERT_NE(list, nullptr);
      EXPECT_EQ(list->size(), QSize(100, 100));
      // Every item gets a state, so names that were checked before and are not in the list are
      // cleared. An empty list therefore unchecks all of them.
      for (int i = 0; i < list->count(); ++i)
      {
        EXPECT_TRUE(list->item(i)->flags() & Qt::ItemIsUserCheckable);
        list->item(i)->setCheckState(names.contains(list->item(i)->text()) ? Qt::Checked : Qt::Unchecked);
      }
      CommitEditor(list);
    }

    void TypeNumber(int row, int column, const QString& text)
    {
      auto* editor = OpenEditor<QLineEdit>(view, model->index(row, column));
      ASSERT_NE(editor, nullptr);
      // Selecting the old text lets the typed digits replace it instead of joining it.
      editor->selectAll();
      QTest::keyClicks(editor, text);
      CommitEditor(editor);
    }

    // The checker is declared before the widget and the tester after it, so on teardown the tester
    // goes first and the test's reference to the checker outlasts the widget.
    const QtWarningsFail warningsFail;
    Checker::Pointer checker = Checker::New();
    QvrexSimpleBarrierManagerWidget widget;
    QTableView* view = nullptr;
    QvrexSimpleBarrierModel* model = nullptr;
    QPushButton* add = nullptr;
    QPushButton* del = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;
  };

  /** The columns of the painted text (darker than the background) in a white cell. */
  std::pair<int, int> PaintedTextColumns(const QAbstractItemModel& model, const QModelIndex& index, const QRect& cell,
                                         QImage* painted = nullptr)
  {
    // The image is 20 pixels wider than the cell, so text that runs past the cell's right edge
    // lands in the image and is found instead of being cut off.
    QImage image(cell.size() + QSize(20, 0), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      // The inner block ends the painter before the pixels are read and the image is copied.
      QPainter painter(&image);
      QStyleOptionViewItem option;
      option.rect = cell;
      option.palette.setColor(QPalette::Text, Qt::black);
      option.palette.setColor(QPalette::Base, Qt::white);
      // Enabled but not selected, so no highlight is drawn whose dark pixels could be taken for
      // text.
      option.state = QStyle::State_Enabled;
      QvrexSimpleBarrierParametersDelegate delegate;
      delegate.paint(&painter, option, index);
    }
    // The start values are the result for an empty cell: with no dark pixel the loop leaves right
    // at -1, which the callers use as the sign that nothing was painted. A pixel counts as text
    // below a grey of 128, so the faint edges of smoothed letters are left out.
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qGray(image.pixel(x, y)) < 128)
          left = std::min(left, x), right = std::max(right, x);
    if (painted != nullptr)
      *painted = image;
    Q_UNUSED(model);
    return { left, right };
  }
} // namespace

// Follows one constraint from its defaults through an edit of each column into the checker, then
// looks at how the name cell is painted.
TEST_F(ConstraintEditor, AddedConstraintIsEditedThroughItsCells)
{
  add->click();
  ASSERT_EQ(model->rowCount(), 1);
  // A new constraint starts as a lower barrier at 0 with width 0 on the first parameter. The name
  // cell answers three roles differently: the display role gives the joined text, the user role
  // the names in the constraint, and the edit role every name that can be chosen.
  EXPECT_EQ(model->index(0, 0).data().toString(), "slope");
  EXPECT_EQ(model->index(0, 0).data(Qt::UserRole).toStringList(), QStringList{ "slope" });
  EXPECT_EQ(model->index(0, 0).data(Qt::EditRole).toStringList(), (QStringList{ "slope", "offset" }));
  EXPECT_EQ(model->index(0, 1).data().toString(), "lower");
  EXPECT_EQ(model->index(0, 2).data().toDouble(), 0.0);
  EXPECT_EQ(model->index(0, 3).data().toDouble(), 0.0);
  const char* headers[] = { "Parameters", "Type", "Value", "Width" };
  for (int column = 0; column < 4; ++column)
  {
    EXPECT_EQ(model->headerData(column, Qt::Horizontal).toString(), headers[column]);
    EXPECT_FALSE(model->index(0, column).data(Qt::ToolTipRole).toString().isEmpty());
  }
  EXPECT_EQ(model->index(0, 3).data(Qt::ToolTipRole).toString(),
            "Width of the penalty zone before the barrier value. Must be >=0.0.");
  EXPECT_TRUE(model->isModified());

  CheckNames(0, { "slope", "offset" });
  EXPECT_EQ(model->index(0, 0).data().toString(), "slope, offset");
  EXPECT_EQ(model->index(0, 0).data(Qt::UserRole).toStringList(), (QStringList{ "slope", "offset" }));
  auto* type = OpenEditor<QComboBox>(view, model->index(0, 1));
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->itemText(0), "lower");
  EXPECT_EQ(type->itemText(1), "upper");
  type->setCurrentIndex(1);
  CommitEditor(type);
  TypeNumber(0, 2, "2.5");
  TypeNumber(0, 3, "0.5");
  ASSERT_EQ(checker->GetNumberOfConstraints(), 1u);
  const auto& constraint = checker->GetConstraint(0);
  // The checker stores indices, not names: slope and offset have become 0 and 1.
  EXPECT_EQ(constraint.parameters, (std::vector<unsigned int>{ 0, 1 }));
  EXPECT_EQ(constraint.barrier, 2.5);
  EXPECT_EQ(constraint.width, 0.5);
  EXPECT_TRUE(constraint.upperBarrier);
  EXPECT_EQ(model->index(0, 1).data().toString(), "upper");

  // The painted names: right-aligned, ending at least 5 pixels before the cell's right edge.
  const QRect cell(0, 0, 300, 24);
  // The cell is 300 pixels wide, so the text must start at column 150 or later and, with the right
  // edge at 299, end at 294 or earlier.
  const auto [left, right] = PaintedTextColumns(*model, model->index(0, 0), cell);
  ASSERT_GE(right, 0) << "nothing painted";
  EXPECT_GE(left, cell.width() / 2);
  EXPECT_LE(right, cell.right() - 5);
  // Without display data the cell says so: the same pixels as a cell showing "Invalid data".
  QStandardItemModel other(2, 1);
  other.setData(other.index(1, 0), QString("Invalid data"));
  QImage invalid;
  QImage reference;
  PaintedTextColumns(other, other.index(0, 0), cell, &invalid);
  PaintedTextColumns(other, other.index(1, 0), cell, &reference);
  EXPECT_EQ(invalid, reference);
  // Two blank pictures would be equal as well; this makes sure that something was painted.
  EXPECT_NE(PaintedTextColumns(other, other.index(0, 0), cell).second, -1);

  // Every name unchecked: an empty list and an empty cell.
  CheckNames(0, {});
  EXPECT_TRUE(checker->GetConstraint(0).parameters.empty());
  EXPECT_EQ(model->index(0, 0).data().toString(), "");
  EXPECT_TRUE(model->index(0, 0).data(Qt::UserRole).toStringList().isEmpty());
  EXPECT_EQ(PaintedTextColumns(*model, model->index(0, 0), cell).second, -1);
}

// Barrier values and widths keep every digit typed, and the cells show them unrounded.
TEST_F(ConstraintEditor, TypedBarriersAndWidthsKeepEveryDigit)
{
  // One constraint serves all cases, which switch between the value and the width column, so each
  // case also opens the editor on what an earlier one left there.
  add->click();
  const struct
  {
    int column;
    const char* typed;
    const char* shown;
  } rows[] = { { 2, "0.005", "0.005" }, { 3, "1e-6", "1e-06" }, { 2, "-0.000123456789", "-0.000123456789" },
               { 3, "2.5", "2.5" } };
  for (const auto& row : rows)
  {
    SCOPED_TRACE(row.typed);
    TypeNumber(0, row.column, row.typed);
    const auto& constraint = checker->GetConstraint(0);
    // The typed text is converted a second time by strtod, so the comparison can be exact.
    EXPECT_EQ(row.column == 2 ? constraint.barrier : constraint.width, std::strtod(row.typed, nullptr));
    EXPECT_EQ(qobject_cast<QStyledItemDelegate*>(view->itemDelegateForColumn(row.column))
                ->displayText(model->index(0, row.column).data(), QLocale::c()),
              row.shown);
  }
}

// Refused and accepted edits run against the same constraint one after the other. The accepted
// ones come last, so the refused ones all meet the values 0 and 0 that a new constraint has.
TEST_F(ConstraintEditor, RefusedEditsLeaveTheConstraintAlone)
{
  add->click();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  const struct
  {
    const char* name;
    int column;
    int role;
    QVariant value;
    bool accepted;
  } rows[] = {
    { "negative width", 3, Qt::EditRole, -0.5, false },
    { "NaN width", 3, Qt::EditRole, nan, false },
    { "infinite width", 3, Qt::EditRole, infinity, false },
    { "NaN barrier", 2, Qt::EditRole, nan, false },
    { "infinite barrier", 2, Qt::EditRole, -infinity, false },
    { "text barrier", 2, Qt::EditRole, "abc", false },
    { "display role", 2, Qt::DisplayRole, 1.0, false },
    { "width 0", 3, Qt::EditRole, 0.0, true },
    { "barrier -3", 2, Qt::EditRole, -3.0, true },
  };
  for (const auto& row : rows)
  {
    SCOPED_TRACE(row.name);
    // This has to be a copy: a reference would follow the edit, and the comparison below would
    // then hold whatever the edit did.
    const auto before = checker->GetConstraint(0);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    EXPECT_EQ(model->setData(model->index(0, row.column), row.value, row.role), row.accepted);
    // An accepted edit changes its row in place: no reset, which would scroll the list to its top.
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(changed.count(), row.accepted ? 1 : 0);
    if (row.accepted)
    {
      // The signal covers the whole row, from column 0 to column 3, and not just the edited cell.
      EXPECT_EQ(changed[0][0].toModelIndex(), model->index(0, 0));
      EXPECT_EQ(changed[0][1].toModelIndex(), model->index(0, 3));
    }
    if (!row.accepted)
    {
      EXPECT_EQ(checker->GetConstraint(0).width, before.width);
      EXPECT_EQ(checker->GetConstraint(0).barrier, before.barrier);
    }
  }
  EXPECT_EQ(checker->GetConstraint(0).barrier, -3.0);
  // Indices from this 3 x 5 table are valid in themselves but lie outside the one constraint
  // shown: (2, 1) by its row and (0, 4) by its column.
  QStandardItemModel larger(3, 5);
  EXPECT_FALSE(model->setData(larger.index(2, 1), 1));
  EXPECT_FALSE(model->setData(larger.index(0, 4), 1.0));
  EXPECT_FALSE(model->flags(larger.index(2, 1)) & Qt::ItemIsEditable);
}

// Editing, adding and deleting deep in a long list keep the list where the
// user scrolled it.
TEST_F(ConstraintEditor, EditsDeepInTheListKeepItsScrollPosition)
{
  // 40 rows do not fit into the fixture's window of 300 pixels, which gives the scroll bar a
  // range.
  for (int i = 0; i < 40; ++i)
    add->click();
  // The view works out its scroll range in the event loop, so the range is read only after the
  // pending events are handled.
  QApplication::processEvents();
  QScrollBar* bar = view->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0) << "the list must be longer than its view";
  view->scrollToBottom();
  QApplication::processEvents();
  const int bottom = bar->value();
  ASSERT_GT(bottom, 0);
  // With 40 constraints this is row 38, the last but one, which is in view when the list is
  // scrolled to its end.
  const int deep = model->rowCount() - 2;
  // The edits build on each other, and the deletion stands last because it moves the rows below
  // it: with row 33 gone, the edited row 38 becomes row 37.
  const struct
  {
    const char* what;
    std::function<void()> edit;
  } edits[] = {
    { "typed barrier", [&] { TypeNumber(deep, 2, "4.5"); } },
    { "typed width", [&] { TypeNumber(deep, 3, "0.25"); } },
    { "chosen names", [&] { CheckNames(deep, { "offset" }); } },
    { "set through the model", [&] { ASSERT_TRUE(model->setData(model->index(deep, 2), 6.0)); } },
    { "deleted row", [&] { model->deleteConstraint(model->index(deep - 5, 0)); } },
  };
  for (const auto& e : edits)
  {
    SCOPED_TRACE(e.what);
    view->scrollToBottom();
    QApplication::processEvents();
    const int before = bar->value();
    e.edit();
    QApplication::processEvents();
    // Deleting a row shortens the scroll range, so the old position may lie beyond the new end;
    // then the end is the right place. The check against 0 below catches a list that jumped to its
    // top.
    EXPECT_EQ(bar->value(), std::min(before, bar->maximum()));
    EXPECT_GT(bar->value(), 0);
  }
  // The edited constraint after the deletion, one row higher than before. Its barrier is 6,
  // because the edit through the model came after the typed 4.5, and its one parameter is index 1,
  // offset.
  const auto& constraint = checker->GetConstraint(static_cast<unsigned int>(deep - 1));
  EXPECT_EQ(constraint.barrier, 6.0);
  EXPECT_EQ(constraint.width, 0.25);
  EXPECT_EQ(constraint.parameters, Checker::ParameterIndexVectorType{ 1 });
}

TEST_F(ConstraintEditor, DeleteTakesTheCurrentRowOrTheTopRowShown)
{
  // Without constraints "-" does nothing.
  del->click();
  EXPECT_EQ(checker->GetNumberOfConstraints(), 0u);
  // The barrier values serve as labels that tell later which constraint is left.
  for (double barrier : { 1.0, 2.0, 3.0 })
  {
    add->click();
    ASSERT_TRUE(model->setData(model->index(model->rowCount() - 1, 2), barrier));
  }
  // Without a current index "-" deletes the top row shown.
  ASSERT_FALSE(view->currentIndex().isValid());
  // The three rows fit into the view, so the top row shown is row 0 with barrier 1. Barriers 2 and
  // 3 are left, and the deletion of current row 1 then takes 3.
  del->click();
  ASSERT_EQ(checker->GetNumberOfConstraints(), 2u);
  EXPECT_EQ(checker->GetConstraint(0).barrier, 2.0);
  view->setCurrentIndex(model->index(1, 2));
  del->click();
  ASSERT_EQ(checker->GetNumberOfConstraints(), 1u);
  EXPECT_EQ(checker->GetConstraint(0).barrier, 2.0);
}

TEST_F(ConstraintEditor, ContextMenuAddsAndDeletes)
{
  // Sets up the reply to the menu and must be called before the signal that opens it, since the
  // menu waits for an answer. The inner lambda captures by value because it runs after this one
  // has returned, when references to the arguments would be dangling.
  const auto answer = [](const char* choice, bool deleteEnabled) {
    WhenModal<QMenu>([choice, deleteEnabled](QMenu* menu) {
      const auto actions = menu->actions();
      ASSERT_EQ(actions.size(), 2);
      EXPECT_EQ(actions[0]->text(), "Add new constraint");
      EXPECT_EQ(actions[1]->text(), "Delete selected constraint");
      EXPECT_TRUE(actions[0]->isEnabled());
      EXPECT_EQ(actions[1]->isEnabled(), deleteEnabled);
      // The action is made active and then triggered with Return, which takes the same way through
      // the menu as a user at the keyboard.
      menu->setActiveAction(actions[QString(choice) == "add" ? 0 : 1]);
      QTest::keyClick(menu, Qt::Key_Return);
    });
  };
  answer("add", false);
  Q_EMIT view->customContextMenuRequested(QPoint(5, 5));
  ASSERT_EQ(checker->GetNumberOfConstraints(), 1u);
  // Delete is still disabled although a constraint now exists: it depends on a current row, and
  // adding does not set one.
  answer("add", false);
  Q_EMIT view->customContextMenuRequested(QPoint(5, 5));
  ASSERT_EQ(checker->GetNumberOfConstraints(), 2u);
  // Marks the second constraint, so that the end of the test can tell which one the deletion of
  // row 0 left over.
  ASSERT_TRUE(model->setData(model->index(1, 2), 7.0));
  view->setCurrentIndex(model->index(0, 0));
  answer("delete", true);
  Q_EMIT view->customContextMenuRequested(QPoint(5, 5));
  ASSERT_EQ(checker->GetNumberOfConstraints(), 1u);
  EXPECT_EQ(checker->GetConstraint(0).barrier, 7.0);
}

TEST_F(ConstraintEditor, TheSameCheckerKeepsTheStateAnotherOrNoneResetsIt)
{
  add->click();
  ASSERT_TRUE(model->isModified());
  QSignalSpy reset(model, &QAbstractItemModel::modelReset);
  // The checker is the one already shown, so the call changes nothing: the new name list is not
  // taken over either, and the cell still says slope.
  widget.setChecker(checker, Names{ "other" });
  EXPECT_TRUE(model->isModified());
  EXPECT_EQ(reset.count(), 0);
  EXPECT_EQ(model->index(0, 0).data().toString(), "slope");

  auto other = Checker::New();
  // The constraint is on parameter index 3, while the widget is given a single name, for index 0.
  other->SetUpperBarrier(3, 1.0);
  widget.setChecker(other, Names{ "a" });
  EXPECT_FALSE(model->isModified());
  ASSERT_EQ(model->rowCount(), 1);
  // Index 3 has no name: it is left out of the shown list.
  EXPECT_EQ(model->index(0, 0).data().toString(), "");
  widget.setChecker(nullptr, Names{});
  EXPECT_EQ(model->rowCount(), 0);
  // Without names nothing can be constrained.
  add->click();
  EXPECT_EQ(model->rowCount(), 0);
  EXPECT_FALSE(model->isModified());
  // The checker shown first still has its constraint: replacing it in the widget does not clear
  // it.
  EXPECT_EQ(checker->GetNumberOfConstraints(), 1u);
}

namespace
{
  const std::vector<double> BarrierSeconds = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 };
  // A line with slope 1 plus a small sine that no line can follow, so even the best fit keeps a
  // residual. For the voxel with x = 1 the line starts at 1 + 0.5 = 1.5.
  double Truth(const itk::Index<3>& i, double t) { return 1.0 + 0.5 * i[0] + 1.0 * t + 0.3 * std::sin(3.0 * t); }

  /** The fitted (slope, offset) of voxel 0 of the series with the editors' start and constraints. */
  std::pair<double, double> Fit(const vrex::Image* series, QvrexInitialValuesManagerWidget& starts,
                                const Checker* constraints)
  {
    auto parameterizer = vrex::LinearModelParameterizer::New();
    parameterizer->SetInitialParameterizationDelegate(starts.getInitialParametrizationDelegate());
    auto functor = vrex::LevenbergMarquardtModelFitFunctor::New();
    // A null checker gives the unconstrained fit that the last part of the test compares with.
    functor->SetConstraintChecker(constraints);
    auto generator = vrex::PixelBasedParameterFitImageGenerator::New();
    generator->SetModelParameterizer(parameterizer);
    generator->SetDynamicImage(series);
    generator->SetFitFunctor(functor);
    const auto info = vrex::modelFit::CreateFitInfoFromModelParameterizer(
      parameterizer, series, vrex::ModelFitConstants::FIT_TYPE_VALUE_PIXELBASED(), "constrained");
    auto* job = new ParameterFitBackgroundJob(generator, info, nullptr);
    FitJobRecorder recorder;
    // The function returns a value, so ASSERT macros cannot be used and failures are recorded with
    // EXPECT.
    EXPECT_TRUE(recorder.Attach(job));
    EXPECT_TRUE(RunOnPool(job, recorder));
    EXPECT_EQ(recorder.Texts("Error"), std::vector<QString>{});
    // The voxel with x = 1, the same one for which the test below computes its means.
    const itk::Index<3> voxel = { { 1, 0, 0 } };
    return { ToItk(generator->GetParameterImages().at("slope"))->GetPixel(voxel),
             ToItk(generator->GetParameterImages().at("offset"))->GetPixel(voxel) };
  }
} // namespace

// The data ask for a slope near 1 and the constraint demands at least 2, so the barrier decides
// the fitted slope and the offset has to adapt to it.
TEST_F(ConstraintEditor, BothEditorsFeedOneRealFit)
{
  const auto series = MakeSeries({ { 2, 1, 1 } }, BarrierSeconds, Truth, "series.nrrd");
  double meanX = 0.0;
  double meanY = 0.0;
  for (const double t : BarrierSeconds)
  {
    meanX += t / BarrierSeconds.size();
    // The signal is rounded to single precision before it is averaged, so the mean is that of
    // float samples. The mean of the times 0 to 9 is 4.5.
    meanY += static_cast<float>(Truth({ { 1, 0, 0 } }, t)) / BarrierSeconds.size();
  }
  const Names names = vrex::LinearModelParameterizer::New()->GetParameterNames();
  ASSERT_EQ(names, (Names{ "slope", "offset" }));
  widget.setChecker(checker, names);
  QvrexInitialValuesManagerWidget starts;
  vrex::ModelTraitsInterface::ParametersType start(2);
  // The slope starts at 3, on the allowed side of the lower barrier at 2, and the data pull it
  // down towards the barrier. The start comes from the other editor, so both take part in the fit.
  start[0] = 3.0;
  start[1] = 0.0;
  starts.setInitialValues(names, start);

  add->click();
  // A new constraint already is a lower barrier on the first name, slope, so only its value has to
  // be set.
  ASSERT_TRUE(model->setData(model->index(0, 2), 2.0));
  for (const double width : { 0.0, 0.5 })
  {
    SCOPED_TRACE(width);
    ASSERT_TRUE(model->setData(model->index(0, 3), width));
    const auto [slope, offset] = Fit(series, starts, checker);
    EXPECT_GE(slope, 2.0);
    // A penalty zone may hold the slope off the barrier by about its own width: the limit is 2.1
    // for width 0 and 2.6 for width 0.5.
    EXPECT_LT(slope, 2.0 + width + 0.1);
    // The offset is the least-squares offset for the slope the barrier left, at a hard barrier
    // (width 0) as in a penalty zone.
    EXPECT_NEAR(offset, meanY - slope * meanX, 1e-4);
  }
  // With the parameter list emptied in the list editor the constraint constrains nothing.
  CheckNames(0, {});
  ASSERT_TRUE(checker->GetConstraint(0).parameters.empty());
  const auto constrained = Fit(series, starts, checker);
  // The reference without any checker. Its slope close to 1 also shows that the slopes of 2 and
  // more above were the work of the barrier.
  const auto free = Fit(series, starts, nullptr);
  EXPECT_NEAR(constrained.first, free.first, 1e-6);
  EXPECT_NEAR(constrained.second, free.second, 1e-6);
  EXPECT_NEAR(free.first, 1.0, 0.1);
}
