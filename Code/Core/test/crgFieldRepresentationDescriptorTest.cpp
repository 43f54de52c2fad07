/*
 * Checks a descriptor of a physical grid, held as size, spacing, origin and direction in doubles:
 * how it yields an image region, how it is built from an image, and how it goes to structured data
 * and back. The make helpers fill descriptors through the setters, which take even unusable
 * values, while throughXml turns an element into text and parses it again. Refused input is
 * checked by the text of the exception and, for streaming, also by the target keeping its former
 * values.
 */
#include "crgFieldRepresentationDescriptor.h"

#include "crgRepresentationException.h"
#include "crgSDXMLStrReader.h"
#include "crgSDXMLStrWriter.h"

#include "crgKernelTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>

using crg::core::FieldRepresentationDescriptor;
namespace sd = crg::structuredData;

namespace
{
  using Descriptor2 = FieldRepresentationDescriptor<2>;
  using Descriptor3 = FieldRepresentationDescriptor<3>;

  // Needs at least as many values as the point has dimensions, since the loop reads v up to
  // Dimension; with fewer it would read past the end of the array.
  template <class TDescriptor, class... T>
  typename TDescriptor::PointType point(T... values)
  {
    typename TDescriptor::PointType p;
    // The cast allows integer arguments, such as the plain 0 in point<Descriptor2>(s.first, 0),
    // which would otherwise be a narrowing conversion inside braces and not compile.
    const double v[] = { static_cast<double>(values)... };
    for (unsigned int i = 0; i < TDescriptor::Dimension; ++i)
    {
      p[i] = v[i];
    }
    return p;
  }

  // The direction is not set, so it keeps the identity of a new descriptor. Nothing is checked
  // here, and callers may pass NaN.
  Descriptor2::Pointer make2(double s0, double s1, double sp0, double sp1, double o0 = 0, double o1 = 0)
  {
    auto d = Descriptor2::New();
    Descriptor2::SizeType size;
    size[0] = s0;
    size[1] = s1;
    Descriptor2::SpacingType spacing;
    spacing[0] = sp0;
    spacing[1] = sp1;
    d->setSize(size);
    d->setSpacing(spacing);
    d->setOrigin(point<Descriptor2>(o0, o1));
    return d;
  }

  // The direction is a quarter turn in the first two axes: index axis 0 runs along physical -y and
  // index axis 1 along +x. The origin values 0.1 and 1e-3 have no exact binary form but few
  // decimal digits, so ten digits of text bring back the same doubles, which the exact comparison
  // in StreamingForm needs.
  Descriptor3::Pointer make3(double size, double spacing)
  {
    auto d = Descriptor3::New();
    Descriptor3::SizeType s;
    s.Fill(size);
    Descriptor3::SpacingType sp;
    sp.Fill(spacing);
    Descriptor3::PointType origin;
    origin[0] = -12.5;
    origin[1] = 0.1;
    origin[2] = 1e-3;
    Descriptor3::DirectionType direction;
    direction.Fill(0);
    direction[0][1] = 1;
    direction[1][0] = -1;
    direction[2][2] = 1;
    d->setSize(s);
    d->setSpacing(sp);
    d->setOrigin(origin);
    d->setDirection(direction);
    return d;
  }



  // The result is built from the text alone, so it carries what a file would hold and not the
  // elements passed in.
  sd::Element::Pointer throughXml(const sd::Element::Pointer& element)
  {
    auto writer = sd::XMLStrWriter::New();
    auto reader = sd::XMLStrReader::New();
    return reader->readXMLContent(writer->write(element));
  }
} // namespace

