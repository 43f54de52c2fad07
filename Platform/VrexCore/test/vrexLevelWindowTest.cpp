/*
 * Checks the rules of a display window, given by its level (centre) and window (width), and of the
 * value range that encloses it. The setters come first, with ordinary and with overflowing
 * numbers, then the two ways to derive a window from an image: from its full value range, or from
 * the bulk of its values or a stored DICOM window. Small one-row images built from value lists
 * feed those tests, and a shared helper compares the bounds. Further tests cover a data node,
 * which gets such a window along with its data unless it already has one, and the property that
 * wraps a window.
 */
#include "vrexLevelWindow.h"

#include "vrexDataNode.h"
#include "vrexException.h"
#include "vrexImage.h"
#include "vrexLevelWindowProperty.h"
#include "vrexStringProperty.h"

#include <itkImage.h>
#include <itkRGBAPixel.h>
#include <itkRGBPixel.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// The expected state of a level window; level and width are left out because they follow from
// lower and upper.
struct Bounds
{
  double lower, upper, rangeMin, rangeMax;
};

// Also checks that level and width agree with the bounds, so 90 and 110 demand level 100 and
// window 20. The sum of the bounds must stay finite, so windows near the largest double need
// checks of their own.
void ExpectBounds(const vrex::LevelWindow& lw, const Bounds& b)
{
  EXPECT_DOUBLE_EQ(b.lower, lw.GetLowerWindowBound());
  EXPECT_DOUBLE_EQ(b.upper, lw.GetUpperWindowBound());
  EXPECT_DOUBLE_EQ(b.rangeMin, lw.GetRangeMin());
  EXPECT_DOUBLE_EQ(b.rangeMax, lw.GetRangeMax());
  EXPECT_DOUBLE_EQ((b.lower + b.upper) / 2, lw.GetLevel());
  EXPECT_DOUBLE_EQ(b.upper - b.lower, lw.GetWindow());
}

TEST(vrexLevelWindow, DefaultIsTheByteRange)
{
  // Without arguments both window and range are 0 to 255. With a level and a width the range
  // equals the window, and the sign of the width does not matter: 10 and -4 give 8 to 12.
  ExpectBounds(vrex::LevelWindow(), { 0, 255, 0, 255 });
  ExpectBounds(vrex::LevelWindow(10, -4), { 8, 12, 8, 12 });
}

TEST(vrexLevelWindow, SettersKeepTheWindowInsideTheRange)
{
  struct Case
  {
    const char* what;
    void (*apply)(vrex::LevelWindow&);
    Bounds expected;
  };
  // Each case starts from the default window and range of 0 to 255. A window that leaves the range
  // widens it, whereas a new range clips the window: 100 to 150 cuts it to just that. The range
  // 300 to 400 does not overlap the window at all, so the window becomes the whole range; its
  // arguments are also given in reverse.
  const Case cases[] = {
    { "level/window inside", [](vrex::LevelWindow& l) { l.SetLevelWindow(100, 20); }, { 90, 110, 0, 255 } },
    { "window beyond the range widens it", [](vrex::LevelWindow& l) { l.SetWindowBounds(-1000, 3000); },
      { -1000, 3000, -1000, 3000 } },
    { "reversed bounds are swapped", [](vrex::LevelWindow& l) { l.SetWindowBounds(200, 50); }, { 50, 200, 0, 255 } },
    { "narrow range clamps the window", [](vrex::LevelWindow& l) { l.SetRangeMinMax(100, 150); },
      { 100, 150, 100, 150 } },
    { "range beside the window resets it", [](vrex::LevelWindow& l) { l.SetRangeMinMax(400, 300); },
      { 300, 400, 300, 400 } },
    { "wide range keeps the window", [](vrex::LevelWindow& l) { l.SetRangeMinMax(-10, 1000); }, { 0, 255, -10, 1000 } },
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    vrex::LevelWindow levelWindow;
    c.apply(levelWindow);
    ExpectBounds(levelWindow, c.expected);
  }
}

// These sit at namespace scope so that the lambdas below can use them without a capture and still
// convert to plain function pointers.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr double Largest = std::numeric_limits<double>::max();

