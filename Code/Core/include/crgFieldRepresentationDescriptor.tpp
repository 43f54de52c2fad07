#ifndef CRG_FIELD_REPRESENTATION_DESCRIPTOR_TPP
#define CRG_FIELD_REPRESENTATION_DESCRIPTOR_TPP

#include "crgFieldRepresentationDescriptor.h"

#include "crgExceptionObject.h"
#include "crgImageFileGuard.h"
#include "crgRepresentationException.h"

#include "itkMath.h"
#include "vnl/algo/vnl_determinant.h"

#include <cmath>
#include <cstdint>
#include <sstream>

namespace crg
{
  namespace core
  {
    namespace detail
    {
      /** Rows in the stream's default notation, blank separated, one per line. */
      template <class TMatrix>
      std::string matrixRowsText(const TMatrix& matrix)
      {
        std::ostringstream stream;
        for (unsigned int row = 0; row < TMatrix::RowDimensions; ++row)
        {
          for (unsigned int column = 0; column < TMatrix::ColumnDimensions; ++column)
          {
            if (column > 0)
            {
              stream << " ";
            }
            stream << matrix[row][column];
          }
          stream << std::endl;
        }
        return stream.str();
      }
    } // namespace detail

    template <unsigned int VDimension>
    FieldRepresentationDescriptor<VDimension>::FieldRepresentationDescriptor()
    {
      _origin.Fill(0.0);
      _spacing.Fill(0.0);
      _direction.SetIdentity();
    }

    template <unsigned int VDimension>
    FieldRepresentationDescriptor<VDimension>::~FieldRepresentationDescriptor() = default;

    template <unsigned int VDimension>
    auto FieldRepresentationDescriptor<VDimension>::getSize() const -> const SizeType&
    {
      return _size;
    }

    template <unsigned int VDimension>
    void FieldRepresentationDescriptor<VDimension>::setSize(const SizeType& size)
    {
      _size = size;
    }

    template <unsigned int VDimension>
    auto FieldRepresentationDescriptor<VDimension>::getOrigin() const -> const PointType&
    {
      return _origin;
    }

    template <unsigned int VDimension>
    void FieldRepresentationDescriptor<VDimension>::setOrigin(const PointType& origin)
    {
      _origin = origin;
    }

    template <unsigned int VDimension>
    auto FieldRepresentationDescriptor<VDimension>::getSpacing() const -> const SpacingType&
    {
      return _spacing;
    }

    template <unsigned int VDimension>
    void FieldRepresentationDescriptor<VDimension>::setSpacing(const SpacingType& spacing)
    {
      _spacing = spacing;
    }

    template <unsigned int VDimension>
    auto FieldRepresentationDescriptor<VDimension>::getDirection() const -> const DirectionType&
    {
      return _direction;
    }

    template <unsigned int VDimension>
    void FieldRepresentationDescriptor<VDimension>::setDirection(const DirectionType& direction)
    {
      _direction = direction;
    }

    template <unsigned int VDimension>
    itk::SizeValueType FieldRepresentationDescriptor<VDimension>::computeGridPointCount(double size,
                                                                                       double spacing)
    {
      const double quotient = size / spacing;
      if (!std::isfinite(quotient) || quotient < 0.0 || quotient >= maximumVoxelCount + 1.0)
      {
        crgGenericExceptionMacro(RepresentationException,
                                 << "Error. Cannot determine the number of grid points of a field representation. "
                                    "Size: "
                                 << size << "; spacing: " << spacing);
      }
      const double nearest = std::round(quotient);
      if (std::abs(quotient - nearest) <= 1e-7 * std::max(1.0, nearest))
      {
        return static_cast<itk::SizeValueType>(nearest);
      }
      return static_cast<itk::SizeValueType>(std::floor(quotient));
    }

    template <unsigned int VDimension>
    double FieldRepresentationDescriptor<VDimension>::computeGridPointTotal() const
    {
      double points = 1.0;
      for (unsigned int i = 0; i < VDimension; ++i)
      {
        points *= static_cast<double>(computeGridPointCount(_size[i], _spacing[i]));
      }
      return points;
    }

    template <unsigned int VDimension>
    void FieldRepresentationDescriptor<VDimension>::checkGridFitsMemory(std::size_t pixelBytes,
                                                                       const std::string& what) const
    {
      const double points = computeGridPointTotal();
      std::ostringstream grid;
      grid << what << " on a grid of " << static_cast<std::uint64_t>(points) << " points";
      const std::string shortfall =
        describeMemoryShortfall(points * static_cast<double>(pixelBytes), grid.str());
      if (!shortfall.empty())
      {
        crgGenericExceptionMacro(RepresentationException, << "Error. " << shortfall);
      }
    }

