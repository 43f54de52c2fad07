/*
 * Checks the RGBA pixels that the level-window filter makes from grey and colour images against
 * values computed apart from it: ITK's intensity windowing for grey, and short formulas for alpha
 * and the colour tables. Most tests lay their values out as an image of one row, run the filter
 * and read four bytes per pixel. The window reaches the filter as the range of its lookup table,
 * while the opacity bounds are input values of their own that shape alpha. The remaining tests
 * cover a window of zero width, clipping and the scalar types.
 */
#include "vtkVrexLevelWindowFilter.h"

#include "vrexLevelWindow.h"
#include "vrexLookupTable.h"

#include <itkImage.h>
#include <itkIntensityWindowingImageFilter.h>

#include <vtkImageData.h>
#include <vtkLookupTable.h>
#include <vtkNew.h>
#include <vtkSmartPointer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// A row image of the given values (x runs along the values).
template <class T>
vtkSmartPointer<vtkImageData> RowImage(const std::vector<double>& values, int vtkType)
{
  auto image = vtkSmartPointer<vtkImageData>::New();
  image->SetDimensions(static_cast<int>(values.size()), 1, 1);
  image->AllocateScalars(vtkType, 1);
  // The cast is unchecked, so T has to be the C++ type that vtkType stands for; a wider T would
  // write beyond the buffer.
  auto* pixels = static_cast<T*>(image->GetScalarPointer());
  for (std::size_t i = 0; i < values.size(); ++i)
    pixels[i] = static_cast<T>(values[i]);
  return image;
}

vtkSmartPointer<vtkImageData> Colour(vtkImageData* input,
                                     vtkLookupTable* table,
                                     const vrex::LevelWindow& levelWindow,
                                     double minOpacity,
                                     double maxOpacity)
{
  // The filter is given no level window itself, so the range has to be set before Update. This
  // changes the caller's table.
  table->SetTableRange(levelWindow.GetLowerWindowBound(), levelWindow.GetUpperWindowBound());
  vtkNew<vtkVrexLevelWindowFilter> filter;
  filter->SetInputData(input);
  filter->SetLookupTable(table);
  filter->SetMinOpacity(minOpacity);
  filter->SetMaxOpacity(maxOpacity);
  filter->Update();
  auto output = vtkSmartPointer<vtkImageData>::New();
  // The filter ends with this function. The shallow copy shares its pixel array by reference
  // count, which keeps the pixels alive for the caller.
  output->ShallowCopy(filter->GetOutput());
  return output;
}

// Grey of ITK's intensity windowing onto 0..255.
std::vector<double> ItkGrey(const std::vector<double>& values, const vrex::LevelWindow& levelWindow)
{
  using Row = itk::Image<double, 1>;
  // Works in double, so the reference is not rounded and the tests can set their tolerance to the
  // filter's own rounding.
  auto row = Row::New();
  Row::SizeType size{ { values.size() } };
  row->SetRegions(size);
  row->Allocate();
  std::copy(values.begin(), values.end(), row->GetBufferPointer());
  auto window = itk::IntensityWindowingImageFilter<Row, Row>::New();
  window->SetInput(row);
  // Values outside the window are held at 0 or 255. For level 100 and window 100 the bounds are 50
  // and 150, so 99 becomes 255 * 49 / 100 = 124.95. The width must not be 0, since ITK divides by
  // it.
  window->SetWindowMinimum(levelWindow.GetLowerWindowBound());
  window->SetWindowMaximum(levelWindow.GetUpperWindowBound());
  window->SetOutputMinimum(0);
  window->SetOutputMaximum(255);
  window->Update();
  const double* out = window->GetOutput()->GetBufferPointer();
  return std::vector<double>(out, out + values.size());
}

// Alpha of the opacity bounds as input values, by hand.
double HandAlpha(double value, double low, double high)
{
  // Equal bounds make a step whose own value is already opaque: with both at 100, 99 gives 0 and
  // 100 gives 255. Taking this case first also avoids a division by zero below.
  if (low == high)
    return value >= high ? 255 : 0;
  if (value <= low)
    return 0;
  if (value >= high)
    return 255;
  // For bounds of -20 and 10, the value 0 gives 255 * 20 / 30 = 170.
  return 255 * (value - low) / (high - low);
}

