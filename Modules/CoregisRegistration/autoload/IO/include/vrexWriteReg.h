#ifndef VREXWRITEREG_H
#define VREXWRITEREG_H

#include "vrexCRGRegistrationWrapperIOExports.h"

#include <vrexCRGRegistrationWrapper.h>

#include <string>

namespace vrex
{
  /** Writes the registration of a registration data object as a registration
   * file when it is a registration from an M- into a T-dimensional space:
   * true when written, false (nothing written) for a data object without
   * registration or with one of other dimensions. The file writer stores
   * lazily generated kernels by reference to their source (expansion off).
   * A failed write prints the ITK exception's text on standard output and
   * throws it on. Instances for (3,3), (3,2), (2,3) and (2,2). */
  template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
  class VREXCOREGISREGISTRATIONIO_EXPORT WriteReg
  {
  public:
    static bool Execute(const CRGRegistrationWrapper* wrapper, const std::string& filePath);
  };

  /** True when the data object holds a registration from an M- into a
   * T-dimensional space (the path is not used). */
  template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
  class VREXCOREGISREGISTRATIONIO_EXPORT CanWrite
  {
  public:
    static bool Execute(const CRGRegistrationWrapper* wrapper, const std::string& filePath);
  };

  /** Asks TOperation for the pairs (3,3), (3,2), (2,3) and (2,2), in this
   * order, and answers true at the first that does; false when none does.
   * Only the member DimHelper<3,3,TOperation> is used. */
  template <unsigned int VMovingDimensions, unsigned int VTargetDimensions,
            template <unsigned int, unsigned int> class TOperation>
  class DimHelper
  {
  public:
    static bool Execute(const CRGRegistrationWrapper* wrapper, const std::string& filePath)
    {
      return TOperation<3, 3>::Execute(wrapper, filePath) || TOperation<3, 2>::Execute(wrapper, filePath) ||
             TOperation<2, 3>::Execute(wrapper, filePath) || TOperation<2, 2>::Execute(wrapper, filePath);
    }
  };

  extern template class WriteReg<3, 3>;
  extern template class WriteReg<3, 2>;
  extern template class WriteReg<2, 3>;
  extern template class WriteReg<2, 2>;
  extern template class CanWrite<3, 3>;
  extern template class CanWrite<3, 2>;
  extern template class CanWrite<2, 3>;
  extern template class CanWrite<2, 2>;
} // namespace vrex

#endif
