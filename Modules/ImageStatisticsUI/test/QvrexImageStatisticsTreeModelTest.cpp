// The statistics tree model over containers that the platform's calculator
// computed from small ITK-made images, watched by Qt's model tester.

#include "QvrexImageStatisticsTreeItem.h"
#include "QvrexImageStatisticsTreeModel.h"
#include "vrexLogTestBackends.h"
#include "vrexStatisticsUITestData.h"

#include <pxModule.h>
#include <pxModuleRegistry.h>
#include <vrexImageStatisticsConstants.h>
#include <vrexStandaloneDataStorage.h>
#include <vrexStatisticsToImageRelationRule.h>

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSignalSpy>
#include <QStringList>

#include <memory>
#include <sstream>

using namespace vrex::statsuitest;

namespace
{
  using NodeVector = QvrexImageStatisticsTreeModel::NodeVectorType;

  // What the cells of a row should hold.
  enum : int
  {
    // The markers share the field `label` of ExpectedRow with real label values. The tables use 1
    // and 2 as label values, so negative numbers cannot collide with them.
    NoValues = -1,
    NotAvailable = -2,
    InProgress = -3,
    Failed = -4
  };

  // Filled by position in the tables: { 2, "[3] 750 ms", 1, 3 } is a row two levels below the top
  // whose cells hold the statistics of label value 1 at time step 3.
  struct ExpectedRow
  {
    int depth;
    QString text;
    int label; // a label value whose statistics the row shows, or one of the markers above
    // Read only when `label` is a label value. The default suits rows of images with a single time
    // step.
    int step = 0;
  };

