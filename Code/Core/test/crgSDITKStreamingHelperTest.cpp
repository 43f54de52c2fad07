/*
 * Checks how ITK points, vectors and matrices and VolumeSize are turned into trees of sd::Element
 * and read back. Writing gives one child per component, with the number as ten-digit text and its
 * position in Row and, for matrices, Column attributes. Reading goes by those attributes, not by
 * child order. The tests first fix the text and tree form, then the round trip, then the
 * exceptions for bad trees. Trees that the writers would not produce are built by hand with
 * child() and parent(), which share no state between tests.
 */
#include "crgSDITKStreamingHelper.h"
#include "crgVolumeSize.h"

#include "crgKernelTestSupport.h"
#include "crgSDTestHelpers.h"

#include "crgMissingIdentifierException.h"
#include "crgSDStreamingException.h"
#include "crgSDXMLStrReader.h"
#include "crgSDXMLStrWriter.h"

#include "itkMatrix.h"
#include "itkPoint.h"
#include "itkVector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>

namespace sd = crg::structuredData;
using crg::core::continuous::VolumeSize;

namespace
{
  using Point2 = itk::Point<double, 2>;
  using Point3 = itk::Point<double, 3>;
  using Vector2 = itk::Vector<double, 2>;
  using Vector3 = itk::Vector<double, 3>;
  using Matrix2 = itk::Matrix<double, 2, 2>;
  using Matrix3 = itk::Matrix<double, 3, 3>;

  // Reference text for a number, made independently of numberToText so that the two can be
  // compared. It also serves as a ten-digit rounding for comparing doubles after a round trip.
  std::string printfText(double value)
  {
    // The longest finite result is about 17 characters, such as "-1.797693135e+308", so 64 leaves
    // ample room.
    char buffer[64];
    // The # flag keeps trailing zeros: 1 gives "1.000000000", where a plain %.10g would give "1".
    std::snprintf(buffer, sizeof(buffer), "%#.10g", value);
    return buffer;
  }

  // Builds one entry as a reader would meet it. The value and attributes are taken as given, so a
  // test can leave out Row or pass text that is no number.
  sd::Element::Pointer child(const std::string& tag, const std::string& value,
                             const std::vector<std::pair<std::string, std::string>>& attributes)
  {
    sd::Element::Pointer element = sd::Element::createElement(tag, value);
    for (const auto& attribute : attributes)
    {
      element->setAttribute(attribute.first, attribute.second, false);
    }
    return element;
  }

  sd::Element::Pointer parent(const std::vector<sd::Element::Pointer>& children)
  {
    // The readers under test accept this arbitrary root tag; cases that expect a failure therefore
    // fail for some other reason.
    sd::Element::Pointer root = sd::Element::createElement("Whatever", "");
    for (const auto& c : children)
    {
      root->addSubElement(c);
    }
    return root;
  }


} // namespace

TEST(SDITKStreamingHelper, NumberTextsArePrintfWithTenDigits)
{
  // Ten significant digits, not ten decimals: 256 has seven decimals, while 0.5 has ten because
  // its leading zero does not count. Exponent form starts below 1e-4 and from 1e10 on, which is
  // why 1e-12 and 1.5e11 use it.
  const std::pair<double, const char*> cases[] = {
    { 1, "1.000000000" },       { 0, "0.000000000" },          { 0.5, "0.5000000000" },
    { -12.25, "-12.25000000" }, { 256, "256.0000000" },        { 1e-12, "1.000000000e-12" },
    { 1.5e11, "1.500000000e+11" },
  };
  for (const auto& c : cases)
  {
    EXPECT_EQ(c.second, sd::streaming::numberToText(c.first));
  }
  // The fixed seed makes the engine deliver the same sequence in every run, so a failure can be
  // reproduced.
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  std::uniform_int_distribution<int> exponent(-20, 20);
  for (int i = 0; i < 500; ++i)
  {
    // The powers from -20 to 20 take the values through both fixed and exponent notation, with
    // either sign.
    const double value = mantissa(rng) * std::pow(10.0, exponent(rng));
    ASSERT_EQ(printfText(value), sd::streaming::numberToText(value));
  }
}

