/*
 * Builds the displacement fields, transforms, kernels and grid descriptors from which the kernel
 * tests are put together. makeZeroField sets up the grid; makeSmoothField fills it with
 * displacements and makeRepresentation turns it into a descriptor, so equal edge, spacing and
 * origin describe equal grids. A field becomes a kernel by way of makeFieldTransform and
 * makePreCachedKernel, while an affine goes to makePreCachedKernel directly. The results depend on
 * the arguments alone, so tests can rebuild the same model.
 */
#ifndef CRG_KERNEL_FIELD_TEST_HELPERS_H
#define CRG_KERNEL_FIELD_TEST_HELPERS_H

#include "crgFieldRepresentationDescriptor.h"
#include "crgGenericVectorFieldTransform.h"
#include "crgNULLVectorAwareLinearInterpolateImageFunction.h"
#include "crgPreCachedRegistrationKernel.h"

#include "itkAffineTransform.h"
#include "itkImageRegionIteratorWithIndex.h"

#include <cmath>

namespace crg
{
  namespace testing
  {
    template <unsigned int D>
    using FieldType = itk::Image<itk::Vector<double, D>, D>;

    template <unsigned int D>
    using FieldTransformType = itk::GenericVectorFieldTransform<double, D, D>;

    /** A grid of edge^D voxels. */
    template <unsigned int D>
    typename FieldType<D>::Pointer makeZeroField(unsigned int edge, double spacing, double origin)
    {
      auto field = FieldType<D>::New();
      typename FieldType<D>::SizeType size;
      size.Fill(edge);
      typename FieldType<D>::IndexType start;
      start.Fill(0);
      field->SetRegions(typename FieldType<D>::RegionType(start, size));
      typename FieldType<D>::SpacingType sp;
      sp.Fill(spacing);
      field->SetSpacing(sp);
      typename FieldType<D>::PointType org;
      org.Fill(origin);
      field->SetOrigin(org);
      // Allocate sizes the buffer from the regions, so those come first. It leaves the values of
      // plain doubles undefined, which is why the buffer is filled afterwards.
      field->Allocate();
      typename FieldType<D>::PixelType zero;
      zero.Fill(0.0);
      field->FillBuffer(zero);
      return field;
    }

    /** A smooth displacement u(x) = amplitude * sin(pi * r_k) per axis, where r
     * runs from 0 to 1 across the grid, so the field vanishes at the border. */
    template <unsigned int D>
    typename FieldType<D>::Pointer makeSmoothField(unsigned int edge, double spacing, double origin,
                                                   double amplitude)
    {
      auto field = makeZeroField<D>(edge, spacing, origin);
      itk::ImageRegionIteratorWithIndex<FieldType<D>> it(field, field->GetLargestPossibleRegion());
      const double pi = std::acos(-1.0);
      for (; !it.IsAtEnd(); ++it)
      {
        double r[D];
        for (unsigned int k = 0; k < D; ++k)
        {
          // The edge must be at least 2, or this divides by zero. With edge 6 the indices 0 to 5
          // give r = 0, 0.2, 0.4, 0.6, 0.8 and 1.
          r[k] = static_cast<double>(it.GetIndex()[k]) / static_cast<double>(edge - 1);
        }
        typename FieldType<D>::PixelType v;
        for (unsigned int k = 0; k < D; ++k)
        {
          // The product runs over all axes, so one border coordinate is enough to bring it to
          // zero, up to rounding of sin(pi). The cosine is 1 at the grid centre, where each
          // component reaches the amplitude; no component exceeds the amplitude in size.
          double product = 1.0;
          for (unsigned int j = 0; j < D; ++j)
          {
            product *= std::sin(pi * r[j]);
          }
          // Different shapes per axis so that the field is not a pure scaling.
          v[k] = amplitude * product * std::cos(pi * (r[(k + 1) % D] - 0.5) * (k + 1) * 0.5);
        }
        it.Set(v);
      }
      return field;
    }

    /** A field transform over the field with the framework's interpolator. */
    template <unsigned int D>
    typename FieldTransformType<D>::Pointer makeFieldTransform(FieldType<D>* field, bool useNullPoint = false,
                                                               double nullValue = std::numeric_limits<double>::lowest())
    {
      auto transform = FieldTransformType<D>::New();
      transform->SetDisplacementField(field);
      using InterpolatorType = itk::crg::NULLVectorAwareLinearInterpolateImageFunction<FieldType<D>, double>;
      auto interpolator = InterpolatorType::New();
      // One value serves both as the vector that marks invalid voxels and as the transform's null
      // point, and one flag switches both. With the flag off, a voxel holding that value is
      // blended like any other.
      typename InterpolatorType::NullVectorType nullVector;
      nullVector.Fill(nullValue);
      interpolator->SetNullVector(nullVector);
      interpolator->SetUseNullVector(useNullPoint);
      transform->SetInterpolator(interpolator);
      typename FieldTransformType<D>::OutputPointType nullPoint;
      nullPoint.Fill(nullValue);
      transform->SetNullPoint(nullPoint);
      transform->SetUseNullPoint(useNullPoint);
      return transform;
    }

    template <unsigned int D>
    typename core::PreCachedRegistrationKernel<D, D>::Pointer makePreCachedKernel(
      itk::Transform<double, D, D>* model)
    {
      // The parameter is a plain pointer to the base transform, so affine and field models both
      // fit. Callers also pass temporary smart pointers, whose own reference ends with the calling
      // statement.
      auto kernel = core::PreCachedRegistrationKernel<D, D>::New();
      kernel->setTransformModel(model);
      return kernel;
    }

    /** An affine with rotation, anisotropic scaling, shear and translation. */
    template <unsigned int D>
    typename itk::AffineTransform<double, D>::Pointer makeAffine(double seed)
    {
      auto affine = itk::AffineTransform<double, D>::New();
      auto matrix = affine->GetMatrix();
      for (unsigned int r = 0; r < D; ++r)
      {
        for (unsigned int c = 0; c < D; ++c)
        {
          // Seed 0 gives the identity. Seed 0.5 in 3D gives the diagonal 1.05, 1.1, 1.15, with
          // 0.075 at (0, 1) but 0.05 at (1, 0), so a transposed matrix would give different
          // points.
          matrix(r, c) = (r == c ? 1.0 + 0.1 * seed * (r + 1) : 0.05 * seed * (r + 2 * c + 1));
        }
      }
      affine->SetMatrix(matrix);
      typename itk::AffineTransform<double, D>::OutputVectorType translation;
      typename itk::AffineTransform<double, D>::InputPointType center;
      for (unsigned int k = 0; k < D; ++k)
      {
        translation[k] = seed * (1.5 - k);
        center[k] = 3.0 * seed + k;
      }
      // ITK maps x to M(x - c) + c + t, so the centre moves by the translation alone: for seed 0.5
      // in 3D, (1.5, 2.5, 3.5) goes to (2.25, 2.75, 3.25).
      affine->SetCenter(center);
      affine->SetTranslation(translation);
      return affine;
    }

    /** The descriptor of a grid of edge^D voxels. */
    template <unsigned int D>
    typename core::FieldRepresentationDescriptor<D>::Pointer makeRepresentation(unsigned int edge, double spacing,
                                                                               double origin)
    {
      auto field = makeZeroField<D>(edge, spacing, origin);
      return core::createFieldRepresentation(*field);
    }
  } // namespace testing
} // namespace crg

#endif
