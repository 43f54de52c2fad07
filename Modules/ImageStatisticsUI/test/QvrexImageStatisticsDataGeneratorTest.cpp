// The statistics generator and its calculation job on Debian's mricron-data:
// the Colin27 head, its brain and the AAL atlas on the head's grid, the
// Harvard-Oxford atlas on another grid. Values are checked against ITK's
// LabelStatisticsImageFilter and numpy (Debian's python3 with nibabel).

#include "QvrexImageStatisticsCalculationRunnable.h"
#include "QvrexImageStatisticsDataGenerator.h"
#include "QvrexImageStatisticsTreeModel.h"

#include "vrexGenerationStatusTestSupport.h"
#include "vrexLogTestBackends.h"
#include "vrexPythonTestSupport.h"
#include "vrexStatisticsTestImages.h"

#include <vrexException.h>
#include <vrexImageMaskGenerator.h>
#include <vrexImageStatisticsConstants.h>
#include <vrexImageStatisticsContainer.h>
#include <vrexImageStatisticsContainerManager.h>
#include <vrexPlanarPolygon.h>
#include <vrexPlaneGeometry.h>
#include <vrexPointSet.h>
#include <vrexProperties.h>
#include <vrexStandaloneDataStorage.h>
#include <vrexStatisticsToImageRelationRule.h>
#include <vrexStatisticsToMaskRelationRule.h>

#include <itkImageFileReader.h>
#include <itkLabelStatisticsImageFilter.h>

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QThreadPool>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace
{
using vrex::DataNode;
using vrex::statsuitest::GenerationStatusOf;
using vrex::statisticstest::LoadImage;
using vrex::statisticstest::MakeLabelSet;
using vrex::statisticstest::TemplatePath;
using Container = vrex::ImageStatisticsContainer;

// Prints one line per value, led by a keyword that SetUpTestSuite() parses. repr() writes enough
// digits to read back the identical double, which the exact comparisons need. Python's end indices
// are exclusive, so the block covers 61..120 by 81..140 on slice 90, which is 60 * 60 = 3600
// voxels, the same as inside the test's polygon.
const char* const ReferenceScript = R"(
import numpy as np, nibabel as nib
t = '/usr/share/mricron/templates/'
head = np.asarray(nib.load(t + 'ch2.nii.gz').dataobj).astype(np.float64)
aal = np.asarray(nib.load(t + 'aal.nii.gz').dataobj).astype(np.int64)
brain = np.asarray(nib.load(t + 'ch2bet.nii.gz').dataobj).astype(np.float64)
for v in np.unique(aal):
    print('median', int(v), repr(float(np.median(head[aal == v]))))
print('nonzero', int(np.count_nonzero(brain)))
block = head[61:121, 81:141, 90]
print('polygon', block.size, repr(float(block.mean())), repr(float(block.min())), repr(float(block.max())))
)";

struct References
{
  // Median of the head's values under each atlas value, keyed by that value.
  std::map<int, double> medians;
  uint64_t brainNonZero = 0;
  uint64_t polygonCount = 0;
  double polygonMean = 0, polygonMin = 0, polygonMax = 0;
};

// A 0/1 mask image of the voxels where image is non-zero, on its grid.
vrex::Image::Pointer NonZeroMask(const std::string& file)
{
  using MaskType = itk::Image<unsigned char, 3>;
  auto reader = itk::ImageFileReader<MaskType>::New();
  reader->SetFileName(TemplatePath(file));
  reader->Update();
  MaskType::Pointer mask = reader->GetOutput();
  // Thresholds in place in the buffer of this call's own reader, so each call gives an independent
  // mask.
  unsigned char* buffer = mask->GetBufferPointer();
  for (std::size_t i = 0; i < mask->GetLargestPossibleRegion().GetNumberOfPixels(); ++i)
    buffer[i] = buffer[i] > 0 ? 1 : 0;
  return vrex::ImportItkImage(mask.GetPointer());
}

DataNode::Pointer NodeOf(const std::string& name, vrex::BaseData* data)
{
  auto node = DataNode::New();
  node->SetName(name);
  node->SetData(data);
  return node;
}

// A set, so the order in which the storage returns its nodes does not matter to the comparisons.
std::set<std::string> NodeNames(const vrex::DataStorage* storage)
{
  std::set<std::string> names;
  const auto all = storage->GetAll();
  for (const auto& node : *all)
    names.insert(node->GetName());
  return names;
}

void ExpectRelative(double actual, double expected, double tolerance, const std::string& what)
{
  // The tolerance is relative for large values and absolute below 1. With 1e-9, an expected 50
  // allows a difference of 5e-8, while an expected 0.01 still allows 1e-9.
  EXPECT_LE(std::abs(actual - expected), tolerance * std::max(1.0, std::abs(expected)))
    << what << ": " << actual << " vs " << expected;
}

