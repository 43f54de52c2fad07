// Images saved and loaded through the toolkit's file IO, checked against
// ITK's own readers and writers.
#include "vrexArbitraryTimeGeometry.h"
#include "vrexDataNode.h"
#include "vrexIOUtil.h"
#include "vrexImageCast.h"
#include "vrexItkImageIO.h"
#include "vrexLocaleSwitch.h"
#include "vrexProportionalTimeGeometry.h"
#include "vrexStandaloneDataStorage.h"
#include "vrexStringProperty.h"
#include "vrexImageTimeSelector.h"
#include "vrexTimeNavigationController.h"
#include "vrexPlatformDiagnostics.h"
#include "vrexTestLocale.h"

#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>
#include <itkImageIOFactory.h>
#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>
#include <itkShrinkImageFilter.h>

#include "vrexTestFiles.h"

#include "crgIncompressibleImage.h"
#include "crgTestHelpers.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

namespace
{
namespace fs = std::filesystem;
using vrex::testing::Absolute;
using vrex::testing::ReadBytes;
using vrex::testing::TimeBoundsOf;

// Draws one random value of a scalar pixel type. Pixels made of several components have
// specialisations below that call this template for each component, so a new composite pixel type
// needs one of its own before MakeImage can use it.
template <class T>
struct Random
{
  static T Draw(std::mt19937& random)
  {
    // Floating-point types get values from -1000 up to 1000, drawn as double and then narrowed, so
    // no NaN or infinity reaches the comparisons. Integers are drawn as long long over the type's
    // full range, because std::uniform_int_distribution is not defined for character types such as
    // unsigned char.
    if constexpr (std::is_floating_point_v<T>)
      return static_cast<T>(std::uniform_real_distribution<double>(-1000, 1000)(random));
    else
      return static_cast<T>(std::uniform_int_distribution<long long>(std::numeric_limits<T>::min(),
                                                                     std::numeric_limits<T>::max())(random));
  }
};

// An RGB pixel is no arithmetic type, so the general template's limits and cast do not fit it.
// Each of its three channels is drawn on its own as a T.
template <class T>
struct Random<itk::RGBPixel<T>>
{
  static itk::RGBPixel<T> Draw(std::mt19937& random)
  {
    itk::RGBPixel<T> pixel;
    for (unsigned int i = 0; i < 3; ++i)
      pixel[i] = Random<T>::Draw(random);
    return pixel;
  }
};

// The same for vectors of N components: an itk::Vector<float, 3> takes three draws from the
// generator, in component order.
template <class T, unsigned int N>
struct Random<itk::Vector<T, N>>
{
  static itk::Vector<T, N> Draw(std::mt19937& random)
  {
    itk::Vector<T, N> pixel;
    for (unsigned int i = 0; i < N; ++i)
      pixel[i] = Random<T>::Draw(random);
    return pixel;
  }
};

// A small image with random pixels; a rotated direction and uneven
// spacing where the format can store them.
template <class TImage>
typename TImage::Pointer MakeImage(bool geometry, unsigned int seed)
{
  constexpr unsigned int D = TImage::ImageDimension;
  auto image = TImage::New();
  typename TImage::SizeType size;
  // Each axis gets its own length, 3, 4, 5 and 6, so an exchange of axes shows as a size mismatch.
  // Other tests count on these numbers: a 3D image of shorts holds 3 x 4 x 5 x 2 = 120 bytes, and
  // a 4D image has 6 time steps.
  for (unsigned int i = 0; i < D; ++i)
    size[i] = 3 + i;
  image->SetRegions(size);
  // Without this block the image keeps ITK's defaults, spacing 1, origin 0 and the identity
  // direction, which formats that store no geometry give back as well.
  if (geometry)
  {
    typename TImage::SpacingType spacing;
    typename TImage::PointType origin;
    for (unsigned int i = 0; i < D; ++i)
    {
      // Spacings become 0.5, 1.25, 2 and 2.75 and origins -10.25, -6.75, -3.25 and 0.25. These are
      // exact in binary, so a text format can return them without rounding, and no two axes share
      // a value.
      spacing[i] = 0.5 + 0.75 * i;
      origin[i] = -10.25 + 3.5 * i;
    }
    image->SetSpacing(spacing);
    image->SetOrigin(origin);
    typename TImage::DirectionType direction;
    // Only the upper left 2 x 2 block is rotated, by 0.3 radians, and the further axes keep their
    // unit vectors. The matrix stays orthonormal, so spacing and direction can be told apart again
    // after loading.
    direction.SetIdentity();
    const double angle = 0.3;
    direction[0][0] = std::cos(angle);
    direction[0][1] = -std::sin(angle);
    direction[1][0] = std::sin(angle);
    direction[1][1] = std::cos(angle);
    image->SetDirection(direction);
  }
  // Allocating needs the region set above and leaves the pixels without defined values; the loop
  // below then writes each of them.
  image->Allocate();
  // A fixed seed makes the image the same in each run, so a failing comparison can be repeated.
  // Tests pass different seeds to get different pixels.
  std::mt19937 random(seed);
  for (itk::ImageRegionIterator<TImage> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    it.Set(Random<typename TImage::PixelType>::Draw(random));
  return image;
}

// Gives the reference reading that the toolkit's own is compared with. ITK converts the file's
// pixels to TImage's pixel type, whatever the file stores, so the caller chooses the type in which
// the comparison is made.
template <class TImage>
typename TImage::Pointer ReadWithItk(const std::string& path)
{
  auto reader = itk::ImageFileReader<TImage>::New();
  reader->SetFileName(path);
  reader->Update();
  // The returned smart pointer takes its reference before the reader is destroyed, so the image
  // outlives the reader that made it.
  return reader->GetOutput();
}

// Geometry of the first spatialDimensions axes within tolerance, and every
// pixel exactly.
template <class TA, class TB>
void ExpectSameImage(const TA* expected, const TB* actual, unsigned int spatialDimensions, double tolerance)
{
  // The pixel loop below walks both images in step and tests only the first iterator for its end,
  // so unequal sizes must stop here. The ASSERT leaves this helper only: the calling test goes on,
  // already marked as failed.
  ASSERT_EQ(expected->GetLargestPossibleRegion().GetSize(), actual->GetLargestPossibleRegion().GetSize());
  for (unsigned int i = 0; i < spatialDimensions; ++i)
  {
    EXPECT_NEAR(expected->GetSpacing()[i], actual->GetSpacing()[i], tolerance) << "axis " << i;
    EXPECT_NEAR(expected->GetOrigin()[i], actual->GetOrigin()[i], tolerance) << "axis " << i;
    // Compares the spatial block of the direction matrix only. For a 4D image with three spatial
    // dimensions the row and column of the time axis are left out, as are its spacing and origin.
    for (unsigned int j = 0; j < spatialDimensions; ++j)
      EXPECT_NEAR(expected->GetDirection()[i][j], actual->GetDirection()[i][j], tolerance) << i << "," << j;
  }
  itk::ImageRegionConstIterator<TA> a(expected, expected->GetLargestPossibleRegion());
  itk::ImageRegionConstIterator<TB> b(actual, actual->GetLargestPossibleRegion());
  // Differences are counted and reported as one number, so an image that is wrong throughout gives
  // one failure and not one for each pixel.
  std::size_t differences = 0;
  for (; !a.IsAtEnd(); ++a, ++b)
    if (!(a.Get() == b.Get()))
      ++differences;
  EXPECT_EQ(0u, differences);
}

// An arbitrary time geometry with the given bounds on the image's step-0
// geometry.
void SetTimeBounds(vrex::Image* image, const std::vector<double>& bounds)
{
  auto timeGeometry = vrex::ArbitraryTimeGeometry::New();
  // Neighbouring steps share a bound, so n bounds make n - 1 steps without gaps: { 5, 9 } gives
  // the single step from 5 to 9, and a list of one or none gives no step. TimeBoundsOf uses
  // another form, a start and an end for each step.
  for (std::size_t t = 0; t + 1 < bounds.size(); ++t)
    timeGeometry->AppendNewTimeStepClone(image->GetGeometry(0), bounds[t], bounds[t + 1]);
  image->SetTimeGeometry(timeGeometry);
}

// Loads a file that must hold exactly one image. The checks here do not stop the test, so callers
// assert the result themselves: data that is not an image comes back as null.
vrex::Image::Pointer LoadImage(const std::string& path)
{
  const std::vector<vrex::BaseData::Pointer> data = vrex::IOUtil::Load(path);
  EXPECT_EQ(1u, data.size());
  // For an empty result at(0) throws, which ends the test as failed, where operator[] would read
  // beyond the vector. The raw pointer stays valid because `data` holds the object until the
  // return value has been made.
  auto image = dynamic_cast<vrex::Image*>(data.at(0).GetPointer());
  EXPECT_NE(nullptr, image);
  return image;
}

// One row of the round-trip table. The format comes from the extension, while pixel and dimension
// together select the template instance in the test body below.
struct RoundTripCase
{
  // Written without the leading dot and with both parts for "nii.gz". It forms the file name and
  // also decides whether time bounds are expected to come back.
  const char* extension;
  // Has to be one of the names the switch in EqualsItksReading knows for this dimension; another
  // name fails the test with "no case for".
  const char* pixel;
  unsigned int dimension;
  bool geometry;         // rotated direction, origin and spacing
  double tolerance;      // of the geometry (NIfTI keeps floats)
};

// GoogleTest prints a case with this operator, for example as "short 2D .nrrd", and the FAIL
// messages below use it too. It has to stand in the same namespace as RoundTripCase to be found by
// argument lookup.
std::ostream& operator<<(std::ostream& os, const RoundTripCase& c)
{
  return os << c.pixel << " " << c.dimension << "D ." << c.extension;
}

// Saves an ITK-made image through IOUtil, reads the file with ITK's reader
// (equal to the original) and with IOUtil (equal to ITK's reading).
template <class TPixel, unsigned int D>
void RoundTrip(const RoundTripCase& c)
{
  using ItkImage = itk::Image<TPixel, D>;
  // The test body passes a D equal to c.dimension, so the seed is 16, 24 or 32. Cases of the same
  // pixel type and dimension therefore save the same pixels in different formats.
  const auto original = MakeImage<ItkImage>(c.geometry, 7 * D + c.dimension);
  vrex::Image::Pointer image;
  vrex::CastToVrexImage(original.GetPointer(), image);
  if (D == 4)
  {
    // Steps of different lengths with a gap: [2, 3.5), [3.5, 10), [11, 12.25) ...
    auto timeGeometry = vrex::ArbitraryTimeGeometry::New();
    double start = 2;
    for (unsigned int t = 0; t < image->GetDimension(3); ++t)
    {
      // Traced for the 6 steps of a 4D image: t = 0 gives 2 to 3.5, t = 1 gives 3.5 to 10.25, t =
      // 2 gives 10.25 to 12.25. The next start is then moved to 13.25, and the steps go on to
      // 20.5, 23 and 30.75. Uneven lengths and a gap cannot be expressed by one spacing, so the
      // bounds have to be stored as they are.
      const double end = start + 1.5 + 5 * (t % 2) + 0.25 * t;
      timeGeometry->AppendNewTimeStepClone(image->GetGeometry(0), start, end);
      // A gap of 1 follows step 2. Step 5 would be followed by one as well, but it is the last.
      start = end + (t % 3 == 2 ? 1 : 0);
    }
    image->SetTimeGeometry(timeGeometry);
  }
  else
    SetTimeBounds(image, { 5, 9 });
  // One base name per case: niftilib prefers "x.nii" when asked for "x.nii.gz".
  const std::string path = Absolute(std::string("image_") + c.pixel + std::to_string(D) + "." + c.extension);
  vrex::IOUtil::Save(image, path);

  const auto itkRead = ReadWithItk<ItkImage>(path);
  // In a 4D image the fourth axis is time. Its steps are uneven here, so it is checked through the
  // time bounds further down and not as a spacing and an origin.
  const unsigned int spatial = D == 4 ? 3 : D;
  {
    SCOPED_TRACE("ITK reads what IOUtil wrote");
    ExpectSameImage(original.GetPointer(), itkRead.GetPointer(), spatial, c.tolerance);
  }

  vrex::Image::Pointer loaded = LoadImage(path);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(D, loaded->GetDimension());
  EXPECT_EQ(image->GetPixelType(), loaded->GetPixelType());
  typename ItkImage::Pointer view;
  vrex::ImageToItkImage(loaded.GetPointer(), view);
  {
    SCOPED_TRACE("IOUtil reads what ITK reads");
    // The tolerance is narrow even for NIfTI: both sides read the same file, so the rounding to
    // float that c.tolerance allows for is already in both of them.
    ExpectSameImage(itkRead.GetPointer(), view.GetPointer(), spatial, 1e-9);
  }

  const std::string extension = c.extension;
  // For these three formats the time bounds are not expected back; a 2D or 3D image then has to
  // load with a single time step. A further format without metadata has to be added to this
  // condition, or its case fails on the comparison of the bounds.
  const bool keepsMetaData = extension != "png" && extension != "vtk" && extension != "tif";
  if (keepsMetaData)
    EXPECT_EQ(TimeBoundsOf(image), TimeBoundsOf(loaded));
  else if (D < 4)
    EXPECT_EQ(1u, loaded->GetTimeGeometry()->CountTimeSteps());
  std::string recordedPath;
  // Loading records the full path it was given as the property "path" of the data.
  ASSERT_TRUE(loaded->GetProperty("path"));
  EXPECT_EQ(path, loaded->GetProperty("path")->GetValueAsString());
}

class vrexItkImageIORoundTrip : public ::testing::TestWithParam<RoundTripCase>
{
};

TEST_P(vrexItkImageIORoundTrip, EqualsItksReading)
{
  // Turns the names of the table, known at run time, into template arguments. Each combination
  // used in the table needs its branch here; one without a branch fails instead of passing
  // unnoticed.
  const RoundTripCase& c = GetParam();
  const std::string pixel = c.pixel;
  switch (c.dimension)
  {
    case 2:
      if (pixel == "short")
        RoundTrip<short, 2>(c);
      else if (pixel == "uchar")
        RoundTrip<unsigned char, 2>(c);
      else if (pixel == "float")
        RoundTrip<float, 2>(c);
      else if (pixel == "ushort")
        RoundTrip<unsigned short, 2>(c);
      else if (pixel == "rgb")
        RoundTrip<itk::RGBPixel<unsigned char>, 2>(c);
      else
        FAIL() << "no case for " << c;
      break;
    case 3:
      if (pixel == "short")
        RoundTrip<short, 3>(c);
      else if (pixel == "float")
        RoundTrip<float, 3>(c);
      else if (pixel == "double")
        RoundTrip<double, 3>(c);
      else if (pixel == "int")
        RoundTrip<int, 3>(c);
      else if (pixel == "ushort")
        RoundTrip<unsigned short, 3>(c);
      else if (pixel == "vector")
        RoundTrip<itk::Vector<float, 3>, 3>(c);
      else
        FAIL() << "no case for " << c;
      break;
    case 4:
      if (pixel == "short")
        RoundTrip<short, 4>(c);
      else if (pixel == "float")
        RoundTrip<float, 4>(c);
      else if (pixel == "ushort")
        RoundTrip<unsigned short, 4>(c);
      else
        FAIL() << "no case for " << c;
      break;
    default:
      FAIL() << "no case for " << c;
  }
}

// The 4D cases use NRRD, NIfTI and MetaImage, where the time bounds are expected back. For PNG,
// TIFF, VTK and the 2D NIfTI case the geometry is switched off, so these are checked with ITK's
// default spacing, origin and direction.
INSTANTIATE_TEST_SUITE_P(Formats,
                         vrexItkImageIORoundTrip,
                         ::testing::Values(RoundTripCase{ "nrrd", "short", 2, true, 1e-12 },
                                           RoundTripCase{ "nrrd", "float", 3, true, 1e-12 },
                                           RoundTripCase{ "nrrd", "vector", 3, true, 1e-12 },
                                           RoundTripCase{ "nrrd", "short", 4, true, 1e-12 },
                                           RoundTripCase{ "nhdr", "int", 3, true, 1e-12 },
                                           RoundTripCase{ "nii", "double", 3, true, 1e-5 },
                                           RoundTripCase{ "nii.gz", "uchar", 2, false, 1e-5 },
                                           RoundTripCase{ "nii.gz", "short", 3, true, 1e-5 },
                                           RoundTripCase{ "nii.gz", "float", 4, true, 1e-5 },
                                           RoundTripCase{ "nii", "ushort", 4, true, 1e-5 },
                                           RoundTripCase{ "mha", "float", 2, true, 1e-12 },
                                           RoundTripCase{ "mha", "ushort", 3, true, 1e-12 },
                                           RoundTripCase{ "mha", "ushort", 4, true, 1e-12 },
                                           RoundTripCase{ "mhd", "short", 4, true, 1e-12 },
                                           RoundTripCase{ "png", "uchar", 2, false, 1e-12 },
                                           RoundTripCase{ "png", "rgb", 2, false, 1e-12 },
                                           RoundTripCase{ "tif", "ushort", 2, false, 1e-6 },
                                           RoundTripCase{ "vtk", "float", 3, false, 1e-12 }),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) {
                           // The case of "uchar", 2 and "nii.gz" becomes "uchar2D_nii_gz".
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, and they must be unique in the suite, so two cases must not
                           // agree in all three values.
                           std::string name = std::string(info.param.pixel) + std::to_string(info.param.dimension) +
                                              "D_" + info.param.extension;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch)))
                               ch = '_';
                           return name;
                         });

