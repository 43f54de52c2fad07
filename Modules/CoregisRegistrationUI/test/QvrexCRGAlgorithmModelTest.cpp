// The meta-property table model over a test algorithm with one parameter of
// every kind, watched by Qt's own model tester: what every cell shows, which
// cells are editable, which edits reach the algorithm and which are refused.
#include "QvrexCRGAlgorithmModel.h"

#include "QvrexParameterTestAlgorithm.h"

#include <crgMetaProperty.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>

namespace
{
  using vrex_test::ParameterTestAlgorithm;

  // Declaration order matters here: members are destroyed in reverse, so the spy and the tester go
  // before the model they watch, and the model before the test's pointer to the algorithm. The spy
  // exists before SetUp runs, so every test of this fixture starts with one reset already counted.
  struct QvrexCRGAlgorithmModelWithAlgorithm : ::testing::Test
  {
    ParameterTestAlgorithm::Pointer algorithm = ParameterTestAlgorithm::New();
    QvrexCRGAlgorithmModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    QSignalSpy resets{&model, &QAbstractItemModel::modelReset};

    // SetAlgorithm takes either an algorithm base or a property facet, and the test algorithm can
    // be passed as both. The cast picks the overload for the base.
    void SetUp() override { model.SetAlgorithm(static_cast<crg::algorithm::RegistrationAlgorithmBase*>(algorithm)); }

    // Searches the name column of the unsorted model. ADD_FAILURE is used because the ASSERT
    // macros return without a value and so cannot stand in a function returning int; after a miss
    // the test goes on with -1.
    int Row(const QString& name) const
    {
      for (int row = 0; row < model.rowCount(); ++row)
      {
        if (model.data(model.index(row, 0)).toString() == name)
        {
          return row;
        }
      }
      ADD_FAILURE() << "no row " << name.toStdString();
      return -1;
    }
    // Looks the row up on each call instead of keeping an index, because every accepted edit
    // resets the model and makes older indexes invalid.
    QModelIndex Value(const QString& name) const { return model.index(Row(name), 1); }
  };

  TEST_F(QvrexCRGAlgorithmModelWithAlgorithm, CellsShowEveryKindOfParameter)
  {
    // The type is listed apart from the value because QVariant's comparison may convert between
    // numeric types: an int of -3 equals a 64-bit -3, so equality alone would not notice a wrong
    // type.
    struct Case
    {
      const char* name;
      int displayType;
      QVariant display;
      bool editable;
    };
    // The type name is spelled differently by each compiler, so the expected text is built from
    // typeid at run time.
    const QString unsupported = QString("Error. Cannot offer MetaProperty because of unsupported type. Property name: "
                                        "Vector; type name: ") +
                                typeid(std::vector<int>).name();
    // Offset and Iterations hold values beyond 32 bits, so a detour through int would show. The
    // string literal in the Label row is split before its last letter because "e" is a hex digit
    // and would otherwise be read as part of the escape before it.
    const Case cases[] = {
      {"Flag", QMetaType::Bool, true, true},
      {"Count", QMetaType::Int, -3, true},
      {"Levels", QMetaType::UInt, 4u, true},
      {"Offset", QMetaType::LongLong, qlonglong(-5000000000LL), true},
      {"Iterations", QMetaType::ULongLong, qulonglong(10000000000ULL), true},
      {"Factor", QMetaType::Float, QVariant::fromValue(0.5f), true},
      {"Scale", QMetaType::Double, 1.25, true},
      {"Label", QMetaType::QString, QString::fromUtf8("Gr\xc3\xbc\xc3\x9f" "e"), true},
      {"Vector", QMetaType::QString, unsupported, false},
      {"ReadOnly", QMetaType::Int, 7, false},
      {"WriteOnly", QMetaType::QString, QString("value is not accessible"), false},
    };

    // The 11 names above plus Mismatch, checked at the end of this test, and Throwing, used by the
    // edit test, make up the 13 rows.
    ASSERT_EQ(model.rowCount(), 13);
    EXPECT_EQ(model.columnCount(), 2);
    for (const Case& c : cases)
    {
      SCOPED_TRACE(c.name);
      const QModelIndex value = Value(c.name);
      const QVariant display = model.data(value, Qt::DisplayRole);
      EXPECT_EQ(display.userType(), c.displayType);
      EXPECT_EQ(display, c.display);
      const QVariant edit = model.data(value, Qt::EditRole);
      // The edit role carries a value only where editing is possible, so it must agree with the
      // editable flag checked below. A read-only cell still shows its display value and stays
      // enabled.
      EXPECT_EQ(edit.isValid(), c.editable);
      if (c.editable)
      {
        EXPECT_EQ(edit, display);
      }
      EXPECT_EQ(bool(model.flags(value) & Qt::ItemIsEditable), c.editable);
      EXPECT_TRUE(model.flags(value) & Qt::ItemIsEnabled);

      const QModelIndex name = model.index(value.row(), 0);
      EXPECT_FALSE(model.flags(name) & Qt::ItemIsEditable);
      EXPECT_FALSE(model.data(name, Qt::EditRole).isValid());
      // The roles come from different enum constants that are turned into int for a common list.
      // Each must give an invalid variant, so that the view falls back to its own defaults.
      for (int role : {int(Qt::ToolTipRole), int(Qt::CheckStateRole), int(Qt::DecorationRole)})
      {
        EXPECT_FALSE(model.data(value, role).isValid());
      }
    }

    // A value of another type than its description: the facet's exception text is shown.
    const QModelIndex mismatch = Value("Mismatch");
    // Only the start of the text and the facet's message are compared, which leaves room for
    // whatever the exception puts around them. The error is shown in the cell and does not leave
    // data().
    const QString text = model.data(mismatch, Qt::DisplayRole).toString();
    EXPECT_TRUE(text.startsWith("Exception: ")) << text.toStdString();
    EXPECT_TRUE(text.contains("Property value type differs from specified type in the property info.")) << text.toStdString();
    EXPECT_FALSE(model.data(mismatch, Qt::EditRole).isValid());
    EXPECT_FALSE(model.flags(mismatch) & Qt::ItemIsEditable);
  }