class ImageStatisticsDataGeneratorTest : public ::testing::Test
{
protected:
  // Loads the images and runs the script once for all tests. The data is shared, so a test must
  // not change its pixels; the test of changed inputs loads its own copies.
  static void SetUpTestSuite()
  {
    s_Head = LoadImage(TemplatePath("ch2.nii.gz"));
    s_Brain = LoadImage(TemplatePath("ch2bet.nii.gz"));
    s_Atlas = MakeLabelSet(LoadImage(TemplatePath("aal.nii.gz")), TemplatePath("aal.nii.txt"));
    const auto harvardOxford = LoadImage(TemplatePath("HarvardOxford-cort-maxprob-thr0-1mm.nii.gz"));
    s_OtherGridLabels = MakeLabelSet(harvardOxford);
    // The same atlas serves twice, as a label set and as a plain mask image, because the two fail
    // at different steps of the job.
    s_OtherGridMask = harvardOxford;
    s_BrainMask = NonZeroMask("ch2bet.nii.gz");

    const auto python = vrex::testing::RunPython(ReferenceScript);
    ASSERT_EQ(python.exitCode, 0) << python.err;
    std::istringstream lines(python.out);
    std::string key;
    // Each line starts with its keyword, which decides how many values follow. The stream ends the
    // loop when no further keyword can be read.
    while (lines >> key)
    {
      if (key == "median")
      {
        int label = 0;
        double median = 0;
        lines >> label >> median;
        s_References.medians[label] = median;
      }
      else if (key == "nonzero")
        lines >> s_References.brainNonZero;
      else if (key == "polygon")
        lines >> s_References.polygonCount >> s_References.polygonMean >> s_References.polygonMin >>
          s_References.polygonMax;
    }
    // Guards against a script that ran but printed too little; the comparisons look medians up by
    // label and need every one of them.
    ASSERT_EQ(s_References.medians.size(), 117u);
  }
  static void TearDownTestSuite()
  {
    // Drops the shared images after the suite's last test instead of leaving them to the end of
    // the program.
    s_Head = s_Brain = s_OtherGridMask = s_BrainMask = nullptr;
    s_Atlas = s_OtherGridLabels = nullptr;
  }

  void SetUp() override
  {
    storage = vrex::StandaloneDataStorage::New();
    generator = std::make_unique<QvrexImageStatisticsDataGenerator>(storage);
  }
  void TearDown() override
  {
    // Destroyed before the wait, since a job that hands its result to a living generator needs
    // this thread's event loop, which waitForDone() does not run.
    generator.reset();
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(60000));
  }

  DataNode::Pointer Store(const std::string& name, vrex::BaseData* data)
  {
    auto node = NodeOf(name, data);
    storage->Add(node);
    return node;
  }

  // Waits for the generator's GenerationFinished when it is generating.
  bool Finish()
  {
    // Checked first, because a spy sees only signals sent after it was created. A pass that found
    // everything valid has nothing left to announce.
    if (!generator->IsGenerating())
      return true;
    QSignalSpy finished(generator.get(), &QvrexDataGeneratorBase::GenerationFinished);
    return finished.wait(120000) || !generator->IsGenerating();
  }

  // The finished statistics of the pair with the generator's settings.
  Container::ConstPointer Statistics(const vrex::BaseData* image, const vrex::BaseData* roi) const
  {
    // Looks up with the generator's current settings, so after SetHistogramNBins(50) the same call
    // finds another container than before.
    return vrex::ImageStatisticsContainerManager::GetImageStatistics(storage, image, roi,
                                                                     generator->GetIgnoreZeroValueVoxel(),
                                                                     generator->GetHistogramNBins(), true, true);
  }

  // Repeats the generator's naming scheme. An image with UID A and an ROI with UID B give
  // "statistics_bins-100_A_B"; 50 bins, ignored zeros and no ROI give
  // "statistics_bins-50_noZeros_A".
  static std::string Name(const vrex::BaseData* image, const vrex::BaseData* roi, unsigned int bins = 100,
                          bool noZeros = false)
  {
    return "statistics_bins-" + std::to_string(bins) + "_" + (noZeros ? "noZeros_" : "") + image->GetUID() +
           (roi ? "_" + roi->GetUID() : std::string());
  }

  static vrex::Image::Pointer s_Head, s_Brain, s_OtherGridMask, s_BrainMask;
  static vrex::LabelSetImage::Pointer s_Atlas, s_OtherGridLabels;
  static References s_References;

  // Declared before the generator and therefore destroyed after it. Tests that want a fresh start
  // replace both, the storage first.
  vrex::StandaloneDataStorage::Pointer storage;
  std::unique_ptr<QvrexImageStatisticsDataGenerator> generator;
};