// Real images from Debian packages, loaded as ITK loads them.
struct RealImage
{
  const char* path;
  // Where rgb is set this value is not looked at, since the RGB comparison is a 2D one. Otherwise
  // 2 selects the 2D comparison and another value the 3D one.
  unsigned int dimension;
  bool rgb;
};

class vrexItkImageIORealImage : public ::testing::TestWithParam<RealImage>
{
};

// The toolkit's geometry keeps index-to-world as direction * spacing, so a
// file whose direction columns are not exactly unit vectors (0.8660254 for
// cos 30 degrees) comes back with the same index-to-world mapping but its
// spacing and direction split apart a few 1e-9 differently.
constexpr double RealImageTolerance = 1e-7;

// Compares the toolkit's reading of a file with ITK's, both as float. Float holds all 8-bit and
// 16-bit integers exactly, so for such files the exact comparison of pixels loses nothing. The
// compressed-data tests further down use it as well.
template <unsigned int D>
void ExpectLoadsAsItk(const std::string& path)
{
  using FloatImage = itk::Image<float, D>;
  const auto itkRead = ReadWithItk<FloatImage>(path);
  vrex::Image::Pointer loaded = LoadImage(path);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(D, loaded->GetDimension());
  typename FloatImage::Pointer cast;
  // The image keeps the pixel type of its file, so it is cast to float here, just as ITK's reader
  // has converted its own reading.
  vrex::CastToItkImage(loaded.GetPointer(), cast);
  ExpectSameImage(itkRead.GetPointer(), cast.GetPointer(), D, RealImageTolerance);
}

// Colour pixels are compared as they are, channel by channel, without the detour over float.
void ExpectLoadsAsItkRgb(const std::string& path)
{
  using RgbImage = itk::Image<itk::RGBPixel<unsigned char>, 2>;
  const auto itkRead = ReadWithItk<RgbImage>(path);
  vrex::Image::Pointer loaded = LoadImage(path);
  ASSERT_TRUE(loaded);
  RgbImage::Pointer view;
  vrex::ImageToItkImage(loaded.GetPointer(), view);
  ExpectSameImage(itkRead.GetPointer(), view.GetPointer(), 2, RealImageTolerance);
}

TEST_P(vrexItkImageIORealImage, LoadsAsItkDoes)
{
  const RealImage& c = GetParam();
  // On a machine without the package the case is reported as skipped, not as passed. The return
  // that GTEST_SKIP makes also keeps ITK's reader from throwing on the absent file.
  if (!fs::exists(c.path))
    GTEST_SKIP() << c.path << " is not installed";
  if (c.rgb)
    ExpectLoadsAsItkRgb(c.path);
  else if (c.dimension == 2)
    ExpectLoadsAsItk<2>(c.path);
  else
    ExpectLoadsAsItk<3>(c.path);
}

// A macro and not a constant, because the compiler joins adjacent string literals: ITK_EXAMPLES
// "BrainT1Slice.png" becomes one literal path.
#define ITK_EXAMPLES "/usr/share/doc/insighttoolkit5-examples/examples/Data/"
INSTANTIATE_TEST_SUITE_P(Debian,
                         vrexItkImageIORealImage,
                         ::testing::Values(RealImage{ "/usr/share/mricron/templates/ch2.nii.gz", 3, false },
                                           RealImage{ ITK_EXAMPLES "BrainProtonDensity3Slices.mha", 3, false },
                                           RealImage{ ITK_EXAMPLES "CorpusCallosumMeanShape.mha", 2, false },
                                           RealImage{ ITK_EXAMPLES "BrainProtonDensitySliceBorder20DirectionPlus30.mhd", 2, false },
                                           RealImage{ ITK_EXAMPLES "BrainProtonDensitySliceShifted13x17yDirectionPlus30.nhdr", 2, false },
                                           RealImage{ ITK_EXAMPLES "KmeansTest_T1UCharRaw.nii.gz", 3, false },
                                           RealImage{ ITK_EXAMPLES "BrainT1Slice.png", 2, true }),
                         [](const ::testing::TestParamInfo<RealImage>& info) {
                           // Only the file name goes into the test name, "ch2.nii.gz" becoming
                           // "ch2_nii_gz". Two files of the same name in different folders would
                           // therefore clash.
                           std::string name = fs::path(info.param.path).filename().string();
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch)))
                               ch = '_';
                           return name;
                         });

// The MR template, downsampled, written through IOUtil in each format and
// read back by ITK.
TEST(vrexItkImageIO, DownsampledMrImageRoundTrips)
{
  const std::string source = "/usr/share/mricron/templates/ch2.nii.gz";
  if (!fs::exists(source))
    GTEST_SKIP() << source << " is not installed";
  using ImageType = itk::Image<float, 3>;
  auto shrink = itk::ShrinkImageFilter<ImageType, ImageType>::New();
  shrink->SetInput(ReadWithItk<ImageType>(source));
  // Keeps one voxel of four along each axis, without averaging, so the values are original ones.
  // The template's 181 x 217 x 181 voxels become 45 x 54 x 45, small enough to write three times.
  shrink->SetShrinkFactors(4);
  shrink->Update();
  const ImageType::Pointer small = shrink->GetOutput();
  vrex::Image::Pointer image;
  vrex::CastToVrexImage(small.GetPointer(), image);
  for (const std::string extension : { "nrrd", "nii.gz", "mha" })
  {
    SCOPED_TRACE(extension);
    const std::string path = Absolute("ch2small." + extension);
    vrex::IOUtil::Save(image, path);
    const auto itkRead = ReadWithItk<ImageType>(path);
    ExpectSameImage(small.GetPointer(), itkRead.GetPointer(), 3, extension == "nii.gz" ? 1e-4 : 1e-9);
    vrex::Image::Pointer loaded = LoadImage(path);
    ImageType::Pointer view;
    vrex::ImageToItkImage(loaded.GetPointer(), view);
    ExpectSameImage(itkRead.GetPointer(), view.GetPointer(), 3, 1e-9);
  }
}

// A 4D file written by ITK itself (no time-bounds metadata): proportional
// steps from the fourth axis.
TEST(vrexItkImageIO, FourthAxisGivesProportionalTimeSteps)
{
  using ImageType = itk::Image<short, 4>;
  auto original = MakeImage<ImageType>(true, 3);
  auto spacing = original->GetSpacing();
  // Only the time axis is replaced; the three spatial axes keep the geometry from MakeImage. Step
  // t then runs from 1000 + 250 t to 1000 + 250 (t + 1).
  spacing[3] = 250;
  original->SetSpacing(spacing);
  auto origin = original->GetOrigin();
  origin[3] = 1000;
  original->SetOrigin(origin);
  const std::string path = Absolute("itk4d.nrrd");
  auto writer = itk::ImageFileWriter<ImageType>::New();
  writer->SetInput(original);
  writer->SetFileName(path);
  writer->Update();

  vrex::Image::Pointer loaded = LoadImage(path);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(4u, loaded->GetDimension());
  EXPECT_EQ(6u, loaded->GetDimension(3));
  // A start and an end for each of the six steps, so each inner bound appears twice: step 0 is
  // 1000 to 1250 and step 5 is 2250 to 2500.
  const std::vector<double> expected = { 1000, 1250, 1250, 1500, 1500, 1750, 1750, 2000, 2000, 2250, 2250, 2500 };
  EXPECT_EQ(expected, TimeBoundsOf(loaded));
}

