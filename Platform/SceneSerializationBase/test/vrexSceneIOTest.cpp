// Scenes saved as a directory with index.xml and data files, and loaded back
// into a new storage: a head image with a point set, a label set and a node
// without data, their properties of every kept kind, enumerations of a
// registered and an unknown class; and the failures that leave the rest
// usable or add nothing.
#include "vrexClassByNameFactory.h"
#include "vrexSceneIO.h"

#include <vrexImageCast.h>
#include <vrexImageToItk.h>
#include <vrexLabelSetImage.h>
#include <vrexLevelWindowProperty.h>
#include <vrexLookupTableProperty.h>
#include <vrexPlatformDiagnostics.h>
#include <vrexPointSet.h>
#include <vrexProperties.h>
#include <vrexStandaloneDataStorage.h>
#include <vrexTemporoSpatialStringProperty.h>

#include <itkImageFileReader.h>
#include <itkImageRegionConstIterator.h>
#include <itkShrinkImageFilter.h>

#include <expat.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
namespace fs = std::filesystem;
using ShortImage = itk::Image<short, 3>;

// An absolute path to an installed template. Without the file the reader throws in SmallHead(),
// and the tests that use the head fail.
const char* const ColinHead = "/usr/share/mricron/templates/ch2.nii.gz";

// The Colin27 head, every eighth voxel.
ShortImage::Pointer SmallHead()
{
  auto reader = itk::ImageFileReader<ShortImage>::New();
  reader->SetFileName(ColinHead);
  auto shrink = itk::ShrinkImageFilter<ShortImage, ShortImage>::New();
  shrink->SetInput(reader->GetOutput());
  shrink->SetShrinkFactors(8);
  // Update() on the last filter also runs the reader. The returned smart pointer keeps the image
  // alive after both filters are gone.
  shrink->Update();
  return shrink->GetOutput();
}

// An enumeration whose class the test makes creatable by name, and one that
// nobody registers.
class SceneTestModeProperty : public vrex::EnumerationProperty
{
public:
  vrexClassMacro(SceneTestModeProperty, vrex::EnumerationProperty);
  vrexNewMacro(Self);

protected:
  // The ids leave a gap, 0, 1 and 7, so an entry's id differs from its position in the list and a
  // mix-up of the two would show. "Very careful" also puts a blank into a value.
  SceneTestModeProperty()
  {
    AddEnum("Off", 0);
    AddEnum("Fast", 1);
    AddEnum("Very careful", 7);
    SetValue("Off");
  }
};

class SceneTestUnknownProperty : public vrex::EnumerationProperty
{
public:
  vrexClassMacro(SceneTestUnknownProperty, vrex::EnumerationProperty);
  vrexNewMacro(Self);

protected:
  // The ids start at 3, so entries that were numbered afresh from 0 on loading would not pass for
  // the saved ones.
  SceneTestUnknownProperty()
  {
    AddEnum("Left", 3);
    AddEnum("Right", 4);
    SetValue("Left");
  }
};

// True when expat reads the whole file.
bool IsWellFormedXml(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  const std::string text = content.str();
  XML_Parser parser = XML_ParserCreate("UTF-8");
  // The last argument marks the text as the final piece, so expat also reports a document that
  // ends with elements still open.
  const bool ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return ok;
}

// Gives each test a factory for SceneTestModeProperty and a record of the diagnostics. Both hooks
// are global to the process, so TearDown has to undo what SetUp did.
class vrexSceneIO : public ::testing::Test
{
protected:
  void SetUp() override
  {
    m_Factory = vrex::ClassByNameFactory::New("Scene test enumerations");
    // SceneTestUnknownProperty is not added here, which is what makes it a class that loading
    // cannot create by name.
    m_Factory->AddClass<SceneTestModeProperty>();
    itk::ObjectFactoryBase::RegisterFactory(m_Factory, itk::ObjectFactoryEnums::InsertionPosition::INSERT_AT_BACK, 0);
    vrex::platform::Diagnostics::SetSink(
      [this](vrex::platform::Diagnostics::Level, const std::string& text) { m_Diagnostics.push_back(text); });
  }
  void TearDown() override
  {
    // The sink captures this fixture, which is destroyed after TearDown; a message sent later
    // would otherwise reach a dead object.
    vrex::platform::Diagnostics::SetSink(nullptr);
    itk::ObjectFactoryBase::UnRegisterFactory(m_Factory);
  }

  // Kept because unregistering needs the same factory object that was registered.
  vrex::ClassByNameFactory::Pointer m_Factory;
  // Texts of every level, in the order in which they arrive.
  std::vector<std::string> m_Diagnostics;
};

