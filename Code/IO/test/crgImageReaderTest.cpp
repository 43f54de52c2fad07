// The typed reader: settings, caching, rescaling and 2D loading, checked
// against ITK's own file reader on real and written images.
#include "crgImageReader.h"

#include "crgIOTestSupport.h"

#include "crgExceptionObject.h"

#include "itkImageFileReader.h"
#include "itkImageFileWriter.h"
#include "itkImageRegionIterator.h"
#include "itkMinimumMaximumImageCalculator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
  namespace io = crg::io;
  namespace t = crg::io::testing;
  using Style = io::ImageSeriesReadStyle;
  using Dictionaries = std::vector<itk::MetaDataDictionary>;

  // Fills pixels in raster order, x fastest, so pixel n holds first + n * step. For example, 7 x 3
  // pixels from -3 in steps of 0.5 end at -3 + 20 * 0.5 = 7. Tests rely on such end values, so
  // changing a size changes the value range too.
  template <typename TPixel>
  typename itk::Image<TPixel, 2>::Pointer makeRamp(unsigned int sx, unsigned int sy, TPixel first, TPixel step)
  {
    using ImageType = itk::Image<TPixel, 2>;
    auto image = ImageType::New();
    typename ImageType::SizeType size = {{sx, sy}};
    image->SetRegions(size);
    image->Allocate();
    // Spacing and origin differ from ITK's defaults of 1 and 0, so geometry lost on the way cannot
    // pass for the written one by chance.
    const double spacing[2] = {0.8, 1.25};
    const double origin[2] = {4.0, -6.5};
    image->SetSpacing(spacing);
    image->SetOrigin(origin);
    TPixel value = first;
    for (itk::ImageRegionIterator<ImageType> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    {
      it.Set(value);
      // Adding two short or unsigned char values gives an int, hence the cast back to the pixel
      // type.
      value = static_cast<TPixel>(value + step);
    }
    return image;
  }

  // Reads one file through readImage and through ITK's own reader and expects equal images. The
  // rescale flag is false, so the bounds 0 and 0 passed here must have no effect. A single file
  // must yield exactly one dictionary.
  template <typename TPixel>
  void expect2DReadMatchesITK(const std::string& path)
  {
    using ImageType = itk::Image<TPixel, 2>;
    Dictionaries dictionaries;
    auto image = io::readImage<TPixel, TPixel, 2>(path, Style::Default, false, 0, 0, 255, &dictionaries);
    t::expectSameImage<TPixel, 2>(image, itk::ReadImage<ImageType>(path));
    EXPECT_EQ(dictionaries.size(), 1u);
  }

  TEST(ImageReader, RealPngSliceMatchesITKReader)
  {
    const std::string path = t::data::itkExample("BrainMidSagittalSlice.png");
    CRG_REQUIRE_DATA_FILE(path);
    expect2DReadMatchesITK<unsigned char>(path);
  }

  TEST(ImageReader, RealRgbPngIsReadAsScalarByTheTypedReader)
  {
    // ITK's file reader converts colour pixels to the requested scalar type.
    const std::string path = t::data::itkExample("BrainProtonDensitySlice.png");
    CRG_REQUIRE_DATA_FILE(path);
    expect2DReadMatchesITK<unsigned char>(path);
  }

  TEST(ImageReader, RealObliqueNrrdSliceKeepsItsDirection)
  {
    const std::string path = t::data::itkExample("BrainProtonDensitySliceBorder20DirectionPlus30.nhdr");
    CRG_REQUIRE_DATA_FILE(path);
    expect2DReadMatchesITK<unsigned char>(path);
    // Agreement with ITK alone would not show that the direction is the one in the header, so the
    // numbers are checked too. The matrix is indexed [row][column] and each column is one axis:
    // the first header vector (0.866025, 0.5) is found at [0][0] and [1][0].
    auto image = io::readImage<unsigned char, unsigned char, 2>(path, Style::Default, false, 0, 0, 255, nullptr);
    // The header's space directions: (0.866025,0.5) (-0.5,0.866025).
    EXPECT_NEAR(image->GetDirection()[0][0], 0.866025, 1e-6);
    EXPECT_NEAR(image->GetDirection()[1][0], 0.5, 1e-6);
    EXPECT_NEAR(image->GetDirection()[0][1], -0.5, 1e-6);
    EXPECT_EQ(image->GetLargestPossibleRegion().GetSize(), (itk::Size<2>{{221, 257}}));
  }

  TEST(ImageReader, RealMetaImageSlicesMatchITKReader)
  {
    for (const char* name : {"RatLungSlice1.mha", "BrainProtonDensitySliceBorder20.mhd"})
    {
      SCOPED_TRACE(name);
      const std::string path = t::data::itkExample(name);
      CRG_REQUIRE_DATA_FILE(path);
      expect2DReadMatchesITK<unsigned char>(path);
    }
    const std::string floatPath = t::data::itkExample("CorpusCallosumMeanShape.mha");
    CRG_REQUIRE_DATA_FILE(floatPath);
    expect2DReadMatchesITK<float>(floatPath);
  }

  TEST(ImageReader, InitialSettings)
  {
    io::ImageReader<short, short, 2> reader;
    EXPECT_STREQ(reader.GetNameOfClass(), "ImageReader");
    EXPECT_EQ(reader.getFileName(), "");
    EXPECT_EQ(reader.getUpperSeriesLimit(), 255u);
    EXPECT_EQ(reader.getSeriesReadStyle(), Style::Default);
    EXPECT_FALSE(reader.getRescaleImage());
    EXPECT_EQ(reader.getRescaleMinimum(), 0);
    EXPECT_EQ(reader.getRescaleMaximum(), 255);
    EXPECT_TRUE(reader.getMetaDictionaryArray().empty());

    // The default upper bound 255 does not fit a signed 8-bit pixel; it is clamped.
    io::ImageReader<char, char, 3> charReader;
    // Where char is signed the expected bound is 127.
    EXPECT_EQ(charReader.getRescaleMaximum(), std::numeric_limits<char>::max());
  }

  // Tells a cached image from a fresh one by its address. Each case starts with a new reader, sets
  // a value the reader already has and expects the same image, then sets a different value and
  // expects a new image, which must be cached in turn.
  TEST(ImageReader, OnlyChangedSettingsForceAReload)
  {
    itk::WriteImage(makeRamp<float>(5, 4, -2.0f, 0.5f), "ramp.mha");
    using Reader = io::ImageReader<float, float, 2>;
    struct Case
    {
      const char* setting;
      std::function<void(Reader&)> setSame;
      std::function<void(Reader&)> setOther;
    };
    // "./ramp.mha" is the same file under another spelling, and still counts as a change. The
    // rescale bounds force a reload even though rescaling is off, and a difference as small as
    // 0.0001 is enough.
    const Case cases[] = {
      {"file name", [](Reader& r) { r.setFileName("ramp.mha"); }, [](Reader& r) { r.setFileName("./ramp.mha"); }},
      {"read style", [](Reader& r) { r.setSeriesReadStyle(Style::Default); },
       [](Reader& r) { r.setSeriesReadStyle(Style::Numeric); }},
      {"upper limit", [](Reader& r) { r.setUpperSeriesLimit(255); }, [](Reader& r) { r.setUpperSeriesLimit(3); }},
      {"rescale flag", [](Reader& r) { r.setRescaleImage(false); }, [](Reader& r) { r.setRescaleImage(true); }},
      {"rescale minimum", [](Reader& r) { r.setRescaleMinimum(0.0f); },
       [](Reader& r) { r.setRescaleMinimum(-0.0001f); }},
      {"rescale maximum", [](Reader& r) { r.setRescaleMaximum(255.0f); },
       [](Reader& r) { r.setRescaleMaximum(255.5f); }},
    };
    for (const auto& c : cases)
    {
      SCOPED_TRACE(c.setting);
      Reader reader;
      reader.setFileName("ramp.mha");
      // Holding this pointer keeps the first image alive, so a later image cannot be allocated at
      // the same address and be mistaken for it.
      auto first = reader.GetOutput();
      EXPECT_EQ(reader.GetOutput().GetPointer(), first.GetPointer());
      c.setSame(reader);
      EXPECT_EQ(reader.GetOutput().GetPointer(), first.GetPointer());
      c.setOther(reader);
      auto second = reader.GetOutput();
      EXPECT_NE(second.GetPointer(), first.GetPointer());
      EXPECT_EQ(reader.GetOutput().GetPointer(), second.GetPointer());
    }
  }

  TEST(ImageReader, LoadAlwaysReadsAgain)
  {
    // Every test that uses ramp.nrrd writes it first, so none depends on what another test left
    // behind.
    itk::WriteImage(makeRamp<short>(4, 3, 1, 1), "ramp.nrrd");
    io::ImageReader<short, short, 2> reader;
    reader.setFileName("ramp.nrrd");
    auto first = reader.GetOutput();
    // No setting has changed since the first read, so GetOutput() alone would hand back the cached
    // image; load() must replace it.
    reader.load();
    EXPECT_NE(reader.GetOutput().GetPointer(), first.GetPointer());
  }

  TEST(ImageReader, RescaleMapsRangeLinearlyOntoBounds)
  {
    // Values -3, -2.5, ..., 7: the rescaled value is 255 * (v + 3) / 10.
    itk::WriteImage(makeRamp<float>(7, 3, -3.0f, 0.5f), "ramp.mha");
    // The 21 values span 10, so for example -0.5 becomes 255 * 2.5 / 10 = 63.75.
    auto image = io::readImage<float, float, 2>("ramp.mha", Style::None, true, 0.0f, 255.0f, 255, nullptr);
    auto original = itk::ReadImage<itk::Image<float, 2>>("ramp.mha");
    itk::ImageRegionConstIterator<itk::Image<float, 2>> a(image, image->GetLargestPossibleRegion());
    itk::ImageRegionConstIterator<itk::Image<float, 2>> b(original, original->GetLargestPossibleRegion());
    // Both iterators advance together but only the first is tested for the end, so the two images
    // must have the same size.
    for (; !a.IsAtEnd(); ++a, ++b)
    {
      EXPECT_NEAR(a.Get(), 255.0 * (b.Get() + 3.0) / 10.0, 1e-3);
    }

    // Integer pixels: the darkest pixel becomes the lower, the brightest the upper bound.
    itk::WriteImage(makeRamp<short>(6, 6, -40, 13), "ramp.nrrd");
    // The 36 values run from -40 to -40 + 35 * 13 = 415, a span of 455 squeezed into 255. Values
    // in between are rounded to integers, so only the two ends are checked.
    auto rescaled = io::readImage<short, short, 2>("ramp.nrrd", Style::None, true, 0, 255, 255, nullptr);
    auto calculator = itk::MinimumMaximumImageCalculator<itk::Image<short, 2>>::New();
    calculator->SetImage(rescaled);
    calculator->Compute();
    EXPECT_EQ(calculator->GetMinimum(), 0);
    EXPECT_EQ(calculator->GetMaximum(), 255);
  }

  TEST(ImageReader, WithoutRescalingValuesPassUnchanged)
  {
    // Values run from -100000 to 139976, far outside both the 16-bit range and the bounds 0 and
    // 255 passed below, so any narrowing, clamping or rescaling would show.
    auto written = makeRamp<int>(5, 5, -100000, 9999);
    itk::WriteImage(written, "ramp.nrrd");
    auto image = io::readImage<int, int, 2>("ramp.nrrd", Style::None, false, 0, 255, 255, nullptr);
    t::expectSameImage<int, 2>(image, written);
  }

  TEST(ImageReader, TwoDimensionalLoadOpensNumericPatternLiterally)
  {
    // The 2D load ignores the series settings: "slice%d.png" is a file name.
    itk::WriteImage(makeRamp<unsigned char>(3, 3, 10, 1), "slice%d.png");
    // A decoy: a reader that expanded the pattern as a number series could pick up this file,
    // whose first pixel is 90 instead of 10.
    itk::WriteImage(makeRamp<unsigned char>(3, 3, 90, 1), "slice1.png");
    auto image =
      io::readImage<unsigned char, unsigned char, 2>("slice%d.png", Style::Numeric, false, 0, 0, 3, nullptr);
    t::expectSameImage<unsigned char, 2>(image, itk::ReadImage<itk::Image<unsigned char, 2>>("slice%d.png"));
    EXPECT_EQ(image->GetPixel({{0, 0}}), 10);
  }

  TEST(ImageReader, ReadImageHandsBackTheDictionaries)
  {
    itk::WriteImage(makeRamp<short>(4, 3, 1, 1), "ramp.nrrd");
    // Starts with four empty entries, so the size of 1 below proves that the caller's vector is
    // replaced and not appended to.
    Dictionaries dictionaries(4);
    auto image = io::readImage<short, short, 2>("ramp.nrrd", Style::Default, false, 0, 0, 255, &dictionaries);
    ASSERT_EQ(dictionaries.size(), 1u);
    // The NRRD header entries as ITK's NRRD IO reports them.
    auto reader = itk::ImageFileReader<itk::Image<short, 2>>::New();
    reader->SetFileName("ramp.nrrd");
    reader->Update();
    EXPECT_EQ(dictionaries[0].GetKeys(), reader->GetImageIO()->GetMetaDataDictionary().GetKeys());
    // Without this check, two empty key lists would also count as equal.
    EXPECT_FALSE(dictionaries[0].GetKeys().empty());

    const auto withoutDictionaries = io::readImage<short, short, 2>("ramp.nrrd", Style::Default, false, 0, 0, 255, nullptr);
    EXPECT_NE(withoutDictionaries, nullptr);
  }

  // A failed read must keep the dictionaries of the last successful one and must not be remembered
  // as a result: the second request throws again instead of returning the old image. Setting the
  // good name again recovers the reader.
  TEST(ImageReader, FailedLoadLeavesDictionariesAndRetries)
  {
    itk::WriteImage(makeRamp<short>(4, 3, 1, 1), "ramp.nrrd");
    io::ImageReader<short, short, 2> reader;
    reader.setFileName("ramp.nrrd");
    auto first = reader.GetOutput();
    const auto keys = reader.getMetaDictionaryArray().at(0).GetKeys();

    reader.setFileName("missing.nrrd");
    EXPECT_THROW(reader.GetOutput(), itk::ExceptionObject);
    ASSERT_EQ(reader.getMetaDictionaryArray().size(), 1u);
    EXPECT_EQ(reader.getMetaDictionaryArray()[0].GetKeys(), keys);
    EXPECT_THROW(reader.GetOutput(), itk::ExceptionObject);

    reader.setFileName("ramp.nrrd");
    auto again = reader.GetOutput();
    t::expectSameImage<short, 2>(again, first);
  }

  TEST(ImageReader, FailedExplicitLoadMakesTheReaderStale)
  {
    itk::WriteImage(makeRamp<short>(4, 3, 1, 1), "ramp.nrrd");
    io::ImageReader<short, short, 2> reader;
    reader.setFileName("ramp.nrrd");
    auto first = reader.GetOutput();
    // Takes the file away while the reader's settings stay the same, so only the failed load(),
    // not a changed setting, can make the cached image invalid.
    std::filesystem::rename("ramp.nrrd", "elsewhere.nrrd");
    EXPECT_THROW(reader.load(), itk::ExceptionObject);
    // Not the earlier image: the next request reads again.
    EXPECT_THROW(reader.GetOutput(), itk::ExceptionObject);
    std::filesystem::rename("elsewhere.nrrd", "ramp.nrrd");
    // Once the file is back under its name, the same reader must recover without any setting being
    // touched.
    t::expectSameImage<short, 2>(reader.GetOutput(), first);
  }

  TEST(ImageReader, FailedReadImageLeavesCallersDictionaries)
  {
    Dictionaries dictionaries(2);
    // The extra parentheses keep the commas of the template arguments from splitting the macro's
    // argument.
    EXPECT_THROW((io::readImage<short, short, 2>("missing.nrrd", Style::None, false, 0, 0, 255, &dictionaries)),
                 itk::ExceptionObject);
    // The two entries put in beforehand must survive, so the vector may be overwritten only after
    // a successful read.
    EXPECT_EQ(dictionaries.size(), 2u);
  }

  TEST(ImageReader, UnreadableFileFailsWithITKError)
  {
    {
      // The enclosing block closes the stream, so the header is on disk before the file is read.
      std::ofstream broken("broken.nrrd");
      // The header is well formed and announces 100 x 100 shorts, 20000 bytes, but no pixel data
      // follows. The failure therefore comes from the missing data, not from an unknown format.
      broken << "NRRD0004\ntype: short\ndimension: 2\nsizes: 100 100\nencoding: raw\n\n";
    }
    EXPECT_THROW((io::readImage<short, short, 2>("broken.nrrd", Style::None, false, 0, 0, 255, nullptr)),
                 itk::ExceptionObject);
  }
} // namespace