  // A model with Qt's tester (fatal) watching every change of it.
  struct WatchedModel
  {
    WatchedModel() : tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal) {}
    // Must stay declared before the tester: members are constructed in this order and destroyed in
    // reverse, so the tester never watches a model that does not exist yet or any more.
    QvrexImageStatisticsTreeModel model;
    QAbstractItemModelTester tester;
  };

  // Every row in depth-first order.
  std::vector<QModelIndex> Rows(const QAbstractItemModel& model, const QModelIndex& parent = QModelIndex())
  {
    std::vector<QModelIndex> rows;
    for (int r = 0; r < model.rowCount(parent); ++r)
    {
      const QModelIndex index = model.index(r, 0, parent);
      rows.push_back(index);
      // The descendants go in directly behind their parent, so the position in this vector matches
      // the position in a table of ExpectedRow written from top to bottom.
      const auto below = Rows(model, index);
      rows.insert(rows.end(), below.begin(), below.end());
    }
    return rows;
  }

  // Counts the valid ancestors, so a top-level row has depth 0 and a time step below image, mask
  // and label has depth 3. The index is taken by value because the loop overwrites it while
  // climbing.
  int Depth(QModelIndex index)
  {
    int depth = 0;
    while ((index = index.parent()).isValid())
      ++depth;
    return depth;
  }

  // A position as VNL writes it: the entries separated by single blanks.
  QString PositionText(const vnl_vector<int>& position)
  {
    // For example, (4, -1, 12) becomes "4 -1 12".
    QStringList entries;
    for (const int entry : position)
      entries << QString::number(entry);
    return entries.join(' ');
  }

  // The cell value a statistic should give, from the container's object.
  QVariant ExpectedCell(const Container::ImageStatisticsObject& statistics, const std::string& name)
  {
    // An invalid variant stands for an empty cell, which is what a row must give for a statistic
    // its object lacks.
    if (!statistics.HasStatistic(name))
      return QVariant();
    const auto value = statistics.GetValueNonConverted(name);
    // The pointer form of boost::get yields null when the variant holds another type, so the
    // alternatives can be tried in turn.
    if (const auto* real = boost::get<Container::RealType>(&value))
      return QVariant(*real);
    // The cast fixes the variant's type to ULongLong whatever integer type the count has;
    // ExpectTree compares the types as well as the values.
    if (const auto* count = boost::get<Container::VoxelCountType>(&value))
      return QVariant(static_cast<qulonglong>(*count));
    // The reference form throws boost::bad_get if the value is not a position either, so an
    // unexpected type fails the test instead of being compared as something else.
    return QVariant(PositionText(boost::get<Container::IndexType>(value)));
  }

  // Flattens the model with Rows and compares it row by row with the expected list: depth, text,
  // then each statistics column. The container is dereferenced only for rows with a label value,
  // not for rows with a marker. A failed ASSERT leaves just this function; the calling test goes
  // on.
  void ExpectTree(const QvrexImageStatisticsTreeModel& model,
                  const Container* container,
                  const std::vector<ExpectedRow>& expected,
                  const std::string& context)
  {
    SCOPED_TRACE(context);
    const auto rows = Rows(model);
    // Has to stop here on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ(rows.size(), expected.size());
    const int columns = model.columnCount();
    // Without statistics columns the inner loop would check nothing and the comparison would pass
    // for free.
    ASSERT_GT(columns, 1);
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
      const ExpectedRow& row = expected[i];
      SCOPED_TRACE("row " + row.text.toStdString());
      EXPECT_EQ(Depth(rows[i]), row.depth);
      EXPECT_EQ(rows[i].data().toString().toStdString(), row.text.toStdString());
      for (int c = 1; c < columns; ++c)
      {
        const QVariant cell = model.index(rows[i].row(), c, rows[i].parent()).data();
        // The header text doubles as the key into the container, so a column whose header and
        // values do not belong together shows up as a mismatch.
        const std::string name = model.headerData(c, Qt::Horizontal).toString().toStdString();
        switch (row.label)
        {
          case NoValues:
            // The cell must be invalid, not merely an empty string: rows that only group others
            // carry no value.
            EXPECT_FALSE(cell.isValid()) << name;
            break;
          case NotAvailable:
            EXPECT_EQ(cell.toString(), "N/A") << name;
            break;
          case InProgress:
            EXPECT_EQ(cell.toString(), "...") << name;
            break;
          case Failed:
            EXPECT_EQ(cell.toString(), "failed") << name;
            break;
          default:
          {
            const QVariant expectedCell = ExpectedCell(
              container->GetStatistics(static_cast<Container::LabelValueType>(row.label), row.step), name);
            EXPECT_EQ(cell, expectedCell) << name;
            // Comparing QVariants may convert between numeric types, so a count delivered as a
            // double could still compare equal. The type check catches that.
            EXPECT_EQ(cell.userType(), expectedCell.userType()) << name;
          }
        }
      }
    }
  }

  // The inputs of one case: image, optional mask, and which container.
  enum class ImageKind
  {
    Single,
    Series,
    LongTimeSeries
  };
  // What the mask node holds and what the statistics are computed with; MakeMask turns each value
  // into that pair.
  enum class MaskKind
  {
    None,
    MaskImage,
    LabelSet,
    LabelSetWithoutSecondLabel,
    PlainImageWithLabelValues,
    EmptyMask
  };
  // Computed runs the calculator on the inputs. The other two store a placeholder that has a
  // status but no computed values.
  enum class ContainerKind
  {
    Computed,
    InProgress,
    Failed
  };

  // One line of the table in ShapesOfRealContainers: three choices that build the input, then the
  // expected title of column 0 and the expected rows.
  struct ShapeCase
  {
    const char* description;
    ImageKind image;
    MaskKind mask;
    ContainerKind container;
    QString header;
    std::vector<ExpectedRow> rows;
  };

  vrex::Image::Pointer MakeInput(ImageKind kind)
  {
    switch (kind)
    {
      case ImageKind::Single:
        return MakeSmallImage();
      case ImageKind::Series:
        return MakeSmallSeries({ 0.0, 250.0, 500.0, 750.0 });
      case ImageKind::LongTimeSeries:
        // Time points this long show how the row text shortens numbers: six significant digits
        // remain, so 1234567 reads "1.23457e+06" and 2000000.5 reads "2e+06".
        return MakeSmallSeries({ 1234567.0, 2000000.5 });
    }
    // Reached only for a value outside the enumeration.
    return nullptr;
  }

  // Returns the data for the mask node and sets `computeWith` to the image the calculator gets.
  // The two are the same object except for PlainImageWithLabelValues. Null in both means there is
  // no mask, and the caller then adds no mask node.
  vrex::Image::Pointer MakeMask(MaskKind kind, vrex::Image::Pointer& computeWith)
  {
    switch (kind)
    {
      case MaskKind::None:
        return computeWith = nullptr;
      case MaskKind::MaskImage:
        return computeWith = MakeSmallMask();
      case MaskKind::EmptyMask:
        return computeWith = MakeSmallMask(true);
      case MaskKind::LabelSet:
        // The temporary smart pointer lives until the end of the statement. By then `computeWith`
        // holds its own reference, so the label set survives.
        return computeWith = MakeSmallLabelSet().GetPointer();
      case MaskKind::LabelSetWithoutSecondLabel:
      {
        return computeWith = MakeSmallLabelSet(false).GetPointer();
      }
      case MaskKind::PlainImageWithLabelValues:
      {
        // The node holds a plain image; the statistics are those of the label set of the same values.
        auto plain = MakeSmallLabelValuesImage();
        // The label set goes to the calculator but into no node. The model therefore meets the
        // label values 1 and 2 without any names for them, and both rows read "unnamed label".
        computeWith = MakeSmallLabelSet().GetPointer();
        return plain;
      }
    }
    return nullptr;
  }
}

// Google Test makes a new fixture object for each test, so each starts with an empty storage.
class QvrexImageStatisticsTreeModelTest : public ::testing::Test
{
protected:
  void SetUp() override { m_Storage = vrex::StandaloneDataStorage::New(); }