// Null data gives a node without data. The tests find loaded nodes again by this name, so the
// names within a storage have to differ wherever a single node is looked up.
vrex::DataNode::Pointer NewNode(const std::string& name, vrex::BaseData* data)
{
  auto node = vrex::DataNode::New();
  node->SetName(name);
  if (data)
    node->SetData(data);
  return node;
}

TEST_F(vrexSceneIO, CreatesEnumerationsByNameWithoutRecursion)
{
  // The factory makes the object by its class name, while New() of the same class asks the factory
  // first. If the factory used New() in turn, the two would call each other without end.
  itk::LightObject::Pointer created = vrex::CreateInstanceByClassName("SceneTestModeProperty");
  ASSERT_TRUE(dynamic_cast<SceneTestModeProperty*>(created.GetPointer()));
  EXPECT_EQ("Off", static_cast<SceneTestModeProperty*>(created.GetPointer())->GetValueAsString());
  // New() itself asks the factory and still gets an instance.
  EXPECT_TRUE(SceneTestModeProperty::New());
}

TEST_F(vrexSceneIO, RoundTripKeepsNodesSourcesPropertiesAndData)
{
  const ShortImage::Pointer head = SmallHead();
  auto storage = vrex::StandaloneDataStorage::New();

  auto image = vrex::ImportItkImage(head.GetPointer());
  // Markup characters and quotes would break the index if written as they are. A literal line
  // break in an XML attribute is read back as a blank, so it has to be written as a character
  // reference or in some other escaped form to survive.
  image->GetPropertyList()->SetStringProperty("provenance", "ch2 <shrunk> & \"renamed\"\nline two");
  // Sixteen significant digits, compared for exact equality after loading; the usual six digits of
  // a stream would return 0.123457.
  image->GetPropertyList()->SetDoubleProperty("scale", 0.1234567891234567);
  auto headNode = NewNode("Head #1", image);
  headNode->SetBoolProperty("visible", false);
  headNode->SetIntProperty("layer", -3);
  headNode->SetFloatProperty("opacity", 0.3f);
  // Above 2147483647, the largest signed 32-bit value, so a path through int would not bring it
  // back.
  headNode->SetProperty("unsigned", vrex::UIntProperty::New(4000000000u));
  headNode->SetColor(0.25f, 0.5f, 1.0f);
  auto mode = SceneTestModeProperty::New();
  mode->SetValue("Very careful");
  headNode->SetProperty("test.mode", mode);
  // The bell is a character that XML 1.0 does not allow, not even as a character reference. The
  // index must still be well formed and the text must come back equal, so the value needs an
  // encoding beyond XML's own.
  headNode->SetStringProperty("control", std::string("bell\a and tab\t"));
  storage->Add(headNode);

  auto points = vrex::PointSet::New();
  points->InsertPoint(vrex::Point3D(1.5, -2.25, 30.0));
  points->InsertPoint(vrex::Point3D(4.0, 5.0, 6.0));
  auto pointsNode = NewNode("Landmarks", points);
  auto unknown = SceneTestUnknownProperty::New();
  unknown->SetValue("Right");
  pointsNode->SetProperty("test.side", unknown);
  storage->Add(pointsNode, headNode);

  auto labels = vrex::LabelSetImage::New();
  labels->Initialize(image);
  labels->AddLabel(vrex::Label::New(5, "Ventricle"), 0);
  auto labelNode = NewNode("Segmentation", labels);
  storage->Add(labelNode, headNode);

  // The name holds a separator and two dots, but the node has no data and so gets no file. What is
  // tested is that the name itself comes back unchanged.
  auto groupNode = NewNode("Group / of ../things", nullptr);
  storage->Add(groupNode);
  auto childNode = NewNode("Child of both", vrex::PointSet::New());
  // A node with two sources. Both are already in the storage when the child is added.
  auto both = vrex::DataStorage::SetOfObjects::New();
  both->push_back(groupNode);
  both->push_back(pointsNode);
  storage->Add(childNode, both);

  // The blank in the directory name is intended; it is also why the path is quoted in the xmllint
  // command below.
  const std::string directory = (fs::current_path() / "scene one").string();
  auto sceneIO = vrex::SceneIO::New();
  // A null selection stands for the whole storage, as the five nodes found after loading confirm.
  ASSERT_TRUE(sceneIO->SaveScene(nullptr, storage, directory)) << ::testing::PrintToString(sceneIO->GetReport());
  EXPECT_TRUE(sceneIO->GetReport().empty());

  const std::string index = directory + "/index.xml";
  EXPECT_TRUE(IsWellFormedXml(index));
  // A second opinion on the index by another parser, taken where the tool is installed and skipped
  // elsewhere.
  if (std::system("command -v xmllint >/dev/null 2>&1") == 0)
    EXPECT_EQ(0, std::system(("xmllint --noout '" + index + "'").c_str()));
  // Every data file lies in the scene directory, named after its node.
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(directory))
    if (entry.path().filename() != "index.xml")
      files.push_back(entry.path().filename().string());
  // A name starts with 32 unpredictable digits and an underscore, so the order is taken from
  // character 33 on, which is the node's name. The minimum is needed because substr throws when
  // the start lies beyond the end of a shorter name.
  std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
    return a.substr(std::min<std::size_t>(a.size(), 33)) < b.substr(std::min<std::size_t>(b.size(), 33));
  });
  // Five nodes, but the group has no data, so four files.
  ASSERT_EQ(4u, files.size()) << ::testing::PrintToString(files);
  // Listed in the sorted order from above, so that index i means the same file in both.
  const char* const suffixes[] = { "_Child of both.vps", "_Head #1.nrrd", "_Landmarks.vps", "_Segmentation.nrrd" };
  for (int i = 0; i < 4; ++i)
  {
    // The length leaves exactly 32 characters for the unique part: "_Landmarks.vps" has 14, so
    // that name has 46.
    EXPECT_EQ(32 + std::string(suffixes[i]).size(), files[i].size()) << files[i];
    EXPECT_NE(std::string::npos, files[i].find(suffixes[i])) << files[i];
  }

  auto loaded = vrex::StandaloneDataStorage::New();
  auto added = sceneIO->LoadScene(directory, loaded);
  ASSERT_EQ(5u, added->size());
  ASSERT_EQ(5u, loaded->GetAll()->size());

  // The unknown enumeration comes back plain, with its entries and value,
  // and is reported.
  ASSERT_EQ(1u, sceneIO->GetReport().size()) << ::testing::PrintToString(sceneIO->GetReport());
  EXPECT_NE(std::string::npos, sceneIO->GetReport()[0].find("SceneTestUnknownProperty"));

  // The set is held in a variable because a loop over the dereferenced temporary pointer would not
  // keep that pointer, and with it the set, alive. The source sets and the property list below are
  // held for the same reason.
  const auto originals = storage->GetAll();
  for (const auto& original : *originals)
  {
    auto copy = loaded->GetNamedNode(original->GetName());
    ASSERT_TRUE(copy) << original->GetName();
    // Sources by name.
    std::vector<std::string> originalSources, copySources;
    const auto sourcesBefore = storage->GetSources(original);
    const auto sourcesAfter = loaded->GetSources(copy);
    for (const auto& s : *sourcesBefore)
      originalSources.push_back(s->GetName());
    for (const auto& s : *sourcesAfter)
      copySources.push_back(s->GetName());
    // Vectors compare element by element, so the sources of "Child of both" have to come back in
    // the same order, not just as the same set.
    EXPECT_EQ(originalSources, copySources) << original->GetName();
    // Every property of the kept kinds, equal in class and value.
    const vrex::PropertyList::Pointer list = original->GetPropertyList();
    for (const auto& [key, property] : *list->GetMap())
    {
      const std::string type = property->GetNameOfClass();
      // This property comes back as an instance of another class, so it cannot pass the general
      // comparison and is checked on its own below.
      if (key == "test.side")
        continue;
      auto* restored = copy->GetPropertyList()->GetProperty(key);
      ASSERT_TRUE(restored) << original->GetName() << ": " << key;
      EXPECT_TRUE(*property == *restored) << key << ": " << property->GetValueAsString() << " / "
                                          << restored->GetValueAsString();
    }
    // Both sides are null for the group node, so a node without data must not gain any.
    EXPECT_EQ(original->GetData() == nullptr, copy->GetData() == nullptr);
  }

  auto copyHead = loaded->GetNamedNode("Head #1");
  EXPECT_TRUE(dynamic_cast<SceneTestModeProperty*>(copyHead->GetProperty("test.mode")));
  EXPECT_EQ("Very careful", copyHead->GetProperty("test.mode")->GetValueAsString());
  auto* side = loaded->GetNamedNode("Landmarks")->GetPropertyList()->GetProperty("test.side");
  ASSERT_TRUE(side);
  EXPECT_STREQ("EnumerationProperty", side->GetNameOfClass());
  EXPECT_EQ("Right", side->GetValueAsString());
  EXPECT_EQ((std::vector<std::string>{ "Left", "Right" }),
            static_cast<vrex::EnumerationProperty*>(side)->GetEnumStrings());
  // The saved id of "Right", not its position, which would be 1.
  EXPECT_EQ(4u, static_cast<vrex::EnumerationProperty*>(side)->GetValueAsId());

  // Data properties and voxels, against the head read independently.
  auto* copyImage = dynamic_cast<vrex::Image*>(copyHead->GetData());
  ASSERT_TRUE(copyImage);
  std::string provenance;
  EXPECT_TRUE(copyImage->GetPropertyList()->GetStringProperty("provenance", provenance));
  EXPECT_EQ("ch2 <shrunk> & \"renamed\"\nline two", provenance);
  double scale = 0;
  EXPECT_TRUE(copyImage->GetPropertyList()->GetDoubleProperty("scale", scale));
  EXPECT_EQ(0.1234567891234567, scale);
  auto copyItk = vrex::ImageToItkImage<short, 3>(copyImage);
  // This has to stop the test on a mismatch, because the voxel loop below tests only the first
  // iterator for its end and moves the second along with it.
  ASSERT_EQ(head->GetLargestPossibleRegion().GetSize(), copyItk->GetLargestPossibleRegion().GetSize());
  for (unsigned int d = 0; d < 3; ++d)
  {
    EXPECT_NEAR(head->GetOrigin()[d], copyItk->GetOrigin()[d], 1e-9);
    EXPECT_NEAR(head->GetSpacing()[d], copyItk->GetSpacing()[d], 1e-9);
  }
  itk::ImageRegionConstIterator<ShortImage> a(head, head->GetLargestPossibleRegion());
  itk::ImageRegionConstIterator<ShortImage> b(copyItk, copyItk->GetLargestPossibleRegion());
  // Counted rather than expected one by one, so that a broken image gives one failure with a
  // number instead of one per voxel.
  std::size_t differences = 0;
  for (; !a.IsAtEnd(); ++a, ++b)
    differences += a.Get() != b.Get();
  EXPECT_EQ(0u, differences);

  auto* copyPoints = dynamic_cast<vrex::PointSet*>(loaded->GetNamedNode("Landmarks")->GetData());
  ASSERT_TRUE(copyPoints);
  // The count is asserted before points 0 and 1 are read. Their coordinates are then compared
  // exactly, without a tolerance.
  ASSERT_EQ(2, copyPoints->GetSize());
  EXPECT_EQ(points->GetPoint(0), copyPoints->GetPoint(0));
  EXPECT_EQ(points->GetPoint(1), copyPoints->GetPoint(1));

  auto* copyLabels = dynamic_cast<vrex::LabelSetImage*>(loaded->GetNamedNode("Segmentation")->GetData());
  ASSERT_TRUE(copyLabels);
  // Looked up by value 5, the one the label was given when it was added, so both value and name
  // must have been kept.
  ASSERT_TRUE(copyLabels->GetLabel(5));
  EXPECT_EQ("Ventricle", copyLabels->GetLabel(5)->GetName());
}