// A 2x2x2 MetaImage of shorts with the given time axis; the pixels of
// frame s hold s.
std::string FourDMetaImage(const std::string& offset, const std::string& spacing, int frames,
                           const std::string& extraLines = "")
{
  // Offset and spacing of the time axis go into the header as text, so a test decides the exact
  // digits the reader parses. The extra lines must bring their own line ends and stand before
  // ElementDataFile, because with LOCAL the pixels begin directly after that line.
  std::string text = "ObjectType = Image\nNDims = 4\nBinaryData = True\nBinaryDataByteOrderMSB = False\n"
                     "Offset = 0 0 0 " + offset + "\nElementSpacing = 1 1 1 " + spacing +
                     "\nDimSize = 2 2 2 " + std::to_string(frames) + "\n" + extraLines +
                     "ElementType = MET_SHORT\nElementDataFile = LOCAL\n";
  // Appends the first two bytes of the int for each of a frame's 8 voxels, 16 bytes in all. On a
  // little-endian machine these are the low bytes, which matches the header's
  // BinaryDataByteOrderMSB = False; frame numbers have to stay below 32768.
  for (int frame = 0; frame < frames; ++frame)
    for (int voxel = 0; voxel < 8; ++voxel)
      text.append(reinterpret_cast<const char*>(&frame), 2); // little-endian short
  return text;
}

// Frames 3.7 ms apart from 0: rounding once put the start of some steps just
// below the step, and selecting such a step selected the one before it.
TEST(vrexItkImageIO, EveryFrameOfAFourDImageCanBeSelected)
{
  const std::string path = Absolute("frames44.mha");
  // The stream is a temporary, destroyed at the end of this statement. The file is thereby flushed
  // and closed before it is loaded; the other tests write their files in the same way.
  std::ofstream(path, std::ios::binary) << FourDMetaImage("0", "3.7", 44);
  vrex::Image::Pointer image = LoadImage(path);
  ASSERT_TRUE(image);
  ASSERT_EQ(44u, image->GetTimeSteps());
  auto controller = vrex::TimeNavigationController::New();
  controller->SetInputWorldTimeGeometry(image->GetTimeGeometry());
  using FrameType = itk::Image<short, 3>;
  for (vrex::TimeStepType s = 0; s < 44; ++s)
  {
    controller->SetSelectedTimeStep(s);
    EXPECT_EQ(s, controller->GetSelectedTimeStep());
    // Goes the whole way round: the step gives a time point, and the time point must lead back to
    // the same step. A start rounded to just below 3.7 s would give s - 1 here.
    EXPECT_EQ(s, image->GetTimeGeometry()->TimePointToTimeStep(controller->GetSelectedTimePoint()));
  }
  // The pixels of a frame are where its step says.
  vrex::Image::Pointer frame = vrex::SelectImageByTimeStep(image, 37);
  ASSERT_TRUE(frame);
  FrameType::Pointer view;
  vrex::ImageToItkImage(frame.GetPointer(), view);
  // Each voxel of frame 37 was written as 37. The one at (1, 1, 1) is the last of the frame, so a
  // frame taken from a wrong offset in the data would show.
  EXPECT_EQ(37, view->GetPixel({ { 1, 1, 1 } }));
}

// Time axes far from 0 (an origin on an absolute clock: 1e17 ms, steps of
// 1024 ms) load with their steps, from the image's 4th axis and from stored
// bounds alike; so do an image initialised from such a time geometry and a
// frame taken from it. Stored bounds that the proportional form cannot hold
// (a first step from -1e308 ms) load as stored, without a warning about them.
TEST(vrexItkImageIO, TimeAxesFarFromZeroLoadWithTheirSteps)
{
  // Near 1e17 neighbouring doubles lie 16 apart. The value itself and the distances 512, 1024,
  // 2048 and 3072 are multiples of 16, so the sums in the table are exact and can be compared for
  // equality.
  const double far = 1e17;
  const struct
  {
    const char* name;
    std::string offset;
    std::string spacing;
    // Empty for a file without stored bounds, whose steps then come from offset and spacing. Where
    // it is set, the offset 0 and spacing 1 would give quite different steps, so the result shows
    // which of the two was used.
    std::string boundsLine;
    // The start and end of each of the three steps. In "farirregular.mha" the first step ends 512
    // before the second begins. In "lowfirststep.mha" the distance between the first two starts is
    // 2e308, more than a double can hold, while each bound by itself is finite.
    std::vector<double> bounds;
  } cases[] = {
    { "faroffset.mha", "1e17", "1024", "", { far, far + 1024, far + 1024, far + 2048, far + 2048, far + 3072 } },
    { "farbounds.mha", "0", "1", "vrex.timegeometry.bounds = 1e17 100000000000001024 100000000000001024 "
                                 "100000000000002048 100000000000002048 100000000000003072\n",
      { far, far + 1024, far + 1024, far + 2048, far + 2048, far + 3072 } },
    { "farirregular.mha", "0", "1", "vrex.timegeometry.bounds = 1e17 100000000000000512 100000000000001024 "
                                    "100000000000002048 100000000000002048 100000000000003072\n",
      { far, far + 512, far + 1024, far + 2048, far + 2048, far + 3072 } },
    { "lowfirststep.mha", "0", "1", "vrex.timegeometry.bounds = -1e308 1e289 1e308 1.1e308 1.2e308 1.3e308\n",
      { -1e308, 1e289, 1e308, 1.1e308, 1.2e308, 1.3e308 } },
  };
  // Collects the messages of the warning level over all four cases, so that the count at the end
  // covers the three files with stored bounds too.
  std::vector<std::string> warnings;
  vrex::platform::Diagnostics::SetSink([&warnings](vrex::platform::Diagnostics::Level level, const std::string& text) {
    if (level == vrex::platform::Diagnostics::Level::Warning)
      warnings.push_back(text);
  });
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string path = Absolute(c.name);
    std::ofstream(path, std::ios::binary) << FourDMetaImage(c.offset, c.spacing, 3, c.boundsLine);
    vrex::Image::Pointer image;
    // The image is declared outside and assigned inside the macro, so that it is still there for
    // the checks that follow.
    EXPECT_NO_THROW(image = vrex::ItkImageIO::ReadImageFile(path));
    ASSERT_TRUE(image);
    EXPECT_EQ(c.bounds, TimeBoundsOf(image));
    // Looks up each step by its own start, the place where rounding at such distances would most
    // easily select the neighbour.
    for (vrex::TimeStepType s = 0; s < 3; ++s)
      EXPECT_EQ(s, image->GetTimeGeometry()->TimePointToTimeStep(image->GetTimeGeometry()->GetMinimumTimePoint(s)));

    auto like = vrex::Image::New();
    EXPECT_NO_THROW(like->Initialize(image->GetPixelType(), *image->GetTimeGeometry()));
    EXPECT_EQ(c.bounds, TimeBoundsOf(like));
    vrex::Image::Pointer frame;
    EXPECT_NO_THROW(frame = vrex::SelectImageByTimeStep(image, 2));
    ASSERT_TRUE(frame);
    // Elements 4 and 5 are the start and end of step 2, so the frame keeps its place on the time
    // axis and does not begin again at 0.
    EXPECT_EQ((std::vector<double>{ c.bounds[4], c.bounds[5] }), TimeBoundsOf(frame));
  }
  vrex::platform::Diagnostics::SetSink({});
  // MetaImage stores no time unit: without stored bounds the axis's numbers
  // are taken as milliseconds, and the log says so.
  ASSERT_EQ(1u, warnings.size());
  EXPECT_NE(std::string::npos, warnings.front().find("faroffset.mha\" names no unit; its numbers are taken as "
                                                     "milliseconds"))
    << warnings.front();
}

// Time steps that a reader would not get back as they are: an axis that ends
// beyond the range of numbers, and steps shorter than the precision of their
// start (they read back with zero length and cannot be selected).
TEST(vrexItkImageIO, TimeStepsThatWouldNotReadBackAreRefusedWhenWritten)
{
  // Makes a 2 x 2 x 1 image with the given number of time steps, whose times come from origin and
  // spacing of ITK's fourth axis. No file is involved, so the values reach the writer without
  // having passed the reader's own checks.
  const auto series = [](unsigned int steps, double origin, double spacing) {
    using ImageType = itk::Image<short, 4>;
    auto itkImage = ImageType::New();
    itkImage->SetRegions(ImageType::SizeType{ { 2, 2, 1, steps } });
    // The argument asks ITK to set the pixels to zero; without it they would have no defined
    // values.
    itkImage->Allocate(true);
    auto itkOrigin = itkImage->GetOrigin();
    auto itkSpacing = itkImage->GetSpacing();
    itkOrigin[3] = origin;
    itkSpacing[3] = spacing;
    itkImage->SetOrigin(itkOrigin);
    itkImage->SetSpacing(itkSpacing);
    vrex::Image::Pointer image;
    vrex::CastToVrexImage(itkImage.GetPointer(), image);
    return image;
  };
  std::vector<vrex::Image::Pointer> images;
  {
    vrex::Image::Pointer image = series(2, 0.0, 1.0);
    auto time = vrex::ArbitraryTimeGeometry::New();
    // The four bounds are finite, but two equal steps at the distance of the starts, 0.6e308,
    // would end at 2.2e308, above the largest double of about 1.8e308.
    const double bounds[][2] = { { 1e308, 1.5e308 }, { 1.6e308, 1.7e308 } };
    for (const auto& step : bounds)
      time->AppendNewTimeStepClone(image->GetGeometry(0), step[0], step[1]);
    image->SetTimeGeometry(time);
    images.push_back(image);
  }
  // The spacing is about 6e-17 of the origin, while a double resolves about 2e-16 of its value.
  // Start and end of a step therefore cannot be kept apart reliably.
  images.push_back(series(15, 9.55661945347296e-299, 5.31669167e-315));
  for (std::size_t i = 0; i < images.size(); ++i)
  {
    for (const char* extension : { ".nrrd", ".mha" })
    {
      const std::string path = Absolute("unreadable" + std::to_string(i) + extension);
      SCOPED_TRACE(path);
      try
      {
        vrex::ItkImageIO::WriteImageFile(images[i], path);
        // ADD_FAILURE records the failure and lets the loops go on, where FAIL would leave the
        // test and hide the results for the other images and formats.
        ADD_FAILURE() << "written";
      }
      catch (const vrex::Exception& e)
      {
        const std::string text = e.what();
        EXPECT_NE(std::string::npos, text.find("Cannot write the image \"" + path + "\"")) << text;
        EXPECT_NE(std::string::npos, text.find("would not read back as they are")) << text;
      }
      // The refusal must also leave no file behind, neither an empty nor a partly written one.
      EXPECT_FALSE(fs::exists(path));
    }
  }
}

