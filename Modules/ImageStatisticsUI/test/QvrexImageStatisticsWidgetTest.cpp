// The statistics table panel and its text export: the form, the enabled
// states, the clipboard text of real statistics (mricron-data's Colin27 head
// under the AAL atlas, against numpy through Debian's python3 and read back
// with Python's csv module), and the converter's rules.

#include "QvrexImageStatisticsTreeModel.h"
#include "QvrexImageStatisticsWidget.h"
#include "QvrexStatisticsModelToStringConverter.h"
#include "vrexStatisticsTestImages.h"
#include "vrexStatisticsUITestData.h"

#include <vrexPythonTestSupport.h>
#include <vrexViewTestSupport.h>

#include <vrexArbitraryTimeGeometry.h>
#include <vrexImageStatisticsConstants.h>
#include <vrexImageStatisticsContainerManager.h>
#include <vrexStandaloneDataStorage.h>
#include <vrexStatisticsToImageRelationRule.h>
#include <vrexStatisticsToMaskRelationRule.h>

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QTreeView>

#include <cmath>
#include <map>
#include <sstream>

using namespace vrex::statsuitest;

namespace
{
  using NodeVector = QvrexImageStatisticsTreeModel::NodeVectorType;

  // The expected texts rest on this locale's comma grouping and decimal point. The number 1234.5
  // with six decimals reads 1,234.500000 here.
  const QLocale English(QLocale::English, QLocale::UnitedStates);

  // A model over the containers it is handed; the columns of the default
  // statistic names can be hidden, so that only the containers' own
  // statistics show.
  class ColumnHidingContainersModel : public QvrexImageStatisticsTreeModel
  {
  public:
    // Handed to the model by LookUpStatistics. Assigning it notifies nobody, so the tests call
    // SetImageNodes or SetMaskNodes afterwards to make the model take up the new list.
    ContainerVectorType containers;
    // Count of statistic columns skipped right after column 0. Changing it emits no model signal
    // either, so it is set before the node setters that rebuild the table.
    int hiddenColumns = 0;

    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
      // With N default statistics and the containers' own S1 and S2 the base has 1 + N + 2
      // columns. Hiding N leaves 3.
      return QvrexImageStatisticsTreeModel::columnCount(parent) - hiddenColumns;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override
    {
      // Section 0 labels the rows and stays in place. The others are shifted past the hidden ones:
      // with N hidden, section 1 reads the base's section 1 + N, which is S1.
      return QvrexImageStatisticsTreeModel::headerData(section > 0 ? section + hiddenColumns : section, orientation,
                                                       role);
    }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override
    {
      if (!index.isValid() || index.column() == 0)
        return QvrexImageStatisticsTreeModel::data(index, role);
      // The base has to see its own column number, so the index is rebuilt with the shift. Row and
      // internal pointer are kept, because they tell the base which tree node is meant.
      return QvrexImageStatisticsTreeModel::data(
        createIndex(index.row(), index.column() + hiddenColumns, index.internalPointer()), role);
    }

  protected:
    // Replaces the search for stored statistics, so a test needs no computation and need not give
    // this model a data storage.
    ContainerVectorType LookUpStatistics() const override { return containers; }
  };