TEST(vtkVrexLevelWindowFilter, GreyAndAlphaEqualAnIndependentComputation)
{
  // Chosen to fall below, on, within and above the bounds of the cases, with the neighbours 99 and
  // 100 on both sides of the opacity step.
  const std::vector<double> values = { -1000, -20, 0, 10, 37.5, 50, 99, 100, 128, 200, 254, 255, 300, 4000 };
  struct Case
  {
    double level, window, minOpacity, maxOpacity;
    vrex::LookupTable::LookupTableType type;
  };
  // The opacity bounds are varied apart from the window: equal to it (50 to 150), different from
  // it, and of zero width. An implementation that derived alpha from the window would fail.
  const Case cases[] = {
    { 127.5, 255, 0, 255, vrex::LookupTable::GRAYSCALE },
    { 100, 100, 0, 255, vrex::LookupTable::GRAYSCALE },
    { 100, 100, 50, 150, vrex::LookupTable::GRAYSCALE },
    { 0, 400, -20, 10, vrex::LookupTable::GRAYSCALE },
    { 128, 64, 100, 100, vrex::LookupTable::GRAYSCALE },
    { 100, 100, 50, 150, vrex::LookupTable::INVERSE_GRAYSCALE },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(::testing::Message() << "level " << c.level << " window " << c.window << " opacity [" << c.minOpacity
                                      << ", " << c.maxOpacity << "] type " << c.type);
    const vrex::LevelWindow levelWindow(c.level, c.window);
    auto table = vrex::LookupTable::New();
    table->SetType(c.type);
    auto output = Colour(RowImage<double>(values, VTK_DOUBLE), table->GetVtkLookupTable(), levelWindow,
                         c.minOpacity, c.maxOpacity);
    ASSERT_EQ(VTK_UNSIGNED_CHAR, output->GetScalarType());
    ASSERT_EQ(4, output->GetNumberOfScalarComponents());
    const auto grey = ItkGrey(values, levelWindow);
    const auto* rgba = static_cast<const unsigned char*>(output->GetScalarPointer());
    for (std::size_t i = 0; i < values.size(); ++i)
    {
      // The inverse table mirrors the grey alone; alpha is expected from the same formula for both
      // tables.
      const double expectedGrey = c.type == vrex::LookupTable::INVERSE_GRAYSCALE ? 255 - grey[i] : grey[i];
      // A whole grey level is allowed, as the grey passes through a table with a limited number of
      // entries. Alpha below does not, so just its rounding is allowed for.
      EXPECT_NEAR(expectedGrey, rgba[4 * i], 1.0) << "value " << values[i];
      EXPECT_EQ(rgba[4 * i], rgba[4 * i + 1]);
      EXPECT_EQ(rgba[4 * i], rgba[4 * i + 2]);
      EXPECT_NEAR(HandAlpha(values[i], c.minOpacity, c.maxOpacity), rgba[4 * i + 3], 0.5 + 1e-9)
        << "value " << values[i];
    }
  }
}

TEST(vtkVrexLevelWindowFilter, ColourTablesFollowTheirFormulas)
{
  // Multiples of 51 give positions of 0.2, 0.4 and so on in the table, and 127 and 128 lie on both
  // sides of the binary table's step.
  const std::vector<double> values = { 0, 51, 102, 127, 128, 153, 204, 255 };
  auto clamp = [](double v) { return std::min(1.0, std::max(0.0, v)); };
  for (auto type : { vrex::LookupTable::HOT_IRON, vrex::LookupTable::JET, vrex::LookupTable::LEGACY_BINARY })
  {
    auto table = vrex::LookupTable::New();
    table->SetType(type);
    auto output = Colour(RowImage<unsigned char>(values, VTK_UNSIGNED_CHAR), table->GetVtkLookupTable(),
                         vrex::LevelWindow(127.5, 255), 0, 0);
    const auto* rgba = static_cast<const unsigned char*>(output->GetScalarPointer());
    for (std::size_t i = 0; i < values.size(); ++i)
    {
      // The window runs from 0 to 255, so this is the position of the value in the table, from 0
      // to 1.
      const double t = values[i] / 255.0;
      double expected[4] = { 0, 0, 0, 1 };
      // Hot iron fills red, green and blue one third after the other: 0.4 gives (1, 0.2, 0). Jet
      // has three overlapping humps centred at 0.75, 0.5 and 0.25: 0.4 gives (0.1, 1, 0.9).
      if (type == vrex::LookupTable::HOT_IRON)
        expected[0] = std::min(1.0, 3 * t), expected[1] = clamp(3 * t - 1), expected[2] = clamp(3 * t - 2);
      else if (type == vrex::LookupTable::JET)
        expected[0] = clamp(1.5 - std::abs(4 * t - 3)), expected[1] = clamp(1.5 - std::abs(4 * t - 2)),
        expected[2] = clamp(1.5 - std::abs(4 * t - 1));
      else
        expected[0] = expected[1] = expected[2] = expected[3] = values[i] < 128 ? 0 : 1;
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(255 * expected[k], rgba[4 * i + k], 1.0) << "type " << type << " value " << values[i];
      // The maximum opacity 0 makes alpha 255 everywhere (a step at 0); the
      // binary table's own alpha then hides its lower half.
      EXPECT_EQ(expected[3] * 255, rgba[4 * i + 3]) << "type " << type << " value " << values[i];
    }
  }
}