  vrex::StandaloneDataStorage::Pointer m_Storage;
};

// Starts with the defaults of an untouched model, then runs two updates that find no statistics:
// one without a storage, one with a storage that holds just an image.
TEST_F(QvrexImageStatisticsTreeModelTest, FreshModelAndFirstUpdateWithoutContainers)
{
  WatchedModel watched;
  auto& model = watched.model;
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.columnCount(), 1);
  EXPECT_TRUE(model.headerData(0, Qt::Horizontal).isNull());
  EXPECT_EQ(model.GetHistogramNBins(), 100u);
  EXPECT_FALSE(model.GetIgnoreZeroValueVoxel());

  // Without a storage the update finds nothing; the header is set all the same.
  QSignalSpy changed(&model, &QvrexImageStatisticsTreeModel::modelChanged);
  QSignalSpy available(&model, &QvrexImageStatisticsTreeModel::dataAvailable);
  const auto image = AddNode(m_Storage, MakeSmallImage(), "image");
  model.SetImageNodes({ image.GetPointer() });
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Images");
  model.SetDataStorage(m_Storage);
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Images");
  // One signal from each of the two setters: modelChanged is sent even when the tree stays empty,
  // whereas dataAvailable is not sent at all.
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(available.count(), 0);
  EXPECT_EQ(model.flags(QModelIndex()), Qt::NoItemFlags);
  EXPECT_FALSE(model.data(QModelIndex()).isValid());
}