// Refusals from the image data name the file; time bounds that do not fit
// the time steps are ignored with a warning that names the file.
TEST(vrexItkImageIO, RefusalsNameTheFileAndUnfitTimeBoundsAreIgnored)
{
  const struct
  {
    const char* name;
    const char* offset;
    const char* spacing;
    // A part of the expected message, not all of it. The third case has the same origin and
    // spacing as the series of 15 steps in the test above, this time met by the reader.
    const char* reason;
  } refused[] = { { "spacing0.mha", "0", "0", "spacing 0" },
                  { "beyondrange.mha", "-1e308", "1e308",
                    "its origin -1e+308 along axis 3 is not a finite number within 1e300" },
                  { "zerolengthsteps.mha", "9.55661945347296e-299", "5.31669167e-315",
                    "its spacing 5.31669e-315 along axis 3 is not within the 1e-30 to 1e30 ms of an image's time "
                    "steps" } };
  for (const auto& c : refused)
  {
    const std::string path = Absolute(c.name);
    // The pixel data is complete for the 4 frames, so the numbers on the time axis are the only
    // reason left for a refusal.
    std::ofstream(path, std::ios::binary) << FourDMetaImage(c.offset, c.spacing, 4);
    try
    {
      vrex::ItkImageIO::ReadImageFile(path);
      ADD_FAILURE() << c.name << " was read";
    }
    catch (const vrex::Exception& e)
    {
      const std::string text = e.what();
      EXPECT_NE(std::string::npos, text.find("Cannot read the image \"" + path + "\"")) << text;
      EXPECT_NE(std::string::npos, text.find(c.reason)) << text;
    }
  }

  std::vector<std::string> warnings;
  vrex::platform::Diagnostics::SetSink([&warnings](vrex::platform::Diagnostics::Level level, const std::string& text) {
    if (level == vrex::platform::Diagnostics::Level::Warning)
      warnings.push_back(text);
  });
  // Eight bounds are the right number for 4 steps, but the first step runs from -1e308 to 1e308,
  // and its length of 2e308 is beyond the range of double.
  const std::string overflow = Absolute("boundsoverflow.mha");
  std::ofstream(overflow, std::ios::binary)
    << FourDMetaImage("0", "1", 4, "vrex.timegeometry.bounds = -1e308 1e308 1e308 1.1e308 1.2e308 1.3e308 1.4e308 "
                                   "1.5e308\n");
  vrex::Image::Pointer image;
  EXPECT_NO_THROW(image = vrex::ItkImageIO::ReadImageFile(overflow));
  // The sink writes into the local `warnings` by reference, so it is taken off here, before the
  // first ASSERT could leave the test.
  vrex::platform::Diagnostics::SetSink({});
  ASSERT_TRUE(image);
  // With the stored bounds ignored, the steps come from the header's own time axis: offset 0 and
  // spacing 1 give 0 to 1, 1 to 2 and so on.
  EXPECT_EQ((std::vector<double>{ 0, 1, 1, 2, 2, 3, 3, 4 }), TimeBoundsOf(image));
  ASSERT_EQ(1u, warnings.size());
  EXPECT_NE(std::string::npos, warnings[0].find(overflow)) << warnings[0];
}

// Reading and writing parse and print numbers in the "C" notation whatever
// the calling thread's locale.
TEST(vrexItkImageIO, IndependentOfTheThreadsLocale)
{
  // An empty name means that no such locale could be built; the test is then skipped, since in a
  // decimal-point locale it would prove nothing.
  const std::string comma = vrex::testing::MakeDecimalCommaLocale();
  if (comma.empty())
    GTEST_SKIP() << "localedef cannot build a decimal-comma locale here";
  using ImageType = itk::Image<float, 3>;
  const auto original = MakeImage<ImageType>(true, 11);
  vrex::Image::Pointer image;
  vrex::CastToVrexImage(original.GetPointer(), image);
  // Both bounds have a fraction, as do spacing and origin of the image. A number printed or parsed
  // with a comma, such as "0,5", would therefore change a value that is compared below.
  SetTimeBounds(image, { 0.5, 1.25 });
  const std::string path = Absolute("comma.nrrd");
  vrex::Image::Pointer loaded;
  {
    // Saving and loading both happen while this object lives. The reading by ITK and the
    // comparisons come after the block, so a file written in the wrong notation cannot pass by
    // being misread in the same way.
    vrex::LocaleSwitch toComma(comma.c_str());
    vrex::IOUtil::Save(image, path);
    loaded = LoadImage(path);
  }
  ExpectSameImage(original.GetPointer(), ReadWithItk<ImageType>(path).GetPointer(), 3, 1e-12);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(TimeBoundsOf(image), TimeBoundsOf(loaded));
  ImageType::Pointer view;
  vrex::ImageToItkImage(loaded.GetPointer(), view);
  ExpectSameImage(original.GetPointer(), view.GetPointer(), 3, 1e-12);
}

TEST(vrexItkImageIO, StreamsInAndOut)
{
  using ImageType = itk::Image<short, 3>;
  const auto original = MakeImage<ImageType>(true, 5);
  vrex::Image::Pointer image;
  vrex::CastToVrexImage(original.GetPointer(), image);
  vrex::ItkImageIO io;
  std::ostringstream out;
  io.SetInput(image.GetPointer());
  // The name only tells the format here: the data goes to the stream. Input and output both have
  // to be set before the confidence level is asked for.
  io.SetOutputStream("stream.nrrd", &out);
  ASSERT_EQ(vrex::IFileIO::Supported, io.GetWriterConfidenceLevel());
  io.Write();
  ASSERT_FALSE(out.str().empty());

  // The reader gets a stream of its own over a copy of the written bytes, starting at the first
  // one, and again finds the format from the name.
  std::istringstream in(out.str());
  vrex::ItkImageIO reader;
  reader.SetInput("stream.nrrd", &in);
  ASSERT_EQ(vrex::IFileIO::Supported, reader.GetReaderConfidenceLevel());
  const auto data = reader.Read();
  ASSERT_EQ(1u, data.size());
  ImageType::Pointer view;
  vrex::ImageToItkImage(dynamic_cast<vrex::Image*>(data[0].GetPointer()), view);
  ExpectSameImage(original.GetPointer(), view.GetPointer(), 3, 1e-12);
}

TEST(vrexItkImageIO, WriterConfidence)
{
  vrex::ItkImageIO io;
  // One object serves the whole test, and this location stays set until the last check. Up to
  // there only the input changes, so a change of the answer comes from the input.
  io.SetOutputLocation("a.nrrd");
  EXPECT_EQ(vrex::IFileIO::Unsupported, io.GetWriterConfidenceLevel()) << "no input";
  auto uninitialised = vrex::Image::New();
  io.SetInput(uninitialised.GetPointer());
  EXPECT_EQ(vrex::IFileIO::Unsupported, io.GetWriterConfidenceLevel()) << "uninitialised";

  const unsigned int sizes2dt[3] = { 4, 5, 3 };
  auto twoDPlusTime = vrex::Image::New();
  twoDPlusTime->Initialize(vrex::MakeScalarPixelType<itk::Image<short, 2>>(), 3, sizes2dt);
  // Three axes of which the last is z, not time: a proper 3D image.
  io.SetInput(twoDPlusTime.GetPointer());
  EXPECT_EQ(vrex::IFileIO::Supported, io.GetWriterConfidenceLevel());

  vrex::Image::Pointer image;
  vrex::CastToVrexImage(MakeImage<itk::Image<short, 2>>(false, 1).GetPointer(), image);
  // Gives the 2D image three time steps. It then has as many axes in use as the image above, but
  // here the extra one is time, and the answer is the opposite.
  image->Expand(3);
  io.SetInput(image.GetPointer());
  EXPECT_EQ(vrex::IFileIO::Unsupported, io.GetWriterConfidenceLevel()) << "2D+t";

  vrex::Image::Pointer plain;
  vrex::CastToVrexImage(MakeImage<itk::Image<short, 3>>(false, 1).GetPointer(), plain);
  io.SetInput(plain.GetPointer());
  EXPECT_EQ(vrex::IFileIO::Supported, io.GetWriterConfidenceLevel());
  // The input is the one just found to be supported, so the extension alone causes this refusal.
  io.SetOutputLocation("a.unknown");
  EXPECT_EQ(vrex::IFileIO::Unsupported, io.GetWriterConfidenceLevel()) << "unknown extension";
}

// Damaged and unsupported files: a clear error, and nothing already loaded
// changes.
struct BadFile
{
  // The name of the file to write, whose extension suggests the format, and also the source of the
  // test's name.
  const char* name;
  // Written as a C string, so it ends at the first zero byte. Contents that need zero bytes cannot
  // be put here; the test of control bytes further down uses std::string for them.
  const char* content; // null: the file does not exist
  const char* reason;  // expected in the message
};

class vrexItkImageIOBadFile : public ::testing::TestWithParam<BadFile>
{
};

TEST_P(vrexItkImageIOBadFile, GivesAClearErrorAndChangesNothing)
{
  const BadFile& c = GetParam();
  // A good file first.
  vrex::Image::Pointer image;
  vrex::CastToVrexImage(MakeImage<itk::Image<short, 3>>(true, 2).GetPointer(), image);
  const std::string good = Absolute("good.nrrd");
  // The sound file goes first in the list below, so the failure comes after there was already
  // something to add. That is what shows whether a failed load adds a part of its files.
  vrex::IOUtil::Save(image, good);
  const std::string bad = Absolute(c.name);
  // For a null content nothing is written, so the path names a file that does not exist.
  if (c.content)
    std::ofstream(bad, std::ios::binary) << c.content;

  auto storage = vrex::StandaloneDataStorage::New();
  auto existing = vrex::DataNode::New();
  existing->SetName("existing");
  storage->Add(existing);
  try
  {
    // Both files are loaded in one call. It has to fail as a whole and name the bad file, not the
    // good one.
    vrex::IOUtil::Load({ good, bad }, *storage);
    FAIL() << "loading " << c.name << " succeeded";
  }
  catch (const vrex::Exception& e)
  {
    const std::string text = e.what();
    // Position 0 means that the message begins with this text, while the reason may stand anywhere
    // in it.
    EXPECT_EQ(0u, text.find("Unable to load file: " + bad)) << text;
    EXPECT_NE(std::string::npos, text.find(c.reason)) << text;
  }
  // Only the node from before is left, which means that the image from "good.nrrd" was not added
  // either. The size is asserted first because the next line takes element 0.
  ASSERT_EQ(1u, storage->GetAll()->Size());
  EXPECT_EQ(existing, storage->GetAll()->ElementAt(0));
}

// Names a case after its file, "longkey.mha" becoming "longkey_mha". Other suites wrap their own
// file name in a BadFile to use it too; in such a BadFile the content and reason are null and are
// not read.
std::string BadFileTestName(const ::testing::TestParamInfo<BadFile>& info)
{
  std::string name = info.param.name;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch)))
      ch = '_';
  return name;
}

// Headers that ITK 5.2's readers do not survive or that claim more than the
// machine holds.
#define VREX_META_HEADER "ObjectType = Image\nNDims = 3\nDimSize = 4 4 4\nElementType = MET_SHORT\n"
// The key has 300 characters, above the limit of 254 that the message states. The strings stand at
// namespace scope because the table keeps only their c_str() pointers, which must stay valid until
// the tests run.
const std::string longMetaKey = "ObjectType = Image\n" + std::string(300, 'K') + " = 1\nNDims = 3\n";
// 250 letters alone would be within the limit of 254; only with the 10 form feeds does the key
// reach 260. The case fails if the check drops them when it measures the key.
const std::string formFeedMetaKey =
  "ObjectType = Image\nNDims = 2\n" + std::string(250, 'K') + std::string(10, '\f') +
  " = 1\nDimSize = 2 2\nElementType = MET_UCHAR\nElementDataFile = LOCAL\nabcd";