  TEST_F(QvrexCRGAlgorithmModelWithAlgorithm, HeadersRowsOrderAndChildren)
  {
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Property");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Value");
    // Section 2 lies just past the two columns, and the vertical header has no texts of its own;
    // both answer with an invalid variant.
    EXPECT_FALSE(model.headerData(2, Qt::Horizontal, Qt::DisplayRole).isValid());
    EXPECT_FALSE(model.headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
    EXPECT_FALSE(model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());

    const auto infos = algorithm->getPropertyInfos();
    ASSERT_EQ(model.rowCount(), static_cast<int>(infos.size()));
    for (int row = 0; row < model.rowCount(); ++row)
    {
      EXPECT_EQ(model.data(model.index(row, 0)).toString().toStdString(), infos[row]->getName());
      // A table is flat: for a valid parent the counts must be 0, or views and the model tester
      // would take every cell for the root of another table.
      EXPECT_EQ(model.rowCount(model.index(row, 0)), 0);
      EXPECT_EQ(model.columnCount(model.index(row, 1)), 0);
    }
  }

  // The cases run in order on one algorithm, so each starts from what the earlier ones left. After
  // " -7 " is accepted, the refused entries for Count must still show -7. Moving a line changes
  // what the following ones have to expect.
  TEST_F(QvrexCRGAlgorithmModelWithAlgorithm, EditsReachTheAlgorithmOrAreRefused)
  {
    struct Case
    {
      const char* name;
      QVariant input;
      bool accepted;
      QVariant shownAfter; // the display value after the edit
    };
    // Many inputs sit at the edge of a type. For Count, "2147483648" is one above the largest int
    // and is refused, while -2147483648 is the smallest and is taken; 2.5 would lose its fraction,
    // 3.0 becomes 3. For Levels, "4294967295" fits and "4294967296" does not. For Factor, "1e39"
    // exceeds the largest float, about 3.4e38.
    const Case cases[] = {
      {"Flag", false, true, false},
      {"Flag", "true", true, true},
      {"Flag", "abc", false, true},
      {"Flag", 2, false, true},
      {"Count", "42", true, 42},
      {"Count", " -7 ", true, -7},
      {"Count", "abc", false, -7},
      {"Count", "", false, -7},
      {"Count", "2147483648", false, -7},
      {"Count", qlonglong(-2147483648LL), true, std::numeric_limits<int>::min()},
      {"Count", 2.5, false, std::numeric_limits<int>::min()},
      {"Count", 3.0, true, 3},
      {"Levels", -1, false, 4u},
      {"Levels", "-1", false, 4u},
      {"Levels", "4294967295", true, 4294967295u},
      {"Levels", "4294967296", false, 4294967295u},
      {"Offset", "-9223372036854775808", true, qlonglong(std::numeric_limits<qlonglong>::min())},
      {"Offset", "9223372036854775808", false, qlonglong(std::numeric_limits<qlonglong>::min())},
      {"Offset", qlonglong(12), true, qlonglong(12)},
      {"Iterations", "18446744073709551615", true, qulonglong(std::numeric_limits<qulonglong>::max())},
      {"Iterations", "-1", false, qulonglong(std::numeric_limits<qulonglong>::max())},
      {"Iterations", 250, true, qulonglong(250)},
      {"Factor", "0.25", true, QVariant::fromValue(0.25f)},
      {"Factor", "1e39", false, QVariant::fromValue(0.25f)},
      {"Factor", "nan", false, QVariant::fromValue(0.25f)},
      {"Factor", 2.0, true, QVariant::fromValue(2.0f)},
      {"Scale", "2.5", true, 2.5},
      {"Scale", "x1", false, 2.5},
      {"Scale", 2.75, true, 2.75},
      {"Scale", QVariantList{1}, false, 2.75},
      {"Label", QString::fromUtf8("\xc3\x9cn\xc3\xaf" "c\xc3\xb6" "de \xe2\x9c\x93"), true,
       QString::fromUtf8("\xc3\x9cn\xc3\xaf" "c\xc3\xb6" "de \xe2\x9c\x93")},
      {"Label", 12, true, QString("12")},
      {"ReadOnly", 8, false, 7},
      {"Throwing", 2.0, false, 1.0},
    };

    for (const Case& c : cases)
    {
      SCOPED_TRACE(std::string(c.name) + " <- " + c.input.toString().toStdString());
      // Both counters are read before each case, so the checks are on the difference this one edit
      // makes: one reset if it is accepted, none if it is refused.
      const int resetsBefore = resets.count();
      const int callsBefore = algorithm->setCalls;
      EXPECT_EQ(model.setData(Value(c.name), c.input, Qt::EditRole), c.accepted);
      EXPECT_EQ(resets.count(), resetsBefore + (c.accepted ? 1 : 0));
      const QVariant shown = model.data(Value(c.name), Qt::DisplayRole);
      // A text such as "42" must come back as the parameter's own type and not as the string that
      // was typed, hence the check on the type before the one on the value.
      EXPECT_EQ(shown.userType(), c.shownAfter.userType());
      EXPECT_EQ(shown, c.shownAfter);
      // Values that are no number of the type never reach the algorithm.
      if (!c.accepted && std::string(c.name) != "ReadOnly" && std::string(c.name) != "Throwing")
      {
        // ReadOnly and Throwing are exempt because their inputs, 8 and 2.0, are proper numbers; a
        // refusal there need not come before the call to the algorithm.
        EXPECT_EQ(algorithm->setCalls, callsBefore);
      }
    }

    // Read from the algorithm itself and not through the model, to show that the last accepted
    // edits arrived there in the algorithm's own types.
    EXPECT_EQ(algorithm->Get<std::string>("Label"), "12");
    EXPECT_EQ(algorithm->Get<unsigned long>("Iterations"), 250ul);
  }

