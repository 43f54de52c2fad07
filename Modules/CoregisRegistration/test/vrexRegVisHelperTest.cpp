/*
 * Checks the helpers that turn the properties of a registration node into a grid geometry, a
 * deformation grid or arrow glyphs, and that decide whether these are out of date. A typical test
 * fills a set of keys, builds a node from them, reads the geometry and frequency back and passes
 * the geometry, with a kernel or with nullptr, to a generator. Results are compared with counts
 * worked out by hand, with a constant shift and, for a field registration, with ITK's own
 * transform. Bad input is checked by the text of the exception, which thrownText returns as a
 * string.
 */
#include "vrexRegVisHelper.h"
#include "vrexRegVisColorStyleProperty.h"
#include "vrexRegVisDirectionProperty.h"
#include "vrexRegVisStyleProperty.h"
#include "vrexRegVisTestSupport.h"
#include "vrexRegEvaluationObject.h"

#include "crgRegistrationFileTestSupport.h"
#include "crgTestSupport.h"

#include <crgRegistrationFileReader.h>

#include <vrexException.h>

#include <itkDisplacementFieldTransform.h>
#include <itkImageFileReader.h>

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <utility>

using namespace vrex;
using vrex::testing::RegistrationNode;
using vrex::testing::RegVisKeys;
using vrex::testing::TranslationRegistration;

namespace
{
  // Turns the outcome of a call into text that can be compared: empty when nothing is thrown, the
  // description for a framework exception, and a prefixed text for others derived from
  // std::exception. The specific handler must come first, because the general one could catch the
  // framework type as well.
  std::string thrownText(const std::function<void()>& call)
  {
    try
    {
      call();
    }
    catch (const vrex::Exception& e)
    {
      return e.GetDescription();
    }
    catch (const std::exception& e)
    {
      return std::string("other exception: ") + e.what();
    }
    return "";
  }

  std::string configureMessage(const char* key)
  {
    return std::string("Cannot configure node correctly. Node property ") + key + " is not correctly defined.";
  }

  Geometry3D::Pointer gridGeometry(const RegVisKeys& keys)
  {
    DataNode::Pointer node = RegistrationNode(TranslationRegistration(0, 0, 0), keys);
    // The geometry starts as null and is filled by the call together with the frequency, which is
    // checked here for the tests that use this helper.
    Geometry3D::Pointer geometry;
    unsigned int frequency = 0;
    GetGridGeometryFromNode(node, geometry, frequency);
    EXPECT_EQ(frequency, static_cast<unsigned int>(keys.frequency));
    return geometry;
  }

  RegVisKeys fov(double size, double spacing, int frequency = 1)
  {
    RegVisKeys keys;
    keys.size = Vector3D(size, size, size);
    keys.spacing = Vector3D(spacing, spacing, spacing);
    keys.frequency = frequency;
    return keys;
  }

  // Lines as pairs of lattice positions (j, t, i) of their two ends.
  using Position = std::array<long long, 3>;
  // Recovers lattice positions from point ids, with x running fastest: for nx = ny = 3, id 14
  // gives 14 % 3 = 2, (14 / 3) % 3 = 1 and 14 / 9 = 1. The set ignores the order in which lines
  // are stored but keeps the direction of each line, and it merges duplicates, so the line count
  // has to be checked separately.
  std::set<std::pair<Position, Position>> linesOf(vtkPolyData* grid, long long nx, long long ny)
  {
    std::set<std::pair<Position, Position>> lines;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    vtkCellArray* cells = grid->GetLines();
    cells->InitTraversal();
    while (cells->GetNextCell(ids))
    {
      EXPECT_EQ(ids->GetNumberOfIds(), 2);
      auto position = [&](vtkIdType id) {
        return Position{ id % nx, (id / nx) % ny, id / (nx * ny) };
      };
      lines.emplace(position(ids->GetId(0)), position(ids->GetId(1)));
    }
    return lines;
  }
} // namespace