// A property kind of its own, which no scene knows.
class SceneTestOpaqueProperty : public vrex::BaseProperty
{
public:
  vrexClassMacro(SceneTestOpaqueProperty, vrex::BaseProperty);
  itkFactorylessNewMacro(Self);
  // The class holds no value, so a fresh instance serves as a clone. For the same reason two of
  // them always count as equal and assigning does nothing.
  itk::LightObject::Pointer InternalClone() const override { return New().GetPointer(); }

protected:
  bool IsEqual(const vrex::BaseProperty&) const override { return true; }
  void Assign(const vrex::BaseProperty&) override {}
};

// Every property kind the nodes of the system carry comes back with its
// class and value; a kind the scene cannot write is named.
TEST_F(vrexSceneIO, EveryPropertyKindComesBackEqual)
{
  vrex::LevelWindow levelWindow;
  levelWindow.SetRangeMinMax(-1024.5, 3071.25);
  // The upper bound needs ten significant digits; written with six it would come back as 240 and
  // fail the exact comparison at the end of the test.
  levelWindow.SetWindowBounds(-160.125, 240.0000001);
  auto hotIron = vrex::LookupTable::New();
  hotIron->SetType(vrex::LookupTable::HOT_IRON);
  auto perSlice = vrex::TemporoSpatialStringProperty::New();
  perSlice->SetValue(0, 0, "first slice");
  perSlice->SetValue(0, 7, "a text with blanks, & <markup> and \"quotes\"");
  // An empty text under a negative index. It must come back as an entry that exists, which is why
  // HasValue is asked for it later.
  perSlice->SetValue(3, -2, "");
  auto mode = SceneTestModeProperty::New();
  mode->SetValue("Very careful");
  // A proper rotation in the plane of the first two axes: 0.8² + 0.6² = 1, and the first two rows
  // are at right angles because -0.48 + 0.48 = 0.
  const double rotation[3][3] = { { 0.8, 0.6, 0.0 }, { -0.6, 0.8, 0.0 }, { 0.0, 0.0, 1.0 } };
  // Each key also serves as the name of the node that carries the property. The numbers are chosen
  // to strain the text form: very small and very large exponents, and fractions such as 1/3 with
  // no finite decimal form. The temporary arrays behind data() live until the whole list is built,
  // so the pointers hold while the vectors and points are made from them.
  const std::vector<std::pair<std::string, vrex::BaseProperty::Pointer>> kinds = {
    { "vector", vrex::Vector3DProperty::New(vrex::Vector3D(std::array<double, 3>{ 0.1, -2.5e-17, 1e300 }.data())) },
    { "point", vrex::Point3dProperty::New(vrex::Point3D(std::array<double, 3>{ -90.5, 126.0, 1.0 / 3.0 }.data())) },
    { "color", vrex::ColorProperty::New(0.1f, 0.2f, 0.3f) },
    { "enumeration", mode },
    { "levelwindow", vrex::LevelWindowProperty::New(levelWindow) },
    { "LookupTable", vrex::LookupTableProperty::New(hotIron) },
    { "string list", perSlice },
    // The registration visualizer's field of view.
    { "coregis.RegVis.FOV.size", vrex::Vector3DProperty::New(vrex::Vector3D(std::array<double, 3>{ 181, 217, 181 }.data())) },
    { "coregis.RegVis.FOV.origin", vrex::Point3dProperty::New(vrex::Point3D(std::array<double, 3>{ -90, -126, -72 }.data())) },
    { "coregis.RegVis.FOV.spacing", vrex::Vector3DProperty::New(vrex::Vector3D(std::array<double, 3>{ 1, 1, 1 }.data())) },
    { "coregis.RegVis.FOV.orientation.row.1", vrex::Vector3DProperty::New(vrex::Vector3D(rotation[0])) },
    { "coregis.RegVis.FOV.orientation.row.2", vrex::Vector3DProperty::New(vrex::Vector3D(rotation[1])) },
    { "coregis.RegVis.FOV.orientation.row.3", vrex::Vector3DProperty::New(vrex::Vector3D(rotation[2])) } };
  auto storage = vrex::StandaloneDataStorage::New();
  for (const auto& [key, property] : kinds)
  {
    // One node per property, so that a failure can be traced to one kind, and an empty point set
    // as data that can be written.
    auto node = NewNode(key, vrex::PointSet::New());
    node->SetProperty(key, property);
    storage->Add(node);
  }
  auto opaque = NewNode("opaque", vrex::PointSet::New());
  opaque->SetProperty("test.opaque", SceneTestOpaqueProperty::New());
  storage->Add(opaque);

  const std::string directory = (fs::current_path() / "every kind").string();
  auto sceneIO = vrex::SceneIO::New();
  // A property that cannot be written does not fail the save; it is left out and reported. Data
  // without a serialiser, in a later test, make SaveScene return false.
  ASSERT_TRUE(sceneIO->SaveScene(nullptr, storage, directory));
  ASSERT_EQ(1u, sceneIO->GetReport().size()) << ::testing::PrintToString(sceneIO->GetReport());
  EXPECT_NE(std::string::npos, sceneIO->GetReport()[0].find("\"test.opaque\"")) << sceneIO->GetReport()[0];
  EXPECT_NE(std::string::npos, sceneIO->GetReport()[0].find("SceneTestOpaqueProperty")) << sceneIO->GetReport()[0];
  // The report's message also reaches the diagnostics, and exactly once.
  EXPECT_EQ(1u, std::count_if(m_Diagnostics.begin(), m_Diagnostics.end(),
                              [](const std::string& line) { return line.find("test.opaque") != std::string::npos; }));
  EXPECT_TRUE(IsWellFormedXml(directory + "/index.xml"));

  auto loaded = vrex::StandaloneDataStorage::New();
  sceneIO->LoadScene(directory, loaded);
  // Loading starts its own report: the entry from saving is gone, and the property left out at
  // that time causes no new one, since nothing in the index asks for it.
  EXPECT_TRUE(sceneIO->GetReport().empty()) << ::testing::PrintToString(sceneIO->GetReport());
  for (const auto& [key, property] : kinds)
  {
    SCOPED_TRACE(key);
    auto node = loaded->GetNamedNode(key);
    ASSERT_TRUE(node);
    const vrex::BaseProperty* restored = node->GetProperty(key);
    ASSERT_TRUE(restored);
    // The class name is compared as well as the value, so a property restored as a more general
    // class would not pass.
    EXPECT_STREQ(property->GetNameOfClass(), restored->GetNameOfClass());
    EXPECT_TRUE(*property == *restored) << property->GetValueAsString() << " / " << restored->GetValueAsString();
  }
  const auto* restoredSlices =
    dynamic_cast<const vrex::TemporoSpatialStringProperty*>(loaded->GetNamedNode("string list")->GetProperty("string list"));
  ASSERT_TRUE(restoredSlices);
  EXPECT_EQ("a text with blanks, & <markup> and \"quotes\"", restoredSlices->GetValue(0, 7));
  EXPECT_TRUE(restoredSlices->HasValue(3, -2));
  const auto* restoredWindow =
    dynamic_cast<const vrex::LevelWindowProperty*>(loaded->GetNamedNode("levelwindow")->GetProperty("levelwindow"));
  ASSERT_TRUE(restoredWindow);
  EXPECT_EQ(240.0000001, restoredWindow->GetLevelWindow().GetUpperWindowBound());
  EXPECT_EQ(-1024.5, restoredWindow->GetLevelWindow().GetRangeMin());
  // The node itself is back; it lacks just the property that could not be written.
  EXPECT_FALSE(loaded->GetNamedNode("opaque")->GetProperty("test.opaque"));
}