// Colour pixels: each of red, green and blue (and the alpha of RGBA) is
// windowed as ITK's intensity windowing does it, whatever the table.
TEST(vtkVrexLevelWindowFilter, ColourPixelsWindowEachComponent)
{
  // Pixels of (r, g, b, a): pure colours, greys, and values beyond the window.
  const std::vector<std::vector<double>> pixels = { { 255, 0, 0, 255 },   { 0, 255, 0, 128 }, { 0, 0, 255, 0 },
                                                    { 64, 128, 192, 255 }, { 10, 20, 30, 40 },
                                                    { 300, 1000, 4095, 65535 } };
  struct Case
  {
    int vtkType;
    int colourInput;
    double lower, upper;
  };
  const Case cases[] = {
    { VTK_UNSIGNED_CHAR, vtkVrexLevelWindowFilter::RGB, 0, 255 },
    { VTK_UNSIGNED_CHAR, vtkVrexLevelWindowFilter::RGBA, 0, 255 },
    { VTK_UNSIGNED_CHAR, vtkVrexLevelWindowFilter::RGB, 50, 150 },
    { VTK_UNSIGNED_SHORT, vtkVrexLevelWindowFilter::RGB, 0, 4095 },
    { VTK_UNSIGNED_SHORT, vtkVrexLevelWindowFilter::RGBA, 10, 65535 },
    { VTK_FLOAT, vtkVrexLevelWindowFilter::RGB, -100, 300 },
  };
  for (const Case& c : cases)
  {
    const int components = c.colourInput == vtkVrexLevelWindowFilter::RGBA ? 4 : 3;
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetDimensions(static_cast<int>(pixels.size()), 1, 1);
    image->AllocateScalars(c.vtkType, components);
    // Limits the value to what an integer type can hold before it is stored, so that ITK windows
    // the very numbers the filter sees: 4095 is 255 in a byte image.
    const double top = c.vtkType == VTK_UNSIGNED_CHAR ? 255 : 65535;
    // One row of values per component, because the reference windows each component as an image of
    // its own.
    std::vector<std::vector<double>> stored(components);
    for (std::size_t i = 0; i < pixels.size(); ++i)
      for (int k = 0; k < components; ++k)
      {
        const double value = std::min(top, pixels[i][k]);
        image->SetScalarComponentFromDouble(static_cast<int>(i), 0, 0, k, value);
        stored[k].push_back(value);
      }
    vrex::LevelWindow levelWindow;
    levelWindow.SetWindowBounds(c.lower, c.upper);
    // A hot-iron table: its colours must not reach colour pixels.
    auto table = vrex::LookupTable::New();
    table->SetType(vrex::LookupTable::HOT_IRON);
    // The range still carries the window for colour pixels, even though the table's colours are
    // not used.
    table->GetVtkLookupTable()->SetTableRange(c.lower, c.upper);
    vtkNew<vtkVrexLevelWindowFilter> filter;
    filter->SetInputData(image);
    filter->SetLookupTable(table->GetVtkLookupTable());
    filter->SetColourInput(c.colourInput);
    // With both bounds at 0 the opacity takes nothing away, so alpha shows the pixel's own
    // windowed alpha, or 255 if it has none.
    filter->SetMinOpacity(0);
    filter->SetMaxOpacity(0);
    filter->Update();
    const auto* rgba = static_cast<const unsigned char*>(filter->GetOutput()->GetScalarPointer());
    ASSERT_NE(nullptr, rgba);
    for (int k = 0; k < 4; ++k)
    {
      // The fourth component of RGBA goes through the same window as the colours: with 0 to 255 an
      // alpha of 128 stays 128. RGB pixels have none and must come out opaque.
      const std::vector<double> expected =
        k < components ? ItkGrey(stored[k], levelWindow) : std::vector<double>(pixels.size(), 255.0);
      // Half a level is enough here, as no table with its limited entries lies between input and
      // output.
      for (std::size_t i = 0; i < pixels.size(); ++i)
        EXPECT_NEAR(expected[i], rgba[4 * i + k], 0.5 + 1e-9)
          << image->GetScalarTypeAsString() << " components " << components << " window [" << c.lower << ", "
          << c.upper << "] pixel " << i << " component " << k;
    }
  }
}