TEST(SDITKStreamingHelper, WritesPointInVectorForm)
{
  Point2 point;
  point[0] = 1.5;
  point[1] = -2;
  const auto root = sd::streamITKFixedArrayToSD(point);
  EXPECT_EQ("FixedArray", root->getTag());
  EXPECT_EQ("", root->getValue());
  // An assertion that stops the test here, because the loop below dereferences both children.
  ASSERT_EQ(2u, root->getSubElementsCount());
  const char* texts[] = { "1.500000000", "-2.000000000" };
  for (unsigned int i = 0; i < 2; ++i)
  {
    const auto* c = root->getSubElement(i);
    EXPECT_EQ("Value", c->getTag());
    EXPECT_EQ(texts[i], c->getValue());
    EXPECT_EQ(std::to_string(i), c->getAttribute("Row"));
    // Row is the single attribute; a fixed array gets no Column, unlike a matrix.
    EXPECT_EQ(1u, c->getAttributeNames().size());
  }
}

TEST(SDITKStreamingHelper, WritesMatrixRowsOuterColumnsInner)
{
  // The identity's values are symmetric and could not reveal swapped indices. The order is fixed
  // by the attributes instead: child 1 must be row 0, column 1, and child 2 row 1, column 0.
  Matrix2 identity;
  identity.SetIdentity();
  const auto root = sd::streamITKMatrixToSD(identity);
  EXPECT_EQ("Matrix", root->getTag());
  ASSERT_EQ(4u, root->getSubElementsCount());
  const struct
  {
    const char* row;
    const char* column;
    const char* text;
  } expected[] = { { "0", "0", "1.000000000" },
                   { "0", "1", "0.000000000" },
                   { "1", "0", "0.000000000" },
                   { "1", "1", "1.000000000" } };
  for (unsigned int i = 0; i < 4; ++i)
  {
    const auto* c = root->getSubElement(i);
    EXPECT_EQ("Value", c->getTag());
    EXPECT_EQ(expected[i].row, c->getAttribute("Row"));
    EXPECT_EQ(expected[i].column, c->getAttribute("Column"));
    EXPECT_EQ(expected[i].text, c->getValue());
  }

  using Matrix23 = itk::Matrix<double, 2, 3>;
  Matrix23 mixed;
  // A non-square matrix shows that the count is rows times columns: 2 x 3 gives 6 children, where
  // squaring either dimension would give 4 or 9.
  mixed.Fill(7);
  EXPECT_EQ(6u, sd::streamITKMatrixToSD(mixed)->getSubElementsCount());
}

TEST(SDITKStreamingHelper, VectorReaderIgnoresChildTagsAndUsesRows)
{
  const auto root = parent({ child("A", "3.5", { { "Row", "1" } }), child("B", "-4", { { "Row", "0" } }) });
  // The first child names Row 1 and the second Row 0, so reading by position would swap the two
  // numbers. The tags A and B are accepted here, while the matrix reader insists on "Value".
  const auto vector = sd::streamSDToITKFixedArray<Vector2>(root);
  EXPECT_EQ(-4.0, vector[0]);
  EXPECT_EQ(3.5, vector[1]);
  const auto point = sd::streamSDToITKFixedArray<Point2>(root);
  EXPECT_EQ(-4.0, point[0]);
  EXPECT_EQ(3.5, point[1]);
}

