// The DICOM inspector on the user's path in the headless workbench: nodes
// posted as the data manager posts them, the fake render-window part moving
// the crosshair and the time. Names and values of a real file are checked
// against pydicom; a series written here with ITK's GDCM image IO gives
// known values per slice and time step.
#include "QvrexDicomInspectorView.h"
#include "vrexColinSlabSeries.h"

#include <QvrexSingleNodeSelectionWidget.h>
#include <vrexCrosshairTestSupport.h>
#include <vrexFakeRenderWindowPart.h>
#include <vrexViewTestSupport.h>
#include <vrexWorkbenchHarness.h>

#include <vrexPythonTestSupport.h>

#include <vrexGeometry3D.h>
#include <vrexIOUtil.h>
#include <vrexImage.h>
#include <vrexPreferenceListReaderOptionsFunctor.h>
#include <vrexProportionalTimeGeometry.h>
#include <vrexStringProperty.h>
#include <vrexTemporoSpatialStringProperty.h>

#include <gtest/gtest.h>

#include <QLabel>
#include <QTableWidget>

#include <array>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <locale.h>
#include <map>
#include <sstream>

namespace
{
namespace fs = std::filesystem;
using namespace vrex::dicomtest;

const QString ViewId = "org.vrex.views.dicominspector";
// The test reads this file at its installed path and asserts that it exists, so a machine without
// it fails instead of passing unseen.
const std::string MRSmall = "/usr/lib/python3/dist-packages/pydicom/data/test_files/MR_small.dcm";
// Both labels are expected to carry this text while the crosshair does not lie in the inspected
// image.
const char* const Outside = "outside data geometry";

// Returns null unless the path gives exactly one data object and that object is an image, so
// callers assert the pointer before use. The returned smart pointer takes its reference before the
// local list of loaded data is destroyed.
vrex::Image::Pointer LoadWithDICOMReader(const std::string& path)
{
  const vrex::PreferenceListReaderOptionsFunctor options({ "VREX DICOM Reader v2 (autoselect)" }, { "" });
  const auto data = vrex::IOUtil::Load(path, options);
  return data.size() == 1 ? dynamic_cast<vrex::Image*>(data[0].GetPointer()) : nullptr;
}

// "%g" in the "C" locale.
std::string Seconds(double milliseconds)
{
  // uselocale changes the locale of the calling thread alone, so the decimal separator is a point
  // here whatever the process or Qt has set. 1500.0 gives "1.5" and 0.0 gives "0".
  const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  const locale_t previous = uselocale(c);
  char text[64];
  std::snprintf(text, sizeof text, "%g", milliseconds / 1000.0);
  // The earlier locale has to be back in place before freelocale, since a locale still in use must
  // not be freed.
  uselocale(previous);
  freelocale(c);
  return text;
}

// Googletest makes a new fixture object for each test, so each one starts with its own harness. A
// test adds nodes, opens the display part and the view in the order it wants to examine, posts a
// selection and then reads the table and the labels. The widget pointers are null until OpenView
// has run, and part is null until OpenPart has run.
class DicomInspectorViewTest : public ::testing::Test
{
protected:
  // A fatal failure here makes googletest skip the test body, so the bodies can rely on the loaded
  // plugin and the data storage.
  void SetUp() override
  {
    ASSERT_TRUE(harness.LoadPlugin(DICOMINSPECTOR_PLUGIN_FILE)) << harness.Problems().join("\n").toStdString();
    storage = harness.DataStorage();
    ASSERT_TRUE(storage);
  }

  // Finds the widgets by their object names, so renaming one in the form breaks the lookup at run
  // time and not at compile time. The helper returns void because the ASSERT macros need that.
  void OpenView()
  {
    view = dynamic_cast<QvrexDicomInspectorView*>(harness.OpenView(ViewId).GetPointer());
    ASSERT_NE(view, nullptr) << harness.Problems().join("\n").toStdString();
    QWidget* form = vrex::testing::FindForm("QvrexDicomInspectorViewControls");
    ASSERT_NE(form, nullptr);
    table = vrex::testing::FormChild<QTableWidget>(form, "tableTags");
    timeLabel = vrex::testing::FormChild<QLabel>(form, "timePointValueLabel");
    sliceLabel = vrex::testing::FormChild<QLabel>(form, "sliceNumberValueLabel");
    selector = vrex::testing::FormChild<QvrexSingleNodeSelectionWidget>(form, "singleSlot");
    ASSERT_TRUE(table && timeLabel && sliceLabel && selector);
  }

