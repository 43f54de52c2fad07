// The generic reader: type probing and dispatch over the ten pixel types in
// 2D and 3D, its errors, its caching, real files of several formats, DICOM
// and numbered series; results checked against ITK's own readers.
#include "crgGenericImageReader.h"

#include "crgIOTestSupport.h"

#include "crgExceptionObject.h"
#include "crgIncompressibleImage.h"
#include "crgTestHelpers.h"

#include "itkImageFileReader.h"
#include "itkImageFileWriter.h"
#include "itkImageIOFactory.h"
#include "itkImageRegionIterator.h"
#include "itkImageSeriesReader.h"
#include "itkMetaImageIO.h"
#include "itkObjectFactoryBase.h"
#include "itkRGBPixel.h"
#include "itkVersion.h"

#include "vrexNibabelReference.h"
#include "vrexPythonTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
  namespace io = crg::io;
  namespace t = crg::io::testing;
  using Style = io::ImageSeriesReadStyle;
  using Reader = io::GenericImageReader;
  using IOPixel = itk::CommonEnums::IOPixel;
  using IOComponent = itk::CommonEnums::IOComponent;

  // Holds the pointer GetOutput returns together with its three out-parameters. The defaults are
  // the unknown values, so a field the reader did not fill can be told from one it did. The image
  // is a raw pointer without a reference of its own: it is used while the reader lives, or put
  // into a smart pointer first.
  struct Loaded
  {
    itk::DataObject* image = nullptr;
    unsigned int dimensions = 0;
    IOPixel pixelType = IOPixel::UNKNOWNPIXELTYPE;
    IOComponent componentType = IOComponent::UNKNOWNCOMPONENTTYPE;
  };

  // Passes the members themselves as the out-parameters, so what the reader reports lands directly
  // in the result. If GetOutput throws, nothing is returned; tests that look at the out-parameters
  // after a failure therefore call GetOutput themselves.
  Loaded getOutput(Reader* reader)
  {
    Loaded loaded;
    loaded.image = reader->GetOutput(loaded.dimensions, loaded.pixelType, loaded.componentType);
    return loaded;
  }

  // Only stores the settings; a missing or unreadable file shows first in GetOutput, which is why
  // the error tests can build their readers here. The default arguments repeat the defaults of a
  // new reader, which ClassNameAndCopy checks.
  Reader::Pointer makeReader(const std::string& fileName, Style::Type style = Style::Default,
                             unsigned int upperSeriesLimit = 255)
  {
    auto reader = Reader::New();
    reader->setFileName(fileName);
    reader->setSeriesReadStyle(style);
    reader->setUpperSeriesLimit(upperSeriesLimit);
    return reader;
  }

  // The exception text contains the address of the reader, which differs from run to run, so the
  // expected text has to be built from the live object. Streaming a void pointer gives the same
  // form of address as the message.
  std::string addressOf(const void* object)
  {
    std::ostringstream stream;
    stream << object;
    return stream.str();
  }

  /** The description of the framework exception the reader's GetOutput throws. */
  std::string errorOf(Reader* reader)
  {
    const auto error = t::frameworkErrorOf([&] { getOutput(reader); });
    EXPECT_EQ(error.location, "unkown");
    // Only a part of the name is searched for, since the directory before it depends on where the
    // sources were built.
    EXPECT_NE(error.file.find("crgGenericImageReader"), std::string::npos) << error.file;
    return error.description;
  }

  // The result is compared with the whole description, not a part of it. The reader given here
  // must be the one that threw, because its address is in the text.
  std::string expectedDescription(const Reader* reader, const std::string& message)
  {
    return "Exception: GenericImageReader(" + addressOf(reader) + "): " + message;
  }

  // Builds an image whose axes all differ: size 5, 4, 3, spacing 0.5, 1.5, 2.5 and origin -3,
  // -0.5, 2 for three dimensions. Swapped or dropped axes then show in the comparison. The
  // geometry values are exact in binary, so writing and reading need not round them. VDimension
  // must stay below 5, where the size 5 - d would reach 0.
  template <typename TPixel, unsigned int VDimension>
  typename itk::Image<TPixel, VDimension>::Pointer makeImage()
  {
    using ImageType = itk::Image<TPixel, VDimension>;
    auto image = ImageType::New();
    typename ImageType::SizeType size;
    typename ImageType::SpacingType spacing;
    typename ImageType::PointType origin;
    for (unsigned int d = 0; d < VDimension; ++d)
    {
      size[d] = 5 - d;
      spacing[d] = 0.5 + d;
      origin[d] = -3.0 + 2.5 * d;
    }
    image->SetRegions(size);
    image->SetSpacing(spacing);
    image->SetOrigin(origin);
    image->Allocate();
    // The extremes of the type first, then a ramp.
    itk::ImageRegionIterator<ImageType> it(image, image->GetLargestPossibleRegion());
    // lowest() and not min(), which for float and double is the smallest positive value. Setting
    // two pixels before the first end check needs an image of at least two pixels; the smallest
    // one made here, in 1D, has five.
    it.Set(std::numeric_limits<TPixel>::lowest());
    ++it;
    it.Set(std::numeric_limits<TPixel>::max());
    ++it;
    // The ramp runs 3, 6, 9 and so on. A 3D image has 60 pixels, so it ends at 58 * 3 = 174, which
    // fits unsigned char. Where char is signed, the values pass 127 from v = 43 on and wrap in the
    // cast; that does no harm, as the tests compare with the image as written or as ITK reads it.
    for (int v = 1; !it.IsAtEnd(); ++it, ++v)
    {
      it.Set(static_cast<TPixel>(v * 3));
    }
    return image;
  }

  // The template arguments are the expected type: the file is read by the generic reader, which
  // has to find the type itself, and by ITK's reader, which is told it. Pixels and geometry of
  // both must agree. A failed ASSERT leaves only this function, so the calling test goes on with
  // its next file.
  template <typename TPixel, unsigned int VDimension>
  void expectGenericReadMatchesITK(const std::string& fileName, IOComponent expectedComponent,
                                   Style::Type style = Style::Default, std::size_t expectedDictionaries = 1)
  {
    using ImageType = itk::Image<TPixel, VDimension>;
    auto reader = makeReader(fileName, style);
    const Loaded loaded = getOutput(reader);
    EXPECT_EQ(loaded.dimensions, VDimension);
    EXPECT_EQ(loaded.pixelType, IOPixel::SCALAR);
    EXPECT_EQ(loaded.componentType, expectedComponent);
    // GetOutput gives the common base class. The cast is null when the object built is not of the
    // type the out-parameters name, which the three checks above could not notice.
    auto* image = dynamic_cast<ImageType*>(loaded.image);
    ASSERT_NE(image, nullptr) << "not an image of the reported type";
    t::expectSameImage<TPixel, VDimension>(image, itk::ReadImage<ImageType>(fileName));
    // The reader keeps one dictionary for each file it read, so this number also tells whether one
    // file or a series was loaded.
    EXPECT_EQ(reader->getMetaDictionaryArray().size(), expectedDictionaries);
  }

  // ------------------------------------------------- the ten types in 2D and 3D

  template <typename TPixel>
  struct PixelCase
  {
    using PixelType = TPixel;
    // What the reader must report for TPixel. It is given by hand and not derived from the type,
    // because the same C++ type can come back from another format under another component type.
    IOComponent component;
    // Becomes part of the file name, so it must differ between the cases.
    const char* name;
  };

  // Type and dimension are both in the name, as in "uchar_2.nii" and "uchar_3.nii.gz". Without the
  // dimension the two would share a stem, and ITK's NIfTI reader, which gives the reference here,
  // takes the data of one such file for the other.
  template <typename TPixel, unsigned int VDimension>
  void writeAndReadBack(const PixelCase<TPixel>& pixelCase, const std::string& extension)
  {
    SCOPED_TRACE(std::string(pixelCase.name) + " " + std::to_string(VDimension) + "D " + extension);
    const std::string fileName = std::string(pixelCase.name) + "_" + std::to_string(VDimension) + extension;
    itk::WriteImage(makeImage<TPixel, VDimension>(), fileName);
    expectGenericReadMatchesITK<TPixel, VDimension>(fileName, pixelCase.component);
  }

  // A tuple, since each case is a type of its own and an array could not hold them. The order
  // counts: the MetaImage and NRRD test picks its cases by index.
  const auto pixelCases = std::make_tuple(
    PixelCase<unsigned char>{IOComponent::UCHAR, "uchar"}, PixelCase<char>{IOComponent::CHAR, "char"},
    PixelCase<unsigned short>{IOComponent::USHORT, "ushort"}, PixelCase<short>{IOComponent::SHORT, "short"},
    PixelCase<unsigned int>{IOComponent::UINT, "uint"}, PixelCase<int>{IOComponent::INT, "int"},
    PixelCase<unsigned long>{IOComponent::ULONG, "ulong"}, PixelCase<long>{IOComponent::LONG, "long"},
    PixelCase<float>{IOComponent::FLOAT, "float"}, PixelCase<double>{IOComponent::DOUBLE, "double"});

  // std::apply turns the tuple into a parameter pack, and each fold over the comma operator calls
  // writeAndReadBack once for each case, from left to right: first ten files in 2D, then ten in
  // 3D. The lambda's parameters are const references, so decay_t strips them before PixelType can
  // be named.
  TEST(GenericImageReader, EveryPixelTypeIn2DAnd3DFromNifti)
  {
    // NIfTI stores 64-bit integers as ITK's LONG and ULONG.
    std::apply(
      [](const auto&... c) {
        (writeAndReadBack<typename std::decay_t<decltype(c)>::PixelType, 2>(c, ".nii"), ...);
        (writeAndReadBack<typename std::decay_t<decltype(c)>::PixelType, 3>(c, ".nii.gz"), ...);
      },
      pixelCases);
  }

  TEST(GenericImageReader, EveryPixelTypeUpTo32BitsFromMetaImageAndNrrd)
  {
    // Leaves out the indices 6 and 7, unsigned long and long. In these two formats they come back
    // under component types that the reader refuses, as UnsupportedComponentTypes shows.
    const auto smallCases = std::make_tuple(std::get<0>(pixelCases), std::get<1>(pixelCases),
                                            std::get<2>(pixelCases), std::get<3>(pixelCases),
                                            std::get<4>(pixelCases), std::get<5>(pixelCases),
                                            std::get<8>(pixelCases), std::get<9>(pixelCases));
    std::apply(
      [](const auto&... c) {
        (writeAndReadBack<typename std::decay_t<decltype(c)>::PixelType, 2>(c, ".mha"), ...);
        (writeAndReadBack<typename std::decay_t<decltype(c)>::PixelType, 3>(c, ".nrrd"), ...);
      },
      smallCases);
  }

  // ------------------------------------------------------------------ real files

  TEST(GenericImageReader, RealTwoDimensionalFiles)
  {
    // Three ways to store a slice, one pixel type: PNG, a NRRD header with its data in another
    // file, and MetaImage. The pixel type is a template argument and cannot change within the
    // loop, so the float file follows on its own.
    for (const char* name : {"BrainMidSagittalSlice.png", "BrainProtonDensitySliceBorder20DirectionPlus30.nhdr",
                             "RatLungSlice1.mha"})
    {
      SCOPED_TRACE(name);
      const std::string path = t::data::itkExample(name);
      CRG_REQUIRE_DATA_FILE(path);
      expectGenericReadMatchesITK<unsigned char, 2>(path, IOComponent::UCHAR);
    }
    const std::string floatPath = t::data::itkExample("CorpusCallosumMeanShape.mha");
    CRG_REQUIRE_DATA_FILE(floatPath);
    expectGenericReadMatchesITK<float, 2>(floatPath, IOComponent::FLOAT);
  }

  TEST(GenericImageReader, RealThreeDimensionalFiles)
  {
    const std::string mha = t::data::itkExample("BrainProtonDensity3Slices.mha");
    CRG_REQUIRE_DATA_FILE(mha);
    expectGenericReadMatchesITK<unsigned char, 3>(mha, IOComponent::UCHAR);

    const std::string nifti = t::data::itkExample("KmeansTest_T1UCharRaw.nii.gz");
    CRG_REQUIRE_DATA_FILE(nifti);
    // The stored type counts and not the file name: this file is expected as short although its
    // name speaks of UChar.
    expectGenericReadMatchesITK<short, 3>(nifti, IOComponent::SHORT);

    // A ".dcm" file: the DICOM series of its directory that holds it (one multi-frame file).
    const std::string dicom = t::data::gdcmExample();
    CRG_REQUIRE_DATA_FILE(dicom);
    // The default style and the ".dcm" extension lead to the series path here, yet one dictionary
    // is expected, because the series consists of one file.
    expectGenericReadMatchesITK<unsigned char, 3>(dicom, IOComponent::UCHAR);
    // Reads the file once more, as the helper does not hand its image out. The four frames must
    // become the third axis, giving 512 x 512 x 4 from a single file.
    auto reader = makeReader(dicom);
    const Loaded loaded = getOutput(reader);
    const itk::Size<3> expectedSize = {{512, 512, 4}};
    using VolumeType = itk::Image<unsigned char, 3>;
    // The helper has already tested the type of this file's image with dynamic_cast, so a
    // static_cast does here.
    EXPECT_EQ(static_cast<VolumeType*>(loaded.image)->GetLargestPossibleRegion().GetSize(), expectedSize);
  }

  TEST(GenericImageReader, RealDicomSeries)
  {
    // The names have no extension, so nothing in them says DICOM. The five files are copied into a
    // directory of their own, which bounds the series to these slices.
    const std::vector<std::string> files = {"2062", "2392", "2693", "3023", "3353"};
    for (const auto& f : files)
    {
      const std::string path = t::data::pydicom("dicomdirtests/98892001/CT5N/" + f);
      CRG_REQUIRE_DATA_FILE(path);
      t::copyFile(path, "ct5n/" + f);
    }
    // A file without DICOM extension is one file, unless the style asks for the series.
    auto single = makeReader("ct5n/2693");
    Loaded loaded = getOutput(single);
    EXPECT_EQ(loaded.dimensions, 3u);
    // The size needs no pixel type, so the cast goes to the base class of 3D images. A single
    // slice still gives a 3D image, with extent 1 along the third axis.
    EXPECT_EQ(static_cast<itk::ImageBase<3>*>(loaded.image)->GetLargestPossibleRegion().GetSize(2), 1u);

    // The same file as before; only the style differs. It stands in the middle of the list, so the
    // series must come from the directory and not from the named file onwards.
    auto series = makeReader("ct5n/2693", Style::Dicom);
    loaded = getOutput(series);
    // ITK's DICOM IO reports the CT values (after rescale slope and intercept) as int.
    ASSERT_EQ(loaded.componentType, IOComponent::INT);
    auto* image = dynamic_cast<itk::Image<int, 3>*>(loaded.image);
    ASSERT_NE(image, nullptr);
    const itk::Size<3> expectedSize = {{16, 16, 5}};
    EXPECT_EQ(image->GetLargestPossibleRegion().GetSize(), expectedSize);
    // One dictionary for each slice file, in contrast to the multi-frame file above, which gives
    // one for its four slices.
    EXPECT_EQ(series->getMetaDictionaryArray().size(), 5u);
    EXPECT_NEAR(image->GetSpacing()[2], 2.5, 1e-4);
  }

  TEST(GenericImageReader, WrittenDicomSeriesWithDicomExtension)
  {
    auto volume = t::makeVolume(7, 6, 4, -300);
    t::writeDicomSeries(volume, "mr", {"a1.dcm", "a2.dcm", "a3.dcm", "a4.dcm"}, "1.2.826.0.1.3680043.2.1125.77.40");
    // The third of four files is named and the style is left at its default: the extension alone
    // makes the reader load the series. The volume must come back complete and in the slice order
    // in which it was written.
    auto reader = makeReader("mr/a3.dcm");
    const Loaded loaded = getOutput(reader);
    EXPECT_EQ(loaded.dimensions, 3u);
    ASSERT_EQ(loaded.componentType, IOComponent::SHORT);
    t::expectSameImage<short, 3>(dynamic_cast<itk::Image<short, 3>*>(loaded.image), volume);
    EXPECT_EQ(reader->getMetaDictionaryArray().size(), 4u);
  }

  TEST(GenericImageReader, NumberedTwoDimensionalFilesFormAVolume)
  {
    auto volume = makeImage<unsigned char, 3>();
    // Adds 0, 40 and 80 to the three slices, so that no two are alike and a wrong order shows: the
    // first ramp value 3 becomes 3, 43 and 83. The pixel holding 255 wraps in the cast, to 39 and
    // 79, which leaves the slices different.
    for (unsigned int k = 0; k < 3; ++k)
    {
      auto slice = makeImage<unsigned char, 2>();
      for (itk::ImageRegionIterator<itk::Image<unsigned char, 2>> it(slice, slice->GetLargestPossibleRegion());
           !it.IsAtEnd(); ++it)
      {
        it.Set(static_cast<unsigned char>(it.Get() + 40 * k));
      }
      // The files are numbered from 1, the index at which the reader starts to fill in the
      // pattern.
      itk::WriteImage(slice, "n" + std::to_string(k + 1) + ".png");
    }
    // With an upper limit of 3 the pattern stands for n1.png, n2.png and n3.png. The result is a
    // volume although each file is 2D.
    auto reader = makeReader("n%d.png", Style::Numeric, 3);
    const Loaded loaded = getOutput(reader);
    EXPECT_EQ(loaded.dimensions, 3u);
    EXPECT_EQ(loaded.componentType, IOComponent::UCHAR);
    // ITK's series reader gets the three names spelled out, so the comparison covers the reader's
    // expansion of the pattern and the order of the slices, and the geometry that stacking them
    // gives.
    auto seriesReader = itk::ImageSeriesReader<itk::Image<unsigned char, 3>>::New();
    seriesReader->SetFileNames({"n1.png", "n2.png", "n3.png"});
    seriesReader->Update();
    t::expectSameImage<unsigned char, 3>(dynamic_cast<itk::Image<unsigned char, 3>*>(loaded.image),
                                         seriesReader->GetOutput());
    EXPECT_EQ(reader->getMetaDictionaryArray().size(), 3u);
  }

  // ---------------------------------------------------------------------- errors

  TEST(GenericImageReader, UnsupportedDimensions)
  {
    // One dimension too few and one too many, around the supported 2 and 3. Both have a supported
    // pixel and component type, so only the dimension can be the reason for the refusal.
    itk::WriteImage(makeImage<short, 1>(), "line.mha");
    itk::WriteImage(makeImage<float, 4>(), "volumes.mha");
    auto rgb4 = itk::Image<itk::RGBPixel<unsigned char>, 4>::New();
    rgb4->SetRegions(itk::Size<4>{{2, 2, 2, 2}});
    // The argument true fills the buffer with zeros, so the file gets defined content.
    rgb4->Allocate(true);
    itk::WriteImage(rgb4, "rgb4.nrrd");

    struct Case
    {
      std::string fileName;
      std::string typeText;
    };
    std::vector<Case> cases = {
      {"line.mha", "PixelType: scalar; ComponentType: short; Number of dimension: 1"},
      {"volumes.mha", "PixelType: scalar; ComponentType: float; Number of dimension: 4"},
      // The dimension is checked before the pixel type.
      {"rgb4.nrrd", "PixelType: rgb; ComponentType: unsigned_char; Number of dimension: 4"},
    };
    // The five-dimensional example is added only where the data is installed; the cases written
    // above run in either case.
    if (t::fileExists(t::data::niftiExample()))
    {
      cases.push_back({t::data::niftiExample(), "PixelType: scalar; ComponentType: float; Number of dimension: 5"});
    }
    for (const auto& c : cases)
    {
      SCOPED_TRACE(c.fileName);
      // A new reader for each file, so that no earlier load plays a part.
      auto reader = makeReader(c.fileName);
      EXPECT_EQ(errorOf(reader),
                expectedDescription(reader, "The file uses a number of dimensions that is not supported in this "
                                            "application. " +
                                              c.typeText));
    }
  }

  TEST(GenericImageReader, UnsupportedPixelTypes)
  {
    struct Case
    {
      std::string fileName;
      std::string typeText;
    };
    auto rgb = itk::Image<itk::RGBPixel<unsigned char>, 2>::New();
    rgb->SetRegions(itk::Size<2>{{3, 2}});
    rgb->Allocate(true);
    // Two dimensions and unsigned char are both supported, which leaves the pixel type as the
    // reason. The message gives the number of channels too, since RGB with a single channel is
    // accepted, as RGBWithOneComponentLoadsAsScalar shows.
    itk::WriteImage(rgb, "rgb.png");
    std::vector<Case> cases = {
      {"rgb.png", "PixelType: rgb; ComponentType: unsigned_char; Number of pixel channels: 3; Number of image "
                  "dimensions: 2"},
    };
    const std::string realRgb = t::data::itkExample("VisibleWomanHeadSlice.png");
    if (t::fileExists(realRgb))
    {
      cases.push_back({realRgb, "PixelType: rgb; ComponentType: unsigned_char; Number of pixel channels: 3; "
                                "Number of image dimensions: 2"});
    }
    const std::string complex = t::data::itkExample("itkBrainSliceComplex.mha");
    if (t::fileExists(complex))
    {
      // Whatever its name says, the file is reported as a vector of two floats and not as complex,
      // and the message repeats what was reported.
      cases.push_back({complex, "PixelType: vector; ComponentType: float; Number of pixel channels: 2; Number of "
                                "image dimensions: 2"});
    }
    for (const auto& c : cases)
    {
      SCOPED_TRACE(c.fileName);
      auto reader = makeReader(c.fileName);
      EXPECT_EQ(errorOf(reader),
                expectedDescription(reader, "The file uses a pixel type that is not supported in this application. " +
                                              c.typeText));
    }
  }

  TEST(GenericImageReader, UnsupportedComponentTypes)
  {
    // MetaImage and NRRD store 64-bit integers as ITK's LONGLONG and ULONGLONG.
    itk::WriteImage(makeImage<long, 3>(), "long.mha");
    // Dimension and pixel type are supported in both files, so the check of the component type is
    // the one that refuses. The same C++ types are read without complaint from NIfTI, where they
    // come back as LONG and ULONG.
    itk::WriteImage(makeImage<unsigned long, 2>(), "ulong.nrrd");
    const std::pair<std::string, std::string> cases[] = {
      {"long.mha", "PixelType: scalar; ComponentType: long_long; Number of dimension: 3"},
      {"ulong.nrrd", "PixelType: scalar; ComponentType: unsigned_long_long; Number of dimension: 2"},
    };
    for (const auto& [fileName, typeText] : cases)
    {
      SCOPED_TRACE(fileName);
      auto reader = makeReader(fileName);
      EXPECT_EQ(errorOf(reader), expectedDescription(reader, "The file uses a pixel component type that is not "
                                                             "supported in this application. " +
                                                               typeText));
    }
  }

  TEST(GenericImageReader, NoImageIOForTheProbeName)
  {
    // The file name follows the colon without a space, and the comparison is exact.
    const std::string prefix =
      "No ImageIO found for given file. Please check if the file exists and has a supported format. File:";
    {
      auto reader = makeReader("missing.nii");
      EXPECT_EQ(errorOf(reader), expectedDescription(reader, prefix + "missing.nii"));
    }
    {
      // The stream is a temporary that closes at the end of the statement, so the text is on disk
      // before the reader looks at it. This file exists, but no image IO accepts it; the message
      // is the same as for a missing file.
      std::ofstream("notes.txt") << "not an image";
      auto reader = makeReader("notes.txt");
      EXPECT_EQ(errorOf(reader), expectedDescription(reader, prefix + "notes.txt"));
    }
    {
      // A numbered series is probed with the file for index 1.
      itk::WriteImage(makeImage<unsigned char, 2>(), "p2.png");
      // p2.png is there and lies within the limit, yet the probe asks for p1.png. The message
      // names that file and not the pattern, so the user sees which one was looked for.
      auto reader = makeReader("p%d.png", Style::Numeric, 2);
      EXPECT_EQ(errorOf(reader), expectedDescription(reader, prefix + "p1.png"));
    }
  }

  TEST(GenericImageReader, NumericPatternWithOtherDirectivesIsRefused)
  {
    // A foreign directive, one after a valid %d, no directive at all, and one before a valid %d.
    // Formatting an index printf-style with %s or %n would take the number for a pointer, so the
    // pattern has to be refused before it is used.
    for (const char* pattern : {"p%s.png", "p%d%n.png", "p.png", "p%x%d.png"})
    {
      SCOPED_TRACE(pattern);
      auto reader = makeReader(pattern, Style::Numeric, 2);
      const std::string error = errorOf(reader);
      // rfind with start position 0 can match only at the very beginning, so this tests for a
      // prefix. What follows is left open, except that the pattern must appear in it.
      EXPECT_EQ(error.rfind(expectedDescription(reader, "Image reader is not correctly configured. Invalid numeric "
                                                        "series pattern"),
                            0),
                0u)
        << error;
      EXPECT_NE(error.find(std::string("Pattern: ") + pattern), std::string::npos) << error;
    }
  }

  TEST(GenericImageReader, EveryRefusalIsWrittenToTheLogbook)
  {
    auto reader = makeReader("missing.nii");
    // The description contains the reader's address and file name. Searching the log for the whole
    // of it ties the entry to this refusal and not just to some critical message.
    const std::string description = errorOf(reader);
    const std::string log = t::flushedLogbookText();
    EXPECT_NE(log.find("priorityLevel='CRITICAL'"), std::string::npos) << log;
    EXPECT_NE(log.find("Throw exception: "), std::string::npos) << log;
    EXPECT_NE(log.find(description), std::string::npos) << log;
  }

  // ------------------------------------------------- RGB pixels of one component

  class OneComponentRGBImageIO : public itk::MetaImageIO
  {
  public:
    using Self = OneComponentRGBImageIO;
    using Superclass = itk::MetaImageIO;
    using Pointer = itk::SmartPointer<Self>;
    itkNewMacro(Self);
    itkTypeMacro(OneComponentRGBImageIO, itk::MetaImageIO);

    // The factory stays registered for the rest of the process and is asked first, so the name
    // test keeps this class from claiming the MetaImage files that other tests read. For names
    // that pass, the base class still has to recognise the content.
    bool CanReadFile(const char* name) override
    {
      return std::string(name).find("rgbone") != std::string::npos && Superclass::CanReadFile(name);
    }

    void ReadImageInformation() override
    {
      // The base class must read the header first, since it sets the pixel type itself and would
      // otherwise undo the change below. The number of components stays at the one the file has,
      // which gives the combination under test: RGB with one component.
      Superclass::ReadImageInformation();
      SetPixelType(itk::CommonEnums::IOPixel::RGB);
    }
  };

  class OneComponentRGBImageIOFactory : public itk::ObjectFactoryBase
  {
  public:
    using Self = OneComponentRGBImageIOFactory;
    using Superclass = itk::ObjectFactoryBase;
    using Pointer = itk::SmartPointer<Self>;
    // Creates the object without asking the registered factories, as is usual for a factory
    // itself.
    itkFactorylessNewMacro(Self);
    itkTypeMacro(OneComponentRGBImageIOFactory, itk::ObjectFactoryBase);

    const char* GetITKSourceVersion() const override
    {
      // ITK compares this with its own version when a factory is registered, so it has to be the
      // version of the headers this test is built with.
      return ITK_SOURCE_VERSION;
    }
    const char* GetDescription() const override
    {
      return "RGB image IO that reports one component per pixel";
    }

  protected:
    OneComponentRGBImageIOFactory()
    {
      // "itkImageIOBase" is the name under which ITK's image IO factory asks all registered
      // factories for candidates; under another name the class would not be found. The argument
      // true switches the override on.
      this->RegisterOverride("itkImageIOBase", "OneComponentRGBImageIO", "one-component RGB", true,
                             itk::CreateObjectFunction<OneComponentRGBImageIO>::New());
    }
  };

  TEST(GenericImageReader, RGBWithOneComponentLoadsAsScalar)
  {
    // In front, because ITK's own MetaImage IO also accepts the file and the first candidate that
    // accepts it is taken.
    itk::ObjectFactoryBase::RegisterFactory(OneComponentRGBImageIOFactory::New(),
                                            itk::ObjectFactoryEnums::InsertionPosition::INSERT_AT_FRONT);
    auto written = makeImage<unsigned char, 2>();
    itk::WriteImage(written, "rgbone.mha");
    // Makes sure that the special class is chosen. With the ordinary MetaImage IO the file would
    // be plain scalar, and the checks below would pass without testing anything.
    auto probe = itk::ImageIOFactory::CreateImageIO("rgbone.mha", itk::ImageIOFactory::ReadMode);
    ASSERT_STREQ(probe->GetNameOfClass(), "OneComponentRGBImageIO");

    auto reader = makeReader("rgbone.mha");
    const Loaded loaded = getOutput(reader);
    // Reported as scalar although the image IO says RGB: with one component for each pixel the
    // data is the same.
    EXPECT_EQ(loaded.pixelType, IOPixel::SCALAR);
    EXPECT_EQ(loaded.componentType, IOComponent::UCHAR);
    t::expectSameImage<unsigned char, 2>(dynamic_cast<itk::Image<unsigned char, 2>*>(loaded.image), written);
  }

  // --------------------------------------------------------------------- caching

  TEST(GenericImageReader, ClassNameAndCopy)
  {
    auto reader = Reader::New();
    EXPECT_STREQ(reader->GetNameOfClass(), "GenericImageReader");
    // CreateAnother returns the base type, so the cast shows that it makes a reader of the same
    // class, and the pointer comparison that it is a new object.
    itk::LightObject::Pointer another = reader->CreateAnother();
    EXPECT_NE(dynamic_cast<Reader*>(another.GetPointer()), nullptr);
    EXPECT_NE(another.GetPointer(), reader.GetPointer());
    EXPECT_EQ(reader->getUpperSeriesLimit(), 255u);
    EXPECT_EQ(reader->getSeriesReadStyle(), Style::Default);
    EXPECT_EQ(reader->getFileName(), "");
  }

  TEST(GenericImageReader, UnchangedSettingsKeepTheImage)
  {
    itk::WriteImage(makeImage<short, 2>(), "img.nrrd");
    auto reader = makeReader("img.nrrd");
    const Loaded first = getOutput(reader);
    // Sets the three values again to what they are. A setter that marked the reader as changed in
    // spite of this would cause a second read and so a new image.
    reader->setFileName("img.nrrd");
    reader->setSeriesReadStyle(Style::Default);
    reader->setUpperSeriesLimit(255);
    // The out-parameters report the loaded values also when nothing is loaded.
    const Loaded second = getOutput(reader);
    // Comparing addresses is enough: the reader still holds the first image, so a newly read one
    // could not lie at the same place.
    EXPECT_EQ(second.image, first.image);
    EXPECT_EQ(second.dimensions, 2u);
    EXPECT_EQ(second.pixelType, IOPixel::SCALAR);
    EXPECT_EQ(second.componentType, IOComponent::SHORT);
  }

  TEST(GenericImageReader, ChangedSettingsAndLoadReadAgain)
  {
    itk::WriteImage(makeImage<short, 2>(), "img.nrrd");
    // Each entry alone must cause a new read. The upper limit counts even though a single file
    // does not need it, "./img.nrrd" counts as another name although it is the same file, and
    // load() reads again with no setting changed.
    const std::function<void(Reader*)> changes[] = {
      [](Reader* r) { r->setUpperSeriesLimit(12); },
      [](Reader* r) { r->setSeriesReadStyle(Style::None); },
      [](Reader* r) { r->setFileName("./img.nrrd"); },
      [](Reader* r) { r->load(); },
    };
    for (const auto& change : changes)
    {
      auto reader = makeReader("img.nrrd");
      // A smart pointer and not the raw one, since the reader may let go of its first image when
      // it reads again. Without it the second image could be given the same address, which would
      // spoil the pointer comparison, and the content comparison would use freed memory.
      itk::DataObject::Pointer first = getOutput(reader).image;
      change(reader);
      itk::DataObject::Pointer second = getOutput(reader).image;
      EXPECT_NE(second.GetPointer(), first.GetPointer());
      t::expectSameImage<short, 2>(dynamic_cast<itk::Image<short, 2>*>(second.GetPointer()),
                                   dynamic_cast<itk::Image<short, 2>*>(first.GetPointer()));
    }
  }

  TEST(GenericImageReader, FailedLoadIsRetriedAndReportsNothing)
  {
    auto reader = makeReader("later.nrrd");
    Loaded untouched;
    // 77 is a value no image here has. If it is still there after the exception, the reader did
    // not touch the out-parameters; the unknown pixel type serves the same end.
    untouched.dimensions = 77;
    EXPECT_THROW(reader->GetOutput(untouched.dimensions, untouched.pixelType, untouched.componentType),
                 crg::core::ExceptionObject);
    EXPECT_EQ(untouched.dimensions, 77u);
    EXPECT_EQ(untouched.pixelType, IOPixel::UNKNOWNPIXELTYPE);
    EXPECT_TRUE(reader->getMetaDictionaryArray().empty());

    // Now the file appears, and no setting is changed. The next call must try again by itself, so
    // a failed load may not count as done.
    itk::WriteImage(makeImage<float, 3>(), "later.nrrd");
    const Loaded loaded = getOutput(reader);
    EXPECT_EQ(loaded.dimensions, 3u);
    EXPECT_EQ(loaded.componentType, IOComponent::FLOAT);
    EXPECT_EQ(reader->getMetaDictionaryArray().size(), 1u);
  }

  TEST(GenericImageReader, FailedPixelReadKeepsDictionariesOfLastLoad)
  {
    itk::WriteImage(makeImage<short, 2>(), "img.nrrd");
    auto reader = makeReader("img.nrrd");
    getOutput(reader);
    ASSERT_EQ(reader->getMetaDictionaryArray().size(), 1u);
    {
      // A header that promises more data than the file holds.
      std::ofstream broken("broken.nrrd");
      // The header is well formed, so probing finds a supported type: 2D, short. It promises 100 *
      // 100 * 2 = 20000 bytes and none follow, so the failure comes only when the pixels are read.
      // The surrounding block closes the stream before that.
      broken << "NRRD0004\ntype: short\ndimension: 2\nsizes: 100 100\nencoding: raw\n\n";
    }
    reader->setFileName("broken.nrrd");
    Loaded loaded;
    EXPECT_THROW(reader->GetOutput(loaded.dimensions, loaded.pixelType, loaded.componentType),
                 itk::ExceptionObject);
    // The one dictionary is that of img.nrrd: the list is replaced only after the pixels have been
    // read. Going back to the first name then loads as usual.
    EXPECT_EQ(reader->getMetaDictionaryArray().size(), 1u);
    reader->setFileName("img.nrrd");
    EXPECT_NE(getOutput(reader).image, nullptr);
  }

  // Scaled NIfTI files that nibabel writes give scl_slope·stored + scl_inter,
  // as floats, with the values nibabel's get_fdata() gives.
  TEST(GenericImageReader, ScaledNiftiFilesGiveNibabelsValues)
  {
    const auto files = vrex::testing::WriteScaledNiftiWithNibabel(std::filesystem::current_path().string());
    // A fixed count, so that the loop cannot pass by running over too few files.
    ASSERT_EQ(files.size(), 12u);
    for (const auto& file : files)
    {
      SCOPED_TRACE(file.storedType + " " + file.form);
      const vrex::testing::NibabelImage reference = vrex::testing::ReadWithNibabel(file.path);
      ASSERT_TRUE(reference.read);
      auto reader = makeReader(file.path);
      const Loaded loaded = getOutput(reader);
      ASSERT_EQ(loaded.dimensions, 3u);
      // The result is float whatever integer type the file stores, since the scaled values are in
      // general not whole.
      ASSERT_EQ(loaded.componentType, IOComponent::FLOAT);
      auto* image = dynamic_cast<itk::Image<float, 3>*>(loaded.image);
      ASSERT_NE(image, nullptr);
      ASSERT_EQ(image->GetLargestPossibleRegion().GetNumberOfPixels(), reference.values.size());
      // Counts the deviating voxels, so a wrong file gives one failure and not one for each voxel.
      std::size_t differing = 0;
      const float* values = image->GetBufferPointer();
      // The tolerance is relative above 1 and absolute below: 0.02 for a value of 2000, 0.00001
      // for a value of 0.5. Writing it as "not within" makes a NaN count as a deviation, because
      // comparisons with NaN are false.
      for (std::size_t i = 0; i < reference.values.size(); ++i)
        differing += !(std::abs(values[i] - reference.values[i]) <= 1e-5 * std::max(1.0, std::abs(reference.values[i])));
      EXPECT_EQ(differing, 0u);
    }
  }
} // namespace