TEST(SDITKStreamingHelper, RoundTripsThroughXMLTextToTenDigits)
{
  // Seeded, so the same engine sequence drives all 50 rounds.
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> dist(-1e4, 1e4);
  for (int n = 0; n < 50; ++n)
  {
    Point3 point;
    Vector3 vector;
    Matrix3 matrix;
    VolumeSize<3> size;
    for (unsigned int i = 0; i < 3; ++i)
    {
      point[i] = dist(rng);
      vector[i] = dist(rng);
      size[i] = std::abs(dist(rng));
      for (unsigned int j = 0; j < 3; ++j)
      {
        matrix[i][j] = dist(rng);
      }
    }
    // through XML text and the XML reader, as registration files go
    const auto throughXml = [](const sd::Element::Pointer& element) {
      auto writer = sd::XMLStrWriter::New();
      auto reader = sd::XMLStrReader::New();
      return reader->readXMLContent(writer->write(element));
    };
    // The target type is given explicitly, since the element tree does not carry it: points and
    // vectors are written in the same FixedArray form.
    const auto p = sd::streamSDToITKFixedArray<Point3>(throughXml(sd::streamITKFixedArrayToSD(point)));
    const auto v = sd::streamSDToITKFixedArray<Vector3>(throughXml(sd::streamITKFixedArrayToSD(vector)));
    const auto m = sd::streamSDToITKMatrix<Matrix3>(throughXml(sd::streamITKMatrixToSD(matrix)));
    const auto s = VolumeSize<3>::streamFromStructuredData(throughXml(VolumeSize<3>::streamToStructuredData(size)));
    for (unsigned int i = 0; i < 3; ++i)
    {
      // Digits beyond the tenth are lost in the text, so the doubles themselves may differ. Both
      // sides are formatted again and compared as text: 1234.56789012 and the 1234.56789 read back
      // both give "1234.567890".
      EXPECT_EQ(printfText(point[i]), printfText(p[i]));
      EXPECT_EQ(printfText(vector[i]), printfText(v[i]));
      EXPECT_EQ(printfText(size[i]), printfText(s[i]));
      for (unsigned int j = 0; j < 3; ++j)
      {
        EXPECT_EQ(printfText(matrix[i][j]), printfText(m[i][j]));
      }
    }
  }

  // An exact comparison is right here: the text "0.1000000000" names the same decimal as the
  // literal 0.1, and so parses to the same double.
  Vector2 tenth;
  tenth.Fill(0.1);
  EXPECT_EQ(0.1, sd::streamSDToITKFixedArray<Vector2>(sd::streamITKFixedArrayToSD(tenth))[1]);

  Vector2 special;
  special[0] = std::numeric_limits<double>::infinity();
  special[1] = std::numeric_limits<double>::quiet_NaN();
  const auto back = sd::streamSDToITKFixedArray<Vector2>(sd::streamITKFixedArrayToSD(special));
  EXPECT_EQ(std::numeric_limits<double>::infinity(), back[0]);
  // NaN compares unequal to itself, so an equality check would fail even on a correct result.
  EXPECT_TRUE(std::isnan(back[1])) << "non-finite values written by the writer read back";
}

// Values at the ends of double's range read back as written; the largest
// ones, which ten digits would round beyond the range, read back exactly.
TEST(SDITKStreamingHelper, NumbersAtTheEndsOfTheRangeReadBack)
{
  // The largest double is about 1.79769313486e308. Ten digits round it up to 1.797693135e308,
  // which is beyond the range and could not be read back as a finite number, so such values need
  // more digits in the text.
  const double max = std::numeric_limits<double>::max();
  // The exact flag marks values whose ten-digit form would overflow. 1.797693134e308 lies close to
  // them but rounds to itself, so it keeps the usual format.
  const struct
  {
    double value;
    bool exact;
  } cases[] = {
    { max, true },
    { -max, true },
    { std::nextafter(max, 0.0), true },
    { 1.797693134e308, false },
    { -1.79e308, false },
    { std::numeric_limits<double>::min(), false },
    { std::numeric_limits<double>::denorm_min(), false },
    { -1e-310, false },
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(printfText(c.value));
    Vector2 vector;
    vector.Fill(c.value);
    const sd::Element::Pointer element = sd::streamITKFixedArrayToSD(vector);
    Vector2 back;
    // The smallest cases are subnormal. Number parsing may report those as a range error, and a
    // reader that took that for a failure would throw here.
    ASSERT_NO_THROW(back = sd::streamSDToITKFixedArray<Vector2>(element));
    if (c.exact)
    {
      EXPECT_EQ(c.value, back[0]);
    }
    else
    {
      EXPECT_EQ(printfText(c.value), element->getSubElement(0)->getValue());
      // Rounding to ten digits changes a number by at most half a unit of the tenth digit, which
      // is relatively largest for a leading 1: 0.5e-9 / 1 = 5e-10. For denorm_min the tolerance
      // itself underflows to 0, so that value has to come back exactly.
      EXPECT_NEAR(c.value, back[0], 5e-10 * std::abs(c.value));
    }
  }
}

TEST(SDITKStreamingHelper, VolumeSizeStreaming)
{
  VolumeSize<2> size;
  EXPECT_EQ(0.0, size[0]);
  size[0] = 12.5;
  size[1] = 3;
  const auto root = VolumeSize<2>::streamToStructuredData(size);
  EXPECT_EQ("VolumeSize", root->getTag());
  ASSERT_EQ(2u, root->getSubElementsCount());
  EXPECT_EQ("12.50000000", root->getSubElement(0)->getValue());
  // Renaming the root shows that the reader does not insist on the tag the writer gives it.
  root->setTag("Size");
  // Exact equality holds because 12.5 and 3 fit into ten digits without rounding.
  EXPECT_EQ(size, VolumeSize<2>::streamFromStructuredData(root));
}