// Runs each combination of image, mask and container through a storage and a model of its own. A
// level appears only where it has something to tell apart: time steps when there is more than one,
// labels when the mask has more than one label value. Values stand in the deepest rows. Two labels
// over four time steps thus give 1 + 1 + 2 + 2 * 4 = 12 rows. Placeholders have no label level,
// even with a label set as mask.
TEST_F(QvrexImageStatisticsTreeModelTest, ShapesOfRealContainers)
{
  const std::vector<ShapeCase> cases = {
    { "no mask, one time step", ImageKind::Single, MaskKind::None, ContainerKind::Computed, "Images",
      { { 0, "image", 1 } } },
    { "no mask, several time steps", ImageKind::Series, MaskKind::None, ContainerKind::Computed, "Images/Timesteps",
      { { 0, "image", NoValues },
        { 1, "[0] 0 ms", 1, 0 },
        { 1, "[1] 250 ms", 1, 1 },
        { 1, "[2] 500 ms", 1, 2 },
        { 1, "[3] 750 ms", 1, 3 } } },
    { "time points of more than six digits", ImageKind::LongTimeSeries, MaskKind::None, ContainerKind::Computed,
      "Images/Timesteps",
      { { 0, "image", NoValues }, { 1, "[0] 1.23457e+06 ms", 1, 0 }, { 1, "[1] 2e+06 ms", 1, 1 } } },
    { "mask, one label value, one time step", ImageKind::Single, MaskKind::MaskImage, ContainerKind::Computed,
      "Images/Masks", { { 0, "image", NoValues }, { 1, "mask", 1 } } },
    { "mask, one label value, several time steps", ImageKind::Series, MaskKind::MaskImage, ContainerKind::Computed,
      "Images/Masks/Timesteps",
      { { 0, "image", NoValues },
        { 1, "mask", NoValues },
        { 2, "[0] 0 ms", 1, 0 },
        { 2, "[1] 250 ms", 1, 1 },
        { 2, "[2] 500 ms", 1, 2 },
        { 2, "[3] 750 ms", 1, 3 } } },
    { "mask, several label values, one time step", ImageKind::Single, MaskKind::LabelSet, ContainerKind::Computed,
      "Images/Masks",
      { { 0, "image", NoValues }, { 1, "mask", NoValues }, { 2, "Liver [1]", 1 }, { 2, "Spleen [2]", 2 } } },
    { "mask, several label values, several time steps", ImageKind::Series, MaskKind::LabelSet,
      ContainerKind::Computed, "Images/Masks/Timesteps",
      { { 0, "image", NoValues },
        { 1, "mask", NoValues },
        { 2, "Liver [1]", NoValues },
        { 3, "[0] 0 ms", 1, 0 },
        { 3, "[1] 250 ms", 1, 1 },
        { 3, "[2] 500 ms", 1, 2 },
        { 3, "[3] 750 ms", 1, 3 },
        { 2, "Spleen [2]", NoValues },
        { 3, "[0] 0 ms", 2, 0 },
        { 3, "[1] 250 ms", 2, 1 },
        { 3, "[2] 500 ms", 2, 2 },
        { 3, "[3] 750 ms", 2, 3 } } },
    { "mask node holding a plain image", ImageKind::Single, MaskKind::PlainImageWithLabelValues,
      ContainerKind::Computed, "Images/Masks",
      { { 0, "image", NoValues }, { 1, "mask", NoValues }, { 2, "unnamed label", 1 }, { 2, "unnamed label", 2 } } },
    { "label value the label set does not know", ImageKind::Single, MaskKind::LabelSetWithoutSecondLabel,
      ContainerKind::Computed, "Images/Masks",
      { { 0, "image", NoValues }, { 1, "mask", NoValues }, { 2, "Liver [1]", 1 }, { 2, "unnamed label", 2 } } },
    { "mask, no label values", ImageKind::Single, MaskKind::EmptyMask, ContainerKind::Computed, "Images/Masks",
      { { 0, "image", NoValues }, { 1, "mask", NotAvailable } } },
    { "placeholder, no mask", ImageKind::Single, MaskKind::None, ContainerKind::InProgress, "Images",
      { { 0, "image", InProgress } } },
    { "placeholder of a series", ImageKind::Series, MaskKind::None, ContainerKind::InProgress, "Images/Timesteps",
      { { 0, "image", InProgress },
        { 1, "[0] 0 ms", InProgress },
        { 1, "[1] 250 ms", InProgress },
        { 1, "[2] 500 ms", InProgress },
        { 1, "[3] 750 ms", InProgress } } },
    { "placeholder with mask", ImageKind::Single, MaskKind::LabelSet, ContainerKind::InProgress, "Images/Masks",
      { { 0, "image", InProgress }, { 1, "mask", InProgress } } },
    { "failed placeholder", ImageKind::Single, MaskKind::None, ContainerKind::Failed, "Images",
      { { 0, "image", Failed } } },
    { "failed placeholder with mask", ImageKind::Single, MaskKind::MaskImage, ContainerKind::Failed, "Images/Masks",
      { { 0, "image", Failed }, { 1, "mask", Failed } } },
  };

  for (const ShapeCase& shape : cases)
  {
    // A storage for each case keeps the statistics of one case from being found in the next.
    auto storage = vrex::StandaloneDataStorage::New();
    const auto image = MakeInput(shape.image);
    vrex::Image::Pointer computeWith;
    const auto mask = MakeMask(shape.mask, computeWith);
    const auto imageNode = AddNode(storage, image, "image");
    const auto maskNode = mask ? AddNode(storage, mask, "mask") : nullptr;
    Container::Pointer container;
    switch (shape.container)
    {
      case ContainerKind::Computed:
        container = Compute(image, computeWith);
        break;
      case ContainerKind::InProgress:
        container = MakePlaceholder(image, vrex::STATS_GENERATION_STATUS_VALUE_WORK_IN_PROGRESS);
        break;
      case ContainerKind::Failed:
        container = MakePlaceholder(image, vrex::STATS_GENERATION_STATUS_VALUE_BASE_DATA_FAILED);
        break;
    }
    // Stored before the model receives its inputs, so the tree comes from the updates of the
    // setters and not from a later storage event.
    StoreStatistics(storage, container, imageNode, maskNode);

    WatchedModel watched;
    auto& model = watched.model;
    QSignalSpy available(&model, &QvrexImageStatisticsTreeModel::dataAvailable);
    model.SetDataStorage(storage);
    model.SetImageNodes({ imageNode.GetPointer() });
    if (maskNode)
      model.SetMaskNodes({ maskNode.GetPointer() });
    // Several setters run, and each may report data, so only the lower bound is fixed.
    EXPECT_GE(available.count(), 1) << shape.description;

    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), shape.header) << shape.description;
    const auto names = vrex::GetAllStatisticNames(container.GetPointer());
    // Column 0 holds the row text, hence one column more than there are names. The last name then
    // sits at index names.size(), and the next index is already out of range.
    ASSERT_EQ(model.columnCount(), static_cast<int>(names.size()) + 1) << shape.description;
    EXPECT_EQ(model.headerData(static_cast<int>(names.size()), Qt::Horizontal).toString().toStdString(),
              names.back());
    EXPECT_FALSE(model.headerData(static_cast<int>(names.size()) + 1, Qt::Horizontal).isValid());
    EXPECT_FALSE(model.headerData(1, Qt::Vertical).isValid());
    EXPECT_FALSE(model.headerData(1, Qt::Horizontal, Qt::ToolTipRole).isValid());
    ExpectTree(model, container, shape.rows, shape.description);

    // The hourglass: only on rows of unfinished placeholders without children.
    for (const QModelIndex& row : Rows(model))
    {
      const QVariant decoration = row.data(Qt::DecorationRole);
      // In the placeholder of a series the image row has four children and gets no hourglass,
      // while each of the four time step rows gets one.
      const bool waiting = shape.container == ContainerKind::InProgress && model.rowCount(row) == 0;
      // Rows of labels the label set knows carry a colour swatch. They are recognised by their
      // text: "Liver [1]" ends with a bracket, while "unnamed label" and "[0] 0 ms" do not. Having
      // time steps below them does not take the swatch away.
      const bool labelled = shape.container == ContainerKind::Computed &&
                            (shape.mask == MaskKind::LabelSet || shape.mask == MaskKind::LabelSetWithoutSecondLabel) &&
                            row.data().toString().endsWith(']');
      // Compared as an equality, so a decoration on a row that should have none fails just like a
      // missing one.
      EXPECT_EQ(decoration.isValid(), waiting || labelled) << shape.description << ": " << row.data().toString().toStdString();
      if (waiting)
        EXPECT_FALSE(decoration.value<QIcon>().isNull());
      EXPECT_FALSE(model.index(row.row(), 1, row.parent()).data(Qt::DecorationRole).isValid());
    }
  }
}

