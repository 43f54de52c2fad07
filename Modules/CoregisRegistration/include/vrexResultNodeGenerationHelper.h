#ifndef VREX_RESULT_NODE_GENERATION_HELPER_H
#define VREX_RESULT_NODE_GENERATION_HELPER_H

#include "vrexCRGRegistrationWrapper.h"
#include "vrexCoregisRegistrationExports.h"

#include <vrexBaseData.h>
#include <vrexDataNode.h>

#include <string>

namespace vrex
{
  /** Data property keys of the provenance of registrations and mapped data. */
  namespace Provenance
  {
    inline constexpr const char* AlgorithmUID = "coregis.Registration.Algorithm.UID";
    inline constexpr const char* UsedMovingData = "coregis.Registration.Algorithm.UsedData.moving";
    inline constexpr const char* UsedTargetData = "coregis.Registration.Algorithm.UsedData.target";
    inline constexpr const char* RegistrationUID = "coregis.Registration.UID";
    inline constexpr const char* MappingInputData = "coregis.Mapping.Input.Data";
    inline constexpr const char* MappingInterpolator = "coregis.Mapping.Interpolator";
    inline constexpr const char* MappingRefinedGeometry = "coregis.Mapping.RefinedGeometry";
  } // namespace Provenance

  /** A new node named name holding the registration, whose data object is labelled with the
   * algorithm identity, the data UIDs of the moving and target data and the registration's UID.
   * Adding the node to a storage is the caller's. Throws vrex::Exception for a null registration. */
  VREXCOREGISREGISTRATION_EXPORT DataNode::Pointer generateRegistrationResultNode(
    const std::string& nodeName,
    itk::SmartPointer<CRGRegistrationWrapper> resultReg,
    const std::string& algorithmUID,
    const std::string& movingDataUID,
    const std::string& targetDataUID);

  /** A new node named nodeName holding the mapped data, whose data object is labelled with the
   * registration UID (when not empty), the input's data UID, the interpolator ("None" for refined
   * geometries and non-image data) and, for refined geometries, the refinement flag. Mapped data
   * that is neither an image nor a refined result is shown blue. Throws vrex::Exception for null
   * data. */
  VREXCOREGISREGISTRATION_EXPORT DataNode::Pointer generateMappedResultNode(const std::string& nodeName,
                                                                           itk::SmartPointer<BaseData> mappedData,
                                                                           const std::string& regUID,
                                                                           const std::string& inputDataUID,
                                                                           const bool refinedGeometry,
                                                                           const std::string& interpolator);
} // namespace vrex

#endif