// The sizes in the messages follow from the headers. 4 x 4 x 4 shorts are 128 bytes, of which
// "truncated.mha" holds 10. 50000 x 50000 x 1 bytes are 2500000000. 40000 x 40000 text values are
// 1.6e+09, against the 6 characters of "1 2 3" and its line end. The CompressedDataSize of
// "compressedsize.mha" is 2 to the power of 63, one more than a signed 64-bit number holds.
INSTANTIATE_TEST_SUITE_P(
  Hostile,
  vrexItkImageIOBadFile,
  ::testing::Values(BadFile{ "signature.png", "\x89PNG\r\n\x1a\n", "does not begin with its image header (IHDR chunk)" },
                    BadFile{ "hugedims.mha",
                             "ObjectType = Image\nNDims = 3\nDimSize = 100000 100000 100000\nElementType = MET_UCHAR\n"
                             "ElementDataFile = LOCAL\n",
                             "bytes, more than the" },
                    BadFile{ "compressedsize.mha",
                             VREX_META_HEADER "CompressedData = True\nCompressedDataSize = 9223372036854775808\n"
                                              "ElementDataFile = LOCAL\nxx",
                             "bytes of compressed data, the file holds 2" },
                    BadFile{ "truncated.mha", VREX_META_HEADER "ElementDataFile = LOCAL\n0123456789",
                             "claims 128 bytes of image data, the file holds 10" },
                    BadFile{ "longkey.mha", longMetaKey.c_str(), "header key is longer than 254 characters" },
                    BadFile{ "percent.mha", VREX_META_HEADER "ElementDataFile = %\n", "is not a valid file pattern" },
                    BadFile{ "missingdata.mha", VREX_META_HEADER "ElementDataFile = nosuch.raw\n",
                             "The MetaImage data file \"nosuch.raw\" does not exist." },
                    BadFile{ "bigraw.nrrd",
                             "NRRD0004\ntype: uchar\ndimension: 3\nsizes: 50000 50000 1\nencoding: raw\n\n0123456789",
                             "claims 2500000000 bytes of image data, the file holds 10." },
                    BadFile{ "oddtypecompressedsize.mha",
                             "ObjectType = Image\nNDims = 3\nDimSize = 4 4 4\nElementType = & MET_SHORT\n"
                             "CompressedData = True\nCompressedDataSize = 922337203685\nElementDataFile = LOCAL\nxx",
                             "bytes of compressed data, the file holds 2" },
                    BadFile{ "twicedimsize.mha", VREX_META_HEADER "DimSize = 4 4 4\nElementDataFile = LOCAL\n",
                             "The MetaImage header key \"DimSize\" appears more than once." },
                    BadFile{ "hugendims.mha",
                             "ObjectType = Image\nNDims = 100000000000000000000 3\nDimSize = 4 4 4\n"
                             "ElementType = MET_SHORT\nElementDataFile = LOCAL\n",
                             "is not a whole number from 1 to 10" },
                    BadFile{ "zerostep.mha", VREX_META_HEADER "ElementDataFile = slice%03d.raw 1 4 0\n",
                             "is not a valid file pattern" },
                    BadFile{ "derivedzerostep.mha", VREX_META_HEADER "ElementDataFile = slice%03d.raw 3 0\n",
                             "is not a valid file pattern" },
                    BadFile{ "backwardstep.mha", VREX_META_HEADER "ElementDataFile = slice%03d.raw 0 3 -1\n",
                             "is not a valid file pattern" },
                    BadFile{ "longpatternname.mha",
                             VREX_META_HEADER "ElementDataFile = "
                                              "sliceeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee%03d.raw 1 4 1\n",
                             "is not a valid file pattern" },
                    BadFile{ "noseparator.mha", VREX_META_HEADER "m\nElementDataFile = LOCAL\n",
                             "A MetaImage header line has no \"=\"." },
                    // MetaIO keeps the form feeds in the key.
                    BadFile{ "formfeedkey.mha", formFeedMetaKey.c_str(), "header key is longer than 254 characters" },
                    BadFile{ "carriagereturn.mha",
                             "ObjectType = Image\nNDims = 3\rDimSize = 4 4 4\nElementType = MET_SHORT\n"
                             "ElementDataFile = LOCAL\n",
                             "A MetaImage header line holds a carriage return." },
                    // MetaIO reads -3 as 4294967293.
                    BadFile{ "negativedimsize.mha",
                             "ObjectType = Image\nNDims = 2\nBinaryData = True\nDimSize = -3 4\n"
                             "ElementType = MET_UCHAR\nElementDataFile = LOCAL\n1 2 3\n",
                             "The MetaImage DimSize \"-3 4\" is not a list of whole numbers." },
                    BadFile{ "shortdimsize.mha",
                             "ObjectType = Image\nNDims = 3\nDimSize = 4 4\nElementType = MET_UCHAR\n"
                             "ElementDataFile = LOCAL\n1 2 3\n",
                             "holds fewer sizes than NDims" },
                    BadFile{ "textdata.mha",
                             "ObjectType = Image\nNDims = 2\nBinaryData = False\nDimSize = 40000 40000\n"
                             "ElementType = MET_UCHAR\nElementDataFile = LOCAL\n1 2 3\n",
                             "claims 1.6e+09 values of text image data, the file holds 6 characters." },
                    BadFile{ "compressedratio.mha",
                             "ObjectType = Image\nNDims = 2\nDimSize = 10000 10000\nElementType = MET_UCHAR\n"
                             "CompressedData = True\nElementDataFile = LOCAL\nxx",
                             "more than the 2 compressed bytes of the file can hold." },
                    BadFile{ "channels.mha",
                             VREX_META_HEADER "ElementNumberOfChannels = -1\nElementDataFile = LOCAL\n",
                             "ElementNumberOfChannels \"-1\" is not a whole number." }),
  BadFileTestName);

// Raw data files that ITK wrote, cut short by two bytes: refused before the
// image is allocated, whole they load.
struct RawDataFile
{
  // The path given to ITK's writer and to the loader. For "detached.nhdr" and "pair.hdr" it is a
  // header, and the writer puts the pixels into a second file beside it.
  const char* name;
  const char* dataFile; // the file that holds the pixels
};

class vrexItkImageIOTruncatedRawData : public ::testing::TestWithParam<RawDataFile>
{
};

TEST_P(vrexItkImageIOTruncatedRawData, IsRefusedWithTheSizes)
{
  const RawDataFile& c = GetParam();
  const std::string path = Absolute(c.name);
  const std::string dataPath = Absolute(c.dataFile);
  // The last argument turns compression off, so the size of the data follows from the image alone
  // and two bytes less are noticed without decoding.
  itk::WriteImage(MakeImage<itk::Image<short, 3>>(false, 3), path, false);
  ASSERT_TRUE(fs::exists(dataPath));
  // Loading the whole file first shows that the refusal further down comes from the cut and from
  // nothing else.
  ASSERT_EQ(1u, vrex::IOUtil::Load(path).size());

  fs::resize_file(dataPath, fs::file_size(dataPath) - 2);
  try
  {
    vrex::IOUtil::Load(path);
    FAIL() << "loading the truncated " << c.name << " succeeded";
  }
  catch (const vrex::Exception& e)
  {
    const std::string text = e.what();
    // 3 x 4 x 5 shorts
    EXPECT_NE(std::string::npos, text.find("claims 120 bytes of image data, the file holds 118.")) << text;
    // The header's path has to be in the message even where the shortened file is the detached
    // one.
    EXPECT_NE(std::string::npos, text.find(path)) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats,
                         vrexItkImageIOTruncatedRawData,
                         ::testing::Values(RawDataFile{ "attached.nrrd", "attached.nrrd" },
                                           RawDataFile{ "detached.nhdr", "detached.raw" },
                                           RawDataFile{ "single.nii", "single.nii" },
                                           RawDataFile{ "pair.hdr", "pair.img" }),
                         [](const ::testing::TestParamInfo<RawDataFile>& info) {
                           return BadFileTestName({ BadFile{ info.param.name, nullptr, nullptr }, info.index });
                         });

// A refusal of IOUtil::Load, which names the file and the reason.
void ExpectLoadRefused(const std::string& path, const std::string& reason)
{
  // Failures are recorded without leaving the calling test, so it can be used inside loops. Only
  // vrex::Exception counts as a refusal: an exception of another type passes through and fails the
  // test.
  try
  {
    vrex::IOUtil::Load(path);
    ADD_FAILURE() << "loading " << path << " succeeded";
  }
  catch (const vrex::Exception& e)
  {
    const std::string text = e.what();
    EXPECT_NE(std::string::npos, text.find(path)) << text;
    EXPECT_NE(std::string::npos, text.find(reason)) << text;
  }
}

// Files of every other format the reader offers, as ITK writes them, cut
// short: refused naming the file and what is missing, before the image is
// allocated; whole they load.
struct CutFile
{
  // The name also decides whether the file is written compressed: ".gz" or "gzip" in it, or a
  // MetaImage extension, turns compression on.
  const char* name;
  bool twoD;              // a 2D unsigned char image, else 3D short
  const char* fileType;   // "ascii" or "binary" for the VTK and NRRD writers, else ""
  std::uintmax_t cut;     // bytes cut from the end (0: half the file)
  const char* reason;     // expected in the message
  // Empty for a file that holds its own data. With its default the rows of the table can leave it
  // out, as all but the one for "image.mhd" do.
  const char* cutFile = ""; // the file cut, where not the one named: a detached data file
};

class vrexItkImageIOCutFile : public ::testing::TestWithParam<CutFile>
{
};

TEST_P(vrexItkImageIOCutFile, IsRefusedNamingWhatIsMissing)
{
  const CutFile& c = GetParam();
  const std::string path = Absolute(c.name);
  // MetaImage is written compressed.
  const std::string extension = fs::path(c.name).extension().string();
  const bool compressed = std::string(c.name).find(".gz") != std::string::npos ||
                          std::string(c.name).find("gzip") != std::string::npos || extension == ".mha" ||
                          extension == ".mhd";
  // A generic lambda, so that one body writes both image types; the type comes from the smart
  // pointer that is passed in. It has two ways of writing, and only the first one, through
  // itk::WriteImage, makes use of `compressed`.
  const auto write = [&](auto image) {
    using ImageType = typename decltype(image)::ObjectType;
    if (std::string(c.fileType).empty())
    {
      itk::WriteImage(image, path, compressed);
      return;
    }
    // The writer's IO, told which of its file types to write.
    itk::ImageIOBase::Pointer io =
      itk::ImageIOFactory::CreateImageIO(path.c_str(), itk::ImageIOFactory::IOFileModeEnum::WriteMode);
    // itk::WriteImage has no argument for the file type. The IO object is therefore made first, by
    // the extension, told text or binary, and then handed to the writer.
    io->SetFileType(std::string(c.fileType) == "ascii" ? itk::IOFileEnum::ASCII : itk::IOFileEnum::Binary);
    auto writer = itk::ImageFileWriter<ImageType>::New();
    writer->SetImageIO(io);
    writer->SetFileName(path);
    writer->SetInput(image);
    writer->Update();
  };
  if (c.twoD)
  {
    // MakeImage would give only 3 x 4 pixels in 2D. These 64 x 48 make 3072 bytes, so that 30
    // bytes can be cut from a BMP without touching its header, and the random values keep the JPEG
    // from becoming tiny.
    auto image = itk::Image<unsigned char, 2>::New();
    image->SetRegions(itk::Size<2>{ { 64, 48 } });
    image->Allocate();
    std::mt19937 random(5);
    for (itk::ImageRegionIterator<itk::Image<unsigned char, 2>> it(image, image->GetLargestPossibleRegion());
         !it.IsAtEnd(); ++it)
      it.Set(static_cast<unsigned char>(random()));
    write(image);
  }
  else
  {
    write(MakeImage<itk::Image<short, 3>>(false, 3));
  }
  ASSERT_EQ(1u, vrex::IOUtil::Load(path).size());

  const std::string cut = std::string(c.cutFile).empty() ? path : Absolute(c.cutFile);
  const std::uintmax_t size = fs::file_size(cut);
  // With a cut of 0 half of the file goes: of 1001 bytes, 1001 - 500 = 501 stay. For "image.mhd"
  // the header stays whole and only "image.zraw" becomes shorter.
  fs::resize_file(cut, size - (c.cut != 0 ? c.cut : size / 2));
  ExpectLoadRefused(path, c.reason);
}

// What a refusal can say depends on the format. Raw binary data gives the exact number of bytes,
// text data is counted in values, and a compressed MetaImage is measured against the compressed
// size in its header. For gzip and JPEG the message is that the data cannot be read.
INSTANTIATE_TEST_SUITE_P(
  Formats,
  vrexItkImageIOCutFile,
  ::testing::Values(CutFile{ "binary.vtk", false, "binary", 30, "30 bytes are missing." },
                    CutFile{ "ascii.vtk", false, "ascii", 20, "values of text image data" },
                    CutFile{ "image.gipl", false, "", 30, "30 bytes are missing." },
                    CutFile{ "image.gipl.gz", false, "", 6, "The compressed image data cannot be read" },
                    CutFile{ "image.bmp", true, "", 30, "30 bytes are missing." },
                    CutFile{ "image.jpg", true, "", 0, "The JPEG data cannot be read in full" },
                    CutFile{ "gzip.nrrd", false, "", 6, "The compressed image data cannot be read" },
                    CutFile{ "ascii.nrrd", false, "ascii", 20, "values of text image data" },
                    CutFile{ "image.nii.gz", false, "", 6, "The compressed image data cannot be read" },
                    CutFile{ "image.mha", false, "", 6, "bytes of compressed data, the file holds" },
                    CutFile{ "image.mhd", false, "", 6, "bytes of compressed data, the file holds", "image.zraw" }),
  [](const ::testing::TestParamInfo<CutFile>& info) {
    return BadFileTestName({ BadFile{ info.param.name, nullptr, nullptr }, info.index });
  });

// A second table for the same test. Some numbers behind its messages: 40 x 40 x 40 shorts are
// 128000 bytes, and 4 x 4 x 2 values are 32, of which "text.nrrd" holds 15, so 17 are missing. As
// shorts these 32 are 64 bytes in hexadecimal. "spacedhex.nrrd" has 5 pairs of digits for 8 bytes,
// with the double blanks between them not counted.
INSTANTIATE_TEST_SUITE_P(
  Files,
  vrexItkImageIOBadFile,
  ::testing::Values(BadFile{ "missing.nrrd", nullptr, "The file does not exist." },
                    BadFile{ "garbage.nrrd", "this is no image at all", "No registered reader supports this file." },
                    BadFile{ "image.xyz", "whatever", "No registered reader supports this file." },
                    BadFile{ "truncated.nrrd",
                             "NRRD0004\ntype: short\ndimension: 3\nsizes: 40 40 40\nencoding: raw\nendian: little\n\n"
                             "0123456789",
                             "claims 128000 bytes of image data, the file holds 10." },
                    BadFile{ "ascii.nrrd",
                             "NRRD0004\ntype: short\ndimension: 3\nsizes: 4 4 2\nencoding: ascii\n\n1 2 3\n",
                             "claims 32 values of text image data, the file holds 6 characters." },
                    BadFile{ "text.nrrd",
                             "NRRD0004\ntype: short\ndimension: 3\nsizes: 4 4 2\nencoding: text\n\n"
                             "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n",
                             "claims 32 values of text image data, the file holds 15 (17 are missing)." },
                    BadFile{ "hex.nrrd",
                             "NRRD0004\ntype: short\ndimension: 3\nsizes: 4 4 2\nencoding: hex\nendian: little\n\n"
                             "0a0b0c0d\n",
                             "claims 64 bytes of hexadecimal image data" },
                    BadFile{ "spacedhex.nrrd",
                             "NRRD0004\ntype: uchar\ndimension: 2\nsizes: 4 2\nencoding: hex\n\n0a  0b  0c  0d  0e\n",
                             "claims 8 bytes of hexadecimal image data, the file holds 5." },
                    BadFile{ "bzip2.nrrd",
                             "NRRD0004\ntype: uchar\ndimension: 3\nsizes: 40000 40000 1\nencoding: bzip2\n\nBZh9",
                             "The NRRD encoding \"bzip2\" is not supported." },
                    BadFile{ "fivedim.nrrd",
                             "NRRD0004\ntype: uchar\ndimension: 5\nsizes: 2 2 2 2 2\nencoding: raw\n\n"
                             "0123456789012345678901234567890123456789",
                             "dimension 5" }),
  BadFileTestName);

// NRRD data split over a pattern's or a list's files: each file must hold
// its share, else the header is refused naming the file and what it lacks.
TEST(vrexItkImageIO, NrrdDataFilesShortOfTheirShareAreRefused)
{
  // The image has 4 x 4 x 2 = 32 bytes, so each of the two data files has to bring 16. The header
  // is shared by both cases and ends before the line that names the data.
  const std::string header = "NRRD0004\ntype: uchar\ndimension: 3\nsizes: 4 4 2\nencoding: raw\n";
  const struct
  {
    const char* name;
    // The pattern form needs an empty line to end the header. After LIST the file names follow up
    // to the end of the header file, so no empty line stands there.
    std::string dataFile;
    const char* files[2];
  } cases[] = { { "pattern.nhdr", "data file: slice%03d.raw 0 1 1\n\n", { "slice000.raw", "slice001.raw" } },
                { "list.nhdr", "data file: LIST\nfirst.raw\nsecond.raw\n", { "first.raw", "second.raw" } } };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string path = Absolute(c.name);
    std::ofstream(path, std::ios::binary) << header << c.dataFile;
    for (const char* file : c.files)
      std::ofstream(Absolute(file), std::ios::binary) << std::string(16, '\x07');
    ASSERT_EQ(1u, vrex::IOUtil::Load(path).size());

    // Only the second file is shortened, from 16 bytes to 10, so the message must name this one,
    // and the missing 6 bytes, rather than a total over both.
    fs::resize_file(Absolute(c.files[1]), 10);
    ExpectLoadRefused(path, "claims 16 bytes of image data, the file holds 10. 6 bytes are missing in \"" +
                          std::string(c.files[1]) + "\".");
  }
}