// Each display style type: entries, default, construction from ids and names.
TEST(RegVisPropertiesTest, EntriesDefaultsAndConstruction)
{
  struct Case
  {
    EnumerationProperty::Pointer property;
    const char* className;
    std::vector<std::string> names;
    unsigned int expectedId;
  };
  // An unknown id or name falls back to the default of its type. The direction defaults to 1, so
  // its rows with 7 and "Sideways" tell a fallback to the default from a fallback to zero, and the
  // row with 0 shows that a valid id is kept. Each smart pointer in the table takes its reference
  // before the temporary from New is gone.
  const std::vector<Case> cases = {
    { RegVisStyleProperty::New().GetPointer(), "RegVisStyleProperty", { "Grid", "Glyph", "Points" }, 0 },
    { RegVisStyleProperty::New(std::string("Points")).GetPointer(), "RegVisStyleProperty", { "Grid", "Glyph", "Points" }, 2 },
    { RegVisStyleProperty::New(9u).GetPointer(), "RegVisStyleProperty", { "Grid", "Glyph", "Points" }, 0 },
    { RegVisDirectionProperty::New().GetPointer(), "RegVisDirectionProperty", { "Direct", "Inverse" }, 1 },
    { RegVisDirectionProperty::New(7u).GetPointer(), "RegVisDirectionProperty", { "Direct", "Inverse" }, 1 },
    { RegVisDirectionProperty::New(std::string("Sideways")).GetPointer(), "RegVisDirectionProperty", { "Direct", "Inverse" }, 1 },
    { RegVisDirectionProperty::New(0u).GetPointer(), "RegVisDirectionProperty", { "Direct", "Inverse" }, 0 },
    { RegVisColorStyleProperty::New().GetPointer(), "RegVisColorStyleProperty", { "UniColor", "VectorMagnitude" }, 0 },
    { RegVisColorStyleProperty::New(5u).GetPointer(), "RegVisColorStyleProperty", { "UniColor", "VectorMagnitude" }, 0 },
    { RegVisColorStyleProperty::New(std::string("VectorMagnitude")).GetPointer(), "RegVisColorStyleProperty", { "UniColor", "VectorMagnitude" }, 1 },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::string(c.className) + " " + std::to_string(c.expectedId));
    EXPECT_STREQ(c.property->GetNameOfClass(), c.className);
    EXPECT_EQ(c.property->GetValueAsId(), c.expectedId);
    EXPECT_EQ(c.property->GetEnumStrings().size(), c.names.size());
    for (unsigned int id = 0; id < c.names.size(); ++id)
      EXPECT_EQ(c.property->GetEnumString(id), c.names[id]);
    const std::vector<std::string> hierarchy = c.property->GetClassHierarchy();
    ASSERT_GE(hierarchy.size(), 3u);
    EXPECT_EQ(hierarchy[0], c.className);
    EXPECT_EQ(hierarchy[1], "EnumerationProperty");
    EXPECT_EQ(hierarchy[2], "BaseProperty");
    // CreateAnother gives a default instance of the same type.
    itk::LightObject::Pointer another = c.property->CreateAnother();
    EXPECT_STREQ(another->GetNameOfClass(), c.className);
  }
}

// A clone is a plain enumeration: the display does not take it as a direction.
TEST(RegVisPropertiesTest, CloneIsPlainEnumerationAndIsNotADirection)
{
  RegVisDirectionProperty::Pointer direction = RegVisDirectionProperty::New(0u);
  EnumerationProperty::Pointer clone = direction->Clone();
  EXPECT_STREQ(clone->GetNameOfClass(), "EnumerationProperty");
  EXPECT_EQ(clone->GetValueAsId(), 0u);
  EXPECT_EQ(clone->GetEnumString(1), "Inverse");

  // The kernel is found while the node still has its original direction property, so the null
  // result below can only come from the clone.
  DataNode::Pointer node = RegistrationNode(TranslationRegistration(1, 2, 2));
  EXPECT_NE(GetRelevantRegKernelOfNode(node), nullptr);
  node->SetProperty(nodeProp_RegVisDirection, clone);
  EXPECT_EQ(GetRelevantRegKernelOfNode(node), nullptr);
}