  // A container of its own statistics for each of the time steps, related to image and mask.
  Container::Pointer MakeContainer(const vrex::DataNode* image,
                                   const vrex::DataNode* mask,
                                   const std::vector<std::pair<double, uint64_t>>& steps)
  {
    auto container = Container::New();
    auto time = vrex::ArbitraryTimeGeometry::New();
    const auto* geometry = static_cast<vrex::Image*>(image->GetData())->GetGeometry(0);
    // Step t lasts from 1000 t to 1000 (t + 1) ms. The second step therefore starts at 1000 ms,
    // which is the number in the row text "[1] 1000 ms".
    for (std::size_t t = 0; t < steps.size(); ++t)
      time->AppendNewTimeStepClone(geometry, 1000.0 * t, 1000.0 * (t + 1));
    container->SetTimeGeometry(time);
    for (std::size_t t = 0; t < steps.size(); ++t)
    {
      Container::ImageStatisticsObject statistics;
      statistics.AddStatistic("S1", steps[t].first);
      // The cast decides how the cell is printed: a count shows as 5120, while the same number
      // stored as a double would show as 5,120.000000.
      statistics.AddStatistic("S2", Container::VoxelCountType(steps[t].second));
      container->SetStatistics(1, static_cast<vrex::TimeStepType>(t), statistics);
    }
    // The relations tie the container to its image and mask nodes. Without a mask only the image
    // relation is made, and the table row then names the image alone.
    vrex::StatisticsToImageRelationRule::New()->Connect(container, image);
    if (mask != nullptr)
      vrex::StatisticsToMaskRelationRule::New()->Connect(container, mask);
    return container;
  }

  QString ConvertWithDefaults(QvrexImageStatisticsTreeModel* model)
  {
    // A fresh converter gets nothing but the model, so the text shows its default delimiters and
    // header setting, whatever an earlier converter was told.
    QvrexStatisticsModelToStringConverter converter;
    converter.SetModel(model);
    return converter.GetString();
  }
}

