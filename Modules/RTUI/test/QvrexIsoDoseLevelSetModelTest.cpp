/*
 * Exercises a Qt table model over a sorted set of iso-dose levels, first by direct calls and then
 * through a real table view with its delegates. Each row is one level, with columns for colour,
 * dose and two visibility flags. Edits go in through the model and are checked against the shared
 * set, the model's signals and its modified flag. Rows follow the dose order, so a dose edit can
 * move a level and later indexes must be built anew. The delegate tests compare grabbed pixels and
 * send mouse and key events, which needs a running QApplication and an exposed window.
 */
#include "QvrexDoseColorDelegate.h"
#include "QvrexDoseValueDelegate.h"
#include "QvrexDoseVisualStyleDelegate.h"
#include "QvrexIsoDoseLevelSetModel.h"
#include "vrexException.h"
#include "vrexIsoDoseTestColor.h"
#include "vrexPythonTestSupport.h"
#include "vrexViewTestSupport.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QPainter>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

namespace
{
  // Lies just above Qt::UserRole (256), so it cannot clash with Qt's own roles. The dose column
  // answers it with the current display mode. The number is repeated here as a literal and has to
  // agree with the one the model answers to.
  constexpr int ShowAbsoluteDoseRole = 257;

  using vrex::testing::MakeColor;

  // Levels at 20 % (red, iso line only), 50 % (green, colour wash only) and
  // 80 % (blue, both).
  vrex::IsoDoseLevelSet::Pointer MakeSet()
  {
    // The levels go in out of order on purpose: the tests address rows 0, 1 and 2 as 20, 50 and 80
    // %, which holds only because the set sorts by dose.
    const auto set = vrex::IsoDoseLevelSet::New();
    set->SetIsoDoseLevel(vrex::IsoDoseLevel::New(0.8, MakeColor(0, 0, 1), true, true));
    set->SetIsoDoseLevel(vrex::IsoDoseLevel::New(0.2, MakeColor(1, 0, 0), true, false));
    set->SetIsoDoseLevel(vrex::IsoDoseLevel::New(0.5, MakeColor(0, 1, 0), false, true));
    return set;
  }

  // Returns the relative doses in set order, which is also row order. Callers compare the list
  // exactly, so one check covers the values, the number of levels and their sorting.
  std::vector<double> DosesOf(const vrex::IsoDoseLevelSet* set)
  {
    std::vector<double> doses;
    for (std::size_t i = 0; i < set->Size(); ++i)
      doses.push_back(set->GetIsoDoseLevel(i)->GetDoseValue());
    return doses;
  }

  std::vector<std::pair<bool, bool>> FlagsOf(const vrex::IsoDoseLevelSet* set)
  {
    // Each pair is iso line first, colour wash second; the expected lists in the bulk visibility
    // test depend on that order.
    std::vector<std::pair<bool, bool>> flags;
    for (std::size_t i = 0; i < set->Size(); ++i)
      flags.emplace_back(set->GetIsoDoseLevel(i)->GetVisibleIsoLine(), set->GetIsoDoseLevel(i)->GetVisibleColorWash());
    return flags;
  }

  // Turns a throw into a comparable text, so that a call which does not throw fails the comparison
  // with "no exception". Only vrex::Exception is caught; anything else passes through and fails
  // the test in gtest.
  std::string ExceptionText(const std::function<void()>& action)
  {
    try
    {
      action();
    }
    catch (const vrex::Exception& e)
    {
      return e.GetDescription();
    }
    return "no exception";
  }
} // namespace

TEST(QvrexIsoDoseLevelSetModel, StaysConsistentThroughEveryChange)
{
  QvrexIsoDoseLevelSetModel model;
  // Listens to the model's signals and rechecks its structure after each one. In Fatal mode a
  // broken rule, such as a row count that changes without being announced, ends the process, so
  // the calls below test something even where no expectation follows them.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  const auto set = MakeSet();
  model.setIsoDoseLevelSet(set);
  model.addLevel();
  model.addLevel();
  EXPECT_EQ(model.rowCount(), 5);
  // From here on indexes are made afresh for each call, because a dose edit sorts the rows again
  // and an index kept from before could point at another level.
  EXPECT_TRUE(model.setData(model.index(0, 1), 95.0));
  EXPECT_TRUE(model.setData(model.index(1, 0), QColor(Qt::yellow)));
  EXPECT_TRUE(model.setData(model.index(2, 2), false));
  EXPECT_TRUE(model.setData(model.index(3, 3), false));
  model.switchVisibilityIsoLines(true);
  model.switchVisibilityColorWash(false);
  model.invertVisibilityIsoLines();
  model.invertVisibilityColorWash();
  model.swapVisibility();
  model.setShowAbsoluteDose(true);
  model.setReferenceDose(60);
  model.setVisibilityEditOnly(true);
  // Two deletions bring five rows down to three. The second passes an index in column 3, as only
  // the row decides which level goes.
  model.deleteLevel(model.index(4, 0));
  model.deleteLevel(model.index(0, 3));
  EXPECT_EQ(model.rowCount(), 3);
  model.setIsoDoseLevelSet(vrex::IsoDoseLevelSet::New());
  EXPECT_EQ(model.rowCount(), 0);
}