  // The world geometry is set before the first crosshair move, so that the positions the tests
  // choose refer to a display that already has its extent.
  void OpenPart()
  {
    part = harness.OpenFakeRenderWindowPart();
    ASSERT_NE(part, nullptr) << harness.Problems().join("\n").toStdString();
    part->SetWorldGeometry(vrex::testing::FineWorldGeometry());
    harness.ProcessEvents();
  }

  // The part comes first, so the view finds a display when it is created.
  // WithoutADisplayThePositionIsOutside uses the opposite order on purpose.
  void Open()
  {
    OpenPart();
    OpenView();
  }

  // Adds the node to the storage without selecting it; the inspector gets it as a selection
  // through Post. The same data may be put in a second node, as the helper-node test does.
  vrex::DataNode::Pointer Add(const std::string& name, vrex::BaseData* data)
  {
    auto node = vrex::DataNode::New();
    node->SetName(name);
    node->SetData(data);
    storage->Add(node);
    harness.ProcessEvents();
    return node;
  }

  void Post(vrex::DataNode* node)
  {
    harness.PostDataNodeSelection({ vrex::DataNode::Pointer(node) });
    harness.ProcessEvents();
  }

  // Position and time are set separately: a move keeps the time point chosen before, and
  // MoveToTime keeps the position. Tests therefore go back to time 0 themselves.
  void MoveTo(const vrex::Point3D& position)
  {
    part->SetSelectedPosition(position);
    harness.ProcessEvents();
  }

  // The time point is in milliseconds, while the label shows seconds.
  void MoveToTime(double timePoint)
  {
    part->SetSelectedTimePoint(timePoint);
    harness.ProcessEvents();
  }

  // A missing item gives a marker text, so a comparison fails with a readable message instead of a
  // null pointer being read.
  std::string Cell(int row, int column) const
  {
    const QTableWidgetItem* item = table->item(row, column);
    return item != nullptr ? item->text().toStdString() : "<no item>";
  }

  // The value column of the row of that group and element (hex texts).
  std::string ValueOf(const char* group, const char* element) const
  {
    // The first matching row wins. Two properties with the same tag, such as "DICOM.0008.0005.a"
    // and ".b", give two rows, and the second can be reached through Cell alone. Group and element
    // are compared as shown, without leading zeros: "20" and "e", not "0020" and "000E".
    for (int row = 0; row < table->rowCount(); ++row)
    {
      if (Cell(row, 0) == group && Cell(row, 1) == element)
        return Cell(row, 3);
    }
    return "<no row>";
  }

  std::string TimeLabel() const { return timeLabel->text().toStdString(); }
  std::string SliceLabel() const { return sliceLabel->text().toStdString(); }

  // Declared first and therefore destroyed last: the storage reference below, and the image and
  // node of the derived fixture, are released while the harness still exists.
  vrex::testing::WorkbenchHarness harness;
  vrex::DataStorage::Pointer storage;
  // Plain pointers that the fixture does not delete.
  QvrexDicomInspectorView* view = nullptr;
  vrex::testing::FakeRenderWindowPart* part = nullptr;
  QTableWidget* table = nullptr;
  QLabel* timeLabel = nullptr;
  QLabel* sliceLabel = nullptr;
  QvrexSingleNodeSelectionWidget* selector = nullptr;
};

// Takes a continuous index, so tests can ask for places between slices (z = 2.5) or beyond the
// image (x = 200). The temporary array lives until the IndexToWorld call has ended, which keeps
// the pointer passed to the point valid.
vrex::Point3D IndexToWorld(const vrex::BaseData* data, double x, double y, double z, vrex::TimeStepType t = 0)
{
  vrex::Point3D world;
  data->GetGeometry(t)->IndexToWorld(vrex::Point3D(std::array<double, 3>{ x, y, z }.data()), world);
  return world;
}
} // namespace