TEST(QvrexStatisticsModelToStringConverterTest, ExampleDefaultsAndCellRules)
{
  const ScopedDefaultLocale locale(English);
  auto storage = vrex::StandaloneDataStorage::New();
  const auto ct = AddNode(storage, MakeSmallImage(), "CT");
  const auto liver = AddNode(storage, MakeSmallMask(), "Liver");

  // The example: two custom statistics, one image, one mask, two time steps.
  ColumnHidingContainersModel model;
  // Attached before the model is filled, so that it also watches the later changes. In Fatal mode
  // an inconsistent index, parent or signal ends the test program at once.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.hiddenColumns = static_cast<int>(Container::ImageStatisticsObject::GetDefaultStatisticNames().size());
  model.containers = { MakeContainer(ct, liver, { { 1234.5, 5120 }, { 1240.25, 5120 } }).GetPointer() };
  model.SetImageNodes({ ct.GetPointer() });
  model.SetMaskNodes({ liver.GetPointer() });
  // Shows that the hidden columns are the right number before the texts are compared: the row
  // label, S1 and S2.
  ASSERT_EQ(model.columnCount(), 3);
  {
    QvrexStatisticsModelToStringConverter converter;
    converter.SetModel(&model);
    converter.SetColumnDelimiter('\t');
    converter.SetIncludeHeaderData(true);
    // Only rows without children become lines. CT and Liver are parents here and appear just as
    // the prefix joined by " >> ". The row delimiter also ends the last line.
    EXPECT_EQ(converter.GetString().toStdString(),
              "Images/Masks/Timesteps\tS1\tS2\n"
              "CT >> Liver >> [0] 0 ms\t1,234.500000\t5120\n"
              "CT >> Liver >> [1] 1000 ms\t1,240.250000\t5120\n");
    // Another root: only what lies below it, with the root's own text in front.
    converter.SetRootIndex(model.index(0, 0, model.index(0, 0)));
    converter.SetIncludeHeaderData(false);
    converter.SetRowDelimiter(';');
    // The inner index(0, 0) is CT and the outer one its child Liver, so CT drops out of the
    // prefix. The tab set earlier still separates the cells, and the new row delimiter also
    // follows the last row.
    EXPECT_EQ(converter.GetString().toStdString(),
              "Liver >> [0] 0 ms\t1,234.500000\t5120;Liver >> [1] 1000 ms\t1,240.250000\t5120;");
  }
  // Defaults: comma-separated lines, no header; 2 has six decimals, counts no grouping.
  model.containers = { MakeContainer(ct, nullptr, { { 2.0, 1234567 } }).GetPointer() };
  // The container has no mask relation now, so the mask list must be empty too. With one time step
  // and no mask the CT row itself has no children and carries the values.
  model.SetMaskNodes({});
  EXPECT_EQ(ConvertWithDefaults(&model).toStdString(), "CT,2.000000,1234567\n");

  // Placeholders and rows without statistics, in every statistic cell.
  auto placeholder = MakePlaceholder(static_cast<vrex::Image*>(ct->GetData()),
                                     vrex::STATS_GENERATION_STATUS_VALUE_WORK_IN_PROGRESS);
  // Related to the image alone, to match the empty mask list it is shown with.
  vrex::StatisticsToImageRelationRule::New()->Connect(placeholder, ct);
  auto failed =
    MakePlaceholder(static_cast<vrex::Image*>(ct->GetData()), vrex::STATS_GENERATION_STATUS_VALUE_BASE_DATA_FAILED);
  vrex::StatisticsToImageRelationRule::New()->Connect(failed, ct);
  vrex::StatisticsToMaskRelationRule::New()->Connect(failed, liver);
  // Holds neither a time geometry nor statistics, yet it is related to an image and a mask. Its
  // row must still appear, with N/A in the statistic cells.
  auto empty = Container::New();
  vrex::StatisticsToImageRelationRule::New()->Connect(empty, ct);
  // A mask of its own gives the empty container a separate row beside the failed one on Liver.
  const auto brain = AddNode(storage, MakeSmallMask(true), "Brain");
  vrex::StatisticsToMaskRelationRule::New()->Connect(empty, brain);
  // These containers bring no statistics of their own, so the default columns have to be visible
  // for the placeholder texts to have cells to fill.
  model.hiddenColumns = 0;
  const int statistics = static_cast<int>(Container::ImageStatisticsObject::GetDefaultStatisticNames().size());
  const auto cells = [statistics](const QString& text) {
    // Repeats the text once per default statistic. For three of them "..." would become
    // "...,...,...".
    return QStringList(QVector<QString>(statistics, text).toList()).join(',');
  };
  model.containers = { placeholder.GetPointer() };
  model.SetMaskNodes({});
  EXPECT_EQ(ConvertWithDefaults(&model), "CT," + cells("...") + "\n");
  model.containers = { failed.GetPointer(), empty.GetPointer() };
  model.SetMaskNodes({ liver.GetPointer(), brain.GetPointer() });
  EXPECT_EQ(ConvertWithDefaults(&model), "CT >> Liver," + cells("failed") + "\nCT >> Brain," + cells("N/A") + "\n");

  // No model.
  QvrexStatisticsModelToStringConverter withoutModel;
  try
  {
    // Written out with try and catch because the message is checked as well as the throw. A normal
    // return runs into ADD_FAILURE.
    withoutModel.GetString();
    ADD_FAILURE() << "no exception";
  }
  catch (const vrex::Exception& error)
  {
    EXPECT_EQ(std::string(error.GetDescription()), "Cannot convert TableModel to String: TableModel is nullptr");
  }
}