TEST(vtkVrexLevelWindowFilter, ZeroWidthWindowIsAStepAtTheLevel)
{
  const std::vector<double> values = { 10, 99, 100, 101, 200 };
  auto table = vrex::LookupTable::New();
  vrex::LevelWindow levelWindow;
  levelWindow.SetWindowBounds(100, 100);
  // Stops the test if the level window widened the empty range, since the expectations below hold
  // for a true step.
  ASSERT_EQ(0, levelWindow.GetWindow());
  auto output = Colour(RowImage<short>(values, VTK_SHORT), table->GetVtkLookupTable(), levelWindow, 100, 100);
  const auto* rgba = static_cast<const unsigned char*>(output->GetScalarPointer());
  // Grey and alpha differ at the level itself: the value 100 is still black but already opaque.
  const unsigned char expectedGrey[] = { 0, 0, 0, 255, 255 };
  const unsigned char expectedAlpha[] = { 0, 0, 255, 255, 255 };
  for (std::size_t i = 0; i < values.size(); ++i)
  {
    EXPECT_EQ(expectedGrey[i], rgba[4 * i]) << values[i];
    EXPECT_EQ(expectedAlpha[i], rgba[4 * i + 3]) << values[i];
  }
}

TEST(vtkVrexLevelWindowFilter, PixelsOutsideTheClippingBoundsAreTransparentBlack)
{
  auto image = vtkSmartPointer<vtkImageData>::New();
  // Extents include both ends, so this is 6 x 4 x 1 pixels, the 24 that are filled below.
  image->SetExtent(0, 5, 0, 3, 0, 0);
  image->AllocateScalars(VTK_UNSIGNED_CHAR, 1);
  std::fill_n(static_cast<unsigned char*>(image->GetScalarPointer()), 24, 200);
  vtkNew<vtkVrexLevelWindowFilter> filter;
  filter->SetInputData(image);
  // The upper bounds are excluded: x from 1 to 3 and y from 1 to 2 remain, six pixels in all.
  const double bounds[6] = { 1, 4, 1, 3, 0, 0 };
  filter->SetClippingBounds(bounds);
  filter->Update();
  const auto* rgba = static_cast<const unsigned char*>(filter->GetOutput()->GetScalarPointer());
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
    {
      const unsigned char* p = rgba + 4 * (y * 6 + x);
      // No table or opacity is set, so by default a pixel inside keeps its value of 200 as grey
      // and gets it as alpha too.
      const bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
      EXPECT_EQ(inside ? 200 : 0, p[0]) << x << ", " << y;
      EXPECT_EQ(inside ? 200 : 0, p[3]) << x << ", " << y;
    }
}

TEST(vtkVrexLevelWindowFilter, AcceptsEveryScalarType)
{
  // 127 is the largest value that a signed char holds, so the same numbers fit all the types.
  const std::vector<double> values = { 0, 64, 127 };
  const int types[] = { VTK_CHAR, VTK_SIGNED_CHAR, VTK_UNSIGNED_CHAR, VTK_SHORT, VTK_UNSIGNED_SHORT, VTK_INT,
                        VTK_UNSIGNED_INT, VTK_LONG, VTK_UNSIGNED_LONG, VTK_LONG_LONG, VTK_UNSIGNED_LONG_LONG,
                        VTK_FLOAT, VTK_DOUBLE };
  for (int type : types)
  {
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetDimensions(3, 1, 1);
    image->AllocateScalars(type, 1);
    for (int i = 0; i < 3; ++i)
      image->SetScalarComponentFromDouble(i, 0, 0, 0, values[i]);
    vtkNew<vtkVrexLevelWindowFilter> filter;
    filter->SetInputData(image);
    filter->Update();
    const auto* rgba = static_cast<const unsigned char*>(filter->GetOutput()->GetScalarPointer());
    // Ends the test with the name of the type if there is no output, before the reads below use a
    // null pointer.
    ASSERT_NE(nullptr, rgba) << image->GetScalarTypeAsString();
    EXPECT_EQ(0, rgba[0]) << image->GetScalarTypeAsString();
    EXPECT_EQ(64, rgba[4]) << image->GetScalarTypeAsString();
    EXPECT_EQ(127, rgba[8]) << image->GetScalarTypeAsString();
    // Byte 11 is the alpha of the third pixel. Under the default opacity bounds it follows the
    // value, so 127 is expected again.
    EXPECT_NEAR(255 * 127 / 255.0, rgba[11], 0.5) << image->GetScalarTypeAsString();
  }
}
} // namespace