// A TIFF whose one strip lies partly beyond the end of the file: refused
// naming what is missing before the image is allocated; whole it loads.
TEST(vrexItkImageIO, TiffStripsBeyondTheEndAreRefused)
{
  // Little-endian baseline TIFF: 64 x 48 8-bit grey, one uncompressed strip
  // at byte 200.
  std::string tiff("II*\0\x08\0\0\0", 8);
  // Lower byte first, as the "II" at the start of the file announces: 0x0102 is written as 02 01.
  // The 32-bit values below are made of two such halves, the lower one first.
  const auto put16 = [&tiff](unsigned int value) {
    tiff += static_cast<char>(value & 0xff);
    tiff += static_cast<char>(value >> 8);
  };
  const auto put32 = [&](unsigned int value) {
    put16(value & 0xffff);
    put16(value >> 16);
  };
  // Each row is a tag, its type and its value, in ascending order of tags as TIFF requires. The
  // value 200 for tag 273 and 64 * 48 = 3072 for tag 279 place the strip, so they have to agree
  // with the padding and the pixel bytes added below.
  const unsigned int entries[][3] = { { 256, 4, 64 }, { 257, 4, 48 },  { 258, 3, 8 },   { 259, 3, 1 },
                                      { 262, 3, 1 },  { 273, 4, 200 }, { 277, 3, 1 },   { 278, 4, 48 },
                                      { 279, 4, 64 * 48 } };
  put16(std::size(entries));
  for (const auto& entry : entries)
  {
    put16(entry[0]);
    put16(entry[1]); // 3: SHORT, 4: LONG
    put32(1);
    // The value field of an entry is four bytes wide. A SHORT fills the first two, and the rest is
    // padding, so each entry comes to 12 bytes either way.
    if (entry[1] == 3)
    {
      put16(entry[2]);
      put16(0);
    }
    else
      put32(entry[2]);
  }
  put32(0); // no next directory
  // Header and directory take 8 + 2 + 9 x 12 + 4 = 126 - 4 = 122 bytes, so this pads with zeros up
  // to where the strip begins and cuts nothing off.
  tiff.resize(200, '\0');
  tiff += std::string(64 * 48, '\x40');
  const std::string path = Absolute("strip.tif");
  std::ofstream(path, std::ios::binary) << tiff;
  ASSERT_EQ(1u, vrex::IOUtil::Load(path).size());

  // Keeps everything before the strip and 1000 of its 3072 bytes, which leaves the 2072 missing
  // bytes of the message.
  fs::resize_file(path, 200 + 1000);
  ExpectLoadRefused(path, "Strip or tile 0 of page 0 lies beyond the end of the file (2072 bytes are missing).");
}

// A run-length encoded BMP (BI_RLE8) whose runs end before its last row:
// refused naming what its data covers; whole it loads.
TEST(vrexItkImageIO, RunLengthBmpEndingEarlyIsRefused)
{
  // Builds a complete 4 x 2 BMP around the given runs. The file size and the data size in its
  // headers are computed from them, so both variants below have consistent headers and differ in
  // their runs only.
  const auto bmp = [](const std::string& runs) {
    std::string file;
    const auto put = [&file](unsigned int value, int bytes) {
      for (int i = 0; i < bytes; ++i)
        file += static_cast<char>((value >> (8 * i)) & 0xff);
    };
    // The file header of 14 bytes, the info header of 40 and 256 palette entries of 4 bytes each
    // come to 1078 bytes before the runs.
    const unsigned int dataOffset = 14 + 40 + 256 * 4;
    file += "BM";
    put(dataOffset + static_cast<unsigned int>(runs.size()), 4);
    put(0, 4);
    put(dataOffset, 4);
    put(40, 4);  // info header size
    put(4, 4);   // width
    put(2, 4);   // height
    put(1, 2);   // planes
    put(8, 2);   // bits per pixel
    put(1, 4);   // BI_RLE8
    put(static_cast<unsigned int>(runs.size()), 4);
    put(2835, 4);
    put(2835, 4);
    put(256, 4); // colours
    put(0, 4);
    // The multiplication puts the grey value into the three colour bytes and leaves the fourth 0:
    // grey 2 becomes 0x020202.
    for (unsigned int grey = 0; grey < 256; ++grey)
      put(grey * 0x010101u, 4);
    return file + runs;
  };
  // Four pixels of 7, end of line; four of 9, end of bitmap.
  const std::string whole("\x04\x07\x00\x00\x04\x09\x00\x01", 8);
  // Holds one run of four pixels and an end of line, then ends the bitmap, so 4 of the 4 x 2 = 8
  // pixels are covered. The length is passed because the runs contain zero bytes, at which a plain
  // literal would end.
  const std::string early("\x04\x07\x00\x00\x00\x01", 6);
  const std::string path = Absolute("runs.bmp");
  std::ofstream(path, std::ios::binary) << bmp(whole);
  ASSERT_EQ(1u, vrex::IOUtil::Load(path).size());
  // Opening the path again for writing empties it first, so nothing of the sound file is left
  // behind the shorter one.
  std::ofstream(path, std::ios::binary) << bmp(early);
  ExpectLoadRefused(path, "The run-length encoded BMP data ends after 4 of its 8 pixels.");
}