TEST(QvrexStatisticsModelToStringConverterTest, LinesOfComputedShapes)
{
  const ScopedDefaultLocale locale(English);
  auto storage = vrex::StandaloneDataStorage::New();
  const auto single = AddNode(storage, MakeSmallImage(), "single");
  const auto series = AddNode(storage, MakeSmallSeries({ 0.0, 250.0 }), "series");
  const auto organs = AddNode(storage, MakeSmallLabelSet(), "organs");
  const auto* organsImage = static_cast<vrex::Image*>(organs->GetData());
  const auto singleAlone = Compute(static_cast<vrex::Image*>(single->GetData()));
  const auto seriesInOrgans = Compute(static_cast<vrex::Image*>(series->GetData()), organsImage);
  // This test uses the plain model, which finds statistics through the storage, so the results
  // must be stored with the nodes they were computed for.
  StoreStatistics(storage, singleAlone, single);
  StoreStatistics(storage, seriesInOrgans, series, organs);

  QvrexImageStatisticsTreeModel model;
  model.SetDataStorage(storage);
  model.SetImageNodes({ single.GetPointer() });
  // One time step without mask: one line without " >> ", the values in column order.
  QStringList expected;
  expected << "single";
  // The names come in column order, so the expected cells are collected in the same sequence as
  // the converter writes them.
  const auto names = vrex::GetAllStatisticNames(singleAlone.GetPointer());
  // Statistics computed without a mask are kept under label value 1, here at the only time step,
  // 0.
  const auto& values = singleAlone->GetStatistics(1, 0);
  for (const auto& name : names)
  {
    if (!values.HasStatistic(name))
    {
      // A missing statistic still takes an empty cell. Skipping it would move the later values one
      // column to the left.
      expected << QString();
      continue;
    }
    // The unconverted value keeps its stored type, and the type decides the format: doubles get
    // six decimals and the locale's grouping, counts get plain digits.
    const auto value = values.GetValueNonConverted(name);
    // The pointer form of boost::get yields null for another type, so the branches can be tried in
    // turn. The reference form in the last branch throws if the value is no integer vector either.
    if (const auto* real = boost::get<double>(&value))
      expected << English.toString(*real, 'f', 6);
    else if (const auto* count = boost::get<uint64_t>(&value))
      expected << QString::number(*count);
    else
    {
      std::ostringstream text;
      text << boost::get<vnl_vector<int>>(value);
      expected << QString::fromStdString(text.str());
    }
  }
  EXPECT_EQ(ConvertWithDefaults(&model).toStdString(), (expected.join(',') + "\n").toStdString());

  // Label rows below a mask with several time steps: only their time-step rows are lines.
  model.SetImageNodes({ series.GetPointer() });
  model.SetMaskNodes({ organs.GetPointer() });
  QStringList firstCells;
  // The first cell ends at the first comma, as the names used here contain none. SkipEmptyParts
  // drops the piece after the final line break. Two labels with two time steps give four cells.
  for (const QString& line : ConvertWithDefaults(&model).split('\n', Qt::SkipEmptyParts))
    firstCells << line.section(',', 0, 0);
  EXPECT_EQ(firstCells.join('|').toStdString(),
            "series >> organs >> Liver [1] >> [0] 0 ms|series >> organs >> Liver [1] >> [1] 250 ms|"
            "series >> organs >> Spleen [2] >> [0] 0 ms|series >> organs >> Spleen [2] >> [1] 250 ms");
}

class QvrexImageStatisticsWidgetTest : public ::testing::Test
{
protected:
  // The workbench test's script picks the tree out of the widget dump by this same object name.
  static QTreeView* Tree(QWidget* widget) { return vrex::testing::FormChild<QTreeView>(widget, "treeViewStatistics"); }
  static QPushButton* CopyButton(QWidget* widget)
  {
    return vrex::testing::FormChild<QPushButton>(widget, "buttonCopyImageStatisticsToClipboard");
  }
  static QCheckBox* IgnoreZeros(QWidget* widget)
  {
    return vrex::testing::FormChild<QCheckBox>(widget, "checkBoxIgnoreZeroValuedVoxel");
  }
};