TEST(RegVisHelperTest, GridGeometryFromNode)
{
  // The bounds count cells, not millimetres: 10 / 3 stays a fraction here, and the grid generator
  // later rounds it up to 4 cells. The spacing carries the scale.
  RegVisKeys keys = fov(10.0, 3.0, 4);
  keys.origin = Point3D(std::array<double, 3>{ 1.0, -2.0, 3.0 }.data());
  Geometry3D::Pointer geometry = gridGeometry(keys);
  for (unsigned int axis = 0; axis < 3; ++axis)
  {
    EXPECT_DOUBLE_EQ(geometry->GetBounds()[2 * axis], 0.0);
    EXPECT_DOUBLE_EQ(geometry->GetBounds()[2 * axis + 1], 10.0 / 3.0);
    EXPECT_DOUBLE_EQ(geometry->GetSpacing()[axis], 3.0);
    EXPECT_DOUBLE_EQ(geometry->GetOrigin()[axis], keys.origin[axis]);
  }
}

// The grid of the table of counts, without a kernel.
TEST(RegVisHelperTest, GridCounts)
{
  {
    // A size of 10 at spacing 5 gives 2 cells and so 3 points per axis, 27 in all. Lines start
    // only at points that are last on no axis, which leaves 2 * 2 * 2 = 8 starts with three lines
    // each, 24 instead of the 54 of a closed lattice.
    vtkSmartPointer<vtkPolyData> grid = Generate3DDeformationGrid(gridGeometry(fov(10, 5)), 1, nullptr);
    ASSERT_EQ(grid->GetNumberOfPoints(), 27);
    EXPECT_EQ(grid->GetNumberOfLines(), 24);
    EXPECT_EQ(grid->GetPointData()->GetNumberOfArrays(), 0);
    for (vtkIdType id = 0; id < 27; ++id)
    {
      double p[3];
      grid->GetPoint(id, p);
      EXPECT_DOUBLE_EQ(p[0], 5.0 * (id % 3));
      EXPECT_DOUBLE_EQ(p[1], 5.0 * ((id / 3) % 3));
      EXPECT_DOUBLE_EQ(p[2], 5.0 * (id / 9));
    }
  }
  {
    // With a frequency of 2, a line along one axis is drawn only where both other positions are
    // multiples of 2. Among the starts 0 and 1 only 0 qualifies, which leaves two segments per
    // axis, 6 in all.
    vtkSmartPointer<vtkPolyData> grid = Generate3DDeformationGrid(gridGeometry(fov(10, 5, 2)), 2, nullptr);
    const std::set<std::pair<Position, Position>> expected = {
      { { 0, 0, 0 }, { 1, 0, 0 } }, { { 1, 0, 0 }, { 2, 0, 0 } }, { { 0, 0, 0 }, { 0, 1, 0 } },
      { { 0, 1, 0 }, { 0, 2, 0 } }, { { 0, 0, 0 }, { 0, 0, 1 } }, { { 0, 0, 1 }, { 0, 0, 2 } },
    };
    EXPECT_EQ(grid->GetNumberOfLines(), 6);
    EXPECT_EQ(linesOf(grid, 3, 3), expected);
  }
  {
    // The size is no multiple of the spacing: 10 / 3 rounds up to 4 cells, hence 5 points per
    // axis. The spacing stays 3, so the grid ends at 12, beyond the requested 10.
    vtkSmartPointer<vtkPolyData> grid = Generate3DDeformationGrid(gridGeometry(fov(10, 3)), 1, nullptr);
    ASSERT_EQ(grid->GetNumberOfPoints(), 125);
    double bounds[6];
    grid->GetBounds(bounds);
    for (unsigned int axis = 0; axis < 3; ++axis)
    {
      EXPECT_DOUBLE_EQ(bounds[2 * axis], 0.0);
      EXPECT_DOUBLE_EQ(bounds[2 * axis + 1], 12.0);
    }
    double p[3];
    grid->GetPoint(3, p);
    EXPECT_DOUBLE_EQ(p[0], 9.0);
    EXPECT_EQ(grid->GetNumberOfLines(), 3 * 4 * 4 * 4);
  }
  {
    // Zero extent along z: one layer of points, no lines at all.
    RegVisKeys keys = fov(10, 5);
    // With one layer, each point is the last along z, so no point may start a line, not even along
    // x or y.
    keys.size[2] = 0.0;
    vtkSmartPointer<vtkPolyData> grid = Generate3DDeformationGrid(gridGeometry(keys), 1, nullptr);
    EXPECT_EQ(grid->GetNumberOfPoints(), 9);
    EXPECT_EQ(grid->GetNumberOfLines(), 0);
  }
}

