/*
 * Exercises a container of statistics keyed by label and time step, the look-up of such containers
 * in a data storage, and the relations that tie a container to its image and mask. The look-up
 * tests share a fixture that fills one storage with images, masks and named result nodes, then
 * compare the names of the nodes found. Whether a result counts as outdated or newest follows from
 * the order in which the fixture creates containers and modifies their sources, so that order
 * carries the expectations. The last test inspects built libraries with ldd and needs that tool
 * under /usr/bin.
 */
#include <vrexImageStatisticsConstants.h>
#include <vrexImageStatisticsContainer.h>
#include <vrexImageStatisticsContainerManager.h>
#include <vrexStatisticsToImageRelationRule.h>
#include <vrexStatisticsToMaskRelationRule.h>

#include <vrexGenericProperty.h>
#include <vrexImage.h>
#include <vrexPlanarPolygon.h>
#include <vrexStandaloneDataStorage.h>
#include <vrexStringProperty.h>

#include <vrexPythonTestSupport.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
using Container = vrex::ImageStatisticsContainer;
using StatisticsObject = Container::ImageStatisticsObject;

// Each call yields a distinct image, so two entries never share identity or modification time.
// Pixel values are not set here, since the look-ups depend on relations and times, not on content.
vrex::Image::Pointer SmallImage()
{
  auto image = vrex::Image::New();
  const unsigned int dimensions[] = { 4, 3, 2 };
  image->Initialize(vrex::MakePixelTypeOfPixel<short>(), 3, dimensions);
  return image;
}

// The mean acts as a marker: reading it back tells which stored entry was returned, for example 71
// for label 7 at time step 1.
StatisticsObject ObjectWithMean(double mean)
{
  StatisticsObject object;
  object.AddStatistic("Mean", mean);
  return object;
}
} // namespace

TEST(ImageStatisticsContainerTest, ObjectKeepsDefaultNamesInOrderAndCustomNamesAsAdded)
{
  StatisticsObject object;
  EXPECT_TRUE(object.GetExistingStatisticNames().empty());
  object.AddStatistic("Zeta", 1.0);
  object.AddStatistic("Max", 5.0);
  object.AddStatistic("NumberOfVoxels", Container::VoxelCountType(12));
  object.AddStatistic("Alpha", 2.0);
  object.AddStatistic("Mean", 3.0);
  object.AddStatistic("MinPosition", Container::IndexType(3, 7));
  object.AddStatistic("Zeta", 4.0); // replaces, keeps its place
  // Default names come first, in the order of the default list rather than of adding: "Max" went
  // in before "Mean" but is listed after it. Custom names follow in the order added, so "Zeta"
  // stays ahead of "Alpha" and is not sorted.
  const std::vector<std::string> expected = { "Mean", "Max", "MinPosition", "NumberOfVoxels", "Zeta", "Alpha" };
  EXPECT_EQ(object.GetExistingStatisticNames(), expected);
  EXPECT_EQ(object.GetCustomStatisticNames(), (std::vector<std::string>{ "Zeta", "Alpha" }));
  EXPECT_EQ(object.GetValueConverted<double>("Zeta"), 4.0);

  EXPECT_EQ(object.GetValueConverted<double>("NumberOfVoxels"), 12.0);
  EXPECT_EQ(object.GetValueConverted<Container::VoxelCountType>("NumberOfVoxels"), 12u);
  EXPECT_EQ(object.GetValueConverted<int>("Max"), 5);
  EXPECT_EQ(object.GetValueConverted<Container::IndexType>("MinPosition"), Container::IndexType(3, 7));
  // An index has no conversion to a single number, so asking for one must throw instead of
  // returning some component.
  EXPECT_THROW(object.GetValueConverted<double>("MinPosition"), vrex::Exception);
  // "Median" is a default name, but being on that list is not enough: without an added value the
  // read throws.
  EXPECT_THROW(object.GetValueNonConverted("Median"), vrex::Exception);
  EXPECT_FALSE(object.HasStatistic("Median"));
  // boost::get by type throws when the variant holds another alternative, so this also checks that
  // the value was stored as a double.
  EXPECT_EQ(boost::get<double>(object.GetValueNonConverted("Mean")), 3.0);

  const auto& defaults = StatisticsObject::GetDefaultStatisticNames();
  const std::vector<std::string> all = { "Mean", "Median", "StandardDeviation", "Variance", "RMS", "Min",
                                         "Max", "MinPosition", "MaxPosition", "NumberOfVoxels", "Volume",
                                         "Skewness", "Kurtosis", "Uniformity", "Entropy", "MPP", "UPP" };
  EXPECT_EQ(defaults, all);
  object.Reset();
  EXPECT_TRUE(object.GetExistingStatisticNames().empty());
}