  TEST_F(QvrexCRGAlgorithmModelWithAlgorithm, NonAsciiTextSurvivesUnchanged)
  {
    // The bytes mix UTF-8 sequences of two, three and four bytes. The last kind needs a surrogate
    // pair in a QString, so a conversion through a local 8-bit encoding or one that cuts pairs
    // apart would change the result.
    const std::string bytes = "\xe6\x97\xa5\xe6\x9c\xac Gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x99\x82";
    ASSERT_TRUE(model.setData(Value("Label"), QString::fromUtf8(bytes.c_str()), Qt::EditRole));
    EXPECT_EQ(algorithm->Get<std::string>("Label"), bytes);
    EXPECT_EQ(model.data(Value("Label"), Qt::EditRole).toString().toUtf8().toStdString(), bytes);
  }

  TEST_F(QvrexCRGAlgorithmModelWithAlgorithm, OnlyTheValueColumnWithTheEditRoleIsSet)
  {
    // One counter value serves all three refusals: the name column, a role other than edit, and an
    // invalid index must each be turned away before the algorithm is called.
    const int calls = algorithm->setCalls;
    EXPECT_FALSE(model.setData(model.index(Row("Count"), 0), 5, Qt::EditRole));
    EXPECT_FALSE(model.setData(Value("Count"), 5, Qt::DisplayRole));
    EXPECT_FALSE(model.setData(QModelIndex(), 5, Qt::EditRole));
    EXPECT_EQ(algorithm->setCalls, calls);
    EXPECT_EQ(resets.count(), 1) << "only the SetAlgorithm of the fixture";
    EXPECT_EQ(model.data(Value("Count")), -3);
  }

  TEST_F(QvrexCRGAlgorithmModelWithAlgorithm, AcceptedEditRereadsAllRows)
  {
    // The algorithm changes without the model being told. The row count stays at 13 until the
    // accepted edit of another parameter makes the model read the list again, after which it is
    // 14.
    algorithm->withExtra = true;
    ASSERT_EQ(model.rowCount(), 13) << "the list is a cache";
    ASSERT_TRUE(model.setData(Value("Scale"), 4.0, Qt::EditRole));
    EXPECT_EQ(model.rowCount(), 14);
    EXPECT_EQ(model.data(Value("Extra")), 11);
  }

