// The algorithm list model over the records of a real library scan and over
// hand-made records, watched by Qt's own model tester.
#include "QvrexAlgorithmListModel.h"

#include "QvrexProfileTestSupport.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QSortFilterProxyModel>

#include <gtest/gtest.h>

#include <set>

namespace
{
  using crg::deployment::DLLInfo;

  // Namespace, version and build tag are fixed, so records differ by name and profile; the tests
  // below expect exactly "test.ns" and "1.2".
  DLLInfo::Pointer makeRecord(const std::string& name, const std::string& profile)
  {
    auto uid = crg::algorithm::UID::New("test.ns", name, "1.2", "b7");
    return DLLInfo::New(uid, "/libs/crgx-0-14_" + name + ".so", profile);
  }

  // Reads a cell as the user sees it. An invalid QVariant also turns into an empty string, so this
  // helper cannot tell a missing value from an empty one.
  QString text(const QAbstractItemModel& model, int row, int column, const QModelIndex& parent = QModelIndex())
  {
    return model.data(model.index(row, column, parent), Qt::DisplayRole).toString();
  }

  TEST(QvrexAlgorithmListModel, ScannedLibrariesShowUIDAndKeywords)
  {
    const auto records = vrex_test::ScanBuildLibraries();
    // An assertion rather than an expectation, because the loops below index records by model row.
    ASSERT_EQ(records.size(), 9u);

    QvrexAlgorithmListModel model;
    // Attached before the model is filled, so it also follows the reset. In Fatal mode a broken
    // model rule aborts the whole test program.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.SetAlgorithms(records);
    EXPECT_EQ(resets.count(), 1);
    ASSERT_EQ(model.rowCount(), 9);

    std::set<std::string> names;
    // Model rows are expected in the order of the records passed in, which lets row index both.
    for (int row = 0; row < model.rowCount(); ++row)
    {
      const crg::algorithm::UID* uid = records[row]->getAlgorithmUID();
      SCOPED_TRACE(uid->getName());
      names.insert(uid->getName());
      EXPECT_EQ(text(model, row, 0).toStdString(), uid->getName());
      EXPECT_EQ(text(model, row, 1).toStdString(), uid->getNamespace());
      EXPECT_EQ(text(model, row, 2).toStdString(), uid->getVersion());

      // The expected keywords come from a separate reading of the profile with Qt, not from the
      // model's own parsing.
      const auto profile = vrex_test::ReadProfileWithQt(records[row]->getAlgorithmProfileStr());
      ASSERT_TRUE(profile.parsed);
      // With no keywords both sides of the next comparison could be empty and match without
      // proving anything.
      ASSERT_FALSE(profile.Keywords().empty());
      EXPECT_EQ(text(model, row, 3).toStdString(), vrex_test::Join(profile.Keywords(), "; "));
    }
    // The set drops duplicates, so a library reported twice would leave fewer than nine names.
    EXPECT_EQ(names.size(), 9u) << "every library delivers its own algorithm";

    // Behind a sorting proxy the user role leads from a visible row back to its record.
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.sort(0, Qt::DescendingOrder);
    ASSERT_EQ(proxy.rowCount(), 9);
    QString previous;
    for (int row = 0; row < proxy.rowCount(); ++row)
    {
      const QString shown = text(proxy, row, 0);
      if (row > 0)
      {
        // Descending order allows equal neighbours, hence greater-or-equal.
        EXPECT_GE(previous, shown);
      }
      previous = shown;
      for (int column = 0; column < 4; ++column)
      {
        const QVariant position = proxy.data(proxy.index(row, column), Qt::UserRole);
        // The type is checked first because toInt turns an invalid variant into 0, which would
        // pass for the first record.
        ASSERT_EQ(position.userType(), QMetaType::Int);
        EXPECT_EQ(records.at(position.toInt())->getAlgorithmUID()->getName(), shown.toStdString());
      }
    }

    // Clearing must be a second full reset; the proxy learns of it through the model's signals and
    // empties as well.
    model.SetAlgorithms({});
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(proxy.rowCount(), 0);
    EXPECT_EQ(resets.count(), 2);
  }