TEST_F(QvrexImageStatisticsWidgetTest, FormStatesAndSignals)
{
  const ScopedDefaultLocale locale(English);
  QWidget owner;
  // Created on the heap as a child of owner, so it goes with owner unless deleted first. The
  // explicit delete at the end is fine, since a deleted QObject leaves its parent's child list.
  auto* widget = new QvrexImageStatisticsWidget(&owner);
  EXPECT_EQ(widget->objectName(), "QvrexImageStatisticsControls");
  EXPECT_EQ(widget->windowTitle(), "Form");
  EXPECT_EQ(widget->size(), QSize(395, 366));
  EXPECT_EQ(CopyButton(widget)->text(), "Copy to Clipboard");
  EXPECT_EQ(IgnoreZeros(widget)->text(), "Ignore zero-valued voxels");
  vrex::testing::FormChild<QWidget>(widget, "widgetClipboard");

  // The model belongs to the widget's parent and sits behind a proxy.
  auto* model = owner.findChild<QvrexImageStatisticsTreeModel*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_NE(model, nullptr);
  auto* proxy = qobject_cast<QSortFilterProxyModel*>(Tree(widget)->model());
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(proxy->sourceModel(), model);
  // The view works with the proxy's indexes, so row counts and expansion are asked through the
  // proxy below, not through the source model.
  EXPECT_EQ(proxy->parent(), widget);
  QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);

  // At the start.
  EXPECT_FALSE(Tree(widget)->isEnabled());
  EXPECT_FALSE(CopyButton(widget)->isEnabled());
  // Differs from the state after Reset, which disables the check box together with the other two
  // controls.
  EXPECT_TRUE(IgnoreZeros(widget)->isEnabled());
  EXPECT_FALSE(IgnoreZeros(widget)->isChecked());

  auto storage = vrex::StandaloneDataStorage::New();
  const auto series = AddNode(storage, MakeSmallSeries({ 0.0, 250.0, 500.0 }), "series");
  const auto organs = AddNode(storage, MakeSmallLabelSet(), "organs");
  StoreStatistics(storage,
                  Compute(static_cast<vrex::Image*>(series->GetData()), static_cast<vrex::Image*>(organs->GetData())),
                  series, organs);
  widget->SetDataStorage(storage);
  widget->SetImageNodes({ series.GetPointer() });
  // The stored statistics belong to series under organs, so the image alone finds nothing. The
  // table fills once the mask is set too.
  EXPECT_FALSE(CopyButton(widget)->isEnabled()) << "nothing found yet";
  widget->SetMaskNodes({ organs.GetPointer() });
  EXPECT_TRUE(Tree(widget)->isEnabled());
  EXPECT_TRUE(CopyButton(widget)->isEnabled());
  EXPECT_TRUE(IgnoreZeros(widget)->isEnabled());

  // Every model change expands the whole tree.
  owner.show();
  // A std::function, because the lambda calls itself and a plain auto variable could not be used
  // in its own initializer. Leaves are passed over, as only rows with children can be expanded.
  std::function<void(const QModelIndex&)> expectExpanded = [&](const QModelIndex& parent) {
    for (int r = 0; r < proxy->rowCount(parent); ++r)
    {
      const QModelIndex index = proxy->index(r, 0, parent);
      if (proxy->hasChildren(index))
      {
        EXPECT_TRUE(Tree(widget)->isExpanded(index)) << index.data().toString().toStdString();
        expectExpanded(index);
      }
    }
  };
  // Checked first because expectExpanded would pass on an empty tree without testing anything.
  ASSERT_EQ(proxy->rowCount(), 1);
  expectExpanded(QModelIndex());
  Tree(widget)->collapseAll();
  // Two changes of the bin count drive the model after collapseAll. The second returns to 100, and
  // the tree must be open again without a call to expand it.
  widget->SetHistogramNBins(50);
  widget->SetHistogramNBins(100);
  EXPECT_EQ(widget->GetHistogramNBins(), 100u);
  expectExpanded(QModelIndex());

  // The check box only reports its state.
  QSignalSpy ignoreZeros(widget, &QvrexImageStatisticsWidget::IgnoreZeroValuedVoxelStateChanged);
  // Stays at zero through both clicks, which shows that the check box alone does not make the
  // model look up its statistics anew.
  QSignalSpy resets(model, &QAbstractItemModel::modelAboutToBeReset);
  QTest::mouseClick(IgnoreZeros(widget), Qt::LeftButton);
  QTest::mouseClick(IgnoreZeros(widget), Qt::LeftButton);
  ASSERT_EQ(ignoreZeros.count(), 2);
  // The signal carries the Qt::CheckState as a number: 2 is Checked and 0 is Unchecked.
  EXPECT_EQ(ignoreZeros.at(0).at(0).toInt(), 2);
  EXPECT_EQ(ignoreZeros.at(1).at(0).toInt(), 0);
  EXPECT_EQ(resets.count(), 0);
  EXPECT_FALSE(widget->GetIgnoreZeroValueVoxel());
  EXPECT_EQ(proxy->rowCount(), 1);
  widget->SetIgnoreZeroValueVoxel(true);
  EXPECT_TRUE(widget->GetIgnoreZeroValueVoxel());
  EXPECT_FALSE(IgnoreZeros(widget)->isChecked()) << "the widget does not set its check box";
  // The setting is part of the lookup. The stored statistics were found with it off, so nothing
  // matches while it is on.
  EXPECT_EQ(proxy->rowCount(), 0);
  // Put back so that the same stored statistics can be found again at the end of the test.
  widget->SetIgnoreZeroValueVoxel(false);

  // Reset empties the table and disables the three controls.
  widget->Reset();
  EXPECT_EQ(proxy->rowCount(), 0);
  EXPECT_FALSE(Tree(widget)->isEnabled());
  EXPECT_FALSE(CopyButton(widget)->isEnabled());
  EXPECT_FALSE(IgnoreZeros(widget)->isEnabled());
  // A copy of a table without rows holds the header line only.
  widget->SetImageNodes({});
  EXPECT_FALSE(CopyButton(widget)->isEnabled());
  // A click on a disabled button does nothing, so the button is enabled by hand to reach the copy
  // of an empty table.
  CopyButton(widget)->setEnabled(true);
  // A marker that shows up in the comparison if the click copies nothing.
  QApplication::clipboard()->setText("before");
  QTest::mouseClick(CopyButton(widget), Qt::LeftButton);
  // The first header follows the depth of the table: Images without masks, Images/Masks with them,
  // and Images/Masks/Timesteps when there are several time steps.
  std::string headerLine = "Images";
  // An empty list of containers yields just the default statistic names, which are the columns of
  // a table without rows.
  for (const auto& name : vrex::GetAllStatisticNames(std::vector<Container::ConstPointer>{}))
    headerLine += "\t" + name;
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), headerLine + "\n");
  // The next update that finds statistics enables them again.
  widget->SetDataStorage(storage);
  widget->SetImageNodes({ series.GetPointer() });
  widget->SetMaskNodes({ organs.GetPointer() });
  EXPECT_TRUE(Tree(widget)->isEnabled());
  EXPECT_TRUE(IgnoreZeros(widget)->isEnabled());

  // Destroyed with its owner, after the widget.
  QPointer<QvrexImageStatisticsTreeModel> guard(model);
  delete widget;
  // QPointer turns null when its object is destroyed, so a pointer still set proves that the model
  // outlived the widget.
  EXPECT_FALSE(guard.isNull());
}