// pydicom's MR_small.dcm: one row per "DICOM" property in byte order, the
// tag as lower-case hex, the names of pydicom's dictionary, the values
// pydicom reads.
TEST_F(DicomInspectorViewTest, RealFileListsEveryTagWithPydicomsNamesAndValues)
{
  ASSERT_TRUE(fs::exists(MRSmall)) << "python3-pydicom is not installed";
  const vrex::Image::Pointer image = LoadWithDICOMReader(MRSmall);
  ASSERT_TRUE(image);
  const vrex::DataNode::Pointer node = Add("MR_small", image);
  Open();
  // The crosshair is placed before the node is posted, so the labels checked below come from the
  // selection and not from a later move.
  MoveTo(IndexToWorld(image, 32, 32, 0));
  Post(node);
  EXPECT_EQ(node, selector->GetSelectedNode());
  EXPECT_TRUE(table->isEnabled());
  EXPECT_EQ("0(0 [s])", TimeLabel());
  EXPECT_EQ("0", SliceLabel());

  // The properties, in byte order of their names.
  std::vector<std::string> names;
  // The map is walked in the order of its keys, which is the row order the table must show.
  // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
  for (const auto& entry : *image->GetPropertyList()->GetMap())
    if (entry.first.rfind("DICOM.", 0) == 0)
      names.push_back(entry.first);
  // Guards against a reader that delivers few or no tags, with which the loops below would pass
  // almost unexercised.
  ASSERT_GT(names.size(), 50u);
  ASSERT_EQ(static_cast<int>(names.size()), table->rowCount());
  std::ostringstream tags;
  for (int row = 0; row < table->rowCount(); ++row)
  {
    // "DICOM.0020.000E" -> "20", "e".
    const std::string& name = names[static_cast<std::size_t>(row)];
    // The offsets count on four-digit fields: in "DICOM.0020.000E" the group starts at 6 and the
    // element at 11. Parsing as hex and printing with %x drops the zeros and lowers the case.
    char group[16], element[16];
    std::snprintf(group, sizeof group, "%x", static_cast<unsigned int>(std::stoul(name.substr(6, 4), nullptr, 16)));
    std::snprintf(element, sizeof element, "%x", static_cast<unsigned int>(std::stoul(name.substr(11, 4), nullptr, 16)));
    EXPECT_EQ(group, Cell(row, 0)) << name;
    EXPECT_EQ(element, Cell(row, 1)) << name;
    // Both fields are joined to eight digits, such as "0020000E". The script reads them as one hex
    // number whose upper 16 bits are the group; group 2 is looked up in the file meta header,
    // where pydicom keeps it.
    tags << name.substr(6, 4) << name.substr(11, 4) << ' ';
  }

  // The names of pydicom's data dictionary, and that pydicom finds each tag
  // in the file.
  const auto run = vrex::testing::RunPython(
    "import sys, pydicom\n"
    "from pydicom.datadict import dictionary_description\n"
    "ds = pydicom.dcmread(sys.argv[1])\n"
    "for t in sys.argv[2].split():\n"
    "    tag = int(t, 16)\n"
    "    where = ds.file_meta if tag >> 16 == 2 else ds\n"
    "    print(dictionary_description(tag) if tag in where else '<not in the file>')\n",
    { MRSmall, tags.str() });
  ASSERT_EQ(0, run.exitCode) << run.err;
  // The names come from GDCM's dictionary, of an older edition of the
  // standard than pydicom's: the few names the standard has changed since
  // (all of them, between GDCM 3.0.21 and pydicom 2.3) read the older way.
  const std::map<std::string, std::string> renamed = {
    { "Software Versions", "Software Version(s)" },
    { "Station AE Title", "Station  AE Title" },
    { "Exposure in uAs", "Exposure in \u00b5As" },
    { "Exposure Time in uS", "Exposure Time in \u00b5S" },
    { "X-Ray Tube Current in uA", "X-Ray Tube Current in \u00b5A" },
    { "View Orientation Modifier Code Sequence", "View Orientation Modifier" },
  };
  // The script prints one line per tag in the order of the rows, so line and row advance together.
  // A missing line ends the test instead of comparing against an empty name.
  std::istringstream lines(run.out);
  for (int row = 0; row < table->rowCount(); ++row)
  {
    std::string expected;
    ASSERT_TRUE(std::getline(lines, expected)) << row;
    // The map goes from pydicom's name to the one the table should show: "Software Versions"
    // becomes "Software Version(s)". A name that is not in the map is expected unchanged.
    const auto older = renamed.find(expected);
    EXPECT_EQ(older != renamed.end() ? older->second : expected, Cell(row, 2)) << names[static_cast<std::size_t>(row)];
  }

  // Values as pydicom reads them (multiple values joined by "\").
  const auto values = vrex::testing::RunPython(
    "import sys, pydicom\n"
    "ds = pydicom.dcmread(sys.argv[1])\n"
    "for v in (ds.InstanceNumber, ds.SeriesInstanceUID, ds.PixelSpacing):\n"
    "    print('\\\\'.join(str(x) for x in v) if isinstance(v, pydicom.multival.MultiValue) else str(v))\n",
    { MRSmall });
  // The four backslashes in the C++ literal reach Python as two, which its own string literal
  // reads as one, the separator of multiple DICOM values. The three output lines follow the order
  // of the tuple in the script.
  ASSERT_EQ(0, values.exitCode) << values.err;
  std::istringstream valueLines(values.out);
  std::string instance, series, spacing;
  std::getline(valueLines, instance);
  std::getline(valueLines, series);
  std::getline(valueLines, spacing);
  EXPECT_EQ(instance, ValueOf("20", "13"));
  EXPECT_EQ(series, ValueOf("20", "e"));
  EXPECT_EQ(spacing, ValueOf("28", "30"));
}