    template <unsigned int VDimension>
    void FieldRepresentationDescriptor<VDimension>::validateGeometry(const SizeType& size, const PointType& origin,
                                                                    const SpacingType& spacing,
                                                                    const DirectionType& direction)
    {
      std::ostringstream problems;
      double voxelCount = 1.0;
      for (unsigned int i = 0; i < VDimension; ++i)
      {
        if (!std::isfinite(size[i]) || size[i] < 0.0)
        {
          problems << " size[" << i << "] = " << size[i] << " is not a finite non-negative extent;";
        }
        if (!std::isfinite(spacing[i]) || spacing[i] <= 0.0)
        {
          problems << " spacing[" << i << "] = " << spacing[i] << " is not a finite positive distance;";
        }
        if (!std::isfinite(origin[i]))
        {
          problems << " origin[" << i << "] = " << origin[i] << " is not finite;";
        }
        for (unsigned int j = 0; j < VDimension; ++j)
        {
          if (!std::isfinite(direction[i][j]))
          {
            problems << " direction[" << i << "][" << j << "] = " << direction[i][j] << " is not finite;";
          }
        }
        if (std::isfinite(size[i]) && std::isfinite(spacing[i]) && spacing[i] > 0.0 && size[i] >= 0.0)
        {
          voxelCount *= std::floor(size[i] / spacing[i] + 0.5);
        }
      }
      if (problems.str().empty() && voxelCount > maximumVoxelCount)
      {
        problems << " the grid would hold " << voxelCount << " points, more than " << maximumVoxelCount << ";";
      }
      if (!problems.str().empty())
      {
        crgGenericExceptionMacro(RepresentationException,
                                 << "Error. Invalid field representation." << problems.str());
      }
    }

    template <unsigned int VDimension>
    auto FieldRepresentationDescriptor<VDimension>::computePhysicalPointToIndexMatrix() const -> DirectionType
    {
      if (vnl_determinant(_direction.GetVnlMatrix().as_ref()) == 0.0)
      {
        itkExceptionMacro(<< "Bad direction, determinant is 0. Direction is " << detail::matrixRowsText(_direction));
      }
      DirectionType indexToPhysical;
      for (unsigned int i = 0; i < VDimension; ++i)
      {
        for (unsigned int j = 0; j < VDimension; ++j)
        {
          indexToPhysical[i][j] = _direction[i][j] * _spacing[j];
        }
      }
      return DirectionType(indexToPhysical.GetInverse());
    }

    template <unsigned int VDimension>
    auto FieldRepresentationDescriptor<VDimension>::getRepresentedLocalImageRegion(
      const PointType& imageOrigin, const DirectionType& imageDirection) const -> ImageRegionType
    {
      for (unsigned int i = 0; i < VDimension; ++i)
      {
        for (unsigned int j = 0; j < VDimension; ++j)
        {
          if (!(_direction[i][j] == imageDirection[i][j]))
          {
            crgDefaultExceptionMacro(<< "Directions of field representation and image are not the same. Cannot "
                                        "determin image region. Field direction: "
                                     << detail::matrixRowsText(_direction)
                                     << "; image direction: " << detail::matrixRowsText(imageDirection));
          }
        }
      }

      const DirectionType physicalToIndex = computePhysicalPointToIndexMatrix();

      typename ImageRegionType::IndexType start;
      typename ImageRegionType::SizeType size;
      for (unsigned int i = 0; i < VDimension; ++i)
      {
        double sum = 0.0;
        for (unsigned int j = VDimension; j > 0; --j)
        {
          sum += physicalToIndex[i][j - 1] * (_origin[j - 1] - imageOrigin[j - 1]);
        }
        start[i] = itk::Math::RoundHalfIntegerUp<itk::IndexValueType>(sum);
        size[i] = computeGridPointCount(_size[i], _spacing[i]);
      }
      return ImageRegionType(start, size);
    }

    template <unsigned int VDimension>
    bool FieldRepresentationDescriptor<VDimension>::operator==(const Self& other) const
    {
      for (unsigned int i = 0; i < VDimension; ++i)
      {
        if (!(_size[i] == other._size[i]))
        {
          return false;
        }
      }
      for (unsigned int i = 0; i < VDimension; ++i)
      {
        if (!(_origin[i] == other._origin[i]))
        {
          return false;
        }
      }
      for (unsigned int i = 0; i < VDimension; ++i)
      {
        if (!(_spacing[i] == other._spacing[i]))
        {
          return false;
        }
      }
      for (unsigned int i = 0; i < VDimension; ++i)
      {
        for (unsigned int j = 0; j < VDimension; ++j)
        {
          if (!(_direction[i][j] == other._direction[i][j]))
          {
            return false;
          }
        }
      }
      return true;
    }

