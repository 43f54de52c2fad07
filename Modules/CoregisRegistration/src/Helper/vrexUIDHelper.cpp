/*
 * Gives data nodes and data objects a lasting identifier kept as a property. EnsureUID returns the
 * stored one or generates and stores a new one, so repeated calls yield the same value, and it
 * throws on null. CheckUID only compares and never creates an identifier; a null pointer or a
 * missing property gives false.
 */
#include "vrexUIDHelper.h"

#include <vrexBaseData.h>
#include <vrexDataNode.h>
#include <vrexException.h>
#include <vrexStringProperty.h>
#include <vrexUIDGenerator.h>

namespace vrex
{
  namespace
  {
    // The attribute tells the compiler that callers do not continue past a null pointer.
    [[noreturn]] void throwNullPointer()
    {
      vrexThrow() << "Cannot ensure node UID. Passed node pointer is nullptr.";
    }

    std::string generateUID()
    {
      UIDGenerator generator("");
      return generator.GetUID();
    }
  } // namespace

  std::string EnsureUID(DataNode* node)
  {
    if (node == nullptr)
    {
      throwNullPointer();
    }
    std::string uid;
    if (!node->GetStringProperty(NodeUIDPropertyKey, uid))
    {
      uid = generateUID();
      node->SetStringProperty(NodeUIDPropertyKey, uid);
    }
    return uid;
  }

  bool CheckUID(const DataNode* node, const std::string& uid)
  {
    std::string storedUID;
    return node != nullptr && node->GetStringProperty(NodeUIDPropertyKey, storedUID) && storedUID == uid;
  }

  std::string EnsureUID(BaseData* data)
  {
    if (data == nullptr)
    {
      throwNullPointer();
    }
    // A property of whatever type counts as the stored UID here, since it is read through its text
    // form.
    if (const BaseProperty::Pointer property = data->GetProperty(DataUIDPropertyKey))
    {
      return property->GetValueAsString();
    }
    const std::string uid = generateUID();
    data->SetProperty(DataUIDPropertyKey, StringProperty::New(uid));
    return uid;
  }

  bool CheckUID(const BaseData* data, const std::string& uid)
  {
    if (data == nullptr)
    {
      return false;
    }
    const BaseProperty::Pointer property = data->GetProperty(DataUIDPropertyKey);
    return property.IsNotNull() && property->GetValueAsString() == uid;
  }
} // namespace vrex