// Five slices of a Colin27 slab at two temporal positions, acquired 2.5 s
// apart, with the series description "Colin slab".
class DicomInspectorSeriesTest : public DicomInspectorViewTest
{
protected:
  // Runs once before the first test of the suite. The directory is relative, so the test has to
  // read "colin/" from the same working directory.
  static void SetUpTestSuite()
  {
    ASSERT_TRUE(fs::exists(ColinHead)) << "mricron-data is not installed";
    WriteColinSlabSeries("colin");
  }
};

TEST_F(DicomInspectorSeriesTest, ValuesFollowTheSliceAndTheTimeStepOfTheCrosshair)
{
  // One file of the ten is named; the checks below show that the reader has gathered the whole
  // series from it, two time steps of five slices.
  const vrex::Image::Pointer image = LoadWithDICOMReader("colin/t1_2.dcm");
  ASSERT_TRUE(image);
  ASSERT_EQ(2u, image->GetTimeSteps());
  ASSERT_EQ(5u, image->GetDimension(2));
  const vrex::DataNode::Pointer node = Add("Colin slab", image);
  Open();
  Post(node);
  // The description is the same in all ten files, so it can be checked before the crosshair has
  // been placed.
  EXPECT_EQ("Colin slab", ValueOf("8", "103e"));

  for (int k = 0; k < 5; ++k)
  {
    // The label counts slices from 0 and the instance number from 1: k = 2 gives the label "2" and
    // the value "3". Of the acquisition time the first ten characters are compared, which leaves
    // out whatever may follow the milliseconds.
    MoveTo(IndexToWorld(image, 4, 5, k));
    EXPECT_EQ(std::to_string(k), SliceLabel());
    EXPECT_EQ(std::to_string(k + 1), ValueOf("20", "13")) << "slice " << k;
    EXPECT_EQ("101500.000", ValueOf("8", "32").substr(0, 10)) << "slice " << k;
    EXPECT_TRUE(table->isEnabled());
  }

  // A time point inside step 1: step 1's values and label.
  const vrex::TimeGeometry* time = image->GetTimeGeometry();
  // The middle of the step stays clear of its borders, where a time point could count for the
  // neighbouring step; the assertion confirms the choice.
  const double inStep1 = 0.5 * (time->GetMinimumTimePoint(1) + time->GetMaximumTimePoint(1));
  ASSERT_EQ(1u, time->TimePointToTimeStep(inStep1));
  MoveToTime(inStep1);
  // The crosshair still stands on slice 4 from the last pass of the loop. The second position has
  // the instance numbers 6 to 10, so slice 4 gives 6 + 4 = 10.
  EXPECT_EQ("101502.500", ValueOf("8", "32").substr(0, 10));
  EXPECT_EQ("10", ValueOf("20", "13")) << "slice 4 of step 1";
  // The fraction of a millisecond is cut off before the conversion to seconds, as the label is
  // expected to do.
  EXPECT_EQ("1(" + Seconds(std::trunc(inStep1)) + " [s])", TimeLabel());
  EXPECT_EQ("4", SliceLabel());
  // Back to step 0; in step 1, slice 2 would give 8 instead of the 3 expected below.
  MoveToTime(0.0);

  // Outside the volume (beyond x): both labels say so and the table is
  // disabled, while its values still belong to the computed slice.
  MoveTo(IndexToWorld(image, 200, 5, 2));
  // The position leaves the volume in x alone. Its z index is still 2, hence instance number 3.
  EXPECT_EQ(Outside, TimeLabel());
  EXPECT_EQ(Outside, SliceLabel());
  EXPECT_FALSE(table->isEnabled());
  EXPECT_EQ("3", ValueOf("20", "13"));
  // Beyond the last slice: the closest stored slice.
  MoveTo(IndexToWorld(image, 4, 5, 9));
  // Index 9 is brought back to the last slice, 4, whose instance number is 5.
  EXPECT_FALSE(table->isEnabled());
  EXPECT_EQ("5", ValueOf("20", "13"));
  // Returning to the volume must undo the outside state of both table and label.
  MoveTo(IndexToWorld(image, 4, 5, 1));
  EXPECT_TRUE(table->isEnabled());
  EXPECT_EQ("1", SliceLabel());
}