// A kernel moving every point by (1, 2, 2): vectors (1, 2, 2), magnitude 3,
// and the regular grid shifted by (1, 2, 2); glyphs point along it.
TEST(RegVisHelperTest, TranslationKernelGridAndGlyphs)
{
  DataNode::Pointer node = RegistrationNode(TranslationRegistration(1, 2, 2));
  // The kernel is a raw pointer and the test keeps no other handle to the registration, so node
  // must stay alive for as long as the kernel is used.
  const RegVisKernelType* kernel = GetRelevantRegKernelOfNode(node);
  ASSERT_NE(kernel, nullptr);
  Geometry3D::Pointer geometry = gridGeometry(fov(10, 5));

  vtkSmartPointer<vtkPolyData> regular = Generate3DDeformationGrid(geometry, 1, nullptr);
  vtkSmartPointer<vtkPolyData> grid = Generate3DDeformationGrid(geometry, 1, kernel);
  ASSERT_EQ(grid->GetNumberOfPoints(), 27);
  EXPECT_EQ(grid->GetNumberOfLines(), 24);
  vtkDataArray* vectors = grid->GetPointData()->GetArray("DeformationVectors");
  vtkDataArray* magnitudes = grid->GetPointData()->GetArray("VectorMagnitude");
  ASSERT_NE(vectors, nullptr);
  ASSERT_NE(magnitudes, nullptr);
  EXPECT_EQ(grid->GetPointData()->GetScalars(), magnitudes);
  EXPECT_EQ(vectors->GetDataType(), VTK_FLOAT);
  EXPECT_EQ(magnitudes->GetDataType(), VTK_FLOAT);
  const double shift[3] = { 1.0, 2.0, 2.0 };
  for (vtkIdType id = 0; id < 27; ++id)
  {
    double p[3], q[3];
    regular->GetPoint(id, p);
    grid->GetPoint(id, q);
    for (int c = 0; c < 3; ++c)
    {
      EXPECT_NEAR(q[c], p[c] + shift[c], 1e-6);
      EXPECT_NEAR(vectors->GetComponent(id, c), shift[c], 1e-6);
    }
    EXPECT_NEAR(magnitudes->GetTuple1(id), 3.0, 1e-6);
  }

  vtkSmartPointer<vtkPolyData> glyphs = Generate3DDeformationGlyph(geometry, kernel);
  // Eight arrows at 0 and 5 along each axis, each reaching 3 mm along (1, 2, 2)/3.
  ASSERT_GT(glyphs->GetNumberOfPoints(), 0);
  ASSERT_EQ(glyphs->GetNumberOfPoints() % 8, 0);
  // Relies on the points of one arrow lying together, in blocks of equal size and in the order of
  // the lattice starts.
  const vtkIdType perArrow = glyphs->GetNumberOfPoints() / 8;
  for (vtkIdType arrow = 0; arrow < 8; ++arrow)
  {
    // Arrow 5, for example, starts at (5 * 1, 5 * 0, 5 * 1) = (5, 0, 5); the integer divisions
    // pick the row and the layer.
    const double base[3] = { 5.0 * (arrow % 2), 5.0 * ((arrow / 2) % 2), 5.0 * (arrow / 4) };
    double lowest = 1e9, highest = -1e9, widest = 0.0;
    for (vtkIdType k = 0; k < perArrow; ++k)
    {
      double p[3];
      glyphs->GetPoint(arrow * perArrow + k, p);
      const double d[3] = { p[0] - base[0], p[1] - base[1], p[2] - base[2] };
      // Projects the offset on the unit direction (1, 2, 2) / 3. A tip at offset (1, 2, 2) gives
      // (1 + 4 + 4) / 3 = 3 along and, by Pythagoras, sqrt(9 - 9) = 0 across; the clamp at zero
      // keeps rounding from putting a negative number under the root.
      const double along = (d[0] + 2 * d[1] + 2 * d[2]) / 3.0;
      const double across =
        std::sqrt(std::max(0.0, d[0] * d[0] + d[1] * d[1] + d[2] * d[2] - along * along));
      lowest = std::min(lowest, along);
      highest = std::max(highest, along);
      widest = std::max(widest, across);
    }
    EXPECT_NEAR(lowest, 0.0, 1e-5);
    EXPECT_NEAR(highest, 3.0, 1e-5);
    EXPECT_LT(widest, 0.5);
  }
}