TEST(QvrexIsoDoseLevelSetModel, DataPerColumnAndRole)
{
  QvrexIsoDoseLevelSetModel model;
  model.setIsoDoseLevelSet(MakeSet());
  EXPECT_EQ(model.columnCount(), 4);
  // A flat table must report no children below a valid index; otherwise views and the model tester
  // would treat the cells as tree nodes.
  EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);
  EXPECT_EQ(model.columnCount(model.index(0, 0)), 0);

  struct Cell
  {
    int row, column, role;
    QVariant expected;
  };
  // Covers the normal answers as well as the empty ones: a colour has no display text, a dose has
  // no decoration, the custom role is not answered in a flag column, and row 3 lies past the three
  // levels. Plain string literals become QString inside the QVariant, so they compare equal to the
  // model's texts.
  const Cell cells[] = {
    {0, 0, Qt::EditRole, QColor(Qt::red)},
    {1, 0, Qt::DecorationRole, QColor(Qt::green)},
    {2, 0, Qt::ToolTipRole, "Color of the iso dose level."},
    {0, 0, Qt::DisplayRole, QVariant()},
    {0, 1, Qt::DisplayRole, "20 %"},
    {1, 1, Qt::EditRole, 50.0},
    {1, 1, Qt::ToolTipRole, "Minimum dose value of this level / Value of the iso line."},
    {1, 1, ShowAbsoluteDoseRole, false},
    {1, 1, Qt::DecorationRole, QVariant()},
    {0, 2, Qt::DisplayRole, true},
    {1, 2, Qt::EditRole, false},
    {2, 2, Qt::ToolTipRole, "Show isoline for this dose level."},
    {0, 3, Qt::DisplayRole, false},
    {1, 3, Qt::EditRole, true},
    {2, 3, Qt::ToolTipRole, "Show colorwash for this dose level."},
    {0, 2, ShowAbsoluteDoseRole, QVariant()},
    {3, 0, Qt::EditRole, QVariant()},
  };
  for (const Cell& c : cells)
  {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column << " role " << c.role);
    EXPECT_EQ(model.data(model.index(c.row, c.column), c.role), c.expected);
  }
  EXPECT_EQ(model.data(QModelIndex(), Qt::DisplayRole), QVariant());

  // With 70 Gy as reference the 50 % level reads 0.5 * 70 = 35. The edit role follows the display
  // mode too, so an editor starts with the same number the cell shows.
  model.setReferenceDose(70);
  model.setShowAbsoluteDose(true);
  EXPECT_EQ(model.data(model.index(1, 1), Qt::DisplayRole), "35 Gy");
  EXPECT_EQ(model.data(model.index(1, 1), Qt::EditRole), 35.0);
  EXPECT_EQ(model.data(model.index(1, 1), ShowAbsoluteDoseRole), true);

  struct Header
  {
    int section;
    Qt::Orientation orientation;
    int role;
    QVariant expected;
  };
  // Absolute doses are still switched on at this point, hence "Dose [Gy]"; the percent header is
  // checked after switching back. Section 4 is one past the last column.
  const Header headers[] = {
    {0, Qt::Horizontal, Qt::DisplayRole, "Color"},   {1, Qt::Horizontal, Qt::DisplayRole, "Dose [Gy]"},
    {2, Qt::Horizontal, Qt::DisplayRole, "IsoLines"}, {3, Qt::Horizontal, Qt::DisplayRole, "ColorWash"},
    {4, Qt::Horizontal, Qt::DisplayRole, QVariant()}, {1, Qt::Horizontal, Qt::ToolTipRole, QVariant()},
    {0, Qt::Vertical, Qt::DisplayRole, QVariant()},
  };
  for (const Header& h : headers)
    EXPECT_EQ(model.headerData(h.section, h.orientation, h.role), h.expected) << h.section;
  model.setShowAbsoluteDose(false);
  EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole), "Dose [%]");
}

