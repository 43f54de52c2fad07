#ifndef CRG_REGISTRATION_FILE_TEST_SUPPORT_H
#define CRG_REGISTRATION_FILE_TEST_SUPPORT_H

// Shared by the registration-file tests: fixture access, the analytic
// displacement fields that the field fixtures name, and request building.

#include "crgRegistrationKernelLoadRequest.h"
#include "crgSDElement.h"
#include "crgSDXMLStrReader.h"
#include "crgTestHelpers.h"
#include "crgTestSupport.h"

#include "itkImage.h"
#include "itkImageFileWriter.h"
#include "itkImageRegionIteratorWithIndex.h"
#include "itkVector.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace crg::io::testing
{
  using ::crg::testing::thrownDescription;
  using ::crg::testing::writeTextFile;

  /** A fixture of test/data (relative path). */
  inline std::string fixturePath(const std::string& relativePath)
  {
    return std::string(CRG_TEST_DATA_DIR) + "/" + relativePath;
  }

  /** Copies a fixture into the directory (created if needed) and returns the
   * copy's path. */
  inline std::string copyFixture(const std::string& relativePath, const std::string& directory)
  {
    std::filesystem::create_directories(directory);
    const std::filesystem::path target =
      std::filesystem::path(directory) / std::filesystem::path(relativePath).filename();
    std::filesystem::copy_file(fixturePath(relativePath), target, std::filesystem::copy_options::overwrite_existing);
    return target.string();
  }

  template <unsigned int VDimension>
  using Point = itk::Point<double, VDimension>;

  /** The analytic mappings behind the field fixtures: the direct field maps
   * x to (1.1 x0 + 1, x1 - 2[, 1.25 x2]), the inverse field maps back. Both
   * are linear, so linear interpolation of their sampled fields is exact. */
  template <unsigned int VDimension>
  Point<VDimension> directFieldMapping(const Point<VDimension>& x)
  {
    Point<VDimension> y;
    y[0] = 1.1 * x[0] + 1.0;
    y[1] = x[1] - 2.0;
    if constexpr (VDimension == 3)
    {
      y[2] = 1.25 * x[2];
    }
    return y;
  }

  template <unsigned int VDimension>
  Point<VDimension> inverseFieldMapping(const Point<VDimension>& y)
  {
    Point<VDimension> x;
    x[0] = (y[0] - 1.0) / 1.1;
    x[1] = y[1] + 2.0;
    if constexpr (VDimension == 3)
    {
      x[2] = y[2] / 1.25;
    }
    return x;
  }

  template <unsigned int VDimension>
  using FieldImage = itk::Image<itk::Vector<double, VDimension>, VDimension>;

  /** The field grid of the fixtures: origin (-4, -3[, -2]), spacing (2, 1.5[, 1]),
   * 8 x 8 [x 6] grid points; it covers [-4, 10] x [-3, 7.5] [x [-2, 3]]. */
  template <unsigned int VDimension>
  typename FieldImage<VDimension>::Pointer sampleField(
    const std::function<Point<VDimension>(const Point<VDimension>&)>& mapping)
  {
    using ImageType = FieldImage<VDimension>;
    const double origin[3] = { -4.0, -3.0, -2.0 };
    const double spacing[3] = { 2.0, 1.5, 1.0 };
    const itk::SizeValueType size[3] = { 8, 8, 6 };

    typename ImageType::Pointer field = ImageType::New();
    typename ImageType::RegionType region;
    typename ImageType::PointType fieldOrigin;
    typename ImageType::SpacingType fieldSpacing;
    for (unsigned int d = 0; d < VDimension; ++d)
    {
      region.SetSize(d, size[d]);
      fieldOrigin[d] = origin[d];
      fieldSpacing[d] = spacing[d];
    }
    field->SetRegions(region);
    field->SetOrigin(fieldOrigin);
    field->SetSpacing(fieldSpacing);
    field->Allocate();

    itk::ImageRegionIteratorWithIndex<ImageType> it(field, region);
    for (; !it.IsAtEnd(); ++it)
    {
      Point<VDimension> x;
      field->TransformIndexToPhysicalPoint(it.GetIndex(), x);
      it.Set(mapping(x) - x);
    }
    return field;
  }

  /** Writes the field as NRRD with ITK's image file writer. */
  template <unsigned int VDimension>
  void writeField(const FieldImage<VDimension>* field, const std::string& path)
  {
    using WriterType = itk::ImageFileWriter<FieldImage<VDimension>>;
    typename WriterType::Pointer writer = WriterType::New();
    writer->SetInput(field);
    writer->SetFileName(path);
    writer->SetUseCompression(true);
    writer->Update();
  }

  /** Writes the four field files that the field fixtures name into the
   * directory: field2D_D/_I and field3D_D/_I, each "_field.nrrd". */
  inline void writeFixtureFields(const std::string& directory)
  {
    writeField<2>(sampleField<2>(&directFieldMapping<2>), directory + "/field2D_D_field.nrrd");
    writeField<2>(sampleField<2>(&inverseFieldMapping<2>), directory + "/field2D_I_field.nrrd");
    writeField<3>(sampleField<3>(&directFieldMapping<3>), directory + "/field3D_D_field.nrrd");
    writeField<3>(sampleField<3>(&inverseFieldMapping<3>), directory + "/field3D_I_field.nrrd");
  }

  /** The first top-level element of an XML text, parsed in memory (so it
   * carries no file source attributes). */
  inline structuredData::Element::Pointer parseElement(const std::string& xml)
  {
    structuredData::XMLStrReader::Pointer reader = structuredData::XMLStrReader::New();
    return reader->readXMLContent(xml);
  }

  /** A "Kernel" element with the dimension attributes (left out when empty),
   * a "KernelType" child and further children as XML text. */
  inline structuredData::Element::Pointer kernelElement(const std::string& inputDimensions,
                                                        const std::string& outputDimensions,
                                                        const std::string& kernelType,
                                                        const std::string& children = "")
  {
    std::string xml = "<Kernel ID='direct'";
    if (!inputDimensions.empty())
    {
      xml += " InputDimensions='" + inputDimensions + "'";
    }
    if (!outputDimensions.empty())
    {
      xml += " OutputDimensions='" + outputDimensions + "'";
    }
    xml += "><KernelType>" + kernelType + "</KernelType>" + children + "</Kernel>";
    return parseElement(xml);
  }
} // namespace crg::io::testing

#endif