vrex::Image::Pointer ImageStatisticsDataGeneratorTest::s_Head;
vrex::Image::Pointer ImageStatisticsDataGeneratorTest::s_Brain;
vrex::Image::Pointer ImageStatisticsDataGeneratorTest::s_OtherGridMask;
vrex::Image::Pointer ImageStatisticsDataGeneratorTest::s_BrainMask;
vrex::LabelSetImage::Pointer ImageStatisticsDataGeneratorTest::s_Atlas;
vrex::LabelSetImage::Pointer ImageStatisticsDataGeneratorTest::s_OtherGridLabels;
References ImageStatisticsDataGeneratorTest::s_References;

// The course of one result, in order, with the head under the atlas.
TEST_F(ImageStatisticsDataGeneratorTest, TheWholeCourseOnTheHeadUnderTheAtlas)
{
  EXPECT_EQ(generator->GetHistogramNBins(), 100u);
  EXPECT_FALSE(generator->GetIgnoreZeroValueVoxel());
  const auto head = Store("ch2", s_Head);
  const auto atlas = Store("aal", s_Atlas);
  const std::string resultName = Name(s_Head, s_Atlas);
  const std::string placeholderName = "WIP_" + resultName;

  struct Added
  {
    std::string name, status;
    bool helper, visible;
  };
  std::vector<Added> added;
  // Records each node at the moment it is added. The status is copied as text, so later changes of
  // the placeholder do not alter the record.
  const vrex::MessageFunctionDelegate1<const DataNode*> onAdd(
    [&](const DataNode* node)
    {
      // Both start with the opposite of the expected value, so a node without these properties
      // would fail the checks.
      bool helper = false, visible = true;
      node->GetBoolProperty("helper object", helper);
      node->GetBoolProperty("visible", visible);
      added.push_back({ node->GetName(), GenerationStatusOf(node), helper, visible });
    });
  // Added after the two inputs were stored, so the record holds just what the generator adds.
  storage->AddNodeEvent.AddListener(onAdd);
  std::vector<std::string> startedStatus;
  QObject::connect(generator.get(), &QvrexDataGeneratorBase::DataGenerationStarted, generator.get(),
          [&](const DataNode* image, const DataNode* roi, const QvrexDataGenerationJobBase* job)
          {
            EXPECT_EQ(image, head.GetPointer());
            EXPECT_EQ(roi, atlas.GetPointer());
            EXPECT_TRUE(dynamic_cast<const QvrexImageStatisticsCalculationRunnable*>(job));
            const auto placeholder = storage->GetNamedNode(placeholderName);
            startedStatus.push_back(placeholder ? GenerationStatusOf(placeholder) : "no placeholder");
          });
  QSignalSpy finished(generator.get(), &QvrexDataGeneratorBase::GenerationFinished);

  generator->SetAutoUpdate(true);
  // The ROI is set first, so that the following call completes the one pair and starts its job.
  // The other order would first start statistics of the whole head.
  generator->SetROINodes(std::vector<DataNode::Pointer>{ atlas });
  EXPECT_TRUE(added.empty()) << "no image, no combination";
  generator->SetImageNodes(std::vector<DataNode::Pointer>{ head });
  EXPECT_TRUE(generator->IsGenerating());
  ASSERT_TRUE(Finish());
  // The delegate refers to local variables and must be gone before they are.
  storage->AddNodeEvent.RemoveListener(onAdd);

  // Exactly two additions, the placeholder and then the result. Status changes in between happen
  // on the existing node.
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[0].name, placeholderName);
  EXPECT_EQ(added[0].status, vrex::STATS_GENERATION_STATUS_VALUE_PENDING);
  EXPECT_TRUE(added[0].helper);
  EXPECT_FALSE(added[0].visible);
  EXPECT_EQ(startedStatus, std::vector<std::string>{ vrex::STATS_GENERATION_STATUS_VALUE_WORK_IN_PROGRESS });
  EXPECT_EQ(added[1].name, resultName);
  // A finished result carries no status property at all; an empty text stands for that here.
  EXPECT_EQ(added[1].status, "");
  EXPECT_TRUE(added[1].helper);
  EXPECT_FALSE(added[1].visible);

  EXPECT_EQ(NodeNames(storage), (std::set<std::string>{ "ch2", "aal", resultName })) << "the placeholder is gone";
  EXPECT_EQ(finished.size(), 1);
  EXPECT_FALSE(generator->IsGenerating());

  const auto resultNode = storage->GetNamedNode(resultName);
  const auto* container = dynamic_cast<const Container*>(resultNode->GetData());
  ASSERT_TRUE(container);
  const auto bins = container->GetProperty(vrex::STATS_HISTOGRAM_BIN_PROPERTY_NAME);
  const auto zeros = container->GetProperty(vrex::STATS_IGNORE_ZERO_VOXEL_PROPERTY_NAME);
  // The type is asserted before the unchecked cast on the next line.
  ASSERT_TRUE(dynamic_cast<const vrex::UIntProperty*>(bins.GetPointer()));
  EXPECT_EQ(static_cast<const vrex::UIntProperty*>(bins.GetPointer())->GetValue(), 100u);
  ASSERT_TRUE(dynamic_cast<const vrex::BoolProperty*>(zeros.GetPointer()));
  EXPECT_FALSE(static_cast<const vrex::BoolProperty*>(zeros.GetPointer())->GetValue());
  EXPECT_FALSE(container->GetProperty(vrex::STATS_GENERATION_STATUS_PROPERTY_NAME));
  // Besides its name, the result is tied to its inputs by relations, one to the image and one to
  // the mask.
  EXPECT_TRUE(vrex::StatisticsToImageRelationRule::New()->HasRelation(container, s_Head));
  EXPECT_TRUE(vrex::StatisticsToMaskRelationRule::New()->HasRelation(container, s_Atlas));
  // The manager must hand out the very object in the storage, not an equal one.
  EXPECT_EQ(Statistics(s_Head, s_Atlas).GetPointer(), container);

  using ImageType = itk::Image<unsigned char, 3>;
  // The files are read again with plain ITK, so the reference does not depend on the loading code
  // used for the generator's input.
  auto readHead = itk::ImageFileReader<ImageType>::New();
  readHead->SetFileName(TemplatePath("ch2.nii.gz"));
  auto readAtlas = itk::ImageFileReader<ImageType>::New();
  readAtlas->SetFileName(TemplatePath("aal.nii.gz"));
  auto itkStatistics = itk::LabelStatisticsImageFilter<ImageType, ImageType>::New();
  itkStatistics->SetInput(readHead->GetOutput());
  itkStatistics->SetLabelInput(readAtlas->GetOutput());
  itkStatistics->Update();
  // Equal counts together with HasLabel() for each label below mean that both sides have the same
  // set of labels.
  ASSERT_EQ(container->GetExistingLabelValues().size(), itkStatistics->GetNumberOfLabels());
  for (const auto label : container->GetExistingLabelValues())
  {
    const std::string context = "label " + std::to_string(label);
    ASSERT_TRUE(itkStatistics->HasLabel(label)) << context;
    const auto& statistics = container->GetStatistics(label, 0);
    EXPECT_EQ(statistics.GetValueConverted<uint64_t>("NumberOfVoxels"), itkStatistics->GetCount(label)) << context;
    EXPECT_EQ(statistics.GetValueConverted<double>("Min"), itkStatistics->GetMinimum(label)) << context;
    EXPECT_EQ(statistics.GetValueConverted<double>("Max"), itkStatistics->GetMaximum(label)) << context;
    // Counts, minima and maxima are compared exactly. Mean and variance come from sums of floating
    // point numbers that may round differently, hence the tolerance.
    ExpectRelative(statistics.GetValueConverted<double>("Mean"), itkStatistics->GetMean(label), 1e-9, context + " mean");
    ExpectRelative(statistics.GetValueConverted<double>("Variance"), itkStatistics->GetVariance(label), 1e-9,
                   context + " variance");
    // The median comes from numpy, and at() throws if the script printed none for this label.
    EXPECT_EQ(statistics.GetValueConverted<double>("Median"), s_References.medians.at(label)) << context;
  }
}