TEST(QvrexIsoDoseLevelSetModel, DoseTextsAsPythonFormatsThem)
{
  // Has to equal the "37.3" handed to the script as text, or the Gy texts would be computed from
  // different reference doses.
  const double reference = 37.3;
  const std::vector<double> doses = {0.01 * 6, 1.0 / 3.0, 0.5, 1.23456789, 0.0000123456, 12.3456789, 0.0, 1e-9};
  std::ostringstream list;
  // Seventeen significant digits let a double survive the trip through text unchanged, so Python
  // formats exactly the values the model holds.
  list.precision(17);
  for (double dose : doses)
    list << dose << " ";
  const auto python = vrex::testing::RunPython(
    "import sys\n"
    "ref = float(sys.argv[1])\n"
    "for v in sys.argv[2].split():\n"
    "    d = float(v)\n"
    "    print('%g %%|%g Gy' % (d * 100.0, d * ref))\n",
    {"37.3", list.str()});
  ASSERT_EQ(python.exitCode, 0) << python.err;
  QStringList expected = QString::fromStdString(python.out).split('\n', Qt::SkipEmptyParts);
  // Stops here unless there is one output line per dose, since the loop below indexes this list by
  // the position of the dose.
  ASSERT_EQ(expected.size(), static_cast<int>(doses.size()));

  const auto set = vrex::IsoDoseLevelSet::New();
  for (double dose : doses)
    set->SetIsoDoseLevel(vrex::IsoDoseLevel::New(dose, MakeColor(0, 0, 0), true, true));
  QvrexIsoDoseLevelSetModel model;
  model.setIsoDoseLevelSet(set);
  model.setReferenceDose(reference);
  // The set sorts the doses, so look each text up by its level.
  for (int row = 0; row < model.rowCount(); ++row)
  {
    const double dose = set->GetIsoDoseLevel(static_cast<std::size_t>(row))->GetDoseValue();
    // Finds the dose by exact comparison, which relies on the set handing back the same double it
    // was given. The position is that of the input list, the order in which Python printed its
    // lines.
    const auto position = std::find(doses.begin(), doses.end(), dose) - doses.begin();
    const QStringList texts = expected[static_cast<int>(position)].split('|');
    model.setShowAbsoluteDose(false);
    EXPECT_EQ(model.data(model.index(row, 1)).toString(), texts[0]) << dose;
    model.setShowAbsoluteDose(true);
    EXPECT_EQ(model.data(model.index(row, 1)).toString(), texts[1]) << dose;
  }
}

TEST(QvrexIsoDoseLevelSetModel, Flags)
{
  QvrexIsoDoseLevelSetModel model;
  model.setIsoDoseLevelSet(MakeSet());
  const Qt::ItemFlags full = Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
  const Qt::ItemFlags view = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
  struct Case
  {
    bool visibilityOnly;
    Qt::ItemFlags columns[4];
  };
  for (const Case& c : {Case{false, {full, full, full, full}}, Case{true, {view, view, full, full}}})
  {
    model.setVisibilityEditOnly(c.visibilityOnly);
    EXPECT_EQ(model.getVisibilityEditOnly(), c.visibilityOnly);
    // Masking with the three flags under test leaves out others that a Qt model may add on its
    // own, such as the one for items without children.
    for (int row = 0; row < 3; ++row)
      for (int column = 0; column < 4; ++column)
        EXPECT_EQ(model.flags(model.index(row, column)) & full, c.columns[column])
          << "visibility only " << c.visibilityOnly << " row " << row << " column " << column;
    EXPECT_EQ(model.flags(QModelIndex()) & Qt::ItemIsEditable, Qt::ItemFlags());
  }
}

TEST(QvrexIsoDoseLevelSetModel, AddAndDeleteLevels)
{
  QvrexIsoDoseLevelSetModel model;
  EXPECT_EQ(model.rowCount(), 0);
  const auto set = vrex::IsoDoseLevelSet::New();
  model.setIsoDoseLevelSet(set);
  // The first level of an empty set starts at 1 %, black and with both flags on; the next lies one
  // percent higher. The model writes into the set it was given, so the caller's pointer sees the
  // new levels at once.
  model.addLevel();
  ASSERT_EQ(set->Size(), 1u);
  EXPECT_EQ(set->GetIsoDoseLevel(0)->GetDoseValue(), 0.01);
  EXPECT_EQ(set->GetIsoDoseLevel(0)->GetColor(), MakeColor(0, 0, 0));
  EXPECT_TRUE(set->GetIsoDoseLevel(0)->GetVisibleIsoLine());
  EXPECT_TRUE(set->GetIsoDoseLevel(0)->GetVisibleColorWash());
  model.addLevel();
  EXPECT_EQ(DosesOf(set), (std::vector<double>{0.01, 0.02}));
  EXPECT_EQ(model.data(model.index(1, 1)).toString(), "2 %");

  // Neither a row past the end nor an invalid index may delete anything.
  model.deleteLevel(model.index(5, 0));
  model.deleteLevel(QModelIndex());
  EXPECT_EQ(set->Size(), 2u);
  model.deleteLevel(model.index(0, 2));
  EXPECT_EQ(DosesOf(set), (std::vector<double>{0.02}));
}

