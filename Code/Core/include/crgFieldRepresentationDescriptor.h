#ifndef CRG_FIELD_REPRESENTATION_DESCRIPTOR_H
#define CRG_FIELD_REPRESENTATION_DESCRIPTOR_H

#include "crgSDStreamingInterface.h"
#include "crgVolumeSize.h"

#include "itkImage.h"
#include "itkImageRegion.h"
#include "itkLightObject.h"
#include "itkMatrix.h"
#include "itkObjectFactory.h"
#include "itkPoint.h"
#include "itkVector.h"

#include <cstddef>
#include <string>

namespace crg
{
  namespace core
  {
    /** The geometry of a kernel's displacement field: physical extent, origin
     * of the first grid point, grid spacing and axis directions (column i is
     * grid axis i). It carries no pixels.
     * Thread rule: no locks; once built it is only read, concurrently. */
    template <unsigned int VDimension>
    class FieldRepresentationDescriptor : public itk::LightObject, public structuredData::StreamingInterface
    {
    public:
      using Self = FieldRepresentationDescriptor<VDimension>;
      using Superclass = itk::LightObject;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkNewMacro(Self);
      itkTypeMacro(FieldRepresentationDescriptor, itk::LightObject);

      static constexpr unsigned int Dimension = VDimension;

      using SizeType = continuous::VolumeSize<VDimension>;
      using PointType = itk::Point<double, VDimension>;
      using SpacingType = itk::Vector<double, VDimension>;
      using DirectionType = itk::Matrix<double, VDimension, VDimension>;
      using ImageRegionType = itk::ImageRegion<VDimension>;

      /** The physical extent (not a number of grid points). */
      const SizeType& getSize() const;
      void setSize(const SizeType& size);
      const PointType& getOrigin() const;
      void setOrigin(const PointType& origin);
      const SpacingType& getSpacing() const;
      void setSpacing(const SpacingType& spacing);
      const DirectionType& getDirection() const;
      void setDirection(const DirectionType& direction);

      /** The index region the field's grid occupies in a grid placed at the
       * image origin with the image direction (which must equal the field's)
       * and the field's spacing. The number of grid points along an axis is
       * the number of whole spacings that fit into the size; a size that is a
       * whole number of spacings up to rounding noise gives that number. */
      ImageRegionType getRepresentedLocalImageRegion(const PointType& imageOrigin,
                                                     const DirectionType& imageDirection) const;

      /** The inverse of direction times the diagonal spacing matrix. */
      DirectionType computePhysicalPointToIndexMatrix() const;

      /** Exact comparison of size, origin, spacing and direction (NaN never
       * equals). */
      bool operator==(const Self& other) const;

      /** Number of grid points of an extent: size / spacing, taken as the
       * nearest whole number when it is one up to a relative 1e-7 (the
       * rounding noise of count x spacing, also after a 10-digit round trip),
       * otherwise rounded down. Throws crg::core::RepresentationException when
       * the quotient is negative, not finite or too large for a grid. */
      static itk::SizeValueType computeGridPointCount(double size, double spacing);

      /** Number of grid points of the whole grid (computeGridPointCount of
       * every axis, multiplied). */
      double computeGridPointTotal() const;

      /** Throws crg::core::RepresentationException (naming what) when a field
       * on this grid with pixels of pixelBytes bytes each does not fit in
       * the memory this program may still take (getMemoryLeftBytes: what
       * its address-space or data limit leaves beside what it holds, at most
       * the physical memory available). Call before allocating such a
       * field. */
      void checkGridFitsMemory(std::size_t pixelBytes, const std::string& what) const;

      /** Throws crg::core::RepresentationException unless the values can
       * describe a grid: finite values, positive spacings, non-negative sizes
       * and a voxel total within maximumVoxelCount. */
      static void validateGeometry(const SizeType& size, const PointType& origin, const SpacingType& spacing,
                                   const DirectionType& direction);

      /** Largest number of grid points a descriptor may describe. */
      static constexpr double maximumVoxelCount = 2147483648.0; // 2^31

      FieldRepresentationDescriptor(const Self&) = delete;
      void operator=(const Self&) = delete;

    protected:
      FieldRepresentationDescriptor();
      ~FieldRepresentationDescriptor() override;

      structuredData::Element::Pointer streamToSDInternal() const override;
      void streamFromSDInternal(const structuredData::Element* element) override;

      void PrintSelf(std::ostream& os, itk::Indent indent) const override;

    private:
      SizeType _size;
      PointType _origin;
      SpacingType _spacing;
      DirectionType _direction;
    };

    /** Descriptor of an image's grid: its largest possible region (the start
     * index is not considered), spacing, origin and direction. */
    template <class TImage>
    typename FieldRepresentationDescriptor<TImage::ImageDimension>::Pointer createFieldRepresentation(
      const TImage& image);

    extern template class FieldRepresentationDescriptor<2>;
    extern template class FieldRepresentationDescriptor<3>;
  } // namespace core
} // namespace crg

#include "crgFieldRepresentationDescriptor.tpp"

#endif
