#ifndef CRG_PM_VOLUME_H
#define CRG_PM_VOLUME_H

#include <ostream>
#include <vector>

namespace crg
{
  namespace core
  {
    namespace continuous
    {
      /** A physical box: origin and size per axis. Axis indexes must be below
       * the dimension (not checked). */
      class PMVolume
      {
      public:
        using ValueType = double;
        using VectorType = std::vector<ValueType>;
        using IndexType = VectorType::size_type;

        PMVolume() = default;
        PMVolume(const PMVolume&) = default;
        PMVolume(const VectorType& origin, const VectorType& size);
        /** Origin at zero in every axis of the size. */
        explicit PMVolume(VectorType size);

        PMVolume& operator=(const PMVolume&) = default;
        /** Equal lengths and equal elements of origin and size. */
        bool operator==(const PMVolume& other) const;
        bool operator!=(const PMVolume& other) const { return !(*this == other); }

        IndexType getVolumeDimension() const { return _size.size(); }

        void setOrigin(const VectorType& origin) { _origin = origin; }
        void setSize(const VectorType& size) { _size = size; }
        const VectorType& getOrigin() const { return _origin; }
        const VectorType& getSize() const { return _size; }

        void setOrigin(IndexType axis, ValueType value) { _origin[axis] = value; }
        void setSize(IndexType axis, ValueType value) { _size[axis] = value; }
        ValueType getOrigin(IndexType axis) const { return _origin[axis]; }
        ValueType getSize(IndexType axis) const { return _size[axis]; }

      private:
        VectorType _origin;
        VectorType _size;
      };

      /** "PMVolume[origin[o0;o1] size[s0;s1]]". */
      std::ostream& operator<<(std::ostream& os, const PMVolume& volume);
    } // namespace continuous
  } // namespace core
} // namespace crg

#endif
