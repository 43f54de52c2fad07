#ifndef CRG_IO_TEST_SUPPORT_H
#define CRG_IO_TEST_SUPPORT_H

#include "crgExceptionObject.h"

#include "itkImage.h"
#include "itkImageRegionConstIterator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace crg::io::testing
{
  /** Image files shipped by Debian packages (read-only). */
  namespace data
  {
    /** Debian package insighttoolkit5-examples: ITK's example images. */
    std::string itkExample(const std::string& name);
    /** Debian package python3-pydicom: DICOM test files. */
    std::string pydicom(const std::string& relativePath);
    /** Debian package libgdcm3.0: a multi-frame X-ray angiography DICOM file (512x512x4, JPEG lossless). */
    std::string gdcmExample();
    /** Debian package libnifti2-2: a 5D NIfTI file (23x17x11x7x3, float). */
    std::string niftiExample();
  } // namespace data

  bool fileExists(const std::string& path);

  /** Skips the calling test when a file of a Debian package is not installed. */
#define CRG_REQUIRE_DATA_FILE(path)                                                                         \
  if (!::crg::io::testing::fileExists(path))                                                                \
  {                                                                                                         \
    GTEST_SKIP() << "test data not installed: " << (path);                                                  \
  }

  /** Expects equal size, index, spacing, origin, direction and pixel values. */
  template <typename TPixel, unsigned int VDimension>
  void expectSameImage(const itk::Image<TPixel, VDimension>* actual, const itk::Image<TPixel, VDimension>* expected)
  {
    ASSERT_NE(actual, nullptr);
    ASSERT_NE(expected, nullptr);
    const auto region = actual->GetLargestPossibleRegion();
    ASSERT_EQ(region.GetSize(), expected->GetLargestPossibleRegion().GetSize());
    EXPECT_EQ(region.GetIndex(), expected->GetLargestPossibleRegion().GetIndex());
    for (unsigned int d = 0; d < VDimension; ++d)
    {
      EXPECT_DOUBLE_EQ(actual->GetSpacing()[d], expected->GetSpacing()[d]) << "spacing axis " << d;
      EXPECT_DOUBLE_EQ(actual->GetOrigin()[d], expected->GetOrigin()[d]) << "origin axis " << d;
      for (unsigned int e = 0; e < VDimension; ++e)
      {
        EXPECT_DOUBLE_EQ(actual->GetDirection()[d][e], expected->GetDirection()[d][e])
          << "direction " << d << "," << e;
      }
    }
    itk::ImageRegionConstIterator<itk::Image<TPixel, VDimension>> a(actual, region);
    itk::ImageRegionConstIterator<itk::Image<TPixel, VDimension>> b(expected,
                                                                    expected->GetLargestPossibleRegion());
    std::size_t differing = 0;
    for (; !a.IsAtEnd(); ++a, ++b)
    {
      if (!(a.Get() == b.Get()))
      {
        ++differing;
      }
    }
    EXPECT_EQ(differing, 0u) << "pixels differ";
  }

  /** What a framework exception reported. */
  struct RaisedError
  {
    std::string description;
    std::string file;
    std::string location;
  };

  /** Runs the call and returns what the framework exception it throws
   * reports; fails the test when it throws nothing or another exception. */
  template <typename TCall>
  RaisedError frameworkErrorOf(TCall&& call)
  {
    try
    {
      call();
    }
    catch (const crg::core::ExceptionObject& e)
    {
      return {e.GetDescription(), e.GetFile(), e.GetLocation()};
    }
    catch (const itk::ExceptionObject& e)
    {
      ADD_FAILURE() << "ITK exception instead of a framework exception: " << e.GetDescription();
      return {};
    }
    ADD_FAILURE() << "no exception";
    return {};
  }

  /** Reads the framework logbook file of the working directory after writing
   * every queued entry. */
  std::string flushedLogbookText();

  /** Writes a DICOM series with GDCM: one single-frame file per slice of the
   * volume, named directory/<fileNames[k]>, all carrying the given series
   * instance UID (and one study), with image positions from the volume's
   * geometry. */
  void writeDicomSeries(const itk::Image<short, 3>* volume, const std::string& directory,
                        const std::vector<std::string>& fileNames, const std::string& seriesInstanceUID);

  /** A small 3D short volume with recognisable values: value = base + linear index. */
  itk::Image<short, 3>::Pointer makeVolume(unsigned int sx, unsigned int sy, unsigned int sz, short base);

  /** Copies a file; fails the test when that is impossible. */
  void copyFile(const std::string& from, const std::string& to);
} // namespace crg::io::testing

#endif