TEST(FieldRepresentationDescriptor, NewDescriptorDefaults)
{
  auto d = Descriptor2::New();
  EXPECT_STREQ("FieldRepresentationDescriptor", d->GetNameOfClass());
  for (unsigned int i = 0; i < 2; ++i)
  {
    EXPECT_EQ(0.0, d->getSize()[i]);
    EXPECT_EQ(0.0, d->getOrigin()[i]);
    EXPECT_EQ(0.0, d->getSpacing()[i]);
  }
  Descriptor2::DirectionType identity;
  identity.SetIdentity();
  EXPECT_EQ(identity, d->getDirection());
  // zero spacing: the index matrix is singular (the toolkit's own exception)
  bool threwToolkitException = false;
  // The first handler that fits wins, so with this order an exception of the crg type is reported
  // as a failure and can't be counted as the toolkit's.
  try
  {
    d->getRepresentedLocalImageRegion(d->getOrigin(), d->getDirection());
  }
  catch (const crg::core::ExceptionObject&)
  {
    ADD_FAILURE() << "expected the toolkit's exception";
  }
  catch (const itk::ExceptionObject&)
  {
    threwToolkitException = true;
  }
  EXPECT_TRUE(threwToolkitException);

  // The smart pointer must stay alive while the raw pointer from the cast is in use, because it
  // holds the reference to the new object.
  const itk::LightObject::Pointer anotherObject = d->CreateAnother();
  auto another = dynamic_cast<Descriptor2*>(anotherObject.GetPointer());
  ASSERT_NE(nullptr, another);
}

TEST(FieldRepresentationDescriptor, RepresentedLocalImageRegion)
{
  auto d = make2(10, 5, 3, 2);
  const auto region = d->getRepresentedLocalImageRegion(d->getOrigin(), d->getDirection());
  EXPECT_EQ(0, region.GetIndex()[0]);
  EXPECT_EQ(0, region.GetIndex()[1]);
  EXPECT_EQ(3u, region.GetSize()[0]) << "10 / 3 has 3 whole spacings";
  // 5 / 2 = 2.5 is cut to 2 as well: a partial spacing at the end adds no grid point.
  EXPECT_EQ(2u, region.GetSize()[1]);

  auto unit = make2(4, 4, 1, 1);
  // The start index is the descriptor origin (0) minus the image origin, in spacings, with halves
  // rounded up: -0.5 gives 0.5 and so 1, 0.5 gives -0.5 and so 0, and 2.5 gives -2.5 and so -2.
  const std::pair<double, itk::IndexValueType> starts[] = { { -0.5, 1 }, { 0.5, 0 }, { -1.5, 2 }, { 2.5, -2 } };
  for (const auto& s : starts)
  {
    const auto r = unit->getRepresentedLocalImageRegion(point<Descriptor2>(s.first, 0), unit->getDirection());
    EXPECT_EQ(s.second, r.GetIndex()[0]) << "image origin " << s.first;
    EXPECT_EQ(0, r.GetIndex()[1]);
  }

  // a rotated 3D grid: the start index follows the inverse index matrix
  auto rotated = make3(10, 2);
  auto imageOrigin = rotated->getOrigin();
  imageOrigin[0] -= 4; // two spacings along direction column 1 (physical axis 0)
  const auto r = rotated->getRepresentedLocalImageRegion(imageOrigin, rotated->getDirection());
  // The offset from image origin to descriptor origin is (4, 0, 0). The inverse rotation turns it
  // into (0, 4, 0), and spacing 2 makes that index (0, 2, 0). With the matrix not inverted, axis 1
  // would get -2.
  EXPECT_EQ(0, r.GetIndex()[0]);
  EXPECT_EQ(2, r.GetIndex()[1]);
  EXPECT_EQ(0, r.GetIndex()[2]);
}

TEST(FieldRepresentationDescriptor, DirectionChecks)
{
  auto d = make2(10, 10, 1, 1);
  auto imageDirection = d->getDirection();
  // The directions are compared exactly, without a tolerance: even a difference of 1e-16 in one
  // element is refused.
  imageDirection[0][1] = 1e-16;
  const std::string text = crg::testing::failureDescription<crg::core::ExceptionObject>(
    [&] { d->getRepresentedLocalImageRegion(d->getOrigin(), imageDirection); });
  // A find result of 0 means that the text starts with this piece. The message is compared in two
  // pieces, which leaves out what stands between the parentheses.
  EXPECT_EQ(0u, text.find("Exception: FieldRepresentationDescriptor(")) << text;
  EXPECT_NE(std::string::npos,
            text.find("): Directions of field representation and image are not the same. Cannot determin image region. "
                      "Field direction: 1 0\n0 1\n; image direction: 1 1e-16\n0 1\n"))
    << text;

  Descriptor2::DirectionType singular;
  // A matrix of ones has determinant 1 * 1 - 1 * 1 = 0. It is passed as the image direction too,
  // so the check for differing directions is satisfied and the inversion is what fails.
  singular.Fill(1);
  d->setDirection(singular);
  const std::string singularText =
    crg::testing::failureDescription<itk::ExceptionObject>([&] { d->getRepresentedLocalImageRegion(d->getOrigin(), singular); });
  EXPECT_EQ(0u, singularText.find("ITK ERROR: FieldRepresentationDescriptor(")) << singularText;
  EXPECT_NE(std::string::npos, singularText.find("Bad direction, determinant is 0. Direction is 1 1\n1 1\n"))
    << singularText;
}