TEST_F(QvrexImageStatisticsWidgetTest, WithoutParentTheWidgetOwnsTheModel)
{
  // Declared outside the block so that it can still be asked after the widget is gone.
  QPointer<QvrexImageStatisticsTreeModel> model;
  {
    QvrexImageStatisticsWidget widget;
    model = widget.findChild<QvrexImageStatisticsTreeModel*>();
    ASSERT_FALSE(model.isNull());
    auto storage = vrex::StandaloneDataStorage::New();
    // The local storage pointer was declared after the widget and is therefore released first, so
    // the widget is destroyed with a storage set but without this reference to it.
    widget.SetDataStorage(storage);
  }
  EXPECT_TRUE(model.isNull());
}

// The Colin27 head under the AAL atlas, copied as the user copies it.
TEST_F(QvrexImageStatisticsWidgetTest, HeadUnderAtlasCopiesNumpysStatistics)
{
  namespace st = vrex::statisticstest;
  const std::string headPath = st::TemplatePath("ch2.nii.gz");
  const std::string atlasPath = st::TemplatePath("aal.nii.gz");
  auto storage = vrex::StandaloneDataStorage::New();
  const auto head = AddNode(storage, st::LoadImage(headPath), "ch2");
  const auto atlasImage = st::LoadImage(atlasPath);
  const auto labels = st::MakeLabelSet(atlasImage, st::TemplatePath("aal.nii.txt"));
  const auto atlas = AddNode(storage, labels, "aal");
  StoreStatistics(storage, Compute(static_cast<vrex::Image*>(head->GetData()), labels), head, atlas);

  QWidget owner;
  auto* widget = new QvrexImageStatisticsWidget(&owner);
  widget->SetDataStorage(storage);
  widget->SetImageNodes({ head.GetPointer() });
  widget->SetMaskNodes({ atlas.GetPointer() });
  ASSERT_TRUE(CopyButton(widget)->isEnabled());

  // numpy's statistics of every atlas value but 0, on the files read by nibabel.
  const auto numpy = vrex::testing::RunPython(R"(
import sys
import nibabel, numpy
head = numpy.asarray(nibabel.load(sys.argv[1]).dataobj, dtype=numpy.float64)
atlas = numpy.asarray(nibabel.load(sys.argv[2]).dataobj).astype(numpy.int64)
for value in numpy.unique(atlas):
    if value == 0:
        continue
    x = head[atlas == value]
    print(value, repr(x.mean()), repr(x.std(ddof=1)), repr(numpy.median(x)), repr(x.min()), repr(x.max()), x.size)
)",
                                              { headPath, atlasPath });
  // The script uses ddof=1, the sample deviation with divisor n - 1, because numpy's own default
  // divides by n.
  ASSERT_EQ(numpy.exitCode, 0) << numpy.err;
  std::map<std::string, std::vector<double>> expected;
  std::istringstream lines(numpy.out);
  std::string line;
  while (std::getline(lines, line))
  {
    std::istringstream fields(line);
    unsigned short value = 0;
    fields >> value;
    // Mean, deviation, median, minimum, maximum and voxel count, in the order the script prints
    // them. The list of checked names further down must keep this order, as one index serves both.
    std::vector<double> numbers(6);
    for (double& number : numbers)
      fields >> number;
    const auto* label = labels->GetLabel(value);
    ASSERT_NE(label, nullptr) << value;
    // The key is the complete first cell of the copied row. The head has a single time step, so no
    // time part follows the label.
    expected["ch2 >> aal >> " + label->GetName() + " [" + std::to_string(value) + "]"] = numbers;
  }
  ASSERT_EQ(expected.size(), 116u);

  const auto copyToFile = [&](const QString& name) {
    // Makes a click that copied nothing visible. The numbers are formatted during the copy, so the
    // caller must have set the locale before.
    QApplication::clipboard()->setText("before");
    QTest::mouseClick(CopyButton(widget), Qt::LeftButton);
    const QString text = QApplication::clipboard()->text();
    QFile file(QDir::current().filePath(name));
    // An EXPECT, as googletest's ASSERT macros return without a value and cannot stand in a lambda
    // that returns one.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    // Closing writes out buffered data before Python opens the file. With the tab as delimiter,
    // commas inside numbers stay in their cells.
    file.close();
    return vrex::testing::ReadCsvWithPython(file.fileName().toStdString(), '\t');
  };

  std::vector<std::vector<std::string>> english;
  {
    const ScopedDefaultLocale locale(English);
    english = copyToFile("english.tsv");
  }
  // One line for each label numpy found, and the header line.
  ASSERT_EQ(english.size(), expected.size() + 1);
  std::vector<std::string> header = { "Images/Masks" };
  // Looked up with zeros kept and 100 bins, so that the expected header has the names of the very
  // statistics the table shows.
  const auto names = vrex::GetAllStatisticNames(
    vrex::ImageStatisticsContainerManager::GetImageStatistics(storage, head->GetData(), labels, false, 100));
  header.insert(header.end(), names.begin(), names.end());
  EXPECT_EQ(english.front(), header);
  const std::vector<std::string> checked = { "Mean", "StandardDeviation", "Median", "Min", "Max", "NumberOfVoxels" };
  std::vector<std::size_t> columns;
  // The search runs over the header with its first column included, so a position found here is
  // also the position in a record.
  for (const auto& name : checked)
    columns.push_back(std::find(header.begin(), header.end(), name) - header.begin());
  bool grouped = false;
  for (std::size_t r = 1; r < english.size(); ++r)
  {
    const auto& record = english[r];
    ASSERT_EQ(record.size(), header.size());
    const auto found = expected.find(record.front());
    ASSERT_NE(found, expected.end()) << record.front();
    for (std::size_t i = 0; i < checked.size(); ++i)
    {
      std::string printed = record[columns[i]];
      if (checked[i] == "NumberOfVoxels")
      {
        EXPECT_EQ(printed, std::to_string(static_cast<uint64_t>(found->second[i]))) << record.front();
        continue;
      }
      // The point and six digits make seven characters: "1,234.500000" has 12, with the point at
      // position 5.
      ASSERT_EQ(printed.size() - printed.find('.'), 7u) << printed << ": six decimals";
      // std::stod stops at a comma and would read 1,234.5 as 1, so the grouping has to go first.
      printed.erase(std::remove(printed.begin(), printed.end(), ','), printed.end());
      // Half a unit of the sixth decimal covers the printed rounding. The relative part allows for
      // sums rounded in a different order: for a value of 1000 it adds 1e-9.
      EXPECT_NEAR(std::stod(printed), found->second[i], 5e-7 + 1e-12 * std::abs(found->second[i]))
        << record.front() << " " << checked[i];
    }
    // Erasing the commas above would also hide missing grouping, so one grouped number must be
    // seen somewhere. Row names are left out, as a comma there says nothing about numbers.
    for (const auto& cell : record)
      grouped = grouped || (cell.find(',') != std::string::npos && cell.find(" >> ") == std::string::npos);
  }
  EXPECT_TRUE(grouped) << "some value of a thousand or more (volumes in mm^3)";

  // German: the same numbers with "," as decimal point and "." as grouping.
  std::vector<std::vector<std::string>> german;
  {
    const ScopedDefaultLocale locale(QLocale(QLocale::German, QLocale::Germany));
    german = copyToFile("german.tsv");
  }
  ASSERT_EQ(german.size(), english.size());
  // Header and row names must not depend on the locale, only the numbers.
  EXPECT_EQ(german.front(), english.front());
  for (std::size_t r = 1; r < english.size(); ++r)
  {
    ASSERT_EQ(german[r].size(), english[r].size());
    EXPECT_EQ(german[r].front(), english[r].front());
    for (std::size_t c = 1; c < english[r].size(); ++c)
    {
      std::string swapped = english[r][c];
      // Cells without a point, such as counts, must be equal in both languages. In the others both
      // signs are exchanged in a single pass, as two replacements in a row would mix them up:
      // 1,234.500000 becomes 1.234,500000.
      if (swapped.find('.') != std::string::npos)
        std::transform(swapped.begin(), swapped.end(), swapped.begin(),
                       [](char ch) { return ch == '.' ? ',' : (ch == ',' ? '.' : ch); });
      EXPECT_EQ(german[r][c], swapped) << english[r].front() << " " << header[c];
    }
  }
}