  TEST(QvrexAlgorithmListModel, FreshModelAndHeaders)
  {
    QvrexAlgorithmListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 4);

    // Titles exist for the horizontal display role alone; the tooltip role and vertical headers
    // must give invalid variants.
    const QStringList headers{"Name", "Namespace", "Version", "Keywords"};
    for (int section = 0; section < headers.size(); ++section)
    {
      EXPECT_EQ(model.headerData(section, Qt::Horizontal, Qt::DisplayRole).toString(), headers[section]);
      EXPECT_FALSE(model.headerData(section, Qt::Horizontal, Qt::ToolTipRole).isValid());
      EXPECT_FALSE(model.headerData(section, Qt::Vertical, Qt::DisplayRole).isValid());
    }
    // The sections just past either end, 4 and -1, must be refused.
    EXPECT_FALSE(model.headerData(4, Qt::Horizontal, Qt::DisplayRole).isValid());
    EXPECT_FALSE(model.headerData(-1, Qt::Horizontal, Qt::DisplayRole).isValid());
  }

  TEST(QvrexAlgorithmListModel, KeywordsUserRoleAndChildren)
  {
    struct Case
    {
      const char* name;
      const char* profile;
      const char* keywords;
    };
    // The unparsable case holds one complete keyword but lacks closing tags, and still has to give
    // an empty cell. In the UTF-8 case the letter after the escape is not a hex digit, so it is
    // not swallowed by it.
    const Case cases[] = {
      {"two", "<Profile><Keywords><Keyword>A</Keyword><Keyword>B</Keyword></Keywords></Profile>", "A; B"},
      {"none", "<Profile><Description>d</Description></Profile>", ""},
      {"unparsable", "<Profile><Keywords><Keyword>A</Keyword>", ""},
      {"utf8", "<Profile><Keywords><Keyword>K\xc3\xa4se</Keyword></Keywords></Profile>", "K\xc3\xa4se"},
    };

    QvrexAlgorithmListModel::AlgorithmListType records;
    for (const Case& c : cases)
    {
      // Records are added in case order, so cases[row] describes model row number row.
      records.push_back(makeRecord(c.name, c.profile));
    }
    QvrexAlgorithmListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.SetAlgorithms(records);

    for (int row = 0; row < model.rowCount(); ++row)
    {
      SCOPED_TRACE(cases[row].name);
      EXPECT_EQ(text(model, row, 0), QString::fromUtf8(cases[row].name));
      EXPECT_EQ(text(model, row, 1), "test.ns");
      EXPECT_EQ(text(model, row, 2), "1.2");
      EXPECT_EQ(text(model, row, 3), QString::fromUtf8(cases[row].keywords));
      for (int column = 0; column < 4; ++column)
      {
        const QModelIndex index = model.index(row, column);
        // The user role gives the record's position from whichever column is asked, so a view may
        // use any cell of the row.
        EXPECT_EQ(model.data(index, Qt::UserRole), QVariant(row));
        EXPECT_FALSE(model.data(index, Qt::EditRole).isValid());
        EXPECT_FALSE(model.data(index, Qt::ToolTipRole).isValid());
        EXPECT_FALSE(model.flags(index) & Qt::ItemIsEditable);
        EXPECT_TRUE(model.flags(index) & Qt::ItemIsSelectable);
        // The list is flat: a valid cell must report neither child rows nor child columns.
        EXPECT_EQ(model.rowCount(index), 0);
        EXPECT_EQ(model.columnCount(index), 0);
      }
    }
    EXPECT_FALSE(model.data(QModelIndex(), Qt::UserRole).isValid());
    // Four records fill rows 0 to 3, so row 4 is the first one out of range.
    EXPECT_FALSE(model.index(4, 0).isValid());
  }
}