// Hand-made property tables on a small 3D+t image of two steps of 1000 ms.
class DicomInspectorTableTest : public DicomInspectorViewTest
{
protected:
  // The base class goes first because Add needs the storage it fetches. The pixels are left unset,
  // since these tests work with geometry and properties.
  void SetUp() override
  {
    DicomInspectorViewTest::SetUp();
    image = vrex::Image::New();
    const unsigned int dims[4] = { 4, 4, 4, 2 };
    image->Initialize(vrex::MakePixelTypeOfPixel<short>(), 4, dims);
    auto time = vrex::ProportionalTimeGeometry::New();
    // Both steps take the geometry of step 0. With a start of 0 and a duration of 1000 ms, step 1
    // begins at 1000 ms, so 1500.7 lies well inside it.
    time->Initialize(image->GetGeometry(0), 2);
    time->SetFirstTimePoint(0.0);
    time->SetStepDuration(1000.0);
    image->SetTimeGeometry(time);
    auto perSlice = vrex::TemporoSpatialStringProperty::New();
    // Each text names its own step and slice, "t0z0" to "t1z3", so a wrong lookup shows in the
    // value itself.
    for (vrex::TimeStepType t = 0; t < 2; ++t)
      for (int z = 0; z < 4; ++z)
        perSlice->SetValue(t, z, "t" + std::to_string(t) + "z" + std::to_string(z));
    // The first seven names are to be listed and the other ten not. They are out of byte order on
    // purpose, so the order of the rows is really tested. The temporaries from New() live until
    // the whole initialiser has ended, and by then the pairs hold references of their own.
    const std::pair<const char*, vrex::BaseProperty::Pointer> properties[] = {
      { "DICOM.0020.0013", perSlice.GetPointer() },
      { "DICOM.0010.0010", vrex::TemporoSpatialStringProperty::New("Doe^Jane").GetPointer() },
      { "DICOM.0008.0060", vrex::TemporoSpatialStringProperty::New("MR").GetPointer() },
      { "DICOM.0008.0005.a", vrex::TemporoSpatialStringProperty::New("first").GetPointer() },
      { "DICOM.0008.0005.b", vrex::TemporoSpatialStringProperty::New("second").GetPointer() },
      { "DICOM.0008.103e", vrex::TemporoSpatialStringProperty::New("lower-case hex").GetPointer() },
      { "DICOM.0008.0070", vrex::StringProperty::New("a plain string").GetPointer() },
      // Not listed: case, prefix, fields that are missing, not hex or too wide.
      { "dicom.0010.0010", vrex::TemporoSpatialStringProperty::New("x").GetPointer() },
      { "xDICOM.0010.0010", vrex::TemporoSpatialStringProperty::New("x").GetPointer() },
      { "DICOM.00G8.0010", vrex::TemporoSpatialStringProperty::New("x").GetPointer() },
      { "DICOM.0010", vrex::TemporoSpatialStringProperty::New("x").GetPointer() },
      { "DICOM.0010.", vrex::TemporoSpatialStringProperty::New("x").GetPointer() },
      { "DICOM..0010", vrex::TemporoSpatialStringProperty::New("x").GetPointer() },
      { "DICOM.0010.0x10", vrex::TemporoSpatialStringProperty::New("x").GetPointer() },
      { "DICOM.100000000.0010", vrex::TemporoSpatialStringProperty::New("x").GetPointer() },
      { "DICOM.0010.-010", vrex::TemporoSpatialStringProperty::New("x").GetPointer() },
      { "path", vrex::StringProperty::New("/nowhere").GetPointer() },
    };
    for (const auto& property : properties)
      image->SetProperty(property.first, property.second);
    // The node is added after its image has all properties, so the view does not meet a
    // half-filled list.
    node = Add("hand-made", image);
  }