TEST(ImageStatisticsContainerTest, ContainerStoresPerLabelAndTimeStep)
{
  auto container = Container::New();
  EXPECT_TRUE(container->GetExistingLabelValues().empty());
  // Labels and time steps go in out of order (7 before 0, step 1 before step 0), so the ascending
  // lists expected below cannot come from insertion order.
  container->SetStatistics(7, 1, ObjectWithMean(71));
  container->SetStatistics(0, 0, ObjectWithMean(0));
  container->SetStatistics(7, 0, ObjectWithMean(70));
  EXPECT_EQ(container->GetExistingLabelValues(), (std::vector<Container::LabelValueType>{ 0, 7 }));
  EXPECT_EQ(container->GetExistingTimeSteps(7), (std::vector<vrex::TimeStepType>{ 0, 1 }));
  EXPECT_TRUE(container->StatisticsExist(7, 1));
  // Label 0 and time step 1 both occur in the container, but not together, so existence has to be
  // decided for the pair.
  EXPECT_FALSE(container->StatisticsExist(0, 1));
  EXPECT_EQ(container->GetStatistics(7, 1).GetValueConverted<double>("Mean"), 71);
  // A try block is used instead of EXPECT_THROW because the message is checked too: it must name
  // the label and the time step that were asked for.
  try
  {
    container->GetStatistics(3, 2);
    FAIL() << "absent statistics must throw";
  }
  catch (const vrex::Exception& e)
  {
    EXPECT_NE(std::string(e.what()).find("label value 3 at time step 2"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Container::NO_MASK_LABEL_VALUE, 1);

  EXPECT_FALSE(container->IsWIP());
  container->SetProperty(vrex::STATS_GENERATION_STATUS_PROPERTY_NAME,
                         vrex::StringProperty::New(vrex::STATS_GENERATION_STATUS_VALUE_PENDING));
  EXPECT_TRUE(container->IsWIP());

  // The clone is taken before the original is overwritten and reset. Were the statistics shared,
  // reading label 7 at step 1 from the clone would give -1 or throw; it must still give 71, and
  // the status property must have been copied as well.
  Container::Pointer clone = container->Clone();
  container->SetStatistics(7, 1, ObjectWithMean(-1));
  container->Reset();
  EXPECT_EQ(clone->GetStatistics(7, 1).GetValueConverted<double>("Mean"), 71);
  EXPECT_TRUE(clone->IsWIP());
  EXPECT_TRUE(container->GetExistingLabelValues().empty());
}

TEST(ImageStatisticsContainerTest, AllStatisticNamesAppendCustomNamesFirstSeenAndSkipNull)
{
  auto a = Container::New();
  StatisticsObject first;
  first.AddStatistic("Mean", 1.0);
  first.AddStatistic("Custom B", 1.0);
  a->SetStatistics(2, 0, first);
  auto b = Container::New();
  StatisticsObject second;
  second.AddStatistic("Custom A", 1.0);
  second.AddStatistic("Custom B", 1.0);
  b->SetStatistics(1, 0, second);
  std::vector<std::string> expected = StatisticsObject::GetDefaultStatisticNames();
  expected.push_back("Custom B");
  expected.push_back("Custom A");
  // "Custom B" precedes "Custom A" because the first container is read first, and its second
  // occurrence adds nothing. The null entry between the containers must not stop the second one
  // from being read.
  EXPECT_EQ(vrex::GetAllStatisticNames({ a.GetPointer(), nullptr, b.GetPointer() }), expected);
  EXPECT_EQ(vrex::GetAllStatisticNames({}), StatisticsObject::GetDefaultStatisticNames());
}

TEST(ImageStatisticsContainerTest, ConstantsAndRuleIdentifiers)
{
  // The literals are written out because the look-up fixture sets its properties through the
  // constants and so would not notice a changed spelling.
  EXPECT_EQ(vrex::STATS_HISTOGRAM_BIN_PROPERTY_NAME, "VREX.statistic.histogram_bins");
  EXPECT_EQ(vrex::STATS_IGNORE_ZERO_VOXEL_PROPERTY_NAME, "VREX.statistic.ignore_zero_voxel");
  EXPECT_EQ(vrex::STATS_GENERATION_STATUS_PROPERTY_NAME, "VREX.statistic.generation.status");
  EXPECT_EQ(vrex::STATS_GENERATION_STATUS_VALUE_PENDING, "pending");
  EXPECT_EQ(vrex::STATS_GENERATION_STATUS_VALUE_WORK_IN_PROGRESS, "workInProgress");
  EXPECT_EQ(vrex::STATS_GENERATION_STATUS_VALUE_BASE_DATA_FAILED, "failed");
  EXPECT_EQ(vrex::StatisticsToImageRelationRule::New()->GetRuleIDTag(), "statisticsToImage");
  EXPECT_EQ(vrex::StatisticsToMaskRelationRule::New()->GetRuleIDTag(), "statisticsToMask");
  EXPECT_NE(vrex::StatisticsToImageRelationRule::New()->GetRuleID(),
            vrex::StatisticsToMaskRelationRule::New()->GetRuleID());
}

// One storage with results and placeholders of two images, two masks (an
// image and a planar figure) and several settings.
class ImageStatisticsLookupTest : public ::testing::Test
{
protected:
  // Runs before each test of the fixture on a new fixture object, so no test sees changes made by
  // another.
  void SetUp() override
  {
    m_Storage = vrex::StandaloneDataStorage::New();
    // The raw pointer comes from a temporary smart pointer that lives to the end of the statement,
    // long enough for the map entry to take its own hold on the image.
    m_Data["A"] = SmallImage().GetPointer();
    m_Data["B"] = SmallImage().GetPointer();
    m_Data["M"] = SmallImage().GetPointer();
    m_Data["F"] = vrex::PlanarPolygon::New().GetPointer();
    for (const auto& data : m_Data)
    {
      auto node = vrex::DataNode::New();
      node->SetName(data.first);
      node->SetData(data.second);
      m_Storage->Add(node);
    }
    // Created in this order, so each is newer than the ones before.
    Add("A old", "A", "", 100, false, false);
    m_Data["A"]->Modified(); // "A old" is outdated from here on
    Add("A wip", "A", "", 100, false, true);
    // This container and the next have the same sources and settings, so age alone separates them.
    // The two after those each change one setting, the bin count or the treatment of zeros.
    Add("A/M", "A", "M", 100, false, false);
    Add("A/M newer", "A", "M", 100, false, false);
    Add("A/M 50", "A", "M", 50, false, false);
    Add("A/M nz", "A", "M", 100, true, false);
    Add("A/F", "A", "F", 100, false, false);
    Add("B/M", "B", "M", 100, false, false);
    Add("B nz", "B", "", 100, true, false);
    m_Data["M"]->Modified(); // every container of M is outdated from here on, except:
    Add("B/M after", "B", "M", 100, false, false);
  }

  // Stores a container related to the given image and, unless the mask key is empty, to the given
  // mask. The keys must already be in the data map, because its index operator would insert a null
  // entry for an unknown one.
  void Add(const std::string& name, const std::string& image, const std::string& mask, unsigned int bins,
           bool ignoreZero, bool wip)
  {
    auto container = Container::New();
    vrex::StatisticsToImageRelationRule::New()->Connect(container, m_Data[image]);
    if (!mask.empty())
      vrex::StatisticsToMaskRelationRule::New()->Connect(container, m_Data[mask]);
    container->SetProperty(vrex::STATS_HISTOGRAM_BIN_PROPERTY_NAME, vrex::UIntProperty::New(bins));
    container->SetProperty(vrex::STATS_IGNORE_ZERO_VOXEL_PROPERTY_NAME, vrex::BoolProperty::New(ignoreZero));
    // Finished results carry no status property at all; its presence with this value is what marks
    // a placeholder here.
    if (wip)
      container->SetProperty(vrex::STATS_GENERATION_STATUS_PROPERTY_NAME,
                             vrex::StringProperty::New(vrex::STATS_GENERATION_STATUS_VALUE_WORK_IN_PROGRESS));
    auto node = vrex::DataNode::New();
    node->SetName(name);
    node->SetData(container);
    m_Storage->Add(node);
  }

  // The empty key stands for "no image" or "no mask" in the tables and becomes a null pointer.
  const vrex::BaseData* Data(const std::string& key) { return key.empty() ? nullptr : m_Data[key].GetPointer(); }

  vrex::StandaloneDataStorage::Pointer m_Storage;
  std::map<std::string, vrex::BaseData::Pointer> m_Data;
};

TEST_F(ImageStatisticsLookupTest, TableOfLookups)
{
  struct Row
  {
    const char* image;
    const char* mask;
    bool ignoreZero;
    unsigned int bins;
    bool onlyIfUpToDate;
    bool noWIP;
    const char* expected; // node name, "" for none
  };
  // The row for A and M with zeros ignored and 50 bins finds nothing because settings must match
  // together: "A/M nz" has 100 bins, and "A/M 50" does not ignore zeros. "A/F" passes as up to
  // date since it was created after A was modified and F is not modified later.
  const Row rows[] = {
    { "A", "", false, 100, true, false, "A wip" },   // the up-to-date placeholder
    { "A", "", false, 100, true, true, "" },         // without it only the outdated result remains
    { "A", "", false, 100, false, true, "A old" },   // which counts when outdated ones may
    { "A", "", false, 100, false, false, "A wip" },  // the newest of both
    { "A", "", true, 100, true, false, "" },         // no whole-image result with zeros ignored
    { "A", "M", false, 100, false, false, "A/M newer" }, // the newer of two candidates
    { "A", "M", false, 100, true, false, "" },       // M was modified after them
    { "A", "M", false, 50, false, false, "A/M 50" }, // the bin count must match
    { "A", "M", true, 100, false, false, "A/M nz" }, // and so must the zero setting
    { "A", "M", true, 50, false, false, "" },
    { "A", "F", false, 100, true, false, "A/F" },    // a planar figure as mask
    { "B", "M", false, 100, true, false, "B/M after" },
    { "B", "", false, 100, false, false, "" },       // masked containers never answer a whole-image look-up
    { "B", "", true, 100, true, false, "B nz" },
    { "M", "", false, 100, false, false, "" },       // a mask is no image
    { "", "", false, 100, false, false, "" },        // no image
  };
  for (const auto& row : rows)
  {
    // The rows share the same assertion lines, so this text is what identifies the failing row.
    // The flags print as 0 or 1.
    const std::string context = std::string(row.image) + "/" + row.mask + " nz=" + std::to_string(row.ignoreZero) +
                                " bins=" + std::to_string(row.bins) + " upToDate=" +
                                std::to_string(row.onlyIfUpToDate) + " noWIP=" + std::to_string(row.noWIP);
    const auto node = vrex::ImageStatisticsContainerManager::GetImageStatisticsNode(
      m_Storage, Data(row.image), Data(row.mask), row.ignoreZero, row.bins, row.onlyIfUpToDate, row.noWIP);
    const auto container = vrex::ImageStatisticsContainerManager::GetImageStatistics(
      m_Storage, Data(row.image), Data(row.mask), row.ignoreZero, row.bins, row.onlyIfUpToDate, row.noWIP);
    EXPECT_EQ(node ? node->GetName() : std::string(), row.expected) << context;
    // Both look-ups must agree on the same object, not merely on equal content, and both must be
    // null when nothing matches.
    EXPECT_EQ(container.GetPointer(), node ? node->GetData() : nullptr) << context;
  }
  // A null storage has to give no node rather than fail.
  EXPECT_FALSE(vrex::ImageStatisticsContainerManager::GetImageStatisticsNode(nullptr, Data("A"), nullptr, false, 100));
}

TEST_F(ImageStatisticsLookupTest, SourcesPredicateAcceptsExactlyOnePairsResultsAndPlaceholders)
{
  struct Row
  {
    const char* image;
    const char* roi;
    // Names are listed in order of creation and compared as a sequence, so a change in the order
    // of the subset would also fail the test.
    std::vector<std::string> accepted;
  };
  // The predicate looks at the sources alone: the outdated "A old", the placeholder "A wip" and
  // containers with differing bins or zero settings are accepted. A missing mask still excludes
  // masked containers, so "A/M" is absent from the first row.
  const Row rows[] = {
    { "A", "", { "A old", "A wip" } },
    { "A", "M", { "A/M", "A/M newer", "A/M 50", "A/M nz" } },
    { "A", "F", { "A/F" } },
    { "B", "M", { "B/M", "B/M after" } },
    { "M", "", {} },
    { "", "", {} },
  };
  for (const auto& row : rows)
  {
    const auto predicate = vrex::ImageStatisticsContainerManager::GetStatisticsPredicateForSources(Data(row.image),
                                                                                                   Data(row.roi));
    std::vector<std::string> accepted;
    // Holding the subset in a local keeps it alive while the loop walks its elements.
    const auto subset = m_Storage->GetSubset(predicate);
    for (const auto& node : subset->CastToSTLConstContainer())
      accepted.push_back(node->GetName());
    EXPECT_EQ(accepted, row.accepted) << row.image << "/" << row.roi;
  }
  EXPECT_FALSE(vrex::ImageStatisticsContainerManager::GetStatisticsPredicateForSources(Data("A"))->CheckNode(nullptr));
}

TEST_F(ImageStatisticsLookupTest, RelationRulesDetectTheContainersImageAndMask)
{
  // Outdated results must be allowed here, because M was modified after its containers for A were
  // made; with the first flag true no node would be found.
  const auto node = vrex::ImageStatisticsContainerManager::GetImageStatisticsNode(m_Storage, Data("A"), Data("M"),
                                                                                  false, 100, false, false);
  ASSERT_TRUE(node);
  const auto* container = node->GetData();
  const auto imageDetector = vrex::StatisticsToImageRelationRule::New()->GetDestinationsDetector(container);
  const auto maskDetector = vrex::StatisticsToMaskRelationRule::New()->GetDestinationsDetector(container);
  const auto all = m_Storage->GetAll();
  // Going through the whole storage checks rejections too: the other image, the planar figure and
  // the result nodes must not match either detector.
  for (const auto& candidate : all->CastToSTLConstContainer())
  {
    EXPECT_EQ(imageDetector->CheckNode(candidate), candidate->GetName() == "A") << candidate->GetName();
    EXPECT_EQ(maskDetector->CheckNode(candidate), candidate->GetName() == "M") << candidate->GetName();
  }
}

TEST(ImageStatisticsLibrariesTest, LinkNoQt)
{
  for (const char* name : { "libVrexImageStatistics", "libVrexPlanarFigure" })
  {
    const auto run =
      vrex::testing::RunProgram("/usr/bin/ldd", { std::string(CRG_LIBRARY_DIR) + "/" + name + CRG_SHARED_LIBRARY_SUFFIX });
    // A failed run leaves no usable dependency list, so the test stops here instead of judging the
    // output.
    ASSERT_EQ(run.exitCode, 0) << name << ": " << run.err;
    // Finding the core library shows that dependencies were really listed, which gives the absence
    // of Qt below its meaning. Since ldd also lists indirect dependencies, Qt pulled in through
    // another library would be noticed as well.
    EXPECT_NE(run.out.find("libVrexCore"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("libQt"), std::string::npos) << name << " links Qt:\n" << run.out;
  }
}