// Which results the image and ROI lists give, and a planar figure's voxels.
TEST_F(ImageStatisticsDataGeneratorTest, CombinationsOfImagesAndRois)
{
  const auto head = Store("ch2", s_Head);
  const auto brain = Store("ch2bet", s_Brain);
  const auto atlas = Store("aal", s_Atlas);
  const auto mask = Store("brain mask", s_BrainMask);
  generator->SetAutoUpdate(true);

  // Without ROIs each image gets statistics of its whole volume, so two images give two results.
  generator->SetImageNodes(std::vector<DataNode::Pointer>{ head, brain });
  ASSERT_TRUE(Finish());
  EXPECT_EQ(NodeNames(storage),
            (std::set<std::string>{ "ch2", "ch2bet", "aal", "brain mask", Name(s_Head, nullptr), Name(s_Brain, nullptr) }));
  const auto wholeHead = Statistics(s_Head, nullptr);
  ASSERT_TRUE(wholeHead);
  // Every voxel counts when there is no mask: 181 * 217 * 181 = 7109137.
  EXPECT_EQ(wholeHead->GetStatistics(Container::NO_MASK_LABEL_VALUE, 0).GetValueConverted<uint64_t>("NumberOfVoxels"),
            181u * 217u * 181u);

  // A fresh storage: four pairs and no statistics of a whole image.
  storage = vrex::StandaloneDataStorage::New();
  // The assignment destroys the previous generator. It has no job left, because Finish() came
  // before.
  generator = std::make_unique<QvrexImageStatisticsDataGenerator>(storage);
  for (const auto& node : { head, brain, atlas, mask })
    storage->Add(node);
  generator->SetAutoUpdate(true);
  // ROIs before images again: with automatic update the other order would leave whole-image
  // results, which the list of names below rules out.
  generator->SetROINodes(std::vector<DataNode::Pointer>{ atlas, mask });
  generator->SetImageNodes(std::vector<DataNode::Pointer>{ head, brain });
  ASSERT_TRUE(Finish());
  EXPECT_EQ(NodeNames(storage),
            (std::set<std::string>{ "ch2", "ch2bet", "aal", "brain mask", Name(s_Head, s_Atlas), Name(s_Head, s_BrainMask),
                                    Name(s_Brain, s_Atlas), Name(s_Brain, s_BrainMask) }));
  for (const vrex::BaseData* image : { s_Head.GetPointer(), s_Brain.GetPointer() })
  {
    EXPECT_FALSE(Statistics(image, nullptr));
    const auto underMask = Statistics(image, s_BrainMask);
    ASSERT_TRUE(underMask);
    EXPECT_EQ(underMask->GetExistingLabelValues(), std::vector<Container::LabelValueType>{ 1 });
    // The same count for both images, because the number of voxels depends on the mask and not on
    // the values under it.
    EXPECT_EQ(underMask->GetStatistics(1, 0).GetValueConverted<uint64_t>("NumberOfVoxels"), s_References.brainNonZero);
    ASSERT_TRUE(Statistics(image, s_Atlas));
    EXPECT_EQ(Statistics(image, s_Atlas)->GetExistingLabelValues().size(), 117u);
  }

  // A polygon between voxel centres on axial slice 90: the voxels (61..120,
  // 81..140, 90) of plane millimetres (i, j).
  auto plane = vrex::PlaneGeometry::New();
  plane->InitializeStandardPlane(s_Head->GetGeometry(0), vrex::PlaneGeometry::Axial, 90);
  auto polygon = vrex::PlanarPolygon::New();
  polygon->SetPlaneGeometry(plane);
  // The edges lie halfway between voxel centres, so no centre falls on an edge. From 60.5 to 120.5
  // there are the centres 61..120, 60 of them, and likewise 81..140 in the other direction.
  for (const auto& point : { vrex::Point2D(60.5, 80.5), vrex::Point2D(120.5, 80.5), vrex::Point2D(120.5, 140.5),
                             vrex::Point2D(60.5, 140.5) })
    polygon->AddControlPoint(point);
  const auto figure = Store("polygon", polygon);
  // The atlas and the mask are still set here, but the head's results for both exist, so this call
  // starts no job.
  generator->SetImageNodes(std::vector<DataNode::Pointer>{ head });
  generator->SetROINodes(std::vector<DataNode::Pointer>{ figure });
  ASSERT_TRUE(Finish());
  const auto underFigure = Statistics(s_Head, polygon);
  ASSERT_TRUE(underFigure);
  // A planar figure has no label values of its own, so its statistics are filed under the value
  // used without a mask.
  const auto& inside = underFigure->GetStatistics(Container::NO_MASK_LABEL_VALUE, 0);
  EXPECT_EQ(inside.GetValueConverted<uint64_t>("NumberOfVoxels"), s_References.polygonCount);
  ExpectRelative(inside.GetValueConverted<double>("Mean"), s_References.polygonMean, 1e-12, "polygon mean");
  EXPECT_EQ(inside.GetValueConverted<double>("Min"), s_References.polygonMin);
  EXPECT_EQ(inside.GetValueConverted<double>("Max"), s_References.polygonMax);

  // A point set is no ROI: the job refuses it, which leaves the pass.
  auto points = vrex::PointSet::New();
  points->InsertPoint(0, vrex::Point3D(90.0, 100.0, 90.0));
  const auto pointNode = Store("points", points);
  try
  {
    // With automatic update the setter runs the pass itself, so the job's refusal comes out of
    // this call and not out of a later signal.
    generator->SetROINodes(std::vector<DataNode::Pointer>{ pointNode });
    ADD_FAILURE() << "no exception";
  }
  catch (const vrex::Exception& e)
  {
    EXPECT_STREQ(e.what(),
                 "Cannot initialize QvrexImageStatisticsCalculationRunnable. Mask data is not a supported type.");
  }
  generator->SetROINodes(std::vector<DataNode::Pointer>{ figure });
  // True requires a real pass that finds the polygon's result. A generator stuck in the broken
  // pass would answer false.
  EXPECT_TRUE(generator->Generate()) << "the pass loop recovered";
}

