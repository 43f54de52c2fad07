#ifndef CRG_REGISTRATION_WRITING_TEST_SUPPORT_H
#define CRG_REGISTRATION_WRITING_TEST_SUPPORT_H

// Shared by the registration-writing tests: kernels of every kind built from
// analytic mappings, field grids, a transform-generation functor for lazy
// kernels, expat checks, directory snapshots and point comparisons.

#include "crgFieldByFileLoadFunctor.h"
#include "crgFieldRepresentationDescriptor.h"
#include "crgGenericVectorFieldTransform.h"
#include "crgInvertingRegistrationKernel.h"
#include "crgLazyRegistrationKernel.h"
#include "crgNullRegistrationKernel.h"
#include "crgPreCachedRegistrationKernel.h"
#include "crgRegistration.h"
#include "crgTestHelpers.h"
#include "crgTestSupport.h"
#include "crgTransformGenerationFunctor.h"

#include "itkAffineTransform.h"
#include "itkImageFileReader.h"
#include "itkImageFileWriter.h"
#include "itkImageRegionConstIteratorWithIndex.h"
#include "itkImageRegionIteratorWithIndex.h"
#include "itkMatrixOffsetTransformBase.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace crg::io::testing
{
  using ::crg::testing::readFile;
  using ::crg::testing::thrownDescription;

  /** A fixture of test/data (relative path). */
  inline std::string writingFixturePath(const std::string& relativePath)
  {
    return std::string(CRG_TEST_DATA_DIR) + "/" + relativePath;
  }

  template <unsigned int VDimension>
  using PointN = itk::Point<double, VDimension>;

  template <unsigned int VDimension>
  using Representation = core::FieldRepresentationDescriptor<VDimension>;

  /** A field grid: origin, spacing and number of grid points per axis (the
   * first VDimension entries of each list are used), identity direction
   * unless one is given. */
  template <unsigned int VDimension>
  typename Representation<VDimension>::Pointer makeRepresentation(const std::vector<double>& origin,
                                                                  const std::vector<double>& spacing,
                                                                  const std::vector<unsigned int>& count)
  {
    typename Representation<VDimension>::Pointer representation = Representation<VDimension>::New();
    typename Representation<VDimension>::SizeType size;
    typename Representation<VDimension>::PointType o;
    typename Representation<VDimension>::SpacingType s;
    typename Representation<VDimension>::DirectionType direction;
    direction.SetIdentity();
    for (unsigned int d = 0; d < VDimension; ++d)
    {
      size[d] = spacing[d] * count[d];
      o[d] = origin[d];
      s[d] = spacing[d];
    }
    representation->setSize(size);
    representation->setOrigin(o);
    representation->setSpacing(s);
    representation->setDirection(direction);
    return representation;
  }

  /** An affine transform from I into O dimensions: y = A x + t with
   * A(r,c) = matrixEntry(r,c), t(r) = offsetEntry(r). */
  template <unsigned int VInput, unsigned int VOutput>
  typename itk::MatrixOffsetTransformBase<double, VInput, VOutput>::Pointer makeAffine(
    const std::function<double(unsigned int, unsigned int)>& matrixEntry,
    const std::function<double(unsigned int)>& offsetEntry)
  {
    using TransformType = itk::MatrixOffsetTransformBase<double, VInput, VOutput>;
    typename TransformType::Pointer transform = TransformType::New();
    typename TransformType::MatrixType matrix;
    typename TransformType::OutputVectorType offset;
    for (unsigned int r = 0; r < VOutput; ++r)
    {
      for (unsigned int c = 0; c < VInput; ++c)
      {
        matrix[r][c] = matrixEntry(r, c);
      }
      offset[r] = offsetEntry(r);
    }
    transform->SetMatrix(matrix);
    transform->SetOffset(offset);
    return transform;
  }

  /** The displacement field of a transform sampled on a grid: q - p with
   * missing coordinates of p counting as 0 (written independently of the
   * library's field generation). */
  template <unsigned int VInput, unsigned int VOutput>
  typename itk::GenericVectorFieldTransform<double, VInput, VOutput>::DisplacementFieldType::Pointer sampleTransform(
    const itk::Transform<double, VInput, VOutput>& transform, const Representation<VInput>& representation)
  {
    using FieldType = typename itk::GenericVectorFieldTransform<double, VInput, VOutput>::DisplacementFieldType;
    typename FieldType::Pointer field = FieldType::New();
    typename FieldType::RegionType region;
    for (unsigned int d = 0; d < VInput; ++d)
    {
      region.SetSize(d, static_cast<itk::SizeValueType>(
                          std::floor(representation.getSize()[d] / representation.getSpacing()[d] + 0.5)));
    }
    field->SetRegions(region);
    field->SetOrigin(representation.getOrigin());
    field->SetSpacing(representation.getSpacing());
    field->SetDirection(representation.getDirection());
    field->Allocate();
    for (itk::ImageRegionIteratorWithIndex<FieldType> it(field, region); !it.IsAtEnd(); ++it)
    {
      PointN<VInput> p;
      field->TransformIndexToPhysicalPoint(it.GetIndex(), p);
      const PointN<VOutput> q = transform.TransformPoint(p);
      typename FieldType::PixelType v;
      for (unsigned int i = 0; i < VOutput; ++i)
      {
        v[i] = q[i] - (i < VInput ? p[i] : 0.0);
      }
      it.Set(v);
    }
    return field;
  }

  /** A pre-cached kernel holding the transform. */
  template <unsigned int VInput, unsigned int VOutput>
  typename core::PreCachedRegistrationKernel<VInput, VOutput>::Pointer preCachedKernel(
    itk::Transform<double, VInput, VOutput>* transform)
  {
    auto kernel = core::PreCachedRegistrationKernel<VInput, VOutput>::New();
    kernel->setTransformModel(transform);
    return kernel;
  }

  /** A pre-cached kernel holding the framework's field transform of the
   * transform sampled on the grid. */
  template <unsigned int VInput, unsigned int VOutput>
  typename core::PreCachedRegistrationKernel<VInput, VOutput>::Pointer fieldKernel(
    const itk::Transform<double, VInput, VOutput>& transform, const Representation<VInput>& representation)
  {
    using FieldTransformType = itk::GenericVectorFieldTransform<double, VInput, VOutput>;
    typename FieldTransformType::Pointer fieldTransform = FieldTransformType::New();
    fieldTransform->SetDisplacementField(sampleTransform(transform, representation));
    return preCachedKernel<VInput, VOutput>(fieldTransform.GetPointer());
  }

  /** A transform-generation functor that calls a function (which may throw). */
  template <unsigned int VInput, unsigned int VOutput>
  class CallbackFunctor : public core::functors::TransformGenerationFunctor<VInput, VOutput>
  {
  public:
    using Self = CallbackFunctor;
    using Superclass = core::functors::TransformGenerationFunctor<VInput, VOutput>;
    using Pointer = itk::SmartPointer<Self>;
    using typename Superclass::TransformModelPointer;
    using Generator = std::function<TransformModelPointer()>;

    static Pointer New(const Generator& generator, const Representation<VInput>* representation)
    {
      Pointer functor = new Self(generator, representation);
      functor->UnRegister();
      return functor;
    }

    TransformModelPointer generateTransform() const override
    {
      return _generator();
    }

  protected:
    CallbackFunctor(const Generator& generator, const Representation<VInput>* representation)
      : Superclass(representation), _generator(generator)
    {
    }

  private:
    Generator _generator;
  };

  /** A lazy kernel whose functor hands out the transform (or throws). */
  template <unsigned int VInput, unsigned int VOutput>
  typename core::LazyRegistrationKernel<VInput, VOutput>::Pointer generatedKernel(
    const typename CallbackFunctor<VInput, VOutput>::Generator& generator, const Representation<VInput>* representation)
  {
    auto kernel = core::LazyRegistrationKernel<VInput, VOutput>::New();
    kernel->setTransformFunctor(CallbackFunctor<VInput, VOutput>::New(generator, representation));
    return kernel;
  }

  /** A lazy kernel that loads its field from the file. */
  template <unsigned int VInput, unsigned int VOutput>
  typename core::LazyRegistrationKernel<VInput, VOutput>::Pointer fileKernel(const std::string& path,
                                                                             bool useNullPoint = false)
  {
    auto functor = core::functors::FieldByFileLoadFunctor<VInput, VOutput>::New(path, nullptr);
    functor->setNullPointUsage(useNullPoint);
    auto kernel = core::LazyRegistrationKernel<VInput, VOutput>::New();
    kernel->setTransformFunctor(functor);
    return kernel;
  }

  /** Writes a field with ITK's image file writer. */
  template <class TField>
  void writeFieldFile(const TField* field, const std::string& path)
  {
    auto writer = itk::ImageFileWriter<TField>::New();
    writer->SetInput(field);
    writer->SetFileName(path);
    writer->SetUseCompression(true);
    writer->Update();
  }

  /** Reads a field with ITK's image file reader. */
  template <class TField>
  typename TField::Pointer readFieldFile(const std::string& path)
  {
    auto reader = itk::ImageFileReader<TField>::New();
    reader->SetFileName(path);
    reader->Update();
    return reader->GetOutput();
  }

  /** Expects equal geometry and voxel values within the tolerance. */
  template <class TField>
  void expectSameField(const TField& actual, const TField& expected, double tolerance)
  {
    ASSERT_EQ(actual.GetLargestPossibleRegion().GetSize(), expected.GetLargestPossibleRegion().GetSize());
    for (unsigned int d = 0; d < TField::ImageDimension; ++d)
    {
      EXPECT_NEAR(actual.GetOrigin()[d], expected.GetOrigin()[d], 1e-12) << "origin " << d;
      EXPECT_NEAR(actual.GetSpacing()[d], expected.GetSpacing()[d], 1e-12) << "spacing " << d;
    }
    EXPECT_EQ(actual.GetDirection(), expected.GetDirection());
    itk::ImageRegionConstIteratorWithIndex<TField> it(&expected, expected.GetLargestPossibleRegion());
    std::size_t mismatches = 0;
    for (; !it.IsAtEnd(); ++it)
    {
      const auto a = actual.GetPixel(it.GetIndex());
      const auto e = it.Get();
      for (unsigned int c = 0; c < e.Size(); ++c)
      {
        if (!(std::abs(a[c] - e[c]) <= tolerance) && mismatches++ < 5)
        {
          ADD_FAILURE() << "voxel " << it.GetIndex() << " component " << c << ": " << a[c] << " vs " << e[c];
        }
      }
    }
    EXPECT_EQ(mismatches, 0u);
  }

  /** Parses the file with expat; the error text when it is not well-formed. */
  inline std::string expatError(const std::string& path)
  {
    const std::string content = readFile(path);
    XML_Parser parser = XML_ParserCreate(nullptr);
    std::string error;
    if (XML_Parse(parser, content.data(), static_cast<int>(content.size()), 1) == XML_STATUS_ERROR)
    {
      error = XML_ErrorString(XML_GetErrorCode(parser));
    }
    XML_ParserFree(parser);
    return error;
  }

  /** Every entry of the directory (names) with its content (files only). */
  inline std::map<std::string, std::string> directorySnapshot(const std::string& directory)
  {
    std::map<std::string, std::string> snapshot;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
    {
      snapshot[entry.path().filename().string()] = entry.is_regular_file() ? readFile(entry.path().string()) : "";
    }
    return snapshot;
  }

  /** A new empty directory below the test working directory. */
  inline std::string freshDirectory(const std::string& name)
  {
    const std::string directory = ::crg::testing::testWorkingDirectory() + "/" + name;
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    return directory;
  }

  /** Points drawn uniformly from the box [low, high] per axis (fixed seed). */
  template <unsigned int VDimension>
  std::vector<PointN<VDimension>> randomPoints(std::size_t count, const std::vector<double>& low,
                                               const std::vector<double>& high, unsigned int seed = 7)
  {
    std::mt19937 random(seed);
    std::vector<PointN<VDimension>> points(count);
    for (auto& p : points)
    {
      for (unsigned int d = 0; d < VDimension; ++d)
      {
        p[d] = std::uniform_real_distribution<double>(low[d], high[d])(random);
      }
    }
    return points;
  }

  /** Expects both kernels to map every point the same (within tolerance). */
  template <unsigned int VInput, unsigned int VOutput>
  void expectSameMapping(const core::RegistrationKernelBase<VInput, VOutput>& actual,
                         const core::RegistrationKernelBase<VInput, VOutput>& expected,
                         const std::vector<PointN<VInput>>& points, double tolerance)
  {
    std::size_t mismatches = 0;
    for (const auto& p : points)
    {
      PointN<VOutput> a;
      PointN<VOutput> e;
      const bool mappedA = actual.mapPoint(p, a);
      const bool mappedE = expected.mapPoint(p, e);
      bool same = mappedA == mappedE;
      for (unsigned int d = 0; d < VOutput; ++d)
      {
        same = same && std::abs(a[d] - e[d]) <= tolerance;
      }
      if (!same && mismatches++ < 5)
      {
        ADD_FAILURE() << "point " << p << ": " << a << " vs " << e;
      }
    }
    EXPECT_EQ(mismatches, 0u);
  }

  /** The "KernelType" texts of a registration file's text, in order. */
  inline std::vector<std::string> kernelTypes(const std::string& text)
  {
    std::vector<std::string> types;
    const std::string open = "<KernelType>";
    for (auto pos = text.find(open); pos != std::string::npos; pos = text.find(open, pos + 1))
    {
      const auto begin = pos + open.size();
      types.push_back(text.substr(begin, text.find('<', begin) - begin));
    }
    return types;
  }

  /** The text of the first child with the tag, or "<none>". */
  inline std::string childText(const structuredData::Element& element, const std::string& tag)
  {
    for (auto it = element.getSubElementBegin(); it != element.getSubElementEnd(); ++it)
    {
      if ((*it)->getTag() == tag)
      {
        return (*it)->getValue();
      }
    }
    return "<none>";
  }

  /** The tags of the element's children, in order. */
  inline std::vector<std::string> childTags(const structuredData::Element& element)
  {
    std::vector<std::string> tags;
    for (auto it = element.getSubElementBegin(); it != element.getSubElementEnd(); ++it)
    {
      tags.push_back((*it)->getTag());
    }
    return tags;
  }

  /** The first child with the tag, or null. */
  inline const structuredData::Element* child(const structuredData::Element& element, const std::string& tag)
  {
    for (auto it = element.getSubElementBegin(); it != element.getSubElementEnd(); ++it)
    {
      if ((*it)->getTag() == tag)
      {
        return it->GetPointer();
      }
    }
    return nullptr;
  }
} // namespace crg::io::testing

#endif