// A data object of a class without serialiser.
class UnwritableData : public vrex::BaseData
{
public:
  vrexClassMacro(UnwritableData, vrex::BaseData);
  vrexNewMacro(Self);
  vrexCloneMacro(Self);

protected:
  UnwritableData() = default;
  UnwritableData(const UnwritableData& other) = default;
};

// Data keep their UIDs through a scene, so that references to them hold (a
// fit's result maps name their input image by its UID); a second load of
// the same scene into a storage that holds them gets new UIDs.
TEST_F(vrexSceneIO, DataKeepTheirIdentityAndASecondCopyGetsItsOwn)
{
  auto storage = vrex::StandaloneDataStorage::New();
  auto image = vrex::ImportItkImage(SmallHead().GetPointer());
  auto points = vrex::PointSet::New();
  auto input = NewNode("Input", image);
  auto result = NewNode("Result", points);
  storage->Add(input);
  storage->Add(result, input);
  // The reference is plain text in a property of the point set. It leads to the loaded image only
  // if that image has kept its UID.
  points->GetPropertyList()->SetStringProperty("modelfit.fit.input.imageUID", image->GetUID());
  const std::string imageUID = image->GetUID();
  const std::string pointsUID = points->GetUID();
  const std::string directory = (fs::current_path() / "identity").string();
  ASSERT_TRUE(vrex::SceneIO::New()->SaveScene(nullptr, storage, directory));

  // The UIDs of the data of all nodes with this name, in the order of the storage. The data
  // pointer is used unchecked, so the name must belong to nodes that have data.
  const auto uidOf = [](const vrex::DataStorage* in, const std::string& name) {
    std::vector<std::string> uids;
    const vrex::DataStorage::SetOfObjects::ConstPointer all = in->GetAll();
    for (const auto& node : *all)
      if (node->GetName() == name)
        uids.push_back(node->GetData()->GetUID());
    return uids;
  };
  auto loaded = vrex::StandaloneDataStorage::New();
  vrex::SceneIO::New()->LoadScene(directory, loaded);
  EXPECT_EQ(std::vector<std::string>{ imageUID }, uidOf(loaded, "Input"));
  EXPECT_EQ(std::vector<std::string>{ pointsUID }, uidOf(loaded, "Result"));
  std::string reference;
  ASSERT_TRUE(loaded->GetNamedNode("Result")->GetData()->GetPropertyList()->GetStringProperty(
    "modelfit.fit.input.imageUID", reference));
  EXPECT_EQ(imageUID, reference);

  // Loaded again into the same storage, and into the one that still holds
  // the originals: the copies get UIDs of their own, the first keep theirs.
  for (vrex::DataStorage* again : { static_cast<vrex::DataStorage*>(loaded), static_cast<vrex::DataStorage*>(storage) })
  {
    // One round loads beside the first copy, the other beside the originals. In both, the storage
    // already holds data with the UIDs that the scene brings.
    vrex::SceneIO::New()->LoadScene(directory, again);
    for (const char* name : { "Input", "Result" })
    {
      const std::vector<std::string> uids = uidOf(again, name);
      ASSERT_EQ(2u, uids.size()) << name;
      // The node that was there first is expected at the front of the list and must keep its UID;
      // the newcomer is the one that changes. The comparison goes through std::string because two
      // character pointers would be compared by address.
      EXPECT_EQ(name == std::string("Input") ? imageUID : pointsUID, uids[0]) << name;
      EXPECT_NE(uids[0], uids[1]) << name;
    }
  }
}