// Equal settings start no pass; another bin count adds its own results and
// leaves the others; zeros ignored.
TEST_F(ImageStatisticsDataGeneratorTest, SettingsAndTheirResults)
{
  const auto brain = Store("ch2bet", s_Brain);
  generator->SetAutoUpdate(true);
  generator->SetImageNodes(std::vector<DataNode::Pointer>{ brain });
  ASSERT_TRUE(Finish());
  const auto hundred = storage->GetNamedNode(Name(s_Brain, nullptr));
  ASSERT_TRUE(hundred);
  // Kept to show later that the old container was not even touched, not merely that a node of that
  // name exists.
  const auto hundredTime = hundred->GetData()->GetMTime();

  // Without its result, a pass would start a job at once.
  storage->Remove(hundred);
  QSignalSpy started(generator.get(), &QvrexDataGeneratorBase::DataGenerationStarted);
  generator->SetImageNodes(std::vector<DataNode::Pointer>{ brain });
  // The overload for const nodes must see the same list as equal, too.
  generator->SetImageNodes(std::vector<DataNode::ConstPointer>{ brain.GetPointer() });
  // No ROI was ever set, so an empty list is no change.
  generator->SetROINodes(std::vector<DataNode::Pointer>{});
  generator->SetHistogramNBins(100);
  generator->SetIgnoreZeroValueVoxel(false);
  EXPECT_EQ(started.size(), 0);
  // The same node goes back, so the checks below can compare its identity and its time stamp.
  storage->Add(hundred);

  generator->SetHistogramNBins(50);
  // The job is started within the setter, so the count is right before the event loop runs.
  EXPECT_EQ(started.size(), 1);
  ASSERT_TRUE(Finish());
  EXPECT_EQ(NodeNames(storage), (std::set<std::string>{ "ch2bet", Name(s_Brain, nullptr), Name(s_Brain, nullptr, 50) }));
  EXPECT_EQ(storage->GetNamedNode(Name(s_Brain, nullptr)), hundred);
  EXPECT_EQ(hundred->GetData()->GetMTime(), hundredTime) << "the 100-bin result is untouched";
  const auto fifty = Statistics(s_Brain, nullptr);
  ASSERT_TRUE(fifty);
  EXPECT_EQ(fifty->GetStatistics(1, 0).m_Histogram->GetSize(0), 50u);

  generator->SetIgnoreZeroValueVoxel(true);
  ASSERT_TRUE(Finish());
  const std::string noZeros = Name(s_Brain, nullptr, 50, true);
  EXPECT_NE(noZeros.find("_noZeros_"), std::string::npos);
  ASSERT_TRUE(storage->GetNamedNode(noZeros));
  // Finds the container for 50 bins without zeros, because Statistics() asks with the settings now
  // in force.
  const auto withoutZeros = Statistics(s_Brain, nullptr);
  ASSERT_TRUE(withoutZeros);
  // With zeros left out, the count over the whole brain image must equal numpy's number of
  // non-zero voxels.
  EXPECT_EQ(withoutZeros->GetStatistics(1, 0).GetValueConverted<uint64_t>("NumberOfVoxels"), s_References.brainNonZero);
  EXPECT_GT(withoutZeros->GetStatistics(1, 0).GetValueConverted<double>("Min"), 0.0);
}