TEST(QvrexIsoDoseLevelSetModel, EditingADosePastAnotherMovesItsRow)
{
  QvrexIsoDoseLevelSetModel model;
  const auto set = MakeSet();
  model.setIsoDoseLevelSet(set);
  // The spies are created after the set is assigned, so the reset caused by the assignment is not
  // counted.
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
  // 60 % is stored as 0.6 and passes the 50 % level, so the red level moves from row 0 to row 1
  // and takes its colour along.
  ASSERT_TRUE(model.setData(model.index(0, 1), 60.0));
  EXPECT_EQ(DosesOf(set), (std::vector<double>{0.5, 0.6, 0.8}));
  EXPECT_EQ(model.data(model.index(1, 0), Qt::EditRole), QColor(Qt::red));
  EXPECT_EQ(model.data(model.index(1, 1)).toString(), "60 %");
  EXPECT_EQ(resets.count(), 1);
  ASSERT_EQ(changes.count(), 1);
  // The change signal names the cell that was edited, not the row the level ends up in; listeners
  // learn of the new order from the reset.
  EXPECT_EQ(changes[0][0].toModelIndex(), model.index(0, 1));

  // In Gy of the reference dose when absolute doses are shown.
  model.setShowAbsoluteDose(true);
  // The reference dose is still at its default of 40 Gy, so 10 Gy is stored as 10 / 40 = 0.25 and
  // the blue level moves from the last row to the first.
  ASSERT_TRUE(model.setData(model.index(2, 1), 10.0));
  EXPECT_EQ(DosesOf(set), (std::vector<double>{0.25, 0.5, 0.6}));
  EXPECT_EQ(model.data(model.index(0, 0), Qt::EditRole), QColor(Qt::blue));
}

TEST(QvrexIsoDoseLevelSetModel, RefusesEditsThatWouldLoseALevelOrAreOfTheWrongKind)
{
  QvrexIsoDoseLevelSetModel model;
  const auto set = MakeSet();
  model.setIsoDoseLevelSet(set);
  // Six levels added one by one end at 0.060000000000000005.
  const auto stepped = vrex::IsoDoseLevelSet::New();
  QvrexIsoDoseLevelSetModel steppedModel;
  steppedModel.setIsoDoseLevelSet(stepped);
  for (int i = 0; i < 6; ++i)
    steppedModel.addLevel();
  // Makes sure that the summed dose really differs from 0.06. Were they equal, the case of typing
  // 6 % below would only test an exact match and not the tolerance.
  ASSERT_NE(stepped->GetIsoDoseLevel(5)->GetDoseValue(), 0.06);
  EXPECT_EQ(steppedModel.data(steppedModel.index(5, 1)).toString(), "6 %");

  struct Case
  {
    const char* what;
    QvrexIsoDoseLevelSetModel* model;
    QModelIndex index;
    QVariant value;
    int role;
  };
  QvrexIsoDoseLevelSetModel* m = &model;
  // The set holds one level per dose, so moving a level onto an occupied dose would lose one. The
  // near miss of 20 % plus 5e-8 is 5e-10 away as a fraction, inside the 1e-9 tolerance. Kinds
  // matter as well: QVariant would readily convert true to the number 1 or the text "yellow" to a
  // colour, yet such edits must fail. NaN needs its own case because it compares false with
  // everything, including a test for negative values.
  const Case cases[] = {
    {"onto the dose of another level", m, m->index(0, 1), 50.0, Qt::EditRole},
    {"onto another level within 1e-9", m, m->index(2, 1), 20.0 + 5e-8, Qt::EditRole},
    {"a typed 6 % onto the summed 6 %", &steppedModel, steppedModel.index(0, 1), 6.0, Qt::EditRole},
    {"display role", m, m->index(0, 1), 30.0, Qt::DisplayRole},
    {"invalid index", m, QModelIndex(), 30.0, Qt::EditRole},
    {"row beyond the set", m, m->index(3, 1), 30.0, Qt::EditRole},
    {"colour as text", m, m->index(0, 0), QString("yellow"), Qt::EditRole},
    {"colour as a number", m, m->index(0, 0), 3, Qt::EditRole},
    {"invalid colour", m, m->index(0, 0), QColor(), Qt::EditRole},
    {"dose as text", m, m->index(0, 1), QString("thirty"), Qt::EditRole},
    {"dose as a flag", m, m->index(0, 1), true, Qt::EditRole},
    {"no dose", m, m->index(0, 1), QVariant(), Qt::EditRole},
    {"negative dose", m, m->index(0, 1), -10.0, Qt::EditRole},
    {"dose not a number", m, m->index(0, 1), std::numeric_limits<double>::quiet_NaN(), Qt::EditRole},
    {"infinite dose", m, m->index(0, 1), std::numeric_limits<double>::infinity(), Qt::EditRole},
  };
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.model->setData(c.index, c.value, c.role));
  }
  // A refused edit must leave no trace: same doses and colour, no signal and no modified flag.
  EXPECT_EQ(DosesOf(set), (std::vector<double>{0.2, 0.5, 0.8}));
  EXPECT_EQ(set->GetIsoDoseLevel(0)->GetColor(), MakeColor(1, 0, 0));
  EXPECT_EQ(stepped->Size(), 6u);
  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(changes.count(), 0);
  EXPECT_FALSE(model.isModified());
  EXPECT_FALSE(steppedModel.setData(steppedModel.index(3, 1), 6.0));
  // Its own dose again, and a numeric text, are fine.
  EXPECT_TRUE(model.setData(model.index(1, 1), 50.0));
  EXPECT_TRUE(model.setData(model.index(1, 1), QString("45")));
  EXPECT_EQ(DosesOf(set), (std::vector<double>{0.2, 0.45, 0.8}));
}