  // While the algorithm runs elsewhere, the table neither reads nor writes it.
  TEST_F(QvrexCRGAlgorithmModelWithAlgorithm, FrozenTableShowsTheValuesOfTheFreezeAndLeavesTheAlgorithmAlone)
  {
    // Display and edit value of every row are copied before the freeze, as the reference for what
    // the frozen table has to go on showing.
    std::vector<std::pair<QVariant, QVariant>> before;
    for (int row = 0; row < model.rowCount(); ++row)
    {
      before.emplace_back(model.data(model.index(row, 1), Qt::DisplayRole), model.data(model.index(row, 1), Qt::EditRole));
    }
    model.SetFrozen(true);
    EXPECT_TRUE(model.IsFrozen());
    // Changes the algorithm directly, past the model: Count goes from -3 to 42. The frozen table
    // must still show -3, which proves that it answers from stored values.
    ASSERT_TRUE(algorithm->setProperty("Count", crg::core::MetaProperty<int>::New(42)));
    // The counters are read after the direct write above, so only calls made by the model from
    // here on could change them.
    const int reads = algorithm->getCalls;
    const int writes = algorithm->setCalls;

    ASSERT_EQ(model.rowCount(), static_cast<int>(before.size()));
    for (int row = 0; row < model.rowCount(); ++row)
    {
      const QModelIndex value = model.index(row, 1);
      SCOPED_TRACE(model.data(model.index(row, 0)).toString().toStdString());
      EXPECT_EQ(model.data(value, Qt::DisplayRole), before[row].first);
      EXPECT_EQ(model.data(value, Qt::EditRole), before[row].second);
      EXPECT_FALSE(model.flags(value) & Qt::ItemIsEditable);
      // Refused for every row, also for those that accept a 1 when the table is not frozen.
      EXPECT_FALSE(model.setData(value, 1, Qt::EditRole));
    }
    EXPECT_EQ(algorithm->getCalls, reads);
    EXPECT_EQ(algorithm->setCalls, writes);
    EXPECT_EQ(resets.count(), 1) << "only the SetAlgorithm of the fixture";

    // Thawed, every row is read anew.
    model.SetFrozen(false);
    EXPECT_FALSE(model.IsFrozen());
    // The fixture's SetAlgorithm gave the first reset and thawing gives the second. Freezing gave
    // none, as the shown values did not change.
    EXPECT_EQ(resets.count(), 2);
    EXPECT_EQ(model.data(Value("Count")), 42);
    EXPECT_TRUE(model.flags(Value("Count")) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.setData(Value("Count"), 5, Qt::EditRole));

    // Another algorithm is shown as it is.
    model.SetFrozen(true);
    ParameterTestAlgorithm::Pointer other = ParameterTestAlgorithm::New();
    // Setting another algorithm ends the freeze by itself, without SetFrozen(false), because the
    // stored values belong to the former one.
    model.SetAlgorithm(static_cast<crg::algorithm::RegistrationAlgorithmBase*>(other));
    EXPECT_FALSE(model.IsFrozen());
    EXPECT_TRUE(model.setData(Value("Count"), 6, Qt::EditRole));
  }

  TEST(QvrexCRGAlgorithmModel, NoAlgorithmOrNoFacetGivesAnEmptyTable)
  {
    QvrexCRGAlgorithmModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Property");

    // A bare nullptr would fit both pointer overloads of SetAlgorithm, so the cast names the one
    // meant. The other is tested with null further down.
    model.SetAlgorithm(static_cast<crg::algorithm::RegistrationAlgorithmBase*>(nullptr));
    EXPECT_EQ(model.rowCount(), 0);
    vrex_test::PlainTestAlgorithm::Pointer plain = vrex_test::PlainTestAlgorithm::New();
    model.SetAlgorithm(plain.GetPointer());
    EXPECT_EQ(model.rowCount(), 0);

    ParameterTestAlgorithm::Pointer algorithm = ParameterTestAlgorithm::New();
    model.SetAlgorithm(static_cast<crg::algorithm::RegistrationAlgorithmBase*>(algorithm));
    EXPECT_EQ(model.rowCount(), 13);
    // Null through the facet overload has to clear a filled table, here from 13 rows to 0, and not
    // just leave an empty one empty.
    model.SetAlgorithm(static_cast<crg::algorithm::facet::MetaPropertyAlgorithmInterface*>(nullptr));
    EXPECT_EQ(model.rowCount(), 0);
    // With no rows there is no cell to address, and the edit is refused without an algorithm to
    // ask.
    EXPECT_FALSE(model.setData(model.index(0, 1), 1, Qt::EditRole));
  }
}
