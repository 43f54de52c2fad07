// Point-set files: round trips, the exact file text, a hand-written file,
// and damaged files.
#include "vrexArbitraryTimeGeometry.h"
#include "vrexGeometry3D.h"
#include "vrexIOUtil.h"
#include "vrexPointSet.h"
#include "vrexPointSetIO.h"

#include "vrexTestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
namespace fs = std::filesystem;
using vrex::testing::Absolute;
using vrex::testing::ReadBytes;
using vrex::testing::TimeBoundsOf;

// Sets the coordinates one at a time, so the doubles given in a test are stored as they are,
// without any arithmetic on them.
vrex::Point3D P(double x, double y, double z)
{
  vrex::Point3D point;
  point[0] = x;
  point[1] = y;
  point[2] = z;
  return point;
}

// Loads a file that must hold exactly one point set. The checks are EXPECTs because a gtest ASSERT
// can only return from a function without a result; a caller therefore asserts the returned
// pointer before using it. For an empty result at(0) throws instead of reading past the end.
vrex::PointSet::Pointer LoadPointSet(const std::string& path)
{
  const auto data = vrex::IOUtil::Load(path);
  EXPECT_EQ(1u, data.size());
  // The smart pointer takes a reference of its own, which keeps the point set alive once data is
  // destroyed on return. An object of another type casts to null.
  vrex::PointSet::Pointer pointSet = dynamic_cast<vrex::PointSet*>(data.at(0).GetPointer());
  EXPECT_TRUE(pointSet);
  return pointSet;
}

// One point flattened with its time step and its data, so that whole point sets compare as plain
// vectors.
struct Entry
{
  unsigned int step;
  unsigned int id;
  vrex::Point3D point;
  vrex::PointSet::PointDataType data;
  bool operator==(const Entry& o) const
  {
    return step == o.step && id == o.id && point == o.point && data == o.data;
  }
};

// Walks the steps in rising order and each step's container in its own order, so equal vectors
// mean the same points in the same order. A step without points adds no entry; a test that cares
// about empty steps has to check the step count or the step's size itself.
std::vector<Entry> EntriesOf(const vrex::PointSet* pointSet)
{
  std::vector<Entry> entries;
  for (unsigned int t = 0; t < pointSet->GetPointSetSeriesSize(); ++t)
  {
    const auto* mesh = pointSet->GetPointSet(static_cast<int>(t));
    for (auto it = mesh->GetPoints()->Begin(); it != mesh->GetPoints()->End(); ++it)
    {
      vrex::PointSet::PointDataType data;
      // The data is looked up by the point's index, not by its position, since ids may have gaps,
      // as with 0 and 5.
      mesh->GetPointData(it->Index(), &data);
      entries.push_back({ t, static_cast<unsigned int>(it->Index()), vrex::Point3D(it->Value()), data });
    }
  }
  return entries;
}

TEST(vrexPointSetIO, RoundTripKeepsPointsDataAndTimeBounds)
{
  auto pointSet = vrex::PointSet::New();
  // Values that lose something if written with too few digits or in a narrow type: a tiny and a
  // huge exponent, a third, and a number with seventeen digits.
  pointSet->SetPoint(0, P(0.1, -1e-300, 123456.78901234567));
  pointSet->SetPoint(5, P(-0.0, 1.0 / 3.0, 2e300), vrex::PointSet::PTEDGE);
  // The id is above 2147483647, the largest signed 32-bit value, so it survives only if it is
  // treated as unsigned all the way. The last argument is the time step: the set grows to steps 0
  // to 2, and step 1 stays empty.
  pointSet->SetPoint(4000000000u, P(7, 8, 9), 2);
  pointSet->InsertPoint(P(1, 2, 3), 2);
  // Marks the stored data in place, so that one point goes through the file with its selected flag
  // set.
  pointSet->GetPointSet(0)->GetPointData()->ElementAt(5).selected = true;
  auto timeGeometry = vrex::ArbitraryTimeGeometry::New();
  // One time step for each of the three steps, with gaps between them: 0 to 0.1, 2.5 to 2.6 and
  // 100 to 100.1. The ends are not exact in binary, so they compare equal only if they were
  // written with enough digits.
  for (double start : { 0.0, 2.5, 100.0 })
    timeGeometry->AppendNewTimeStep(vrex::Geometry3D::New(), start, start + 0.1);
  pointSet->SetTimeGeometry(timeGeometry);

  const std::string path = Absolute("points.vps");
  vrex::IOUtil::Save(pointSet, path);
  const auto loaded = LoadPointSet(path);
  ASSERT_TRUE(loaded);
  // The entries cannot show the empty step 1, so the number of steps is checked here and the
  // step's size below.
  EXPECT_EQ(3u, loaded->GetPointSetSeriesSize());
  EXPECT_EQ(EntriesOf(pointSet), EntriesOf(loaded));
  EXPECT_EQ(TimeBoundsOf(pointSet), TimeBoundsOf(loaded));
  EXPECT_EQ(0, loaded->GetSize(1));
  EXPECT_EQ(path, loaded->GetProperty("path")->GetValueAsString());
}