TEST(QvrexIsoDoseLevelSetModel, BulkVisibility)
{
  QvrexIsoDoseLevelSetModel model;
  const auto set = MakeSet();
  model.setIsoDoseLevelSet(set);
  using Flags = std::vector<std::pair<bool, bool>>;
  ASSERT_EQ(FlagsOf(set), (Flags{{true, false}, {false, true}, {true, true}}));
  struct Step
  {
    const char* what;
    std::function<void()> operation;
    Flags expected;
  };
  // The steps build on each other, each starting from the flags the one before left behind, so
  // their order matters. Row 0, for example, goes from (on, off) to (off, on) by the swap, then to
  // (on, on) by inverting the iso lines and to (on, off) by inverting the colour wash.
  const Step steps[] = {
    {"swap", [&] { model.swapVisibility(); }, {{false, true}, {true, false}, {true, true}}},
    {"invert iso lines", [&] { model.invertVisibilityIsoLines(); }, {{true, true}, {false, false}, {false, true}}},
    {"invert colour wash", [&] { model.invertVisibilityColorWash(); }, {{true, false}, {false, true}, {false, false}}},
    {"iso lines on", [&] { model.switchVisibilityIsoLines(true); }, {{true, false}, {true, true}, {true, false}}},
    {"colour wash off", [&] { model.switchVisibilityColorWash(false); }, {{true, false}, {true, false}, {true, false}}},
    {"iso lines off", [&] { model.switchVisibilityIsoLines(false); }, {{false, false}, {false, false}, {false, false}}},
  };
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  int expectedResets = 0;
  for (const Step& step : steps)
  {
    SCOPED_TRACE(step.what);
    // Assigning the same set again clears the modified flag, so that the check below is about this
    // step alone. It also resets the model, which is why each step adds two resets: one here and
    // one from the operation.
    model.setIsoDoseLevelSet(set);
    step.operation();
    expectedResets += 2;
    EXPECT_EQ(FlagsOf(set), step.expected);
    EXPECT_EQ(DosesOf(set), (std::vector<double>{0.2, 0.5, 0.8}));
    EXPECT_TRUE(model.isModified());
    EXPECT_EQ(resets.count(), expectedResets);
  }
}