// Bad frequency and FOV keys are refused before the geometry is replaced.
TEST(RegVisHelperTest, GridGeometryRefusesBadKeys)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Each case spoils one key of an otherwise valid node and names the key the message must
  // contain, so a check that blames another key fails.
  struct Case
  {
    const char* name;
    std::function<void(DataNode*)> spoil;
    const char* key;
  };
  // The cases cover missing properties, properties of the wrong type and values out of range. A
  // spacing with a single negative or NaN component shows that one bad axis is enough, and NaN
  // needs its own care because an ordered comparison with it is false.
  const std::vector<Case> cases = {
    { "frequency missing", [](DataNode* n) { n->SetProperty(nodeProp_RegVisGridFrequence, nullptr); }, nodeProp_RegVisGridFrequence },
    { "frequency double", [](DataNode* n) { n->SetProperty(nodeProp_RegVisGridFrequence, DoubleProperty::New(2.0)); }, nodeProp_RegVisGridFrequence },
    { "frequency 0", [](DataNode* n) { n->SetIntProperty(nodeProp_RegVisGridFrequence, 0); }, nodeProp_RegVisGridFrequence },
    { "frequency -3", [](DataNode* n) { n->SetIntProperty(nodeProp_RegVisGridFrequence, -3); }, nodeProp_RegVisGridFrequence },
    { "size point", [](DataNode* n) { n->SetProperty(nodeProp_RegVisFOVSize, Point3dProperty::New(Point3D(1.0, 1.0, 1.0))); }, nodeProp_RegVisFOVSize },
    { "size nan", [nan](DataNode* n) { n->SetProperty(nodeProp_RegVisFOVSize, Vector3DProperty::New(Vector3D(nan, nan, nan))); }, nodeProp_RegVisFOVSize },
    { "spacing missing", [](DataNode* n) { n->SetProperty(nodeProp_RegVisFOVSpacing, nullptr); }, nodeProp_RegVisFOVSpacing },
    { "spacing 0", [](DataNode* n) { n->SetProperty(nodeProp_RegVisFOVSpacing, Vector3DProperty::New(Vector3D(0.0, 0.0, 0.0))); }, nodeProp_RegVisFOVSpacing },
    { "spacing negative", [](DataNode* n) { Vector3D s(5.0, 5.0, 5.0); s[1] = -1.0; n->SetProperty(nodeProp_RegVisFOVSpacing, Vector3DProperty::New(s)); }, nodeProp_RegVisFOVSpacing },
    { "spacing nan", [nan](DataNode* n) { Vector3D s(5.0, 5.0, 5.0); s[2] = nan; n->SetProperty(nodeProp_RegVisFOVSpacing, Vector3DProperty::New(s)); }, nodeProp_RegVisFOVSpacing },
    { "spacing inf", [inf](DataNode* n) { n->SetProperty(nodeProp_RegVisFOVSpacing, Vector3DProperty::New(Vector3D(inf, inf, inf))); }, nodeProp_RegVisFOVSpacing },
    { "origin vector", [](DataNode* n) { n->SetProperty(nodeProp_RegVisFOVOrigin, Vector3DProperty::New(Vector3D(0.0, 0.0, 0.0))); }, nodeProp_RegVisFOVOrigin },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    DataNode::Pointer node = RegistrationNode(TranslationRegistration(0, 0, 0));
    c.spoil(node);
    // A known geometry and the value 77 go in, so a changed output after the exception would show.
    Geometry3D::Pointer previous = Geometry3D::New();
    Geometry3D::Pointer geometry = previous;
    unsigned int frequency = 77;
    EXPECT_EQ(thrownText([&] { GetGridGeometryFromNode(node, geometry, frequency); }), configureMessage(c.key));
    EXPECT_EQ(geometry, previous);
    EXPECT_EQ(frequency, 77u);
  }
  EXPECT_EQ(thrownText([] { Generate3DDeformationGrid(Geometry3D::New(), 0, nullptr); }),
            configureMessage(nodeProp_RegVisGridFrequence));
}