// A changed image gives a new result with automatic update; without it only
// a changed finished container starts a pass.
TEST_F(ImageStatisticsDataGeneratorTest, ChangedInputsAndAutomaticUpdate)
{
  // Freshly loaded, because the test overwrites the pixels and the suite's shared images must keep
  // theirs.
  const auto own = LoadImage(TemplatePath("ch2.nii.gz"));
  const auto other = LoadImage(TemplatePath("ch2bet.nii.gz"));
  const auto head = Store("ch2", own);
  const auto brain = Store("ch2bet", other);
  generator->SetAutoUpdate(true);
  generator->SetImageNodes(std::vector<DataNode::Pointer>{ head, brain });
  ASSERT_TRUE(Finish());
  const auto before = storage->GetNamedNode(Name(own, nullptr));
  ASSERT_TRUE(before);
  // Makes sure that a maximum of 7 further down can only come from the changed pixels.
  EXPECT_NE(Statistics(own, nullptr)->GetStatistics(1, 0).GetValueConverted<double>("Max"), 7.0);

  QSignalSpy started(generator.get(), &QvrexDataGeneratorBase::DataGenerationStarted);
  const auto volume = own->GetVolumeData(0);
  // Fills bytes, not pixels. The value 7 results because a voxel is one byte wide; with 16-bit
  // voxels each would become 7 * 256 + 7 = 1799.
  std::memset(volume->GetData(), 7, volume->GetSize());
  // Writing into the buffer notifies nobody, so the change has to be announced by hand.
  own->Modified();
  // One job for the changed head; the other image's result is still valid and is not computed
  // again.
  EXPECT_EQ(started.size(), 1);
  ASSERT_TRUE(Finish());
  const auto after = storage->GetNamedNode(Name(own, nullptr));
  ASSERT_TRUE(after);
  // The name is built from the UID and the settings, which are unchanged, so old and new result
  // differ only as objects.
  EXPECT_NE(after, before) << "the new result replaced the old";
  EXPECT_EQ(NodeNames(storage), (std::set<std::string>{ "ch2", "ch2bet", Name(own, nullptr), Name(other, nullptr) }));
  const auto& changed = Statistics(own, nullptr)->GetStatistics(1, 0);
  EXPECT_EQ(changed.GetValueConverted<double>("Mean"), 7.0);
  EXPECT_EQ(changed.GetValueConverted<double>("Min"), 7.0);
  EXPECT_EQ(changed.GetValueConverted<double>("Max"), 7.0);

  generator->SetAutoUpdate(false);
  const auto brainVolume = other->GetVolumeData(0);
  // The brain becomes outdated now but stays unnoticed, because automatic update is off.
  std::memset(brainVolume->GetData(), 3, brainVolume->GetSize());
  other->Modified();
  EXPECT_EQ(started.size(), 1) << "no pass without automatic update";
  EXPECT_FALSE(generator->IsGenerating());
  // A finished container changed after the last pass still starts one, which
  // finds the brain's result outdated.
  after->GetData()->Modified();
  // The pass was set off by the head's container, yet the job it starts is the one for the brain.
  EXPECT_EQ(started.size(), 2);
  ASSERT_TRUE(Finish());
  EXPECT_EQ(Statistics(other, nullptr)->GetStatistics(1, 0).GetValueConverted<double>("Mean"), 3.0);
}