TEST(QvrexIsoDoseLevelSetModel, ReferenceDoseAndModifiedFlag)
{
  QvrexIsoDoseLevelSetModel model;
  EXPECT_EQ(model.getReferenceDose(), 40.0);
  EXPECT_FALSE(model.getShowAbsoluteDose());
  const auto set = MakeSet();
  model.setIsoDoseLevelSet(set);
  // NaN belongs with zero and the negative values, although a plain "less than or equal to 0"
  // comparison would let it through. A refused value leaves the old reference dose in place.
  for (const double refused : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()})
  {
    EXPECT_EQ(ExceptionText([&] { model.setReferenceDose(refused); }),
              "Error. Passed prescribed dose is negative or equals 0.");
    EXPECT_EQ(model.getReferenceDose(), 40.0);
  }

  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  model.setReferenceDose(50);
  EXPECT_EQ(resets.count(), 0); // relative display: nothing to refresh
  // Only a setting that really changes resets the model, so the second of two equal calls adds
  // nothing to the count.
  model.setShowAbsoluteDose(true);
  model.setShowAbsoluteDose(true);
  EXPECT_EQ(resets.count(), 1);
  model.setReferenceDose(60);
  model.setReferenceDose(60);
  EXPECT_EQ(resets.count(), 2);
  EXPECT_EQ(model.getReferenceDose(), 60.0);
  EXPECT_EQ(model.data(model.index(1, 1)).toString(), "30 Gy");
  model.setVisibilityEditOnly(true);
  model.setVisibilityEditOnly(true);
  EXPECT_EQ(resets.count(), 3);
  // A null set is ignored: the model keeps its three rows and sends no reset.
  model.setIsoDoseLevelSet(nullptr);
  EXPECT_EQ(model.rowCount(), 3);
  EXPECT_EQ(resets.count(), 3);
  // Display settings are no change of the set.
  EXPECT_FALSE(model.isModified());

  const std::pair<const char*, std::function<void()>> changes[] = {
    {"setData", [&] { model.setData(model.index(0, 2), false); }},
    {"addLevel", [&] { model.addLevel(); }},
    {"deleteLevel", [&] { model.deleteLevel(model.index(0, 0)); }},
    {"swapVisibility", [&] { model.swapVisibility(); }},
  };
  for (const auto& [what, change] : changes)
  {
    SCOPED_TRACE(what);
    // A fresh set for each change clears the modified flag and gives every operation the same
    // three levels. The edit restricted to visibility is still in force from above, which is why
    // the setData case uses a flag column.
    model.setIsoDoseLevelSet(MakeSet());
    EXPECT_FALSE(model.isModified());
    change();
    EXPECT_TRUE(model.isModified());
    // Switching the display resets the model, but must not clear a flag that an earlier edit has
    // set.
    model.setShowAbsoluteDose(!model.getShowAbsoluteDose());
    EXPECT_TRUE(model.isModified());
  }
  model.setIsoDoseLevelSet(set);
  EXPECT_FALSE(model.isModified());
}

namespace
{
  // A table as a dose view shows it: the three delegates on the model.
  struct TableFixture
  {
    // Builds the complete view before any test code runs. Four columns of 90 and three rows of 30
    // pixels fit into the window, so no cell is scrolled out of reach. Grid and selection are off
    // because they would colour pixels that the paint test compares.
    TableFixture()
      : set(MakeSet())
    {
      model.setIsoDoseLevelSet(set);
      view.setModel(&model);
      view.setItemDelegateForColumn(0, &colorDelegate);
      view.setItemDelegateForColumn(1, &valueDelegate);
      view.setItemDelegateForColumn(2, &styleDelegate);
      view.setItemDelegateForColumn(3, &styleDelegate);
      view.setShowGrid(false);
      view.setSelectionMode(QAbstractItemView::NoSelection);
      view.horizontalHeader()->setDefaultSectionSize(90);
      view.verticalHeader()->setDefaultSectionSize(30);
      view.resize(500, 200);
      view.show();
      // Clicks and grabs need a window that is really on screen. EXPECT is used since the ASSERT
      // macros return from the function, which a constructor does not allow.
      EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    // The centre of the cell in the view's own model (the model or a proxy).
    QPoint Centre(int row, int column) const
    {
      // The rectangle is in viewport coordinates, so the clicks have to be sent to the viewport
      // and not to the view itself.
      const QRect cell = view.visualRect(view.model()->index(row, column));
      EXPECT_TRUE(cell.isValid());
      return cell.center();
    }

    vrex::IsoDoseLevelSet::Pointer set;
    QvrexIsoDoseLevelSetModel model;
    QTableView view;
    QvrexDoseColorDelegate colorDelegate;
    QvrexDoseValueDelegate valueDelegate;
    QvrexDoseVisualStyleDelegate styleDelegate;
  };