// Huge lattices are refused instead of stalling the GUI thread.
TEST(RegVisHelperTest, HugeLatticeIsRefused)
{
  // 9999 / 0.01 gives 999900 cells per axis and about 10^18 points. Reading the geometry still
  // succeeds; the refusal has to come from each of the two generators.
  RegVisKeys keys = fov(9999.0, 0.01);
  Geometry3D::Pointer geometry = gridGeometry(keys);
  for (const std::string& text : { thrownText([&] { Generate3DDeformationGrid(geometry, 1, nullptr); }),
                                   thrownText([&] { Generate3DDeformationGlyph(geometry, nullptr); }) })
  {
    EXPECT_NE(text.find(nodeProp_RegVisFOVSpacing), std::string::npos) << text;
    EXPECT_NE(text.find(nodeProp_RegVisFOVSize), std::string::npos) << text;
  }
  // Just below the cap is built: a flat 1000 x 1000 lattice (1001^2 points).
  RegVisKeys flat = fov(1000.0, 1.0);
  flat.size[2] = 0.0;
  EXPECT_LE(1001u * 1001u, RegVisMaxLatticePoints);
  EXPECT_EQ(Generate3DDeformationGrid(gridGeometry(flat), 50, nullptr)->GetNumberOfPoints(), 1001 * 1001);
}

TEST(RegVisHelperTest, PropertyIsOutdated)
{
  DataNode::Pointer node = RegistrationNode(TranslationRegistration(0, 0, 0));
  EXPECT_EQ(thrownText([] { PropertyIsOutdated(nullptr, nodeProp_RegVisGrid, itk::TimeStamp()); }),
            "Cannot check for outdated property. Passed regNode is null.");
  EXPECT_EQ(thrownText([&] { PropertyIsOutdated(node, "coregis.RegVis.Nothing", itk::TimeStamp()); }),
            "Cannot check for outdated property. Property not defined in passed regNode. Property name: "
            "coregis.RegVis.Nothing");
  // A fresh stamp has time 0, so a property that has been modified even once is newer.
  itk::TimeStamp zero;
  EXPECT_TRUE(PropertyIsOutdated(node, nodeProp_RegVisGrid, zero));

  // Modified draws the next value of ITK's global counter, so this stamp is newer than everything
  // set on the node before it.
  itk::TimeStamp stamp;
  stamp.Modified();
  EXPECT_FALSE(PropertyIsOutdated(node, nodeProp_RegVisGrid, stamp));
  EXPECT_FALSE(GridIsOutdated(node, stamp));

  // A stamp equal to the property's time is not outdated.
  const itk::TimeStamp& sizeStamp = node->GetProperty(nodeProp_RegVisFOVSize)->GetTimeStamp();
  EXPECT_EQ(sizeStamp.GetMTime(), node->GetProperty(nodeProp_RegVisFOVSize)->GetMTime());
  EXPECT_FALSE(PropertyIsOutdated(node, nodeProp_RegVisFOVSize, sizeStamp));

  // A newer size is found before the (missing) direction is looked up.
  node->SetProperty(nodeProp_RegVisDirection, nullptr);
  // Nothing checked earlier is newer than the stamp, so the check gets as far as the missing
  // direction and throws. Once the size is newer, the same call must return true without throwing.
  EXPECT_NE(thrownText([&] { GridIsOutdated(node, stamp); }).find(nodeProp_RegVisDirection), std::string::npos);
  node->SetProperty(nodeProp_RegVisFOVSize, Vector3DProperty::New(Vector3D(20.0, 20.0, 20.0)));
  EXPECT_TRUE(GridIsOutdated(node, stamp));
  // The origin alone is newer.
  DataNode::Pointer other = RegistrationNode(TranslationRegistration(0, 0, 0));
  itk::TimeStamp later;
  later.Modified();
  other->SetProperty(nodeProp_RegVisFOVOrigin, Point3dProperty::New(Point3D(1.0, 1.0, 1.0)));
  EXPECT_TRUE(GridIsOutdated(other, later));
}