namespace
{
  // "x.nii" and "x.nii.gz" in one folder hold different images (values,
  // sizes, spacing): each reads as written (ITK's NIfTI reader takes the data
  // of one for the other).
  TEST(GenericImageReader, NiftiFilesOfOneStemGiveTheirOwnImages)
  {
    using ImageType = itk::Image<short, 3>;
    const ImageType::Pointer plain = makeImage<short, 3>();
    const ImageType::Pointer compressed = ImageType::New();
    // 42 voxels against the 60 of the other image, and a different size along two axes, so data
    // taken from the wrong file cannot match.
    compressed->SetRegions(itk::Size<3>{ { 7, 2, 3 } });
    compressed->SetSpacing(itk::Vector<double, 3>(1.25));
    compressed->Allocate();
    short value = -40;
    for (itk::ImageRegionIterator<ImageType> it(compressed, compressed->GetLargestPossibleRegion()); !it.IsAtEnd();
         ++it)
    {
      // Starts at -31 and rises by 9 to 338 at the last of the 42 voxels, which is well within
      // short.
      it.Set(value += 9);
    }
    // Both files are written before either is read, so that each read finds the other file next to
    // it.
    itk::WriteImage(plain, "stem.nii");
    itk::WriteImage(compressed, "stem.nii.gz");
    const std::pair<const char*, ImageType::Pointer> cases[] = { { "stem.nii", plain },
                                                                 { "stem.nii.gz", compressed } };
    for (const auto& c : cases)
    {
      SCOPED_TRACE(c.first);
      auto reader = makeReader(c.first);
      const Loaded loaded = getOutput(reader);
      ASSERT_EQ(loaded.componentType, IOComponent::SHORT);
      // The reference is the image in memory and not itk::ReadImage as elsewhere, since ITK's
      // reader is the one that confuses the two files.
      t::expectSameImage<short, 3>(dynamic_cast<ImageType*>(loaded.image), c.second.GetPointer());
    }
  }