  vrex::Image::Pointer image;
  vrex::DataNode::Pointer node;
};

TEST_F(DicomInspectorTableTest, OnlyWellFormedDICOMNamesGetRowsInByteOrder)
{
  Open();
  MoveTo(IndexToWorld(image, 1, 1, 1));
  Post(node);
  // Byte order puts ".0005.a" before ".0005.b" and ".0070" before ".103e". The field after the
  // element does not show, which is why the tag 8, 5 appears twice. The crosshair is on slice 1 of
  // step 0, hence "t0z1".
  const std::vector<std::vector<std::string>> expected = {
    { "8", "5", "Specific Character Set", "first" },  { "8", "5", "Specific Character Set", "second" },
    { "8", "60", "Modality", "MR" },                   { "8", "70", "Manufacturer", "a plain string" },
    { "8", "103e", "Series Description", "lower-case hex" }, { "10", "10", "Patient's Name", "Doe^Jane" },
    { "20", "13", "Instance Number", "t0z1" },
  };
  // Has to be fatal, because the loop indexes the expected rows by the table's row count.
  ASSERT_EQ(static_cast<int>(expected.size()), table->rowCount());
  for (int row = 0; row < table->rowCount(); ++row)
    for (int column = 0; column < 4; ++column)
      EXPECT_EQ(expected[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)], Cell(row, column))
        << row << "," << column;
  const QStringList headers = { "Group #", "Element #", "Name", "Value" };
  for (int column = 0; column < 4; ++column)
    EXPECT_EQ(headers[column], table->horizontalHeaderItem(column)->text());

  // The parser is called directly, without a table. A 0x prefix and a minus sign are forms
  // std::stoul accepts in base 16, so these names show that the parser is stricter; 100000000 is
  // 2^32, one more than 32 bits hold.
  for (const char* wrong : { "DICOM.00G8.0010", "DICOM.0010.0x10", "DICOM.100000000.0010", "DICOM.0010.-010" })
  {
    unsigned int group = 0, element = 0;
    EXPECT_FALSE(QvrexDicomInspectorView::ParseTagName(wrong, group, element)) << wrong;
  }
  unsigned int group = 0, element = 0;
  // The largest group that fits, in mixed case, and with a further field that must not disturb the
  // result.
  ASSERT_TRUE(QvrexDicomInspectorView::ParseTagName("DICOM.ffffFFFF.0010.x", group, element));
  EXPECT_EQ(0xFFFFFFFFu, group);
  EXPECT_EQ(0x10u, element);
}

TEST_F(DicomInspectorTableTest, TimePointsAndSlicesAreRoundedAsTheLabelsShow)
{
  Open();
  MoveTo(IndexToWorld(image, 1, 1, 1));
  Post(node);
  // 1500.7 ms is used as 1500 ms, in step 1.
  MoveToTime(1500.7);
  // 1500.7 is cut to 1500 and shown as 1.5; without the cut, the label would read 1.5007.
  EXPECT_EQ("1(1.5 [s])", TimeLabel());
  EXPECT_EQ("t1z1", ValueOf("20", "13"));
  MoveToTime(0.0);
  EXPECT_EQ("0(0 [s])", TimeLabel());

  // z index 2.5 is slice 3, -0.5 slice 0 (half up).
  MoveTo(IndexToWorld(image, 1, 1, 2.5));
  // Half up means floor(z + 0.5): 2.5 gives 3, -0.5 gives 0 and 2.4999 gives 2.
  EXPECT_EQ("3", SliceLabel());
  EXPECT_EQ("t0z3", ValueOf("20", "13"));
  MoveTo(IndexToWorld(image, 1, 1, -0.5));
  EXPECT_EQ("t0z0", ValueOf("20", "13"));
  // Index -0.5 lies exactly on the border of the volume, where rounding in the conversion to world
  // and back may put it on either side. The label is therefore checked just when the view took the
  // position as inside.
  if (table->isEnabled())
    EXPECT_EQ("0", SliceLabel());
  MoveTo(IndexToWorld(image, 1, 1, 2.4999));
  EXPECT_EQ("2", SliceLabel());
}

