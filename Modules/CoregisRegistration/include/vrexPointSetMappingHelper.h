#ifndef VREX_POINT_SET_MAPPING_HELPER_H
#define VREX_POINT_SET_MAPPING_HELPER_H

#include "vrexCRGRegistrationWrapper.h"
#include "vrexCoregisRegistrationExports.h"
#include "vrexRegistrationMappingInstances.h"

#include <crgRegistrationBase.h>
#include <vrexPointSet.h>

namespace vrex
{
  namespace PointSetMappingHelper
  {
    using FrameworkPointSetType = crg::core::DefaultPointSetType;

    /** One step mesh of a toolkit point set as a new framework point set: framework point i is
     * the mesh point with identifier i, its datum the identifier field of the mesh's record i
     * (when the mesh holds one). Throws crg::core::ExceptionObject for a null mesh and ITK's
     * exception for identifiers that do not run from 0 to n - 1. Stateless. */
    VREXCOREGISREGISTRATION_EXPORT FrameworkPointSetType::Pointer ConvertPointSetVREXtoCRG(
      const PointSet::DataType* vrexPointSet);

    /** A copy of the point set whose points of the given step (every step when negative) are
     * mapped through the 3D registration's direct kernel. Points the registration cannot map get
     * errorPointValue as their record, or the call throws when throwOnMappingError is set; other
     * points keep their records. Throws vrex::Exception on bad arguments and passes the mapping's
     * exceptions on. Thread-safe for distinct calls. */
    VREXCOREGISREGISTRATION_EXPORT PointSet::Pointer map(const PointSet* input,
                                                         const crg::core::RegistrationBase* registration,
                                                         int timeStep,
                                                         bool throwOnMappingError,
                                                         const PointSet::PointDataType& errorPointValue);

    /** As above, with the registration of the wrapper. */
    VREXCOREGISREGISTRATION_EXPORT PointSet::Pointer map(const PointSet* input,
                                                         const CRGRegistrationWrapper* registration,
                                                         int timeStep,
                                                         bool throwOnMappingError,
                                                         const PointSet::PointDataType& errorPointValue);
  } // namespace PointSetMappingHelper
} // namespace vrex

#endif