  // A sound compressed file of values that do not compress is read once:
  // the bytes this process reads stay well short of twice the file.
  TEST(GenericImageReader, CompressedFilesAreReadOnce)
  {
    using ImageType = itk::Image<short, 3>;
    const ImageType::Pointer image = crg::testing::incompressibleImage();
    for (const char* name : { "random.nii.gz", "random.nrrd", "random.mha", "random.gipl.gz" })
    {
      SCOPED_TRACE(name);
      // The last argument asks for compression. As the values do not compress, the file stays
      // large, and the few bytes read for probing headers hardly count beside it.
      itk::WriteImage(image, name, true);
      const std::uint64_t fileBytes = std::filesystem::file_size(name);
      // Taken right before the reader is made, so the writing and the size query are not counted.
      const std::uint64_t before = crg::testing::bytesReadByThisProcess();
      auto reader = makeReader(name);
      const Loaded loaded = getOutput(reader);
      const std::uint64_t read = crg::testing::bytesReadByThisProcess() - before;
      // One and a half times the file leaves room for probing on top of one full read. A second
      // pass over the data would bring the total to about twice the file size: for a file of
      // 1000000 bytes the limit is 1500000.
      EXPECT_LT(read, fileBytes * 3 / 2) << "the file holds " << fileBytes << " bytes";
      t::expectSameImage<short, 3>(dynamic_cast<ImageType*>(loaded.image), image.GetPointer());
    }
  }