// Two containers belong to the same image but to different masks, and a third uses the first mask
// with another image. The two must merge under one image row, while the shared mask gets a row
// under each image.
TEST_F(QvrexImageStatisticsTreeModelTest, ContainersOfOneImageShareItsRow)
{
  const auto imageNode = AddNode(m_Storage, MakeSmallImage(), "image");
  const auto maskNode = AddNode(m_Storage, MakeSmallMask(), "brain");
  const auto labelNode = AddNode(m_Storage, MakeSmallLabelSet(), "organs");
  const auto other = AddNode(m_Storage, MakeSmallImage(2.0f), "other");
  auto image = static_cast<vrex::Image*>(imageNode->GetData());
  auto underMask = Compute(image, static_cast<vrex::Image*>(maskNode->GetData()));
  auto underLabels = Compute(image, static_cast<vrex::Image*>(labelNode->GetData()));
  auto otherUnderMask =
    Compute(static_cast<vrex::Image*>(other->GetData()), static_cast<vrex::Image*>(maskNode->GetData()));
  StoreStatistics(m_Storage, underMask, imageNode, maskNode);
  StoreStatistics(m_Storage, underLabels, imageNode, labelNode);
  StoreStatistics(m_Storage, otherUnderMask, other, maskNode);

  WatchedModel watched;
  auto& model = watched.model;
  model.SetDataStorage(m_Storage);
  model.SetImageNodes({ imageNode.GetPointer(), other.GetPointer() });
  model.SetMaskNodes({ maskNode.GetPointer(), labelNode.GetPointer() });
  QStringList outline;
  // Two blanks per level turn the tree into one string, so a single comparison covers order,
  // nesting and text. "Liver [1]" at depth 2 gets four blanks. The single label value of "brain"
  // adds no row below it.
  for (const QModelIndex& row : Rows(model))
    outline << QString(Depth(row) * 2, ' ') + row.data().toString();
  EXPECT_EQ(outline.join('|').toStdString(),
            "image|  brain|  organs|    Liver [1]|    Spleen [2]|other|  brain");
}

TEST_F(QvrexImageStatisticsTreeModelTest, LabelSwatchHasTheLabelColourTruncated)
{
  auto labelSet = MakeSmallLabelSet();
  vrex::Color colour;
  // Chosen to tell truncation from rounding: 0.999 * 255 = 254.7, 0.5 * 255 = 127.5 and 0.1 * 255
  // = 25.5 give 254, 127 and 25 when cut off, but 255, 128 and 26 when rounded.
  colour.Set(0.999f, 0.5f, 0.1f);
  labelSet->GetLabel(1)->SetColor(colour);
  // 1.5 * 255 = 382.5, which is outside the range of a colour component.
  colour.Set(1.5f, 0.0f, 0.0f);
  labelSet->GetLabel(2)->SetColor(colour);
  const auto imageNode = AddNode(m_Storage, MakeSmallImage(), "image");
  const auto labelNode = AddNode(m_Storage, labelSet, "organs");
  StoreStatistics(m_Storage, Compute(static_cast<vrex::Image*>(imageNode->GetData()), labelSet), imageNode, labelNode);

  WatchedModel watched;
  auto& model = watched.model;
  model.SetDataStorage(m_Storage);
  model.SetImageNodes({ imageNode.GetPointer() });
  model.SetMaskNodes({ labelNode.GetPointer() });
  // The inner index is the image row, the outer one the mask row below it. The children of the
  // mask row are the labels: row 0 for label value 1, row 1 for label value 2.
  const QModelIndex mask = model.index(0, 0, model.index(0, 0));
  ASSERT_EQ(model.rowCount(mask), 2);
  const auto swatch = [&](int row) { return model.index(row, 0, mask).data(Qt::DecorationRole).value<QIcon>(); };
  const QIcon liver = swatch(0);
  // Exactly one size is available, so the pixmap requested next is the stored one and its pixels
  // are not blended by scaling.
  ASSERT_EQ(liver.availableSizes(), QList<QSize>{ QSize(20, 20) });
  const QImage pixels = liver.pixmap(QSize(20, 20)).toImage();
  EXPECT_EQ(pixels.size(), QSize(20, 20));
  EXPECT_EQ(pixels.pixelColor(0, 0), QColor(254, 127, 25));
  EXPECT_EQ(pixels.pixelColor(19, 19), QColor(254, 127, 25));
  // A component beyond 255 makes the colour invalid: the pixmap is filled with Qt's invalid colour (black).
  const QImage invalid = swatch(1).pixmap(QSize(20, 20)).toImage();
  EXPECT_EQ(invalid.pixelColor(10, 10), QColor(0, 0, 0));

  // The row refers to the label while it lives.
  const auto* item = static_cast<const QvrexImageStatisticsTreeItem*>(model.index(0, 0, mask).internalPointer());
  EXPECT_EQ(item->GetLabelInstance().GetPointer(), labelSet->GetLabel(1));
}