TEST(RegVisHelperTest, RelevantKernel)
{
  auto registration = TranslationRegistration(1, 2, 2);
  DataNode::Pointer node = RegistrationNode(registration);
  // Pointers are compared, so the helper must hand out the registration's own kernel. The node
  // starts with the direct mapping, and a default direction property switches it to the inverse.
  EXPECT_EQ(GetRelevantRegKernelOfNode(node), registration->getDirectMapping());
  node->SetProperty(nodeProp_RegVisDirection, RegVisDirectionProperty::New());
  EXPECT_EQ(GetRelevantRegKernelOfNode(node), registration->getInverseMapping());

  EXPECT_EQ(GetRelevantRegKernelOfNode(nullptr), nullptr);
  DataNode::Pointer empty = DataNode::New();
  // The keys are set even on nodes without a usable registration, so that the direction is present
  // and the data alone explains the null result.
  vrex::testing::SetRegVisKeys(empty);
  EXPECT_EQ(GetRelevantRegKernelOfNode(empty), nullptr);
  DataNode::Pointer otherData = DataNode::New();
  otherData->SetData(RegEvaluationObject::New());
  vrex::testing::SetRegVisKeys(otherData);
  EXPECT_EQ(GetRelevantRegKernelOfNode(otherData), nullptr);
  DataNode::Pointer twoD = RegistrationNode(crg::core::Registration<2, 2>::New());
  EXPECT_EQ(GetRelevantRegKernelOfNode(twoD), nullptr);
  DataNode::Pointer noDirection = RegistrationNode(registration);
  noDirection->SetProperty(nodeProp_RegVisDirection, nullptr);
  EXPECT_EQ(GetRelevantRegKernelOfNode(noDirection), nullptr);
}