TEST(vrexLevelWindow, NonFiniteValuesAndInfiniteWidthsAreRefusedAndChangeNothing)
{
  // Finite arguments can fail too: -Largest to Largest has an infinite width, and a level and
  // width of Largest put the upper bound at 1.5 * Largest.
  const struct
  {
    const char* what;
    void (*apply)(vrex::LevelWindow&);
  } cases[] = {
    { "NaN level", [](vrex::LevelWindow& l) { l.SetLevelWindow(NaN, 1); } },
    { "infinite bound", [](vrex::LevelWindow& l) { l.SetWindowBounds(0, Infinity); } },
    { "NaN range", [](vrex::LevelWindow& l) { l.SetRangeMinMax(NaN, NaN); } },
    { "window wider than the largest number", [](vrex::LevelWindow& l) { l.SetWindowBounds(-Largest, Largest); } },
    { "range wider than the largest number", [](vrex::LevelWindow& l) { l.SetRangeMinMax(-Largest, Largest); } },
    { "level and width whose upper bound overflows", [](vrex::LevelWindow& l) { l.SetLevelWindow(Largest, Largest); } },
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    // Starts from 45 to 55 instead of the default, so both a partly applied change and a reset to
    // 0 to 255 would be noticed.
    vrex::LevelWindow levelWindow(50, 10);
    EXPECT_THROW(c.apply(levelWindow), vrex::Exception);
    ExpectBounds(levelWindow, { 45, 55, 45, 55 });
  }
  EXPECT_THROW(vrex::LevelWindow(Largest, Largest), vrex::Exception);

  // A window that would widen the range beyond the largest number.
  vrex::LevelWindow wide;
  wide.SetRangeMinMax(-Largest, 0);
  // The window itself is only Largest / 2 wide, but the range would have to grow to -Largest to
  // Largest. The range maximum must still be 0 after the exception.
  EXPECT_THROW(wide.SetWindowBounds(Largest / 2, Largest), vrex::Exception);
  EXPECT_EQ(0.0, wide.GetRangeMax());

  // Bounds near the largest number keep a finite level and width.
  vrex::LevelWindow high;
  // The sum of these bounds is 1.5 * Largest and overflows, so the level cannot be computed as
  // (lower + upper) / 2. For the same reason ExpectBounds is not used here.
  high.SetWindowBounds(Largest / 2, Largest);
  EXPECT_DOUBLE_EQ(0.75 * Largest, high.GetLevel());
  EXPECT_DOUBLE_EQ(Largest / 2, high.GetWindow());
}

// Builds a one-row image, 3D for one time step and 4D for more. The values lie step after step:
// six values in two steps give three voxels each, and step 1 starts at value 3. The number of
// values should be a multiple of timeSteps, which must not be 0.
template <class T>
vrex::Image::Pointer ImageOf(const std::vector<T>& values, unsigned int timeSteps)
{
  auto image = vrex::Image::New();
  const unsigned int dims[4] = { static_cast<unsigned int>(values.size() / timeSteps), 1, 1, timeSteps };
  image->Initialize(vrex::MakeScalarPixelType<itk::Image<T, 3>>(), timeSteps > 1 ? 4 : 3, dims);
  for (unsigned int t = 0; t < timeSteps; ++t)
    image->SetVolume(values.data() + t * dims[0], t);
  return image;
}

// A one-row image of colour pixels (components one after the other).
template <class TPixel>
vrex::Image::Pointer ColourImageOf(const std::vector<typename TPixel::ComponentType>& components)
{
  auto image = vrex::Image::New();
  // Six components make two RGB pixels, eight make two RGBA pixels.
  const unsigned int dims[3] = { static_cast<unsigned int>(components.size() / TPixel::Length), 1, 1 };
  image->Initialize(vrex::MakePixelTypeOfPixel<TPixel>(), 3, dims);
  image->SetVolume(components.data(), 0);
  return image;
}

// The image with a stored DICOM window, as the DICOM reader keeps its tags.
vrex::Image::Pointer WithDICOMWindow(vrex::Image::Pointer image, const char* center, const char* width)
{
  // Both values are stored as text and parsed only when the window is derived, which lets the
  // tests pass padded, multiple or non-numeric entries. The image is changed in place and returned
  // for chaining.
  image->SetProperty("DICOM.0028.1050", vrex::StringProperty::New(center));
  image->SetProperty("DICOM.0028.1051", vrex::StringProperty::New(width));
  return image;
}