TEST(SDITKStreamingHelper, SpecifiedFailures)
{
  using crg::core::ExceptionObject;
  // Well formed for two dimensions, so reading it as three can fail only on the number of entries.
  const auto twoValues = parent({ child("Value", "1", { { "Row", "0" } }), child("Value", "2", { { "Row", "1" } }) });
  // Each reader has its own wording for a null element, and the full text is compared, so
  // rewording a message breaks these checks.
  EXPECT_EQ("Exception: Cannot convert structured data into itk fixed array. Structured element is missing.",
            crg::testing::failureDescription<ExceptionObject>([] { sd::streamSDToITKFixedArray<Point2>(nullptr); }));
  EXPECT_EQ("Exception: Cannot convert structured data into itk matrix. Structured element is missing.",
            crg::testing::failureDescription<ExceptionObject>([] { sd::streamSDToITKMatrix<Matrix2>(nullptr); }));
  EXPECT_EQ(
    "Exception: Error: convert structured data into VolumeSize. Reason: passed structured element point to NULL.",
    crg::testing::failureDescription<ExceptionObject>([] { VolumeSize<3>::streamFromStructuredData(nullptr); }));

  EXPECT_TRUE(crg::testing::endsWith(crg::testing::failureDescription<ExceptionObject>([&] { sd::streamSDToITKFixedArray<Point3>(twoValues); }),
                       "Reason: matrix has wrong number of elements. Expected: 3; found: 2"));
  EXPECT_EQ("Exception: Error: convert structured data into VolumeSize. Reason: Wrong number of sub elements. "
            "Expected: 3; found: 2",
            crg::testing::failureDescription<ExceptionObject>([&] { VolumeSize<3>::streamFromStructuredData(twoValues); }));

  std::vector<sd::Element::Pointer> eight;
  for (unsigned int i = 0; i < 8; ++i)
  {
    // Index i maps to row i / 3 and column i % 3. The last one, 7, gives row 2, column 1, so cell
    // (2,2) is the one left out.
    eight.push_back(child("Value", "1", { { "Row", std::to_string(i / 3) }, { "Column", std::to_string(i % 3) } }));
  }
  EXPECT_EQ("Exception: Error: convert structured data into itk matrix. Reason: matrix has wrong number of "
            "elements. Expected: 9; found: 8",
            crg::testing::failureDescription<ExceptionObject>([&] { sd::streamSDToITKMatrix<Matrix3>(parent(eight)); }));

  auto nine = eight;
  // Fills cell (2,2), so that count and indices are correct and only the tag changed below is
  // wrong.
  nine.push_back(child("Value", "1", { { "Row", "2" }, { "Column", "2" } }));
  // Entry 4 is the cell in row 1, column 1. Copying the vector copied pointers, so the element in
  // eight is renamed too; eight must not be used as a valid list after this.
  nine[4]->setTag("Cell");
  EXPECT_EQ("Exception: Error: convert structured data into itk matrix. Reason: contains wrong sub elements, only "
            "\"Value\" os allowed. Wrong sub element tag: Cell",
            crg::testing::failureDescription<ExceptionObject>([&] { sd::streamSDToITKMatrix<Matrix3>(parent(nine)); }));

  const auto noRow = parent({ child("Value", "1", { { "Row", "0" } }), child("Value", "2", {}) });
  // An absent attribute is reported with a different exception type from a malformed one, and its
  // description ends with the name of the attribute.
  EXPECT_TRUE(crg::testing::endsWith(crg::testing::failureDescription<crg::core::MissingIdentifierException>(
                         [&] { sd::streamSDToITKFixedArray<Vector2>(noRow); }),
                       "Row"));
  // One child is the right count for a 1 x 1 matrix and its Row is present, which leaves the
  // absent Column as the only cause of failure.
  const auto noColumn = parent({ child("Value", "1", { { "Row", "0" } }) });
  using Matrix11 = itk::Matrix<double, 1, 1>;
  EXPECT_TRUE(crg::testing::endsWith(
    crg::testing::failureDescription<crg::core::MissingIdentifierException>([&] { sd::streamSDToITKMatrix<Matrix11>(noColumn); }),
    "Column"));
}

