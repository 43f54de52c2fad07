#ifndef VREX_UID_HELPER_H
#define VREX_UID_HELPER_H

#include "vrexCoregisRegistrationExports.h"

#include <string>

namespace vrex
{
  class BaseData;
  class DataNode;

  /** Node property key of a node's UID. */
  inline constexpr const char* NodeUIDPropertyKey = "coregis.UID";
  /** Data property key of a data object's UID. */
  inline constexpr const char* DataUIDPropertyKey = "data.UID";

  /** The node's UID (string property "coregis.UID"), created and stored on first use. Throws
   * vrex::Exception for a null node. */
  VREXCOREGISREGISTRATION_EXPORT std::string EnsureUID(DataNode* node);

  /** Whether the node carries the UID; false for a null node or one without a UID. */
  VREXCOREGISREGISTRATION_EXPORT bool CheckUID(const DataNode* node, const std::string& uid);

  /** The data object's UID (data property "data.UID", read as text whatever its type), created
   * as a string property on first use. Throws vrex::Exception for a null data object. */
  VREXCOREGISREGISTRATION_EXPORT std::string EnsureUID(BaseData* data);

  /** Whether the data object carries the UID; false for a null object or one without a UID. */
  VREXCOREGISREGISTRATION_EXPORT bool CheckUID(const BaseData* data, const std::string& uid);
} // namespace vrex

#endif