  // A check box as the style draws it, on or off, in a pixmap of the cell's
  // size on the view's background, at the cell's centre.
  QImage ExpectedCheckBox(const QTableView& view, const QSize& cell, bool on)
  {
    QPixmap pixmap(cell);
    pixmap.fill(view.viewport()->palette().color(QPalette::Base));
    QStyleOptionButton option;
    option.state = QStyle::State_Enabled | (on ? QStyle::State_On : QStyle::State_Off);
    option.direction = QApplication::layoutDirection();
    const int width = view.style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, &view);
    const int height = view.style()->pixelMetric(QStyle::PM_IndicatorHeight, &option, &view);
    // Both halves are rounded down separately, and the delegate has to place its box on the same
    // pixel. For a cell 90 wide and an indicator of 13 this gives 45 - 6 = 39, whereas (90 - 13) /
    // 2 would give 38 and the images would differ.
    option.rect = QRect(cell.width() / 2 - width / 2, cell.height() / 2 - height / 2, width, height);
    QPainter painter(&pixmap);
    view.style()->drawControl(QStyle::CE_CheckBox, &option, &painter, &view);
    // The painter has to let go of the pixmap before it is read. The conversion brings the image
    // to the same format as the grabbed one, so that the two compare pixel by pixel.
    painter.end();
    return pixmap.toImage().convertToFormat(QImage::Format_RGB32);
  }
} // namespace

TEST(QvrexIsoDoseLevelSetDelegates, PaintColourFlagsAndDose)
{
  TableFixture f;
  const QImage shown = f.view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_FALSE(vrex::testing::SaveScreenshot(shown, "QvrexIsoDoseLevelSetDelegates").isEmpty());
  const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
  for (int row = 0; row < 3; ++row)
  {
    SCOPED_TRACE(row);
    const QRect colourCell = f.view.visualRect(f.model.index(row, 0));
    // The corners are sampled along with the centre to show that the colour fills the cell right
    // up to its edges.
    for (const QPoint& p : {colourCell.topLeft(), colourCell.center(), colourCell.bottomRight()})
      EXPECT_EQ(shown.pixelColor(p), colours[row]) << p.x() << "," << p.y();

    for (int column = 2; column < 4; ++column)
    {
      const QRect cell = f.view.visualRect(f.model.index(row, column));
      const bool on = f.model.data(f.model.index(row, column)).toBool();
      EXPECT_EQ(shown.copy(cell), ExpectedCheckBox(f.view, cell.size(), on)) << "column " << column;
      // Guards the comparison above: if the style drew both states alike, a wrongly painted flag
      // would go unnoticed.
      EXPECT_NE(ExpectedCheckBox(f.view, cell.size(), on), ExpectedCheckBox(f.view, cell.size(), !on));
    }

    // The dose text: ink ends about 5 pixels left of the right edge and is
    // centred vertically.
    const QRect doseCell = f.view.visualRect(f.model.index(row, 1));
    const QRgb background = f.view.viewport()->palette().color(QPalette::Base).rgb();
    // The box around the text starts inside out, with left at the right edge and top at the
    // bottom, and each pixel that is not background widens it. A cell without text leaves left
    // greater than right, which the assertion after the loop catches.
    int left = doseCell.right(), right = doseCell.left(), top = doseCell.bottom(), bottom = doseCell.top();
    for (int y = doseCell.top(); y <= doseCell.bottom(); ++y)
      for (int x = doseCell.left(); x <= doseCell.right(); ++x)
        if (shown.pixel(x, y) != background)
        {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    ASSERT_LT(left, right) << "no text";
    EXPECT_GE(doseCell.right() - right, 5);
    EXPECT_LE(doseCell.right() - right, 8);
    EXPECT_GT(left, doseCell.left() + 5);
    EXPECT_NEAR((top + bottom) / 2.0, doseCell.center().y(), 3.0);
  }
}

TEST(QvrexIsoDoseLevelSetDelegates, ClicksEditColourAndFlags)
{
  TableFixture f;
  // Set up before the click, because a modal dialog can hold up the click until someone closes it.
  vrex::testing::WhenModal<QColorDialog>([](QColorDialog* dialog) {
    dialog->setCurrentColor(QColor(255, 128, 0));
    dialog->accept();
  });
  QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, f.Centre(1, 0));
  ASSERT_TRUE(vrex::testing::SpinUntil([&] { return f.set->GetIsoDoseLevel(1)->GetColor().GetBlue() == 0.0f; }, 30000));
  // QColor components run from 0 to 255 and the level's from 0 to 1, so 128 arrives as about
  // 0.502.
  EXPECT_FLOAT_EQ(f.set->GetIsoDoseLevel(1)->GetColor().GetRed(), 1.0f);
  EXPECT_FLOAT_EQ(f.set->GetIsoDoseLevel(1)->GetColor().GetGreen(), 128.0f / 255.0f);

  QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, f.Centre(0, 2));
  EXPECT_FALSE(f.set->GetIsoDoseLevel(0)->GetVisibleIsoLine());
  QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, f.Centre(0, 3));
  EXPECT_TRUE(f.set->GetIsoDoseLevel(0)->GetVisibleColorWash());
  // Only the left button toggles a flag; the right click must leave the colour wash as the
  // previous click set it.
  QTest::mouseClick(f.view.viewport(), Qt::RightButton, {}, f.Centre(0, 3));
  EXPECT_TRUE(f.set->GetIsoDoseLevel(0)->GetVisibleColorWash());
  EXPECT_TRUE(f.model.isModified());
}

