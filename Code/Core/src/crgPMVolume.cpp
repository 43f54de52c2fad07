/*
 * Implements a volume given by an origin and a size vector, with exact comparison and text output.
 */
#include "crgPMVolume.h"

#include <utility>

namespace crg
{
  namespace core
  {
    namespace continuous
    {
      PMVolume::PMVolume(const VectorType& origin, const VectorType& size) : _origin(origin), _size(size) {}

      // The origin becomes a zero vector with as many elements as size. It has to be initialised
      // before size is moved from, so _origin must be declared ahead of _size.
      PMVolume::PMVolume(VectorType size) : _origin(size.size(), 0.0), _size(std::move(size)) {}

      bool PMVolume::operator==(const PMVolume& other) const
      {
        // Element comparison, so NaN never equals NaN.
        return _origin == other._origin && _size == other._size;
      }

      namespace
      {
        void writeElements(std::ostream& os, const PMVolume::VectorType& values)
        {
          for (PMVolume::IndexType i = 0; i < values.size(); ++i)
          {
            if (i > 0)
            {
              os << ";";
            }
            os << values[i];
          }
        }
      } // namespace

      // An origin of 0, 0 and a size of 4, 5 give PMVolume[origin[0;0] size[4;5]]; empty vectors
      // leave the inner brackets empty.
      std::ostream& operator<<(std::ostream& os, const PMVolume& volume)
      {
        os << "PMVolume[origin[";
        writeElements(os, volume.getOrigin());
        os << "] size[";
        writeElements(os, volume.getSize());
        os << "]]";
        return os;
      }
    } // namespace continuous
  } // namespace core
} // namespace crg