// The field fixture read with the framework reader: each vector equals ITK's
// displacement field transform over the same field file, and the analytic
// displacement; points the kernel cannot map get zero vectors.
TEST(RegVisHelperTest, FieldRegistrationAgainstItkDisplacementFieldTransform)
{
  const std::string directory = crg::testing::testWorkingDirectory() + "/registrations";
  // The folder must exist before the copy, and overwriting lets the test run again over the files
  // of an earlier run. The fields are written beside the copy, where the ITK reader below also
  // looks for one of them.
  std::filesystem::create_directories(directory);
  const std::string path = directory + "/field3D.crgr";
  std::filesystem::copy_file(std::string(CRG_IO_TEST_DATA_DIR) + "/registrations/field3D.crgr", path,
                             std::filesystem::copy_options::overwrite_existing);
  crg::io::testing::writeFixtureFields(directory);
  crg::core::RegistrationBase::Pointer registration = crg::io::RegistrationFileReader::New()->read(path);
  ASSERT_TRUE(registration.IsNotNull());

  // FOV inside the field's grid (-4..10, -3..7.5, -2..3) plus one column beyond it in x.
  RegVisKeys keys;
  // The cells are 15 / 3 = 5, 9 / 1.5 = 6 and 4 / 2 = 2, so there are 6 * 7 * 3 = 126 points.
  // Along x they lie at -4, -1, 2, 5, 8 and 11, and only the last is beyond 10; y ends at 6 and z
  // at 2, inside the field.
  keys.size = Vector3D(std::array<double, 3>{ 15.0, 9.0, 4.0 }.data());
  keys.spacing = Vector3D(std::array<double, 3>{ 3.0, 1.5, 2.0 }.data());
  keys.origin = Point3D(std::array<double, 3>{ -4.0, -3.0, -2.0 }.data());
  keys.direction = 0;
  DataNode::Pointer node = RegistrationNode(registration, keys);
  Geometry3D::Pointer geometry;
  unsigned int frequency = 0;
  GetGridGeometryFromNode(node, geometry, frequency);
  Geometry3D::Pointer regularGeometry = geometry;
  vtkSmartPointer<vtkPolyData> regular = Generate3DDeformationGrid(geometry, 1, nullptr);
  vtkSmartPointer<vtkPolyData> grid = Generate3DDeformationGrid(geometry, 1, GetRelevantRegKernelOfNode(node));
  ASSERT_EQ(grid->GetNumberOfPoints(), 6 * 7 * 3);

  using FieldType = itk::Image<itk::Vector<double, 3>, 3>;
  auto reader = itk::ImageFileReader<FieldType>::New();
  reader->SetFileName(directory + "/field3D_D_field.nrrd");
  reader->Update();
  auto transform = itk::DisplacementFieldTransform<double, 3>::New();
  transform->SetDisplacementField(reader->GetOutput());

  vtkDataArray* vectors = grid->GetPointData()->GetArray("DeformationVectors");
  vtkDataArray* magnitudes = grid->GetPointData()->GetArray("VectorMagnitude");
  // Without a kernel the grid has no arrays, so these checks also catch a null result of
  // GetRelevantRegKernelOfNode.
  ASSERT_NE(vectors, nullptr);
  ASSERT_NE(magnitudes, nullptr);
  unsigned int inside = 0, outside = 0;
  for (vtkIdType id = 0; id < grid->GetNumberOfPoints(); ++id)
  {
    double w[3];
    regular->GetPoint(id, w);
    itk::Point<double, 3> p;
    for (int c = 0; c < 3; ++c)
      p[c] = w[c];
    const double v[3] = { vectors->GetComponent(id, 0), vectors->GetComponent(id, 1), vectors->GetComponent(id, 2) };
    SCOPED_TRACE(id);
    EXPECT_NEAR(magnitudes->GetTuple1(id), std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 1e-5);
    if (w[0] <= 10.0)
    {
      ++inside;
      // Both references return mapped points, so the original point is subtracted to get the
      // displacement stored in the grid.
      const itk::Point<double, 3> itkMapped = transform->TransformPoint(p);
      const itk::Point<double, 3> analytic = crg::io::testing::directFieldMapping<3>(p);
      for (int c = 0; c < 3; ++c)
      {
        EXPECT_NEAR(v[c], itkMapped[c] - p[c], 1e-5);
        EXPECT_NEAR(v[c], analytic[c] - p[c], 1e-4);
      }
    }
    else
    {
      ++outside;
      double q[3];
      grid->GetPoint(id, q);
      for (int c = 0; c < 3; ++c)
      {
        EXPECT_EQ(v[c], 0.0);
        EXPECT_DOUBLE_EQ(q[c], w[c]);
      }
    }
  }
  // Five of the six x columns are inside, 105 points, and one is outside, 21 points; the counts
  // show that both branches really ran.
  EXPECT_EQ(inside, 5u * 7u * 3u);
  EXPECT_EQ(outside, 7u * 3u);
}