TEST_F(vrexSceneIO, DataWithoutSerialiserIsReportedAndLeftOut)
{
  auto storage = vrex::StandaloneDataStorage::New();
  auto lost = NewNode("Lost", UnwritableData::New());
  storage->Add(lost);
  auto kept = NewNode("Kept", vrex::PointSet::New());
  // Kept has the lost node as its source, so the test also shows what becomes of a link to a node
  // that is not saved.
  storage->Add(kept, lost);
  const std::string directory = (fs::current_path() / "partial").string();
  auto sceneIO = vrex::SceneIO::New();
  // False means that not everything was saved, not that there is no scene: the directory is loaded
  // below and gives the node that could be written.
  EXPECT_FALSE(sceneIO->SaveScene(nullptr, storage, directory));
  ASSERT_EQ(1u, sceneIO->GetFailedNodes()->size());
  EXPECT_EQ(lost.GetPointer(), sceneIO->GetFailedNodes()->front().GetPointer());
  ASSERT_EQ(1u, sceneIO->GetReport().size());
  EXPECT_NE(std::string::npos, sceneIO->GetReport()[0].find("UnwritableData"));
  EXPECT_NE(m_Diagnostics.end(), std::find(m_Diagnostics.begin(), m_Diagnostics.end(), sceneIO->GetReport()[0]));

  auto loaded = vrex::StandaloneDataStorage::New();
  sceneIO->LoadScene(directory, loaded);
  ASSERT_EQ(1u, loaded->GetAll()->size());
  EXPECT_EQ("Kept", loaded->GetAll()->front()->GetName());
  // The link to the lost node is dropped on saving. An index that named a source it does not
  // contain would be refused, as the damaged scenes below show.
  EXPECT_TRUE(loaded->GetSources(loaded->GetAll()->front())->empty());
}