TEST(vrexLevelWindow, AutoFromTheImageValueRange)
{
  vrex::LevelWindow levelWindow;
  // The first step alone would give -5 to 7; the extremes -30 and 40 both lie in the second.
  levelWindow.SetAuto(ImageOf<short>({ -5, 3, 7, 2, 40, -30 }, 2)); // both time steps count
  ExpectBounds(levelWindow, { -30, 40, -30, 40 });
  // A constant image would give a window of width 0, so the upper bound is set 1 above the value.
  // The range also shrinks from -30 to 40, which shows that SetAuto replaces the old range.
  levelWindow.SetAuto(ImageOf<float>({ 2.5f, 2.5f }, 1));
  ExpectBounds(levelWindow, { 2.5, 3.5, 2.5, 3.5 });
  levelWindow.SetAuto(ImageOf<unsigned char>({ 0, 1, 1 }, 1)); // the whole byte range
  ExpectBounds(levelWindow, { 0, 255, 0, 255 });
  levelWindow.SetAuto(ColourImageOf<itk::RGBPixel<unsigned char>>({ 10, 20, 30 })); // colour too
  ExpectBounds(levelWindow, { 0, 255, 0, 255 });
  EXPECT_THROW(levelWindow.SetAuto(ImageOf<double>({ -Largest, Largest }, 1)), vrex::Exception); // width beyond
  EXPECT_THROW(levelWindow.SetAuto(nullptr), vrex::Exception);
  EXPECT_THROW(levelWindow.SetAuto(vrex::Image::New()), vrex::Exception);
}

// The values 0 to n - 1, the first and the last replaced by the given ones.
std::vector<float> Ramp(unsigned int n, float first, float last)
{
  // n must be at least 1, since front and back are undefined on an empty vector.
  std::vector<float> values(n);
  for (unsigned int i = 0; i < n; ++i)
    values[i] = static_cast<float>(i);
  values.front() = first;
  values.back() = last;
  return values;
}