// One long sequence on a single model in which each step builds on the state left by the one
// before. The bin count set to 50 stays in force, for instance, which is why later statistics are
// computed with 50 bins as well. The spies count from the last clear().
TEST_F(QvrexImageStatisticsTreeModelTest, NotificationsAndSettings)
{
  const vrex::Image::Pointer image = MakeSmallImage();
  const auto imageNode = AddNode(m_Storage, image, "image");
  StoreStatistics(m_Storage, Compute(image), imageNode);
  // A second container for the same image that differs in the bin count. The model starts with 100
  // bins and must not mix the two up.
  const auto fiftyBins = Compute(image, nullptr, 50);
  StoreStatistics(m_Storage, fiftyBins, imageNode, nullptr, 50);

  WatchedModel watched;
  auto& model = watched.model;
  model.SetDataStorage(m_Storage);
  model.SetImageNodes({ imageNode.GetPointer() });
  ASSERT_EQ(model.rowCount(), 1);

  // Attached after the setup, so the updates made by the first setters are not counted. Each
  // rebuild announces one reset.
  QSignalSpy resets(&model, &QAbstractItemModel::modelAboutToBeReset);
  QSignalSpy changed(&model, &QvrexImageStatisticsTreeModel::modelChanged);
  // Equal settings: nothing happens.
  model.SetHistogramNBins(100);
  model.SetIgnoreZeroValueVoxel(false);
  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(changed.count(), 0);

  // Another bin count finds the container computed with it.
  model.SetHistogramNBins(50);
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(changed.count(), 1);
  ExpectTree(model, fiftyBins, { { 0, "image", 1 } }, "50 bins");
  // No container ignores zeros.
  model.SetIgnoreZeroValueVoxel(true);
  // Cumulative: one reset from the new bin count and one from this setting.
  EXPECT_EQ(resets.count(), 2);
  EXPECT_EQ(model.rowCount(), 0);
  model.SetIgnoreZeroValueVoxel(false);
  EXPECT_EQ(model.rowCount(), 1);
  resets.clear();

  // A node change without a modification of its data: no reset; nodes that
  // are neither inputs nor statistics: no reset either.
  imageNode->SetName("renamed");
  // Adding, modifying and removing this node sends the storage and data events that a relevant
  // node would send, yet none of them may cause a rebuild.
  const auto unrelated = AddNode(m_Storage, MakeSmallImage(), "unrelated");
  unrelated->GetData()->Modified();
  m_Storage->Remove(unrelated);
  EXPECT_EQ(resets.count(), 0);

  // Setting the lists rebuilds also for an unchanged list.
  model.SetImageNodes({ imageNode.GetPointer() });
  model.SetMaskNodes({});
  // One reset for each of the two calls, although both lists hold what they held before.
  EXPECT_EQ(resets.count(), 2);
  EXPECT_EQ(model.index(0, 0).data().toString(), "renamed");

  // A modified image: the stored statistics are out of date and not shown.
  resets.clear();
  // From here on the image is newer than its container, which therefore no longer counts as a
  // match.
  image->Modified();
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(model.rowCount(), 0);
  // Statistics stored anew appear (a node added).
  const auto recomputed = Compute(image, nullptr, 50);
  StoreStatistics(m_Storage, recomputed, imageNode, nullptr, 50);
  EXPECT_EQ(resets.count(), 2);
  ExpectTree(model, recomputed, { { 0, "renamed", 1 } }, "recomputed");

  // A listed node that loses its data rebuilds.
  resets.clear();
  imageNode->SetData(nullptr);
  EXPECT_GE(resets.count(), 1);
  EXPECT_EQ(model.rowCount(), 0);

  // Clear forgets inputs and names.
  imageNode->SetData(image);
  model.SetImageNodes({ imageNode.GetPointer() });
  ASSERT_EQ(model.rowCount(), 1);
  model.Clear();
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.columnCount(), 1);
  // Statistics with the bin count that matched before, so the empty tree is due to the forgotten
  // image list and not to a lack of statistics.
  StoreStatistics(m_Storage, Compute(image, nullptr, 50), imageNode, nullptr, 50);
  EXPECT_EQ(model.rowCount(), 0) << "no image nodes any more";
}