// A label set on another grid fails in the calculation, a mask image on that
// grid in the mask configuration; a fitting mask in the ROI node then gives a
// result.
TEST_F(ImageStatisticsDataGeneratorTest, FailedJobsAreReportedAndMarked)
{
  std::string configurationText;
  try
  {
    // Provokes the mask error directly to learn its text, so the test does not depend on the exact
    // wording.
    auto mask = vrex::ImageMaskGenerator::New();
    mask->SetInputImage(s_Head);
    mask->SetImageMask(s_OtherGridMask);
  }
  catch (const std::exception& e)
  {
    configurationText = e.what();
  }
  // An empty text would mean that the mask was accepted, and the second case would then prove
  // nothing.
  ASSERT_FALSE(configurationText.empty());

  // What JobError reports and what the log says can differ: for the mask image the log puts a
  // prefix before the text that the signal carries alone.
  const struct
  {
    const char* name;
    vrex::BaseData* roi;
    std::string description;
    std::string logged;
  } cases[] = {
    { "label set", s_OtherGridLabels, "Failure while calculating the statistics: ",
      "Failure while calculating the statistics: " },
    { "mask image", s_OtherGridMask, configurationText,
      "Error while configuring the statistics calculator: " + configurationText },
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    // Each case gets a new storage and generator, so placeholders and results of the previous one
    // cannot interfere.
    storage = vrex::StandaloneDataStorage::New();
    generator = std::make_unique<QvrexImageStatisticsDataGenerator>(storage);
    const auto head = Store("ch2", s_Head);
    const auto roi = Store("other grid", c.roi);
    // Declared within the loop and before its registration, so it collects the records of this
    // case only and is deregistered before it is destroyed.
    vrex::testing::RecordingBackend log;
    vrex::testing::ScopedRegistration registration(&log);
    QSignalSpy errors(generator.get(), &QvrexDataGeneratorBase::JobError);
    QSignalSpy finished(generator.get(), &QvrexDataGeneratorBase::GenerationFinished);
    generator->SetAutoUpdate(true);
    generator->SetROINodes(std::vector<DataNode::Pointer>{ roi });
    generator->SetImageNodes(std::vector<DataNode::Pointer>{ head });
    ASSERT_TRUE(finished.wait(120000));

    ASSERT_EQ(errors.size(), 1);
    const std::string error = errors.front().front().toString().toStdString();
    const std::string prefix = "Error while running computation. Error description: " + c.description;
    EXPECT_EQ(error.substr(0, prefix.size()), prefix) << error;
    // The mask error is known in full and must match exactly. For the label set just the start is
    // fixed, and some text of the calculator has to follow.
    if (c.roi == s_OtherGridMask)
      EXPECT_EQ(error, prefix);
    else
      EXPECT_GT(error.size(), prefix.size()) << "the calculator's own text follows";
    std::vector<std::string> logged;
    for (const auto& record : log.Messages())
      if (record.level == vrex::LogLevel::Error)
      {
        EXPECT_EQ(record.moduleName, "VrexImageStatisticsUI");
        EXPECT_EQ(record.functionName, "RunComputation");
        logged.push_back(record.message);
      }
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged.front().substr(0, c.logged.size()), c.logged);

    const auto placeholder = storage->GetNamedNode("WIP_" + Name(s_Head, c.roi));
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(GenerationStatusOf(placeholder), vrex::STATS_GENERATION_STATUS_VALUE_BASE_DATA_FAILED);
    EXPECT_FALSE(generator->IsGenerating());
    EXPECT_EQ(finished.size(), 1);
    // True although there is no result: the failed placeholder counts as settled.
    EXPECT_TRUE(generator->Generate()) << "no second job for the failed placeholder";

    // The statistics table's model shows the failure in the statistic cells.
    QvrexImageStatisticsTreeModel model;
    model.SetDataStorage(storage);
    model.SetImageNodes({ head.GetPointer() });
    model.SetMaskNodes({ roi.GetPointer() });
    // Lets the model work off what it has queued before its rows are read.
    QCoreApplication::processEvents();
    std::set<std::string> cells;
    // Walks the tree with an explicit stack, starting at the invisible root, so the depth of the
    // model does not matter.
    std::vector<QModelIndex> parents{ QModelIndex() };
    while (!parents.empty())
    {
      const QModelIndex parent = parents.back();
      parents.pop_back();
      for (int row = 0; row < model.rowCount(parent); ++row)
      {
        parents.push_back(model.index(row, 0, parent));
        // Only rows without children are read, and from column 1 on, because column 0 holds the
        // row's label and not a statistic.
        if (model.rowCount(model.index(row, 0, parent)) == 0)
          for (int column = 1; column < model.columnCount(parent); ++column)
            cells.insert(model.index(row, column, parent).data().toString().toStdString());
      }
    }
    // The set folds equal texts together, so this holds when at least one cell was found and every
    // one reads "failed".
    EXPECT_EQ(cells, std::set<std::string>{ "failed" });

    // The ROI node gets a (new) mask that fits the head.
    const auto fitting = NonZeroMask("ch2bet.nii.gz");
    // The node stays the same and gets other data. The placeholder name contains the mask's UID,
    // so the failed one of the old mask does not block the new pair.
    roi->SetData(fitting);
    EXPECT_TRUE(generator->IsGenerating());
    ASSERT_TRUE(Finish());
    EXPECT_TRUE(Statistics(s_Head, fitting));
    // Still the one error from before, so the second job ran without a failure.
    EXPECT_EQ(errors.size(), 1);
  }
}