namespace
{
  // The model with the iso-line column read-only.
  class ReadOnlyIsoLines : public QIdentityProxyModel
  {
  public:
    // Takes away only the editable flag, while setData still passes through to the source model. A
    // delegate that wrote without asking the index for its flags would therefore change the set
    // and be caught.
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
      Qt::ItemFlags result = QIdentityProxyModel::flags(index);
      if (index.column() == 2)
        result &= ~Qt::ItemIsEditable;
      return result;
    }
  };
} // namespace

TEST(QvrexIsoDoseLevelSetDelegates, ClicksLeaveCellsThatAreNotEditable)
{
  TableFixture f;
  f.model.setVisibilityEditOnly(true);
  ReadOnlyIsoLines proxy;
  proxy.setSourceModel(&f.model);
  // The delegates are registered with the view, so they stay on their columns and now receive
  // indexes of the proxy. The colour column is read-only through the model's own setting, the
  // iso-line column through the proxy.
  f.view.setModel(&proxy);
  // A dialog that opens anyway is noted and closed, so that the click returns.
  bool dialogOpened = false;
  // Timers keep firing inside the event loop of a modal dialog, so this one can close a dialog
  // even while the click that opened it is still waiting.
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    if (auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget()))
    {
      dialogOpened = true;
      dialog->reject();
    }
  });
  watcher.start(50);
  QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, f.Centre(0, 0));
  QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, f.Centre(0, 2));
  // Gives the watcher several of its 50 ms rounds, so that a dialog opened from the event loop
  // after the click is noticed too.
  QTest::qWait(200);
  EXPECT_FALSE(dialogOpened);
  EXPECT_EQ(f.set->GetIsoDoseLevel(0)->GetColor(), MakeColor(1, 0, 0));
  EXPECT_TRUE(f.set->GetIsoDoseLevel(0)->GetVisibleIsoLine());
  EXPECT_FALSE(f.model.isModified());
  // The colour-wash column stays editable.
  QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, f.Centre(0, 3));
  EXPECT_TRUE(f.set->GetIsoDoseLevel(0)->GetVisibleColorWash());
}

TEST(QvrexIsoDoseLevelSetDelegates, DoseEditorInPercentAndGy)
{
  struct Case
  {
    bool absolute;
    const char* suffix;
    double step;
    double shown; // the editor's start value for row 0 (20 %, 8 Gy at 40 Gy)
    QString typed;
    std::vector<double> doses;
  };
  // Typing 65 in percent mode stores 0.65, and 36 Gy at the default 40 Gy stores 36 / 40 = 0.9.
  // Both carry the 20 % level past at least one other, so committing the editor also has to cope
  // with a row that moves.
  const Case cases[] = {
    {false, " %", 1.0, 20.0, "65", {0.5, 0.65, 0.8}},
    {true, " Gy", 0.5, 8.0, "36", {0.5, 0.8, 0.9}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.suffix);
    TableFixture f;
    f.model.setShowAbsoluteDose(c.absolute);
    f.view.edit(f.model.index(0, 1));
    QDoubleSpinBox* editor = nullptr;
    // The editor is found as a child of the viewport, where item views place their editors. The
    // assertion protects the lines below, which use the pointer.
    ASSERT_TRUE(vrex::testing::SpinUntil(
      [&] { return (editor = f.view.viewport()->findChild<QDoubleSpinBox*>()) != nullptr; }, 10000));
    EXPECT_EQ(editor->decimals(), 2);
    EXPECT_EQ(editor->minimum(), 0.0);
    EXPECT_EQ(editor->maximum(), 9999.0);
    EXPECT_EQ(editor->suffix(), c.suffix);
    EXPECT_EQ(editor->singleStep(), c.step);
    EXPECT_EQ(editor->value(), c.shown);
    editor->setFocus();
    // In a spin box this selects the number without its suffix, so the typed digits replace the
    // old value.
    editor->selectAll();
    QTest::keyClicks(editor, c.typed);
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits the editor from the event loop.
    EXPECT_TRUE(vrex::testing::SpinUntil([&] { return DosesOf(f.set) == c.doses; }, 10000));
    // Repeats the comparison so that a failure prints both lists; the wait above could only report
    // that it timed out.
    EXPECT_EQ(DosesOf(f.set), c.doses);
  }
}