TEST_F(DicomInspectorTableTest, PostingTheInspectedNodeAgainChangesNothing)
{
  Open();
  MoveTo(IndexToWorld(image, 1, 1, 1));
  Post(node);
  ASSERT_EQ(7, table->rowCount());
  // Collects the 28 items of 7 rows by 4 columns row by row, so items[0] is the group cell of the
  // first row and items[3] its value cell.
  std::vector<const QTableWidgetItem*> items;
  for (int row = 0; row < table->rowCount(); ++row)
    for (int column = 0; column < 4; ++column)
      items.push_back(table->item(row, column));
  // The same item addresses afterwards mean that the table was not built again.
  Post(node);
  std::size_t i = 0;
  for (int row = 0; row < table->rowCount(); ++row)
    for (int column = 0; column < 4; ++column)
      EXPECT_EQ(items[i++], table->item(row, column)) << row << "," << column;

  // A move in the same slice keeps the labels and renews the value column.
  MoveTo(IndexToWorld(image, 2, 1, 1));
  EXPECT_EQ("1", SliceLabel());
  // The old value item may be gone by now; its address is compared, and the item is not read.
  EXPECT_NE(items[3], table->item(0, 3));
  EXPECT_EQ(items[0], table->item(0, 0));
}

// Helper and hidden nodes, whatever the property's value, are not offered;
// posting one clears the inspection.
TEST_F(DicomInspectorTableTest, HelperAndHiddenNodesAreNotOffered)
{
  Open();
  Post(node);
  ASSERT_EQ(7, table->rowCount());
  // The filter is tested on its own first; posting a node, further down, shows that the view
  // applies it to the workbench's selection too.
  const vrex::NodePredicateBase* filter = selector->GetNodePredicate();
  ASSERT_NE(filter, nullptr);
  EXPECT_TRUE(filter->CheckNode(node));
  // The false values matter: a node is refused because it has the property, whatever the property
  // says.
  for (const auto& property : { std::make_pair("helper object", true), std::make_pair("helper object", false),
                                std::make_pair("hidden object", true), std::make_pair("hidden object", false) })
  {
    auto other = vrex::DataNode::New();
    other->SetData(image);
    other->SetBoolProperty(property.first, property.second);
    EXPECT_FALSE(filter->CheckNode(other)) << property.first << " " << property.second;
  }
  // The property is set after the node is in the storage but before it is posted, so it counts at
  // the moment of selection.
  auto helper = Add("helper", image);
  helper->SetBoolProperty("helper object", false);
  Post(helper);
  EXPECT_EQ(nullptr, selector->GetSelectedNode().GetPointer());
  EXPECT_EQ(0, table->rowCount());
  EXPECT_EQ("", TimeLabel());
}

// Without a render-window part the position is invalid; a part that opens
// later brings its position.
TEST_F(DicomInspectorTableTest, WithoutADisplayThePositionIsOutside)
{
  OpenView();
  Post(node);
  // The rows depend on the node alone. A missing position shows in the labels and the disabled
  // table, not in missing rows.
  EXPECT_EQ(7, table->rowCount());
  EXPECT_FALSE(table->isEnabled());
  EXPECT_EQ(Outside, TimeLabel());
  EXPECT_EQ(Outside, SliceLabel());

  // The view is already open here, so it has to notice the new part by itself.
  OpenPart();
  MoveTo(IndexToWorld(image, 1, 1, 2));
  EXPECT_TRUE(table->isEnabled());
  EXPECT_EQ("2", SliceLabel());
  EXPECT_EQ("0(0 [s])", TimeLabel());
}

// The view opened after the node was selected in the workbench takes it.
TEST_F(DicomInspectorTableTest, TakesTheWorkbenchsSelectionWhenOpened)
{
  OpenPart();
  MoveTo(IndexToWorld(image, 1, 1, 3));
  // No view exists yet when the selection is posted, so the view has to ask for the current
  // selection when it opens.
  Post(node);
  OpenView();
  EXPECT_EQ(node, selector->GetSelectedNode());
  EXPECT_EQ(7, table->rowCount());
  // Nothing moves after the view has opened, so slice 3 must come from the position the part
  // already had.
  EXPECT_EQ("3", SliceLabel());
  EXPECT_EQ("t0z3", ValueOf("20", "13"));
}