// The files of the image-file fuzzing corpus (a header with its data files
// in a folder of its own): each is refused naming it, in a few seconds, but
// the sound scaled NIfTI files, which load.
TEST(vrexItkImageIO, CorpusFilesAreRefusedByNameOrLoad)
{
  std::size_t refused = 0;
  for (const auto& entry : fs::recursive_directory_iterator(VREX_IMAGE_FILE_CORPUS_DIR))
  {
    if (!entry.is_regular_file())
      continue;
    const std::string path = entry.path().string();
    const std::string name = entry.path().filename().string();
    // rfind with position 0 tests for a beginning, so an extension that goes on after ".raw" is
    // left out as well. Such files are no images on their own and are read through their headers.
    if (entry.path().extension().string().rfind(".raw", 0) == 0 || entry.path().extension() == ".mat")
      continue; // a data file of a header beside it, SPM's matrix beside a pair
    SCOPED_TRACE(name);
    const auto start = std::chrono::steady_clock::now();
    // Sound files load (their values are checked against the format's own
    // reader in the differential tests): scaled NIfTI files, a slope of 0
    // that means no scaling, a pair with a data offset, NRRD data file
    // values with '%' but no %d conversion (one file), a JFIF 2.01 JPEG,
    // 32-bit integer, separate-plane RGB and 2-bit grey TIFF files, TIFF
    // files in one strip of more than 8 KB, min-is-white grey (with alpha
    // too), a palette with an extra sample, a DateTime tag shorter than the
    // format's 20 characters, V5 BMP files, Analyze pairs. A gzip stream with a second gzip
    // header behind it loads or is refused by name.
    static const std::set<std::string> sound = {
      "nifti_scaled_int16_2x3x4.nii", "nifti_scaled_int16_2x3x4.nii.gz",
      "nifti_uint8_scl_slope0_scl_inter5_loads_plus5.nii", "jpeg_jfif_version_2.01_refused_as_not_read_in_full.jpg",
      "tiff_uint32_10x7_tifffile_loads_all_zeros.tif", "tiff_int32_10x7_pil_loads_all_zeros.tif",
      "tiff_rgb_planar_separate_loads_as_rgba_alpha_255.tif", "tiff_grey_2bit_loads_as_rgba.tif",
      "tf_ga16_miniswhite_rows8.tif", "vips_ga8_miniswhite.tif", "gm_palette_grey_alpha.tif",
      "tiff_datetime_count_below_20_overreads_in_itk_ReadTIFFTags.tif"
    };
    // Files that belong together have a folder of their own, and for some of them the folder's
    // name and not the file's tells which case it is.
    const std::string folder = entry.path().parent_path().filename().string();
    if (sound.count(name) || name.rfind("bmp_v5_", 0) == 0 || name.rfind("one_strip_", 0) == 0 ||
        name.rfind("eight_bit_", 0) == 0 || folder == "nifti_pair_off32" || folder.rfind("analyze_", 0) == 0 ||
        folder.rfind("nrrd_pattern_fmt_", 0) == 0)
    {
      EXPECT_EQ(1u, vrex::IOUtil::Load(path).size());
      continue;
    }
    // Both outcomes pass for this file. If it is refused, the message must still name it.
    if (name == "nrrd_gzip_trailing_gzip_header_loads_itk_refuses.nrrd")
    {
      try
      {
        vrex::IOUtil::Load(path);
      }
      catch (const vrex::Exception& e)
      {
        EXPECT_NE(std::string::npos, std::string(e.what()).find(path)) << e.what();
      }
      continue;
    }
    ExpectLoadRefused(path, "Cannot read the image");
    ++refused;
    // The time is checked for the refused files only; the branches above have already gone on to
    // the next file. It covers the whole refusal, so a slow decoding of a small file with a large
    // claim shows here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
  // The exact number guards against a corpus folder that is empty or incomplete, where the loop
  // alone would pass. Whoever adds or removes a file that is refused has to change it.
  EXPECT_EQ(64u, refused);
}

// A failed save leaves the existing file as it was and no staging files
// behind.
TEST(vrexItkImageIO, FailedSaveLeavesTheExistingFile)
{
  const std::string path = Absolute("keep.png");
  vrex::Image::Pointer small;
  vrex::CastToVrexImage(MakeImage<itk::Image<unsigned char, 2>>(false, 4).GetPointer(), small);
  vrex::IOUtil::Save(small, path);
  // The bytes are kept for comparison after the failed save. An empty result would make that
  // comparison worthless, so it is ruled out first.
  const std::string before = ReadBytes(path);
  ASSERT_FALSE(before.empty());

  // PNG holds neither 3D images nor doubles: ITK's writer fails.
  vrex::Image::Pointer volume;
  vrex::CastToVrexImage(MakeImage<itk::Image<double, 3>>(false, 5).GetPointer(), volume);
  try
  {
    vrex::IOUtil::Save(volume, path);
    FAIL() << "saving succeeded";
  }
  catch (const vrex::Exception& e)
  {
    EXPECT_EQ(0u, std::string(e.what()).find("Unable to save data of type Image to: " + path)) << e.what();
  }
  EXPECT_EQ(before, ReadBytes(path));
  // Looks for the mark of staging files in the names in the current directory, so a failed save
  // that left its temporary file there would be found.
  for (const auto& entry : fs::directory_iterator(fs::current_path()))
    EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".vrex-write-")) << entry.path();
}

TEST(vrexItkImageIO, SaveRefusesWhatNoWriterTakes)
{
  vrex::Image::Pointer image;
  vrex::CastToVrexImage(MakeImage<itk::Image<short, 3>>(false, 6).GetPointer(), image);
  struct Case
  {
    // May be null, as in the last case. The message then has no type to name and reads "Unable to
    // save data to:" instead of "Unable to save data of type Image to:".
    const vrex::BaseData* data;
    std::string path;
    std::string message;
  } cases[] = {
    { image, "/nonexistent-directory/x.nrrd", "Unable to save data of type Image to: /nonexistent-directory/x.nrrd" },
    { image, Absolute("x.unknown"), "Unable to save data of type Image to: " + Absolute("x.unknown") },
    { nullptr, Absolute("x.nrrd"), "Unable to save data to: " + Absolute("x.nrrd") },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.path);
    try
    {
      vrex::IOUtil::Save(c.data, c.path);
      ADD_FAILURE() << "saving succeeded";
    }
    catch (const vrex::Exception& e)
    {
      EXPECT_EQ(0u, std::string(e.what()).find(c.message)) << e.what();
    }
    // Covers all three refusals: neither an unknown extension nor absent data may leave a file at
    // the path.
    EXPECT_FALSE(fs::exists(c.path));
  }
}

TEST(vrexItkImageIO, SaveCanRecordThePath)
{
  vrex::Image::Pointer image;
  vrex::CastToVrexImage(MakeImage<itk::Image<short, 3>>(false, 8).GetPointer(), image);
  const std::string path = Absolute("recorded.mha");
  // The order matters: the property stays on the image once it is set, so the save that must not
  // record the path comes first.
  vrex::IOUtil::Save(image, path, false);
  EXPECT_FALSE(image->GetProperty("path"));
  vrex::IOUtil::Save(image, path, true);
  ASSERT_TRUE(image->GetProperty("path"));
  EXPECT_EQ(path, image->GetProperty("path")->GetValueAsString());
}

// MetaIO reads keys and values as C strings: a NUL byte hides the rest of a
// line from the checks but not from MetaIO. And the data the header claims
// must be in the data files, whichever form the header names them in.
TEST(vrexItkImageIO, MetaImageHeadersWithControlBytesOrWithoutTheirDataAreRefused)
{
  // These headers claim 4 x 4 x 4 shorts, 128 bytes, and the `square` ones 40000 x 40000 pixels. A
  // check that was misled by a hidden part of a line would let such a claim through.
  const std::string header = "ObjectType = Image\nNDims = 3\nDimSize = 4 4 4\nElementType = MET_SHORT\n";
  const std::string square = "ObjectType = Image\nNDims = 2\nDimSize = 40000 40000\n";
  const struct
  {
    const char* name;
    // A std::string because some contents hold zero bytes. Their literals are given with an
    // explicit length that counts the zero byte, such as 15 + 1 + 3 = 19 for the key, the zero
    // byte and " = "; without it the text would end there.
    std::string content;
    const char* reason;
  } cases[] = {
    { "nulkeypattern.mha",
      header + std::string("ElementDataFile\0 = ", 19) + std::string(100, 'a') + "%d.raw 1 4 1\n",
      "holds the control byte 0" },
    { "nulkeylocal.mha", square + "ElementType = MET_UCHAR\n" + std::string("ElementDataFile\0 = LOCAL\n", 25),
      "holds the control byte 0" },
    { "nulvalue.mha", square + std::string("ElementType = MET_UCHAR\0\n", 25) + "ElementDataFile = LOCAL\n",
      "holds the control byte 0" },
    { "escapekey.mha", header + "Name\x1b = x\nElementDataFile = LOCAL\n" + std::string(128, '\0'),
      "holds the control byte 27" },
    { "patternwithoutfiles.mha", header + "ElementDataFile = gone%03d.raw 1 4 1\n",
      "claims 128 bytes of image data, the file holds 0." },
    { "listwithoutfiles.mha", header + "ElementDataFile = LIST\ngone1.raw\ngone2.raw\ngone3.raw\ngone4.raw\n",
      "claims 128 bytes of image data, the file holds 0." },
    { "hugepattern.mha",
      "ObjectType = Image\nNDims = 3\nDimSize = 100000 100000 100000\nElementType = MET_UCHAR\n"
      "ElementDataFile = gone%03d.raw 1 100000 1\n",
      "bytes, more than the" },
    { "headersize.mha", header + "HeaderSize = 100\nElementDataFile = LOCAL\n" + std::string(128, '\0'),
      "claims 128 bytes of image data, the file holds 28." },
  };
  // In "headersize.mha" 128 bytes follow the header, but HeaderSize skips 100 of them, so 28 are
  // left for the image. The pattern and the list name files that do not exist, which count as 0
  // bytes.
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string path = Absolute(c.name);
    std::ofstream(path, std::ios::binary) << c.content;
    ExpectLoadRefused(path, c.reason);
  }

  // With its files a pattern loads, and so does a list.
  for (int slice = 1; slice <= 4; ++slice)
    std::ofstream(Absolute("slice" + std::to_string(slice) + ".raw"), std::ios::binary) << std::string(32, '\1');
  const std::string pattern = Absolute("pattern.mha");
  std::ofstream(pattern, std::ios::binary) << header + "ElementDataFile = slice%d.raw 1 4 1\n";
  const std::string list = Absolute("list.mha");
  std::ofstream(list, std::ios::binary) << header + "ElementDataFile = LIST\nslice1.raw\nslice2.raw\nslice3.raw\n"
                                                    "slice4.raw\n";
  for (const std::string& path : { pattern, list })
  {
    const auto loaded = vrex::IOUtil::Load(path);
    ASSERT_EQ(1u, loaded.size()) << path;
    const auto* loadedImage = dynamic_cast<const vrex::Image*>(loaded[0].GetPointer());
    ASSERT_NE(nullptr, loadedImage) << path;
    EXPECT_EQ(4u, loadedImage->GetDimension(2)) << path;
  }
}

// Decodes a whole gzip file into memory. A file that cannot be opened gives an empty string, so
// callers compare the size or the contents they get.
std::string Gunzip(const std::string& path)
{
  std::string bytes;
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr)
    return bytes;
  char buffer[1 << 16];
  // gzread gives 0 at the end and a negative number on an error, and both end the loop. After an
  // error the bytes decoded up to then are returned.
  for (int count; (count = gzread(file, buffer, sizeof(buffer))) > 0;)
    bytes.append(buffer, static_cast<std::size_t>(count));
  gzclose(file);
  return bytes;
}

// Writes the bytes as a sound gzip file and replaces one that is already there. The size has to
// fit an int, because gzwrite reports the number of bytes written as one.
void Gzip(const std::string& path, const std::string& bytes)
{
  gzFile file = gzopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, file);
  ASSERT_EQ(static_cast<int>(bytes.size()), gzwrite(file, bytes.data(), static_cast<unsigned int>(bytes.size())));
  // Closing writes what zlib still holds and the end of the stream, so a failure can first show
  // here and is checked like the writing itself.
  ASSERT_EQ(Z_OK, gzclose(file));
}

// 3 x 4 x 2 shorts of either byte order.
std::string OrderedShorts(bool bigEndian)
{
  std::string data;
  for (int i = 0; i < 3 * 4 * 2; ++i)
  {
    // The values run from -9000 to 19451, so both signs occur. The first is 0xDCD8 as 16 bits,
    // stored as D8 DC or DC D8; its two bytes differ, so a reader that ignores the byte order
    // gives another number.
    const auto value = static_cast<std::uint16_t>(i * 1237 - 9000);
    const char low = static_cast<char>(value & 0xff);
    const char high = static_cast<char>(value >> 8);
    data += bigEndian ? std::string{ high, low } : std::string{ low, high };
  }
  return data;
}

// The bytes as one zlib stream.
std::string Deflated(const std::string& bytes)
{
  // compressBound gives the largest size the stream can take. `length` goes in as the room
  // available and comes back from compress as the size used, to which the string is then cut.
  uLongf length = compressBound(static_cast<uLong>(bytes.size()));
  std::string compressed(length, '\0');
  EXPECT_EQ(Z_OK, compress(reinterpret_cast<Bytef*>(&compressed[0]), &length,
                           reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size())));
  compressed.resize(length);
  return compressed;
}