TEST(vrexPointSetIO, WritesTheDocumentedText)
{
  auto pointSet = vrex::PointSet::New();
  // The points are set as 3, then 1, but the text lists 1 first: the order in the file is that of
  // the ids, not of the calls.
  pointSet->SetPoint(3, P(1.5, -2, 0.1), vrex::PointSet::PTSTART);
  pointSet->SetPoint(1, P(0, 0, 1e-5));
  const std::string path = Absolute("text.vps");
  vrex::IOUtil::Save(pointSet, path);
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  // Seventeen significant digits at most, without padding: 0.1 becomes 0.10000000000000001, while
  // 1.5 stays 1.5. No time geometry was set, and the step still gets the bounds 0 and 1. PTSTART
  // is written as kind 1.
  EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<vrex_point_set version=\"1\">\n"
            "  <time_step index=\"0\" min_time=\"0\" max_time=\"1\">\n"
            "    <point id=\"1\" x=\"0\" y=\"0\" z=\"1.0000000000000001e-05\" kind=\"0\" selected=\"0\"/>\n"
            "    <point id=\"3\" x=\"1.5\" y=\"-2\" z=\"0.10000000000000001\" kind=\"1\" selected=\"0\"/>\n"
            "  </time_step>\n"
            "</vrex_point_set>\n",
            text.str());
}

TEST(vrexPointSetIO, ReadsAHandWrittenFile)
{
  const auto pointSet = LoadPointSet(VREX_IO_TEST_DATA_DIR "/vrexHandWritten.vps");
  ASSERT_TRUE(pointSet);
  // Each data record repeats the id of its point, so both have to agree with the file. Fields not
  // set here keep their defaults, as the kind and the selected flag of point 7 do.
  vrex::PointSet::PointDataType selected;
  selected.id = 2;
  selected.selected = true;
  selected.pointSpec = vrex::PointSet::PTSTART;
  vrex::PointSet::PointDataType seven;
  seven.id = 7;
  vrex::PointSet::PointDataType end;
  end.id = 0;
  end.pointSpec = vrex::PointSet::PTEND;
  const std::vector<Entry> expected = { { 0, 2, P(-0.125, 1000, 4), selected },
                                        { 0, 7, P(1, 2, 3), seven },
                                        { 1, 0, P(0, 0, 0), end } };
  EXPECT_EQ(expected, EntriesOf(pointSet));
  // Four bounds for two steps, with a gap from 5.5 to 20 that has to be kept.
  EXPECT_EQ((std::vector<double>{ -10, 5.5, 20, 30 }), TimeBoundsOf(pointSet));
}

// One broken file. The name serves as the file's name and as the test's, so it must be unique and
// made of letters, digits and underscores, as gtest demands; the reason is a part of the error
// text.
struct DamagedFile
{
  const char* name;
  const char* content;
  const char* reason;
};

class vrexPointSetIODamaged : public ::testing::TestWithParam<DamagedFile>
{
};

TEST_P(vrexPointSetIODamaged, GivesAClearError)
{
  const DamagedFile& c = GetParam();
  const std::string path = Absolute(std::string(c.name) + ".vps");
  // The stream is a temporary, closed at the end of this statement, so the content is on file
  // before the load begins. Binary mode keeps the bytes as given.
  std::ofstream(path, std::ios::binary) << c.content;
  try
  {
    vrex::IOUtil::Load(path);
    // FAIL returns from the test here; it is not caught below as an exception of the loader.
    FAIL() << "loading succeeded";
  }
  catch (const vrex::Exception& e)
  {
    const std::string text = e.what();
    // Position 0 means that the text starts with this, path included; the reason itself may stand
    // anywhere after it.
    EXPECT_EQ(0u, text.find("Unable to load file: " + path + "\n  VREX point set reader: Cannot read the point set \"" +
                            path + "\": "))
      << text;
    EXPECT_NE(std::string::npos, text.find(c.reason)) << text;
  }
}