TEST(FieldRepresentationDescriptor, ExactEquality)
{
  auto a = make3(10, 2);
  auto b = make3(10, 2);
  EXPECT_TRUE(*a == *b);
  auto direction = b->getDirection();
  direction[2][0] = 1e-16;
  b->setDirection(direction);
  EXPECT_FALSE(*a == *b);

  // NaN is unequal to itself, so a descriptor holding one differs even from itself. A shortcut in
  // the comparison for identical objects would break this.
  auto withNaN = make2(1, 1, 1, 1, std::numeric_limits<double>::quiet_NaN(), 0);
  EXPECT_FALSE(*withNaN == *withNaN);
  EXPECT_FALSE(*make2(1, 1, 1, 1) == *make2(1, 1, 1, 1, 0, 1));
}

TEST(FieldRepresentationDescriptor, CreateFromImage)
{
  using Image = itk::Image<float, 2>;
  auto image = Image::New();
  Image::RegionType region;
  Image::IndexType start;
  start[0] = 5; // the start index is not considered
  start[1] = -3;
  Image::SizeType size;
  size[0] = 100;
  size[1] = 50;
  region.SetIndex(start);
  region.SetSize(size);
  image->SetRegions(region);
  Image::SpacingType spacing;
  spacing[0] = 0.5;
  spacing[1] = 2;
  image->SetSpacing(spacing);
  Image::PointType origin;
  origin[0] = -7;
  origin[1] = 3;
  image->SetOrigin(origin);

  const auto d = crg::core::createFieldRepresentation(*image);
  // The size is the voxel count times the spacing: 100 * 0.5 = 50 and 50 * 2 = 100. The region at
  // the end divides again and must arrive at the 100 x 50 voxels.
  EXPECT_EQ(50.0, d->getSize()[0]);
  EXPECT_EQ(100.0, d->getSize()[1]);
  EXPECT_EQ(0.5, d->getSpacing()[0]);
  EXPECT_EQ(2.0, d->getSpacing()[1]);
  EXPECT_EQ(origin, d->getOrigin());
  EXPECT_EQ(image->GetDirection(), d->getDirection());
  const auto r = d->getRepresentedLocalImageRegion(d->getOrigin(), d->getDirection());
  EXPECT_EQ(size, r.GetSize());
}