// Corrupted geometric values in a registration file are refused instead of
// being read as 0 or left undefined.
TEST(SDITKStreamingHelper, CorruptValuesAreRefused)
{
  using Attributes = std::vector<std::pair<std::string, std::string>>;
  // One bad tree: the children are listed as data and turned into elements in the loops below, for
  // both the vector and the matrix form.
  struct Case
  {
    const char* name;
    std::vector<std::pair<std::string, Attributes>> children; // value and attributes
    const char* expectedReason;
  };
  // The lists keep the expected two children, so the count check cannot hide the error meant.
  // Valid rows are 0 and 1, hence Row 2 is already out of range.
  const std::vector<Case> vectorCases = {
    { "row named twice", { { "1", { { "Row", "0" } } }, { "2", { { "Row", "0" } } } }, "named more than once" },
    { "row out of range", { { "1", { { "Row", "0" } } }, { "2", { { "Row", "2" } } } }, "index out of range" },
    { "negative row", { { "1", { { "Row", "0" } } }, { "2", { { "Row", "-1" } } } }, "not an unsigned index" },
    { "row not a number", { { "1", { { "Row", "0" } } }, { "2", { { "Row", "one" } } } }, "not an unsigned index" },
    { "empty row", { { "1", { { "Row", "0" } } }, { "2", { { "Row", "" } } } }, "not an unsigned index" },
    { "value not a number", { { "1", { { "Row", "0" } } }, { "abc", { { "Row", "1" } } } }, "not a number" },
    { "value with trailing junk", { { "1", { { "Row", "0" } } }, { "1.5x", { { "Row", "1" } } } }, "not a number" },
    { "empty value", { { "1", { { "Row", "0" } } }, { "", { { "Row", "1" } } } }, "not a number" },
    { "truncated exponent", { { "1", { { "Row", "0" } } }, { "1e", { { "Row", "1" } } } }, "not a number" },
  };
  for (const auto& c : vectorCases)
  {
    SCOPED_TRACE(c.name);
    std::vector<sd::Element::Pointer> children;
    for (const auto& value : c.children)
    {
      children.push_back(child("Value", value.first, value.second));
    }
    const auto root = parent(children);
    // The same tree goes to the fixed array reader and then to the VolumeSize reader. Only the
    // reason is searched for, because the text around it may differ between them.
    EXPECT_NE(std::string::npos,
              crg::testing::failureDescription<crg::core::SDStreamingException>([&] { sd::streamSDToITKFixedArray<Point2>(root); })
                .find(c.expectedReason));
    EXPECT_NE(std::string::npos,
              crg::testing::failureDescription<crg::core::SDStreamingException>([&] { VolumeSize<2>::streamFromStructuredData(root); })
                .find(c.expectedReason));
  }

  // The matrix form: a cell named twice (leaving another unnamed), a column
  // out of range and a malformed entry.
  const std::vector<Case> matrixCases = {
    { "cell named twice",
      { { "1", { { "Row", "0" }, { "Column", "0" } } },
        { "2", { { "Row", "0" }, { "Column", "0" } } },
        { "3", { { "Row", "0" }, { "Column", "0" } } },
        { "4", { { "Row", "0" }, { "Column", "0" } } } },
      "named more than once" },
    { "column out of range",
      { { "1", { { "Row", "0" }, { "Column", "0" } } },
        { "2", { { "Row", "0" }, { "Column", "2" } } },
        { "3", { { "Row", "1" }, { "Column", "0" } } },
        { "4", { { "Row", "1" }, { "Column", "1" } } } },
      "index out of range" },
    { "malformed entry",
      { { "1", { { "Row", "0" }, { "Column", "0" } } },
        { "2", { { "Row", "0" }, { "Column", "1" } } },
        { "3,5", { { "Row", "1" }, { "Column", "0" } } },
        { "4", { { "Row", "1" }, { "Column", "1" } } } },
      "not a number" },
  };
  // These trees hold the four entries a 2 x 2 matrix needs, so again the content fails and not the
  // count. "3,5" must be refused as a whole rather than read as 3 up to the comma.
  for (const auto& c : matrixCases)
  {
    SCOPED_TRACE(c.name);
    std::vector<sd::Element::Pointer> children;
    for (const auto& value : c.children)
    {
      children.push_back(child("Value", value.first, value.second));
    }
    EXPECT_NE(std::string::npos,
              crg::testing::failureDescription<crg::core::SDStreamingException>([&] { sd::streamSDToITKMatrix<Matrix2>(parent(children)); })
                .find(c.expectedReason));
  }

  // Surrounding white space, as hand-edited files may have, is accepted.
  const auto spaced = parent({ child("Value", " 1.5\n", { { "Row", "0" } }), child("Value", "2", { { "Row", " 1" } }) });
  // Only component 0 is compared, but Row " 1" is covered as well: if the index reader refused the
  // space, the call would throw.
  EXPECT_EQ(1.5, sd::streamSDToITKFixedArray<Vector2>(spaced)[0]);
}