// Macros rather than constants, so that they join the neighbouring string literals. HEAD leaves
// step 0 and the root open for TAIL to close; the truncated file is HEAD and a point without TAIL.
#define HEAD "<vrex_point_set version=\"1\"><time_step index=\"0\">"
#define TAIL "</time_step></vrex_point_set>"
INSTANTIATE_TEST_SUITE_P(
  Files,
  vrexPointSetIODamaged,
  ::testing::Values(
    DamagedFile{ "truncated", HEAD "<point id=\"0\" x=\"1\" y=\"2\" z=\"3\"/>", "line 1: " },
    DamagedFile{ "notxml", "points: 1 2 3", "syntax error" },
    DamagedFile{ "empty", "", "line 1: " },
    DamagedFile{ "wrongroot", "<point_list/>", "not <vrex_point_set>" },
    DamagedFile{ "version", "<vrex_point_set version=\"2\"/>", "unsupported or missing version" },
    DamagedFile{ "missingz", HEAD "<point id=\"0\" x=\"1\" y=\"2\"/>" TAIL, "the attribute \"z\" is missing" },
    DamagedFile{ "comma", HEAD "<point id=\"0\" x=\"1,5\" y=\"2\" z=\"3\"/>" TAIL, "is not a finite number: \"1,5\"" },
    DamagedFile{ "infinite", HEAD "<point id=\"0\" x=\"inf\" y=\"2\" z=\"3\"/>" TAIL, "is not a finite number" },
    DamagedFile{ "negativeid", HEAD "<point id=\"-1\" x=\"1\" y=\"2\" z=\"3\"/>" TAIL, "is not an unsigned integer" },
    DamagedFile{ "duplicate",
                 HEAD "<point id=\"4\" x=\"1\" y=\"2\" z=\"3\"/><point id=\"4\" x=\"1\" y=\"2\" z=\"3\"/>" TAIL,
                 "point id 4 appears twice" },
    DamagedFile{ "kind", HEAD "<point id=\"4\" x=\"1\" y=\"2\" z=\"3\" kind=\"9\"/>" TAIL, "unknown point kind 9" },
    DamagedFile{ "steps",
                 "<vrex_point_set version=\"1\"><time_step index=\"0\"/><time_step index=\"0\"/></vrex_point_set>",
                 "time step 0 appears twice" },
    DamagedFile{ "backwards",
                 "<vrex_point_set version=\"1\"><time_step index=\"0\" min_time=\"5\" max_time=\"1\"/></vrex_point_set>",
                 "does not end after it starts" },
    DamagedFile{ "overlap",
                 "<vrex_point_set version=\"1\"><time_step index=\"0\" min_time=\"0\" max_time=\"5\"/>"
                 "<time_step index=\"1\" min_time=\"4\" max_time=\"6\"/></vrex_point_set>",
                 "the time steps overlap" },
    DamagedFile{ "stray", HEAD "<box/>" TAIL, "unexpected element <box>" },
    // Every step up to the highest index would become a mesh; the last one
    // would wrap the count.
    DamagedFile{ "hugestep", "<vrex_point_set version=\"1\"><time_step index=\"50000000\"/></vrex_point_set>",
                 "time step 50000000 is beyond the last supported step 99999" },
    DamagedFile{ "wrapstep", "<vrex_point_set version=\"1\"><time_step index=\"4294967295\"/></vrex_point_set>",
                 "time step 4294967295 is beyond the last supported step 99999" }),
  [](const ::testing::TestParamInfo<DamagedFile>& info) { return std::string(info.param.name); });

// The confidence follows the current input: unsupported with none, supported with a point set.
// Write checks for itself, so calling it without an input throws even though the output location
// is set.
TEST(vrexPointSetIO, WriterOnlyTakesPointSets)
{
  vrex::PointSetIO io;
  io.SetOutputLocation("x.vps");
  EXPECT_EQ(vrex::IFileIO::Unsupported, io.GetWriterConfidenceLevel());
  auto pointSet = vrex::PointSet::New();
  io.SetInput(pointSet.GetPointer());
  EXPECT_EQ(vrex::IFileIO::Supported, io.GetWriterConfidenceLevel());
  io.SetInput(nullptr);
  EXPECT_THROW(io.Write(), vrex::Exception);
}
} // namespace