// A size that is a whole number of spacings gives that number of grid points,
// also for spacings whose products are not exact and after the 10-digit round
// trip through structured data.
TEST(FieldRepresentationDescriptor, GridPointCountOfWholeSpacings)
{
  using Image = itk::Image<float, 3>;
  const double spacings[] = { 0.1, 0.7, 1.1, 0.9765625, 0.48828125, 2.889098987, 1.0 / 3.0, 0.3, 1.2345678901234 };
  unsigned int checked = 0;
  for (double spacing : spacings)
  {
    // Counts up to 64 are tried one by one and then in steps of 7 up to 1023, which makes 201
    // counts for each of the 9 spacings.
    for (unsigned int count = 1; count <= 1024; count += (count < 64 ? 1 : 7))
    {
      // The image is never allocated, as only its geometry is read. Pixels for the largest count
      // would be more than a billion floats per image.
      auto image = Image::New();
      Image::SizeType size;
      size.Fill(count);
      image->SetRegions(size);
      Image::SpacingType s;
      s.Fill(spacing);
      s[2] = spacing * 3;
      image->SetSpacing(s);
      const auto direct = crg::core::createFieldRepresentation(*image);
      // Size and spacing are rounded separately in the text, so their quotient can fall just below
      // the whole number. Plain truncation would then lose a grid point.
      auto reread = Descriptor3::New();
      reread->streamFromStructuredData(throughXml(direct->streamToStructuredData()));
      for (const auto* d : { direct.GetPointer(), reread.GetPointer() })
      {
        const auto region = d->getRepresentedLocalImageRegion(d->getOrigin(), d->getDirection());
        ASSERT_EQ(size, region.GetSize()) << "spacing " << spacing << ", count " << count;
      }
      ++checked;
    }
  }
  // 9 * 201 = 1809 combinations are expected, so this fails if a change to the loops leaves the
  // test nearly empty.
  EXPECT_GT(checked, 1000u);

  // The tolerance covers rounding errors only: 3.9999 still counts as 3 and 52.29 / 0.1 = 522.9 as
  // 522, while 523 * 0.1 over 0.1 must give the full 523.
  EXPECT_EQ(3u, Descriptor2::computeGridPointCount(10, 3));
  EXPECT_EQ(3u, Descriptor2::computeGridPointCount(3.9999, 1));
  EXPECT_EQ(0u, Descriptor2::computeGridPointCount(0, 1));
  EXPECT_EQ(522u, Descriptor2::computeGridPointCount(52.29, 0.1));
  EXPECT_EQ(523u, Descriptor2::computeGridPointCount(523 * 0.1, 0.1));
  // The last pair has two valid values, but their quotient overflows to infinity and so can't be a
  // count.
  for (const auto& bad : { std::make_pair(-1.0, 1.0), std::make_pair(1.0, -1.0), std::make_pair(1.0, 0.0),
                           std::make_pair(std::numeric_limits<double>::quiet_NaN(), 1.0),
                           std::make_pair(1e300, 1e-300) })
  {
    EXPECT_NE(std::string::npos, crg::testing::failureDescription<crg::core::RepresentationException>([&] {
                                   Descriptor2::computeGridPointCount(bad.first, bad.second);
                                 }).find("Cannot determine the number of grid points"));
  }
}

TEST(FieldRepresentationDescriptor, StreamingForm)
{
  auto d = make3(10, 2);
  const auto element = d->streamToStructuredData();
  EXPECT_EQ("FieldRepresentationDescriptor", element->getTag());
  EXPECT_EQ("3", element->getAttribute("Dimensions"));
  // An assertion that ends the test, because the loop below reads four sub elements by index.
  ASSERT_EQ(4u, element->getSubElementsCount());
  const char* tags[] = { "Size", "Origin", "Spacing", "Direction" };
  for (unsigned int i = 0; i < 4; ++i)
  {
    EXPECT_EQ(tags[i], element->getSubElement(i)->getTag());
  }
  // Values are written with ten significant digits and keep their trailing zeros.
  EXPECT_EQ("10.00000000", element->getSubElement(0)->getSubElement(0)->getValue());
  EXPECT_EQ(9u, element->getSubElement(3)->getSubElementsCount());

  auto back = Descriptor3::New();
  back->streamFromStructuredData(throughXml(element));
  EXPECT_TRUE(*d == *back);

  // reversed children, another root tag: the same descriptor
  auto reversed = sd::Element::createElement("InverseFieldRepresentation", "");
  // The unsigned counter runs from 4 down to 1 and is used as i - 1; a condition i >= 0 would
  // always hold and never end the loop.
  for (unsigned int i = 4; i > 0; --i)
  {
    reversed->addSubElement(element->getSubElement(i - 1));
  }
  auto fromReversed = Descriptor3::New();
  // This tree has no Dimensions attribute either, so reading must not depend on it.
  fromReversed->streamFromStructuredData(reversed);
  EXPECT_TRUE(*d == *fromReversed);

  // values to 10 significant digits
  auto fine = make2(1.0 / 3.0, 2, 0.1, 0.1, 1.0 / 7.0, -2.0 / 3.0);
  auto fineBack = Descriptor2::New();
  fineBack->streamFromStructuredData(fine->streamToStructuredData());
  // The values are rounded when the elements are made, even without XML: 1/7 becomes 0.1428571429,
  // which is about 4e-11 off and within the bound.
  EXPECT_NEAR(1.0 / 7.0, fineBack->getOrigin()[0], 1e-10);
  EXPECT_NEAR(-2.0 / 3.0, fineBack->getOrigin()[1], 1e-10);
}