// Gzip NRRD data, which the reader decodes into the image itself, in either
// byte order and after a byte skip (counted in decoded bytes): the values
// ITK's own reader gives.
TEST(vrexItkImageIO, GzipNrrdDataOfEitherByteOrderLoadsAsItk)
{
  for (const bool bigEndian : { false, true })
    for (const int byteSkip : { 0, 6 })
    {
      SCOPED_TRACE(std::string(bigEndian ? "big" : "little") + " endian, byte skip " + std::to_string(byteSkip));
      // The skipped bytes are compressed together with the values, because the skip counts decoded
      // bytes. Six of them are as long as three shorts, so a reader that ignores the skip gets
      // shifted values.
      const std::string data = std::string(static_cast<std::size_t>(byteSkip), 'x') + OrderedShorts(bigEndian);
      const std::string gzipped = Absolute("data.gz");
      Gzip(gzipped, data);
      const std::string path = Absolute("ordered.nrrd");
      // The empty line ends the header, and the gzip stream follows directly behind it in the same
      // file.
      std::ofstream(path, std::ios::binary)
        << "NRRD0004\ntype: short\ndimension: 3\nsizes: 3 4 2\nencoding: gzip\nendian: "
        << (bigEndian ? "big" : "little") << "\nbyte skip: " << byteSkip << "\n\n"
        << ReadBytes(gzipped);
      ExpectLoadsAsItk<3>(path);
    }
}

// Compressed MetaImage data, which the reader decodes into the image itself,
// in either byte order, in the header's file or a detached one (there after
// a HeaderSize too): the values ITK's own reader gives.
TEST(vrexItkImageIO, CompressedMetaImageDataOfEitherByteOrderLoadsAsItk)
{
  const struct
  {
    bool local;
    // Bytes that stand before the stream in the data file. They are not 0 only for a detached
    // file.
    int headerSize;
  } placements[] = { { true, 0 }, { false, 0 }, { false, 5 } };
  for (const bool bigEndian : { false, true })
    for (const auto [local, headerSize] : placements)
      {
        SCOPED_TRACE(std::string(bigEndian ? "big" : "little") + " endian, " + (local ? "local" : "detached") +
                     ", header size " + std::to_string(headerSize));
        const std::string stream = Deflated(OrderedShorts(bigEndian));
        // Unlike the byte skip of the NRRD test, these bytes are put before the stream and are not
        // compressed with it. CompressedDataSize in the header counts the stream alone.
        const std::string compressed = std::string(static_cast<std::size_t>(headerSize), 'h') + stream;
        const std::string path = Absolute("ordered.mha");
        std::ofstream header(path, std::ios::binary);
        header << "ObjectType = Image\nNDims = 3\nBinaryData = True\nBinaryDataByteOrderMSB = "
               << (bigEndian ? "True" : "False") << "\nCompressedData = True\nDimSize = 3 4 2\n"
               << "CompressedDataSize = " << stream.size() << "\nElementType = MET_SHORT\nHeaderSize = " << headerSize
               << "\nElementDataFile = "
               << (local ? "LOCAL" : "ordered.zraw") << "\n";
        if (local)
          header << compressed;
        else
          std::ofstream(Absolute("ordered.zraw"), std::ios::binary) << compressed;
        // `header` is a named stream that lives on to the end of the block. Without closing it
        // here, part of the file could still be in its buffer when the image is loaded.
        header.close();
        ExpectLoadsAsItk<3>(path);
      }
}

// Sound compressed files of every format whose data the reader decodes
// itself, of values that do not compress: the file is read once (the bytes
// this process reads stay well short of twice the compressed data), and the
// image is ITK's.
struct CompressedFile
{
  // The file given to the writer and the loader. It differs from dataFile only for "random.mhd",
  // whose pixels go to "random.zraw".
  const char* name;
  const char* dataFile; // the file that holds the compressed data
};

class vrexItkImageIOCompressedFile : public ::testing::TestWithParam<CompressedFile>
{
};

TEST_P(vrexItkImageIOCompressedFile, IsReadOnce)
{
  const CompressedFile& c = GetParam();
  using ImageType = itk::Image<short, 3>;
  const std::string path = Absolute(c.name);
  itk::WriteImage(crg::testing::incompressibleImage(), path, true);
  const std::uint64_t compressedBytes = fs::file_size(Absolute(c.dataFile));

  const std::uint64_t before = crg::testing::bytesReadByThisProcess();
  vrex::Image::Pointer loaded = LoadImage(path);
  // The counter covers the whole process, so the difference is taken directly around the one load.
  // ITK's reading for the comparison opens the file too and therefore has to come after this line.
  const std::uint64_t read = crg::testing::bytesReadByThisProcess() - before;
  ASSERT_TRUE(loaded);
  // Reading the data once costs about compressedBytes and reading it twice about double that. The
  // limit of one and a half times lies between the two and leaves room for the header and for
  // buffering.
  EXPECT_LT(read, compressedBytes * 3 / 2) << "the compressed data of " << compressedBytes << " bytes";
  ImageType::Pointer view;
  vrex::CastToItkImage(loaded.GetPointer(), view);
  ExpectSameImage(ReadWithItk<ImageType>(path).GetPointer(), view.GetPointer(), 3, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Formats,
                         vrexItkImageIOCompressedFile,
                         ::testing::Values(CompressedFile{ "random.nii.gz", "random.nii.gz" },
                                           CompressedFile{ "random.nrrd", "random.nrrd" },
                                           CompressedFile{ "random.mha", "random.mha" },
                                           CompressedFile{ "random.mhd", "random.zraw" },
                                           CompressedFile{ "random.gipl.gz", "random.gipl.gz" }),
                         [](const ::testing::TestParamInfo<CompressedFile>& info) {
                           return BadFileTestName({ BadFile{ info.param.name, nullptr, nullptr }, info.index });
                         });

// GIPL.gz, which the reader decodes into the image itself (big-endian data
// after the 256-byte header): the values ITK's own reader gives.
TEST(vrexItkImageIO, GiplGzLoadsAsItk)
{
  const std::string path = Absolute("values.gipl.gz");
  // Shorts here and floats below: values of two and of four bytes have to be turned from
  // big-endian order by different widths, so one type alone would not cover both.
  itk::WriteImage(MakeImage<itk::Image<short, 3>>(false, 8), path, true);
  ExpectLoadsAsItk<3>(path);
  const std::string floats = Absolute("floats.gipl.gz");
  itk::WriteImage(MakeImage<itk::Image<float, 3>>(false, 9), floats, true);
  ExpectLoadsAsItk<3>(floats);
}

// A sound gzip stream that holds less than the header asks for: ITK's
// readers would fill the rest with zeros.
TEST(vrexItkImageIO, CompressedImagesShortOfTheirDataAreRefused)
{
  const std::string head = "/usr/share/mricron/templates/ch2.nii.gz";
  if (!fs::exists(head))
    GTEST_SKIP() << head << " is not installed";
  const std::string decoded = Gunzip(head);
  // 352 bytes of header and one byte for each of the 181 x 217 x 181 voxels, 7109489 in all. This
  // also catches a failed decoding, since Gunzip returns fewer bytes then.
  ASSERT_EQ(352u + 181u * 217u * 181u, decoded.size());
  // The header alone is too short for zlib's largest ratio already; half
  // the data has to be decoded to tell.
  const std::size_t half = 352 + (decoded.size() - 352) / 2;
  const struct
  {
    const char* name;
    // How many of the decoded bytes are kept, counted from the start of the header.
    std::size_t bytes;
    std::string reason;
  } cases[] = { { "headeronly.nii.gz", 352, "compressed bytes of the file can hold." },
                { "halfdata.nii.gz", half,
                  "decode to " + std::to_string(half) + " bytes, the header asks for " +
                    std::to_string(decoded.size()) + " (the data is cut short)." } };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string path = Absolute(c.name);
    // The shortened bytes are compressed anew, so the gzip stream is complete with a matching
    // check sum. Only its decoded length contradicts the header.
    Gzip(path, decoded.substr(0, c.bytes));
    ExpectLoadRefused(path, c.reason);
  }
  // The counterpart: the same bytes, uncut and compressed in the same way, load. The refusals
  // above are thus not caused by how Gzip writes its files.
  const std::string whole = Absolute("whole.nii.gz");
  Gzip(whole, decoded);
  EXPECT_EQ(1u, vrex::IOUtil::Load(whole).size());

  // NRRD with "encoding: gzip", its stream cut to half the data.
  const std::string written = Absolute("written.nrrd");
  itk::WriteImage(MakeImage<itk::Image<short, 3>>(false, 4), written, true);
  const std::string bytes = ReadBytes(written);
  // An NRRD header ends at its first empty line, so the compressed data begins right behind the
  // two line ends.
  const std::size_t dataStart = bytes.find("\n\n") + 2;
  ASSERT_NE(std::string::npos, bytes.find("encoding: gzip"));
  const std::string gzipped = Absolute("data.gz");
  // Gunzip works on files, so the stream is cut out of the image file into one of its own.
  std::ofstream(gzipped, std::ios::binary) << bytes.substr(dataStart);
  const std::string data = Gunzip(gzipped);
  const std::string shortNrrd = Absolute("short.nrrd");
  Gzip(gzipped, data.substr(0, data.size() / 2));
  // The header is taken over unchanged and still asks for the 120 bytes of 3 x 4 x 5 shorts, while
  // the new stream decodes to 60.
  std::ofstream(shortNrrd, std::ios::binary) << bytes.substr(0, dataStart) << ReadBytes(gzipped);
  ExpectLoadRefused(shortNrrd, "decode to " + std::to_string(data.size() / 2) + " bytes, the header asks for " +
                                 std::to_string(data.size()));

  // MetaImage with "CompressedData = True", its stream half the data of its
  // 3 x 4 x 5 shorts.
  const std::string shortMeta = Absolute("short.mha");
  // The header below gives the true size of this stream, so the check of the compressed size
  // passes. The shortage can only be found by the decoded size, 60 bytes instead of 120.
  const std::string halfStream = Deflated(std::string(60, '\7'));
  std::ofstream(shortMeta, std::ios::binary)
    << "ObjectType = Image\nNDims = 3\nCompressedData = True\nCompressedDataSize = " << halfStream.size()
    << "\nDimSize = 3 4 5\nElementType = MET_SHORT\nElementDataFile = LOCAL\n"
    << halfStream;
  ExpectLoadRefused(shortMeta, "decode to 60 bytes, the header asks for 120 (the data is cut short).");

  // Its stream whole, but its check sum changed: the decoding into the image
  // tests it.
  std::string damaged = Deflated(std::string(120, '\7'));
  // The last byte of a zlib stream belongs to the check sum of its data. An exclusive or with a
  // value other than 0 is sure to change it, while the 120 bytes themselves still decode in full.
  damaged.back() = static_cast<char>(damaged.back() ^ 0x5a);
  const std::string damagedMeta = Absolute("damaged.mha");
  std::ofstream(damagedMeta, std::ios::binary)
    << "ObjectType = Image\nNDims = 3\nCompressedData = True\nCompressedDataSize = " << damaged.size()
    << "\nDimSize = 3 4 5\nElementType = MET_SHORT\nElementDataFile = LOCAL\n"
    << damaged;
  ExpectLoadRefused(damagedMeta, "The compressed image data cannot be read: it is damaged (zlib: incorrect data check).");
}

TEST(vrexItkImageIO, LoadIntoStorageNamesNodesByFileStem)
{
  vrex::Image::Pointer image;
  vrex::CastToVrexImage(MakeImage<itk::Image<short, 3>>(false, 9).GetPointer(), image);
  // The stem loses ".nii.gz" as one extension but keeps the other dot: "first.scan.nii.gz" gives
  // "first.scan". Cutting at the first dot would give "first", cutting at the last
  // "first.scan.nii".
  const std::string first = Absolute("first.scan.nii.gz");
  const std::string second = Absolute("second.nrrd");
  vrex::IOUtil::Save(image, first);
  vrex::IOUtil::Save(image, second);
  auto storage = vrex::StandaloneDataStorage::New();
  // The returned nodes come in the order of the paths, which the two name checks below depend on,
  // and the same two are then in the storage.
  const auto nodes = vrex::IOUtil::Load({ first, second }, *storage);
  ASSERT_EQ(2u, nodes->Size());
  EXPECT_EQ("first.scan", nodes->ElementAt(0)->GetName());
  EXPECT_EQ("second", nodes->ElementAt(1)->GetName());
  EXPECT_EQ(2u, storage->GetAll()->Size());
  EXPECT_EQ("first.scan", vrex::IOUtil::GetFileStem(first));
}
} // namespace