    template <unsigned int VDimension>
    structuredData::Element::Pointer FieldRepresentationDescriptor<VDimension>::streamToSDInternal() const
    {
      structuredData::Element::Pointer element = structuredData::Element::New();
      element->setTag("FieldRepresentationDescriptor");
      element->setAttribute("Dimensions", std::to_string(VDimension), false);

      structuredData::Element::Pointer size = SizeType::streamToStructuredData(_size);
      size->setTag("Size");
      element->addSubElement(size);

      structuredData::Element::Pointer origin = structuredData::streamITKFixedArrayToSD(_origin);
      origin->setTag("Origin");
      element->addSubElement(origin);

      structuredData::Element::Pointer spacing = structuredData::streamITKFixedArrayToSD(_spacing);
      spacing->setTag("Spacing");
      element->addSubElement(spacing);

      structuredData::Element::Pointer direction = structuredData::streamITKMatrixToSD(_direction);
      direction->setTag("Direction");
      element->addSubElement(direction);
      return element;
    }

    template <unsigned int VDimension>
    void FieldRepresentationDescriptor<VDimension>::streamFromSDInternal(const structuredData::Element* element)
    {
      const auto findChild = [this, element](const char* tag) -> const structuredData::Element* {
        const auto pos =
          structuredData::findNextSubElement(element->getSubElementBegin(), element->getSubElementEnd(), tag, "", "");
        if (pos == element->getSubElementEnd())
        {
          crgDefaultExceptionMacro(<< "Error: cannot stream from structured data. Reason: sub element \"" << tag
                                   << "\" is missing.");
        }
        return pos->GetPointer();
      };

      const SizeType size = SizeType::streamFromStructuredData(findChild("Size"));
      const PointType origin = structuredData::streamSDToITKFixedArray<PointType>(findChild("Origin"));
      const SpacingType spacing = structuredData::streamSDToITKFixedArray<SpacingType>(findChild("Spacing"));
      const DirectionType direction = structuredData::streamSDToITKMatrix<DirectionType>(findChild("Direction"));

      // Values from files must describe a usable grid before they are stored.
      validateGeometry(size, origin, spacing, direction);

      _size = size;
      _origin = origin;
      _spacing = spacing;
      _direction = direction;
    }

    template <unsigned int VDimension>
    void FieldRepresentationDescriptor<VDimension>::PrintSelf(std::ostream& os, itk::Indent indent) const
    {
      Superclass::PrintSelf(os, indent);
      os << indent << "field size: (";
      for (unsigned int i = 0; i < VDimension; ++i)
      {
        os << _size[i] << " ";
      }
      os << ")" << std::endl;
      os << indent << "field origin: (";
      for (unsigned int i = 0; i < VDimension; ++i)
      {
        os << _origin[i] << " ";
      }
      os << ")" << std::endl;
      os << indent << "field spacing: (";
      for (unsigned int i = 0; i < VDimension; ++i)
      {
        os << _spacing[i] << " ";
      }
      os << ")" << std::endl;
      os << indent << "field direction: (" << _direction << ")" << std::endl;
    }

    template <class TImage>
    typename FieldRepresentationDescriptor<TImage::ImageDimension>::Pointer createFieldRepresentation(
      const TImage& image)
    {
      using DescriptorType = FieldRepresentationDescriptor<TImage::ImageDimension>;
      typename DescriptorType::Pointer descriptor = DescriptorType::New();
      typename DescriptorType::SizeType size;
      typename DescriptorType::SpacingType spacing;
      typename DescriptorType::PointType origin;
      typename DescriptorType::DirectionType direction;
      const auto regionSize = image.GetLargestPossibleRegion().GetSize();
      for (unsigned int i = 0; i < TImage::ImageDimension; ++i)
      {
        size[i] = static_cast<double>(regionSize[i]) * image.GetSpacing()[i];
        spacing[i] = image.GetSpacing()[i];
        origin[i] = image.GetOrigin()[i];
      }
      direction = image.GetDirection();
      descriptor->setSize(size);
      descriptor->setSpacing(spacing);
      descriptor->setOrigin(origin);
      descriptor->setDirection(direction);
      return descriptor;
    }
  } // namespace core
} // namespace crg

#endif