  // NaN and infinities in a float NIfTI stay as stored, as nibabel reads
  // them.
  TEST(GenericImageReader, NonFiniteNiftiValuesStayAsStored)
  {
    using ImageType = itk::Image<float, 3>;
    const ImageType::Pointer image = makeImage<float, 3>();
    float* values = image->GetBufferPointer();
    // Indices 3 to 5, as the first two pixels hold the extremes of float. The rest keeps the ramp,
    // so ordinary values are checked alongside.
    values[3] = std::numeric_limits<float>::quiet_NaN();
    values[4] = std::numeric_limits<float>::infinity();
    values[5] = -std::numeric_limits<float>::infinity();
    // The stems differ on purpose, so that neither file can be taken for the other.
    for (const char* name : { "nonfinite.nii", "nonfinite_gz.nii.gz" })
    {
      SCOPED_TRACE(name);
      itk::WriteImage(image, name);
      const vrex::testing::NibabelImage reference = vrex::testing::ReadWithNibabel(name);
      ASSERT_TRUE(reference.read);
      auto reader = makeReader(name);
      auto* loaded = dynamic_cast<ImageType*>(getOutput(reader).image);
      ASSERT_NE(loaded, nullptr);
      ASSERT_EQ(loaded->GetLargestPossibleRegion().GetNumberOfPixels(), reference.values.size());
      const float* read = loaded->GetBufferPointer();
      EXPECT_TRUE(std::isnan(read[3]));
      EXPECT_EQ(read[4], std::numeric_limits<float>::infinity());
      EXPECT_EQ(read[5], -std::numeric_limits<float>::infinity());
      std::size_t differing = 0;
      for (std::size_t i = 0; i < reference.values.size(); ++i)
      {
        const double expected = reference.values[i];
        // NaN is unequal to itself, so it gets a test of its own. The other values are compared
        // exactly, which works because each float converts to double without loss.
        differing += std::isnan(expected) ? !std::isnan(read[i]) : static_cast<double>(read[i]) != expected;
      }
      EXPECT_EQ(differing, 0u);
    }
  }
} // namespace