TEST(FieldRepresentationDescriptor, PartialTreesAreRefusedWithoutChange)
{
  auto full = make2(10, 20, 1, 2)->streamToStructuredData();
  const char* tags[] = { "Size", "Origin", "Spacing", "Direction" };
  for (unsigned int missing = 0; missing < 4; ++missing)
  {
    auto partial = sd::Element::createElement("FieldRepresentationDescriptor", "");
    for (unsigned int i = 0; i < 4; ++i)
    {
      if (i != missing)
      {
        partial->addSubElement(full->getSubElement(i));
      }
    }
    // Size 1 differs from the 10 in the tree, so a value taken over by mistake would show.
    auto d = make2(1, 1, 1, 1);
    const std::string text =
      crg::testing::failureDescription<crg::core::ExceptionObject>([&] { d->streamFromStructuredData(partial); });
    EXPECT_NE(std::string::npos, text.find(std::string("Error: cannot stream from structured data. Reason: sub element \"") +
                                           tags[missing] + "\" is missing."))
      << text;
    // When a later element is the missing one, Size is present and readable, yet it must not be
    // stored before the whole tree has been accepted.
    EXPECT_EQ(1.0, d->getSize()[0]) << "the descriptor keeps its values";
  }
}

// Descriptors read from files must describe a usable grid.
TEST(FieldRepresentationDescriptor, InvalidValuesFromFilesAreRefused)
{
  // Each case spoils one property of a valid descriptor, so a refusal can be put down to that
  // property.
  struct Case
  {
    const char* name;
    std::function<void(Descriptor2&)> corrupt;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // In the last case each axis is valid by itself: 1e6 / 1 and 1e6 / 2 give 1e6 and 5e5 grid
  // points. Their product of 5e11 is what gets refused.
  const Case cases[] = {
    { "zero spacing", [](Descriptor2& d) { auto s = d.getSpacing(); s[0] = 0; d.setSpacing(s); } },
    { "negative spacing", [](Descriptor2& d) { auto s = d.getSpacing(); s[1] = -1; d.setSpacing(s); } },
    { "negative size", [](Descriptor2& d) { auto s = d.getSize(); s[0] = -5; d.setSize(s); } },
    { "infinite size",
      [](Descriptor2& d) { auto s = d.getSize(); s[0] = std::numeric_limits<double>::infinity(); d.setSize(s); } },
    { "NaN origin", [nan](Descriptor2& d) { auto o = d.getOrigin(); o[0] = nan; d.setOrigin(o); } },
    { "NaN direction", [nan](Descriptor2& d) { auto m = d.getDirection(); m[1][0] = nan; d.setDirection(m); } },
    { "absurd voxel total",
      [](Descriptor2& d) { auto s = d.getSize(); s[0] = 1e6; s[1] = 1e6; d.setSize(s); } },
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    auto source = make2(10, 20, 1, 2);
    c.corrupt(*source);
    // Writing accepts the bad values and only reading refuses them, so the broken tree can be made
    // with the descriptor itself.
    const auto tree = throughXml(source->streamToStructuredData());
    auto target = make2(4, 4, 1, 1);
    const std::string text =
      crg::testing::failureDescription<crg::core::RepresentationException>([&] { target->streamFromStructuredData(tree); });
    EXPECT_NE(std::string::npos, text.find("Invalid field representation.")) << text;
    // The target started with a size and spacing other than those of the source, so a partly
    // applied tree would break this equality.
    EXPECT_TRUE(*target == *make2(4, 4, 1, 1));
  }
}

TEST(FieldRepresentationDescriptor, PrintSelf)
{
  std::ostringstream stream;
  // The temporary pointer lives until the end of the full expression, so the descriptor exists
  // while it prints.
  make2(10, 5, 3, 2, -1, 0.5)->Print(stream);
  const std::string text = stream.str();
  EXPECT_NE(std::string::npos, text.find("field size: (10 5 )\n")) << text;
  EXPECT_NE(std::string::npos, text.find("field origin: (-1 0.5 )\n")) << text;
  EXPECT_NE(std::string::npos, text.find("field spacing: (3 2 )\n")) << text;
  EXPECT_NE(std::string::npos, text.find("field direction: (")) << text;
}