// Removal acts in two stages: the tree is emptied at once, and the search for a replacement waits
// for the event loop. The test looks at the model on both sides of processEvents().
TEST_F(QvrexImageStatisticsTreeModelTest, RemovedStatisticsNeverShow)
{
  const auto imageNode = AddNode(m_Storage, MakeSmallImage(), "image");
  auto* image = static_cast<vrex::Image*>(imageNode->GetData());
  const auto older = Compute(image);
  const auto olderNode = StoreStatistics(m_Storage, older, imageNode);
  // Computed from a separately made image but stored for the same image node, so the cell values
  // can show which of the two containers the model picked.
  const auto newer = Compute(MakeSmallImage(3.0f));
  const auto newerNode = StoreStatistics(m_Storage, newer, imageNode);

  WatchedModel watched;
  auto& model = watched.model;
  model.SetDataStorage(m_Storage);
  model.SetImageNodes({ imageNode.GetPointer() });
  ExpectTree(model, newer, { { 0, "image", 1 } }, "newest shown");

  // Right after the removal nothing of the removed node shows; once the
  // event loop has run, the older container is found.
  m_Storage->Remove(newerNode);
  EXPECT_EQ(model.rowCount(), 0);
  // Delivers the pending update. Before this call the tree is still empty, although an older
  // container is in the storage.
  QCoreApplication::processEvents();
  ExpectTree(model, older, { { 0, "image", 1 } }, "older after removal");

  m_Storage->Remove(olderNode);
  EXPECT_EQ(model.rowCount(), 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(model.rowCount(), 0);
}

namespace
{
  // A model that is handed containers, whatever the storage holds.
  class HandedContainersModel : public QvrexImageStatisticsTreeModel
  {
  public:
    // Returned by LookUpStatistics in place of a search, in this order. This lets a test hand over
    // a container whose image is not in the list of the model.
    ContainerVectorType containers;
    // Works because SetImageNodes rebuilds even for an unchanged list.
    void Rebuild() { SetImageNodes(m_Images); }
    NodeVector m_Images;

  protected:
    ContainerVectorType LookUpStatistics() const override { return containers; }
  };
}

TEST_F(QvrexImageStatisticsTreeModelTest, ContainerOfNoListedImageIsLeftOut)
{
  vrex::testing::RecordingBackend records;
  // Declared after the backend whose address it receives, so it is destroyed first and the backend
  // outlives its registration.
  vrex::testing::ScopedRegistration registration(&records);

  const auto imageNode = AddNode(m_Storage, MakeSmallImage(), "image");
  const auto strayNode = AddNode(m_Storage, MakeSmallImage(2.0f), "stray");
  const auto shown = Compute(static_cast<vrex::Image*>(imageNode->GetData()));
  const auto orphan = Compute(static_cast<vrex::Image*>(strayNode->GetData()));
  // These containers do not go through StoreStatistics, so the link from statistics to image node
  // is made by hand.
  vrex::StatisticsToImageRelationRule::New()->Connect(shown, imageNode);
  vrex::StatisticsToImageRelationRule::New()->Connect(orphan, strayNode);

  HandedContainersModel model;
  // WatchedModel holds the base class, so this derived model needs a tester of its own.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy resets(&model, &QAbstractItemModel::modelAboutToBeReset);
  QSignalSpy ends(&model, &QAbstractItemModel::modelReset);
  QSignalSpy changed(&model, &QvrexImageStatisticsTreeModel::modelChanged);
  // The orphan comes first, so the row for the second container proves that building goes on after
  // the error.
  model.containers = { orphan.GetPointer(), shown.GetPointer() };
  model.m_Images = { imageNode.GetPointer() };
  model.Rebuild();
  // One begin and one end: the error must not leave the reset open or start another one.
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(ends.count(), 1);
  EXPECT_EQ(changed.count(), 1);
  ExpectTree(model, shown, { { 0, "image", 1 } }, "the rest is built");

  // The text, ITK's print-out of the container (its reference count aside, which differs while it is logged)
  // and " Aborting.".
  std::ostringstream printout;
  orphan->Print(printout);
  const std::string expected = "no image found connected to statistic" + printout.str() + " Aborting.";
  const auto errors = records.Texts(vrex::LogLevel::Error);
  // Needed before errors.front() is used, and it also shows that the good container caused no
  // error.
  ASSERT_EQ(errors.size(), 1u);
  // Cuts from "Reference Count:" up to the line break, which stays. A text without that entry is
  // returned unchanged.
  const auto withoutReferenceCount = [](std::string text) {
    const auto begin = text.find("Reference Count:");
    return begin == std::string::npos ? text : text.erase(begin, text.find('\n', begin) - begin);
  };
  EXPECT_EQ(withoutReferenceCount(errors.front()), withoutReferenceCount(expected));
  EXPECT_NE(errors.front().find("UID: " + orphan->GetUID()), std::string::npos);
  const auto messages = records.Messages();
  EXPECT_EQ(messages.back().moduleName, "VrexImageStatisticsUI");

  // Only the orphan: an empty tree, still ended properly.
  model.containers = { orphan.GetPointer() };
  model.Rebuild();
  EXPECT_EQ(ends.count(), 2);
  EXPECT_EQ(model.rowCount(), 0);
}

// Tests the item class without a model: value types, out-of-range columns and children, the texts
// that replace values, and the references to node and label.
TEST(QvrexImageStatisticsTreeItemTest, CellsAndChildren)
{
  Container::ImageStatisticsObject statistics;
  vnl_vector<int> position(3);
  position[0] = 4;
  position[1] = -1;
  position[2] = 12;
  statistics.AddStatistic("Mean", 2.5);
  // 2^64 - 1, the largest 64-bit count. A detour through a signed integer or a double would change
  // it.
  statistics.AddStatistic("NumberOfVoxels", Container::VoxelCountType(18446744073709551615ull));
  statistics.AddStatistic("MaxPosition", position);
  // "Missing" has no statistic in the object. Four names plus the text column give the 5 columns
  // checked below.
  const std::vector<std::string> names = { "Mean", "NumberOfVoxels", "MaxPosition", "Missing" };

  QvrexImageStatisticsTreeItem root;
  EXPECT_EQ(root.columnCount(), 1);
  EXPECT_EQ(root.row(), 0);
  EXPECT_FALSE(root.data(1).isValid());
  auto* values = new QvrexImageStatisticsTreeItem(statistics, names, QString("values"), false, &root);
  // With these flags each statistics column reads "N/A"; the item gets the names but no statistics
  // object.
  auto* empty = new QvrexImageStatisticsTreeItem(names, QString("n/a"), false, true, &root);
  root.appendChild(values);
  root.appendChild(empty);
  EXPECT_EQ(root.childCount(), 2);
  EXPECT_EQ(root.child(1), empty);
  // Two children have the indices 0 and 1; an index beyond either end gives null.
  EXPECT_EQ(root.child(2), nullptr);
  EXPECT_EQ(root.child(-1), nullptr);
  EXPECT_EQ(empty->row(), 1);
  EXPECT_EQ(empty->parentItem(), &root);
  EXPECT_EQ(values->columnCount(), 5);

  EXPECT_FALSE(values->data(-1).isValid());
  EXPECT_EQ(values->data(0).toString(), "values");
  EXPECT_EQ(values->data(1), QVariant(2.5));
  EXPECT_EQ(values->data(2).userType(), QMetaType::ULongLong);
  EXPECT_EQ(values->data(2).toULongLong(), 18446744073709551615ull);
  EXPECT_EQ(values->data(3).toString(), "4 -1 12");
  EXPECT_FALSE(values->data(4).isValid()) << "a statistic the row does not hold";
  EXPECT_FALSE(values->data(5).isValid()) << "beyond the names";
  EXPECT_EQ(empty->data(4).toString(), "N/A");
  EXPECT_FALSE(empty->GetLabelInstance());

  // Weak references clear themselves.
  auto label = vrex::Label::New(3, "gone");
  auto node = vrex::DataNode::New();
  QvrexImageStatisticsTreeItem referring(names, QString("x"), true, false, nullptr, node, nullptr, label);
  EXPECT_TRUE(referring.isWIP());
  EXPECT_EQ(referring.data(1).toString(), "...");
  // The failed state takes precedence over the text for work in progress.
  referring.SetFailed(true);
  EXPECT_EQ(referring.data(1).toString(), "failed");
  EXPECT_EQ(referring.GetLabelInstance().GetPointer(), label.GetPointer());
  // The local pointers held the label and the node alive. If the item kept strong references, both
  // getters below would still return an object.
  label = nullptr;
  node = nullptr;
  EXPECT_FALSE(referring.GetLabelInstance());
  EXPECT_FALSE(referring.GetImageNode());
}

TEST(VrexImageStatisticsUIModuleTest, LibraryRegistersItsModule)
{
  bool listed = false;
  // Goes through the modules known to the registry; the name is the one under which the model's
  // log messages appear in the test above.
  for (px::Module* module : px::ModuleRegistry::GetModules())
    listed = listed || module->GetName() == "VrexImageStatisticsUI";
  EXPECT_TRUE(listed);
}
