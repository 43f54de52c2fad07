#ifndef VREX_MAPPING_TEST_SUPPORT_H
#define VREX_MAPPING_TEST_SUPPORT_H

// Shared by the mapping tests: registrations with matrix and displacement-field
// kernels, the logbook capture and small images.

#include "crgLogbookTestSupport.h"
#include "vrexRegistrationMappingInstances.h"

#include <crgGenericVectorFieldTransform.h>
#include <crgLogbook.h>
#include <crgNullRegistrationKernel.h>
#include <crgPreCachedRegistrationKernel.h>

#include <itkImage.h>
#include <itkImageRegionIteratorWithIndex.h>
#include <itkTransform.h>
#include <itkVector.h>

#include <cmath>
#include <string>

namespace vrex::testing
{
  /** itk::Vector and itk::Point of doubles from their coordinates. */
  template <class... T>
  itk::Vector<double, sizeof...(T)> makeVector(T... values)
  {
    const double coordinates[] = { static_cast<double>(values)... };
    itk::Vector<double, sizeof...(T)> vector;
    for (unsigned int i = 0; i < sizeof...(T); ++i)
    {
      vector[i] = coordinates[i];
    }
    return vector;
  }
  template <class... T>
  itk::Point<double, sizeof...(T)> makePoint(T... values)
  {
    itk::Point<double, sizeof...(T)> point;
    point.GetVnlVector().copy_in(makeVector(values...).GetDataPointer());
    return point;
  }

  template <unsigned int D>
  using RegistrationType = crg::core::Registration<D, D>;
  template <unsigned int D>
  using KernelType = crg::core::PreCachedRegistrationKernel<D, D>;
  template <unsigned int D>
  using TransformType = itk::Transform<double, D, D>;
  template <unsigned int D>
  using FieldTransformType = itk::GenericVectorFieldTransform<double, D, D>;
  template <unsigned int D>
  using FieldImageType = itk::Image<itk::Vector<double, D>, D>;

  /** A registration whose kernels hold the two transform models. */
  template <unsigned int D>
  typename RegistrationType<D>::Pointer makeRegistration(TransformType<D>* direct, TransformType<D>* inverse)
  {
    auto directKernel = KernelType<D>::New();
    directKernel->setTransformModel(direct);
    auto inverseKernel = KernelType<D>::New();
    inverseKernel->setTransformModel(inverse);
    auto registration = RegistrationType<D>::New();
    registration->setDirectMapping(directKernel);
    registration->setInverseMapping(inverseKernel);
    return registration;
  }

  /** A registration whose kernels are null kernels. */
  template <unsigned int D>
  typename RegistrationType<D>::Pointer makeNullRegistration()
  {
    auto registration = RegistrationType<D>::New();
    registration->setDirectMapping(crg::core::NullRegistrationKernel<D, D>::New());
    registration->setInverseMapping(crg::core::NullRegistrationKernel<D, D>::New());
    return registration;
  }

  /** A smooth displacement field: d(x) = amplitude * sin(x_k / 13 + k), over the box
   * [origin, origin + size * spacing). Points outside keep the field's border behaviour. */
  template <unsigned int D>
  typename FieldTransformType<D>::Pointer makeFieldTransform(double origin, double spacing, unsigned int size,
                                                             double amplitude)
  {
    auto field = FieldImageType<D>::New();
    typename FieldImageType<D>::RegionType region;
    typename FieldImageType<D>::PointType fieldOrigin;
    typename FieldImageType<D>::SpacingType fieldSpacing;
    for (unsigned int d = 0; d < D; ++d)
    {
      region.SetSize(d, size);
      fieldOrigin[d] = origin;
      fieldSpacing[d] = spacing;
    }
    field->SetRegions(region);
    field->SetOrigin(fieldOrigin);
    field->SetSpacing(fieldSpacing);
    field->Allocate();
    itk::ImageRegionIteratorWithIndex<FieldImageType<D>> it(field, region);
    for (; !it.IsAtEnd(); ++it)
    {
      typename FieldImageType<D>::PointType x;
      field->TransformIndexToPhysicalPoint(it.GetIndex(), x);
      itk::Vector<double, D> displacement;
      for (unsigned int d = 0; d < D; ++d)
      {
        displacement[d] = amplitude * std::sin(x[(d + 1) % D] / 13.0 + d);
      }
      it.Set(displacement);
    }
    auto transform = FieldTransformType<D>::New();
    transform->SetDisplacementField(field);
    return transform;
  }

  /** A field registration whose direct and inverse kernels use a null point: the field
   * transform answers the null point outside its box. */
  inline RegistrationType<3>::Pointer makeNullPointFieldRegistration(double origin = -10.0, double spacing = 2.0,
                                                                     unsigned int size = 12, double amplitude = 1.5)
  {
    auto direct = makeFieldTransform<3>(origin, spacing, size, amplitude);
    auto inverse = makeFieldTransform<3>(origin, spacing, size, -amplitude);
    FieldTransformType<3>::NullPointType nullPoint;
    nullPoint.Fill(-1e6);
    for (auto* transform : { direct.GetPointer(), inverse.GetPointer() })
    {
      transform->SetNullPoint(nullPoint);
      transform->SetUseNullPoint(true);
    }
    return makeRegistration<3>(direct, inverse);
  }

  /** Captures the framework logbook's entries for the life of the object (the logbook is
   * restarted before and after). */
  class LogbookCapture
  {
  public:
    LogbookCapture() : m_Output(crg::testing::CapturingLogOutput::New())
    {
      crg::core::Logbook::swapImplementations(nullptr);
      crg::core::Logbook::addAdditionalLogOutput(m_Output);
    }
    ~LogbookCapture() { crg::core::Logbook::swapImplementations(nullptr); }
    LogbookCapture(const LogbookCapture&) = delete;
    LogbookCapture& operator=(const LogbookCapture&) = delete;

    /** The entries of the given priority ("CRITICAL", "WARNING", ...) written so far. */
    std::vector<crg::testing::LogEntry> entries(const std::string& priority) const
    {
      crg::core::Logbook::flush();
      std::vector<crg::testing::LogEntry> result;
      for (const auto& entry : m_Output->entries())
      {
        if (entry.attributes.at("priorityLevel") == priority)
        {
          result.push_back(entry);
        }
      }
      return result;
    }

  private:
    crg::testing::CapturingLogOutput::Pointer m_Output;
  };

  /** An image of the size and spacing with value f(index) at every voxel. */
  template <class TImage, class TFunction>
  typename TImage::Pointer makeImage(const typename TImage::SizeType& size, const typename TImage::SpacingType& spacing,
                                     TFunction f)
  {
    auto image = TImage::New();
    typename TImage::RegionType region;
    region.SetSize(size);
    image->SetRegions(region);
    image->SetSpacing(spacing);
    image->Allocate();
    itk::ImageRegionIteratorWithIndex<TImage> it(image, region);
    for (; !it.IsAtEnd(); ++it)
    {
      it.Set(f(it.GetIndex()));
    }
    return image;
  }
} // namespace vrex::testing

#endif