TEST_F(vrexSceneIO, SavesOnlyTheGivenNodes)
{
  auto storage = vrex::StandaloneDataStorage::New();
  auto parent = NewNode("Parent", vrex::PointSet::New());
  auto child = NewNode("Child", vrex::PointSet::New());
  storage->Add(parent);
  storage->Add(child, parent);
  auto selection = vrex::DataStorage::SetOfObjects::New();
  // The child goes without its parent, and the scene must still load, so the link to the
  // unselected parent may not stay in the index as an unknown source.
  selection->push_back(child);
  const std::string directory = (fs::current_path() / "selection").string();
  ASSERT_TRUE(vrex::SceneIO::New()->SaveScene(selection, storage, directory));
  auto loaded = vrex::StandaloneDataStorage::New();
  auto added = vrex::SceneIO::New()->LoadScene(directory, loaded);
  ASSERT_EQ(1u, added->size());
  EXPECT_EQ("Child", added->front()->GetName());
}

// Damaged scenes: a clear exception, and nothing added.
TEST_F(vrexSceneIO, DamagedScenesAddNothing)
{
  auto storage = vrex::StandaloneDataStorage::New();
  storage->Add(NewNode("Points", vrex::PointSet::New()));
  const std::string good = (fs::current_path() / "good").string();
  ASSERT_TRUE(vrex::SceneIO::New()->SaveScene(nullptr, storage, good));
  // The file name begins with a unique part that cannot be known beforehand, so it is read from
  // the directory, where the one node leaves one data file.
  std::string dataFile;
  for (const auto& entry : fs::directory_iterator(good))
    if (entry.path().filename() != "index.xml")
      dataFile = entry.path().filename().string();

  // A valid beginning, shared by the cases whose fault comes later. Those about the root element
  // bring their own.
  const std::string head = "<?xml version=\"1.0\"?>\n<Scene version=\"1\">";
  // Each index has one fault. "file outside" names a file that exists, so the refusal must come
  // from its place and not from its absence. "1x" starts as a number, so the text after the digits
  // has to be noticed. In the level window cases each bound is a finite double, but the width
  // between them, about 3.6e308, overflows to infinity; one case has this in the first pair of
  // numbers, the other in the second.
  const struct
  {
    const char* name;
    std::string index;
  } cases[] = {
    { "not xml", "this is no index" },
    { "truncated", head + "<Node uid=\"a\" name=\"x\">" },
    { "wrong root", "<Scenery version=\"1\"/>" },
    { "newer version", "<Scene version=\"2\"/>" },
    { "unknown source", head + "<Node uid=\"a\"><Source uid=\"b\"/></Node></Scene>" },
    { "cycle", head + "<Node uid=\"a\"><Source uid=\"b\"/></Node><Node uid=\"b\"><Source uid=\"a\"/></Node></Scene>" },
    { "twice the same id", head + "<Node uid=\"a\"/><Node uid=\"a\"/></Scene>" },
    { "missing data file", head + "<Node uid=\"a\"><Data file=\"gone.vps\" class=\"PointSet\"/></Node></Scene>" },
    { "file outside", head + "<Node uid=\"a\"><Data file=\"../good/" + dataFile + "\"/></Node></Scene>" },
    { "unreadable data", head + "<Node uid=\"a\"><Data file=\"index.xml\"/></Node></Scene>" },
    { "bad int", head + "<Node uid=\"a\"><NodeProperties><Property key=\"k\" type=\"IntProperty\" value=\"1x\"/>"
                        "</NodeProperties></Node></Scene>" },
    { "bad colour", head + "<Node uid=\"a\"><NodeProperties><Property key=\"k\" type=\"ColorProperty\" value=\"1 2\"/>"
                           "</NodeProperties></Node></Scene>" },
    { "level window of infinite width",
      head + "<Node uid=\"a\"><NodeProperties><Property key=\"k\" type=\"LevelWindowProperty\" "
             "value=\"-1.7976931348623157e308 1.7976931348623157e308 -1 1\"/></NodeProperties></Node></Scene>" },
    { "level window range of infinite width",
      head + "<Node uid=\"a\"><NodeProperties><Property key=\"k\" type=\"LevelWindowProperty\" "
             "value=\"-1 1 -1.7976931348623157e308 1.7976931348623157e308\"/></NodeProperties></Node></Scene>" },
    { "enum value no entry",
      head + "<Node uid=\"a\"><NodeProperties><Property key=\"k\" type=\"EnumerationProperty\" "
             "class=\"EnumerationProperty\" value=\"c\"><Entry id=\"1\" name=\"d\"/></Property></NodeProperties>"
             "</Node></Scene>" },
  };
  for (const auto& c : cases)
  {
    const fs::path directory = fs::current_path() / "damaged";
    // The same directory serves all cases, so what the previous one left is removed first.
    fs::remove_all(directory);
    fs::create_directory(directory);
    fs::copy_file(fs::path(good) / dataFile, directory / dataFile);
    std::ofstream(directory / "index.xml") << c.index;
    auto loaded = vrex::StandaloneDataStorage::New();
    try
    {
      vrex::SceneIO::New()->LoadScene(directory.string(), loaded);
      // Reached only when loading did not throw. An exception of another type is not caught here
      // and fails the test as well.
      ADD_FAILURE() << c.name << ": no exception";
    }
    catch (const vrex::Exception& error)
    {
      // The message has to begin with this text, not just contain it, so a user learns first which
      // scene failed and then why.
      EXPECT_EQ(0u, std::string(error.what()).find("Cannot load the scene in \"" + directory.string() + "\": "))
        << c.name << ": " << error.what();
    }
    // Holds also where the fault lies in a later part of the index, so nothing may enter the
    // storage before the whole scene has been read.
    EXPECT_EQ(0u, loaded->GetAll()->size()) << c.name;
  }
  auto loaded = vrex::StandaloneDataStorage::New();
  // Wrong arguments raise the same exception type as damaged scenes: a directory that does not
  // exist, and a null storage for loading and for saving.
  EXPECT_THROW(vrex::SceneIO::New()->LoadScene((fs::current_path() / "nowhere").string(), loaded), vrex::Exception);
  EXPECT_THROW(vrex::SceneIO::New()->LoadScene(good, nullptr), vrex::Exception);
  EXPECT_THROW(vrex::SceneIO::New()->SaveScene(nullptr, nullptr, good), vrex::Exception);
}

} // namespace