namespace
{
  // 32-bit integer TIFF files (PIL's signed, tifffile's unsigned), which ITK
  // 5.2's TIFF reader gives as zeros: their values as tifffile reads them.
  TEST(GenericImageReader, ThirtyTwoBitIntegerTiffGivesTifffilesValues)
  {
    // Pairs each file with the one component type it must be reported as; signed and unsigned must
    // not be mixed up.
    const struct
    {
      const char* name;
      IOComponent type;
    } files[] = {{"tiff_int32_10x7_pil_loads_all_zeros.tif", IOComponent::INT},
                 {"tiff_uint32_10x7_tifffile_loads_all_zeros.tif", IOComponent::UINT}};
    for (const auto& file : files)
    {
      SCOPED_TRACE(file.name);
      const std::string path = std::string(CRG_TEST_DATA_DIR) + "/raster/" + file.name;
      // The script prints the values separated by blanks. int64 holds both 32-bit ranges, and
      // ravel goes through the rows in turn, which is the order of an ITK buffer with x running
      // fastest.
      const vrex::testing::ProgramRun tifffile = vrex::testing::RunPython(
        "import sys, tifffile\nprint(*tifffile.imread(sys.argv[1]).astype('int64').ravel())", {path});
      ASSERT_EQ(tifffile.exitCode, 0) << tifffile.err;
      std::istringstream words(tifffile.out);
      const std::vector<long long> reference{std::istream_iterator<long long>(words), std::istream_iterator<long long>()};
      auto reader = makeReader(path);
      const Loaded loaded = getOutput(reader);
      ASSERT_EQ(loaded.dimensions, 2u);
      ASSERT_EQ(loaded.componentType, file.type);
      std::vector<long long> values;
      // The buffer can only be read through the image's real pixel type, so each type has its
      // branch. Both widen to long long, which holds every int and unsigned int, so that one
      // comparison serves for both.
      if (file.type == IOComponent::INT)
      {
        auto* image = dynamic_cast<itk::Image<int, 2>*>(loaded.image);
        ASSERT_NE(image, nullptr);
        values.assign(image->GetBufferPointer(),
                      image->GetBufferPointer() + image->GetLargestPossibleRegion().GetNumberOfPixels());
      }
      else
      {
        auto* image = dynamic_cast<itk::Image<unsigned int, 2>*>(loaded.image);
        ASSERT_NE(image, nullptr);
        values.assign(image->GetBufferPointer(),
                      image->GetBufferPointer() + image->GetLargestPossibleRegion().GetNumberOfPixels());
      }
      // 10 * 7 pixels. Without this check an empty output of the script would make the reference
      // worthless.
      ASSERT_EQ(reference.size(), 70u);
      EXPECT_EQ(values, reference);
    }
  }
} // namespace