TEST(ImageStatisticsCalculationRunnable, StartsWithItsDefaultsAndRefusesOtherRoiKinds)
{
  // Lives on the stack and is never given to a thread pool, which would delete it after the run
  // because autoDelete() is true.
  QvrexImageStatisticsCalculationRunnable job;
  EXPECT_TRUE(job.autoDelete());
  EXPECT_EQ(job.GetHistogramNBins(), 100u);
  EXPECT_FALSE(job.GetIgnoreZeroValueVoxel());
  EXPECT_FALSE(job.GetStatisticsData());
  const auto results = job.GetResults();
  // The entry exists before any run, with null data, so the number of entries does not tell
  // whether there is a result.
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results.begin()->first, "statistics");
  EXPECT_FALSE(results.begin()->second);

  auto image = vrex::Image::New();
  auto points = vrex::PointSet::New();
  // The ROI's type is checked before anything is taken over, so the image passed along with a
  // refused ROI is not kept either.
  EXPECT_THROW(job.Initialize(image, points), vrex::Exception);
  EXPECT_FALSE(job.GetStatisticsImage()) << "a refusal changes nothing";
  // A null ROI is allowed and stands for statistics of the whole image.
  job.Initialize(image, nullptr);
  EXPECT_EQ(job.GetStatisticsImage(), image.GetPointer());
  EXPECT_FALSE(job.GetMaskData());
}
} // namespace