// The 0.5 % and 99.5 % quantiles below are the 5th value from either end
// of the sorted values (1000 of them), the 10th of 2000; of ten values the
// first and the ninth.
TEST(vrexLevelWindow, InitialWindowShowsTheBulkOfTheValuesForEveryPixelType)
{
  struct Case
  {
    const char* what;
    vrex::Image::Pointer image;
    Bounds expected;
  };
  std::vector<float> twoSteps = Ramp(1000, 0, 999);
  // Sorted, these values are -1e9, 1, 2, 3, 4 and so on, so the 5th is still 4 and the 995th still
  // 994: the outliers stretch the range but not the window. A float holds 1e9 exactly, so the
  // comparison with the double in the table works.
  const std::vector<float> outliers = Ramp(1000, -1e9f, 1e9f);
  twoSteps.insert(twoSteps.end(), outliers.begin(), outliers.end());
  // A dark first step (all 0) before a step of the values 100 to 1099.
  std::vector<short> darkFirst(2000, 0);
  for (int i = 0; i < 1000; ++i)
    darkFirst[1000 + i] = static_cast<short>(100 + i);
  std::vector<unsigned char> small(1000);
  for (int i = 0; i < 1000; ++i)
    small[i] = static_cast<unsigned char>(i % 21);
  // For a DICOM window the bounds are centre minus and plus half the width: 600 and 1600 give -200
  // to 1400, and 40 and 400 give -160 to 240, which widens the range 0 to 999 only at its lower
  // end. If the width is below 1 or the text is no number, the quantiles 4 and 994 are used as if
  // no window were stored.
  const Case cases[] = {
    { "an even spread", ImageOf(Ramp(1000, 0, 999), 1), { 4, 994, 0, 999 } },
    { "two outliers of a fitted map", ImageOf(outliers, 1), { 4, 994, -1e9, 1e9 } },
    { "one outlier a few times the bulk", ImageOf(Ramp(1000, 0, 9000), 1), { 4, 994, 0, 9000 } },
    { "the outliers of one of two steps", ImageOf(twoSteps, 2), { 4, 994, -1e9, 1e9 } },
    { "one value", ImageOf<float>({ 3, 3, 3 }, 1), { 3, 4, 3, 4 } },
    // Sorted: 0 at 0 to 47, 20 from 953: the 5th and the 995th value.
    { "unsigned char 0 to 20: its values in the byte range", ImageOf(small, 1), { 0, 20, 0, 255 } },
    { "unsigned char, a few bright voxels", ImageOf<unsigned char>({ 0, 1, 1, 1, 1, 1, 1, 1, 1, 255 }, 1),
      { 0, 1, 0, 255 } },
    // Of the 2000 values 1000 are 0: the 10th is 0, the 1990th is 1089.
    { "a series with a dark first step", ImageOf(darkFirst, 2), { 0, 1089, 0, 1099 } },
    // Colour: 0 to 255 at 8 bits, the values' own range at 16 bits.
    { "8-bit RGB", ColourImageOf<itk::RGBPixel<unsigned char>>({ 10, 20, 30, 200, 100, 50 }), { 0, 255, 0, 255 } },
    { "8-bit RGBA", ColourImageOf<itk::RGBAPixel<unsigned char>>({ 10, 20, 30, 40, 200, 100, 50, 60 }),
      { 0, 255, 0, 255 } },
    { "16-bit RGB", ColourImageOf<itk::RGBPixel<unsigned short>>({ 100, 2000, 300, 4000, 1000, 500 }),
      { 100, 4000, 100, 4000 } },
    // A stored DICOM window (the first of several) instead of the quantiles;
    // the range widens to hold it.
    { "a DICOM window", WithDICOMWindow(ImageOf(Ramp(1000, 0, 999), 1), "600", "1600"), { -200, 1400, -200, 1400 } },
    { "the first of two DICOM windows", WithDICOMWindow(ImageOf(Ramp(1000, 0, 999), 1), "40\\600", "400\\1600"),
      { -160, 240, -160, 999 } },
    { "a DICOM window with padding", WithDICOMWindow(ImageOf(Ramp(1000, 0, 999), 1), " 100 ", "50 "),
      { 75, 125, 0, 999 } },
    { "a DICOM width below 1", WithDICOMWindow(ImageOf(Ramp(1000, 0, 999), 1), "100", "0"), { 4, 994, 0, 999 } },
    { "a DICOM window that is no number", WithDICOMWindow(ImageOf(Ramp(1000, 0, 999), 1), "abc", "100"),
      { 4, 994, 0, 999 } },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    vrex::LevelWindow levelWindow;
    levelWindow.SetInitial(c.image);
    ExpectBounds(levelWindow, c.expected);
    // What a node of the image starts with.
    auto node = vrex::DataNode::New();
    node->SetData(c.image);
    // Must be an ASSERT: levelWindow still holds the result of SetInitial, so after a failed
    // lookup the next check would pass on the old values.
    ASSERT_TRUE(node->GetLevelWindow(levelWindow));
    ExpectBounds(levelWindow, c.expected);
  }
  vrex::LevelWindow levelWindow;
  EXPECT_THROW(levelWindow.SetInitial(nullptr), vrex::Exception);
}

// A window the node has before it gets its data (as a loaded scene's
// nodes have) is kept.
TEST(vrexLevelWindow, ANodesOwnWindowIsKept)
{
  auto node = vrex::DataNode::New();
  // Set before the data on purpose. Level 500 and width 200 give 400 to 600, clearly different
  // from the 4 to 994 that the image would yield.
  node->SetLevelWindow(vrex::LevelWindow(500, 200));
  node->SetData(ImageOf(Ramp(1000, -1e9f, 1e9f), 1));
  vrex::LevelWindow levelWindow;
  ASSERT_TRUE(node->GetLevelWindow(levelWindow));
  ExpectBounds(levelWindow, { 400, 600, 400, 600 });
}

TEST(vrexLevelWindowProperty, EqualityCloneAndText)
{
  auto property = vrex::LevelWindowProperty::New(vrex::LevelWindow(10, 4));
  EXPECT_EQ("L:10 W:4", property->GetValueAsString());
  auto clone = property->Clone();
  EXPECT_TRUE(*clone == *property);
  const auto time = property->GetMTime();
  // Setting an equal value must not raise the time stamp; only a real change, such as the width 6
  // below, may do so.
  property->SetLevelWindow(vrex::LevelWindow(10, 4));
  EXPECT_EQ(time, property->GetMTime());
  property->SetLevelWindow(vrex::LevelWindow(10, 6));
  EXPECT_GT(property->GetMTime(), time);
  // The clone keeps width 4 while the property now has 6, so the two share no state.
  EXPECT_FALSE(*clone == *property);
}
} // namespace
