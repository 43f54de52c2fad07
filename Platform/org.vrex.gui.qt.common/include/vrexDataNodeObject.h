#ifndef VREXDATANODEOBJECT_H
#define VREXDATANODEOBJECT_H

#include "org_vrex_gui_qt_common_Export.h"

#include <orvaneObject.h>
#include <vrexDataNode.h>

namespace vrex
{
// A data node as an element of a workbench selection. Equal to another
// DataNodeObject of the same node. Immutable.
class ORG_VREX_GUI_QT_COMMON_EXPORT DataNodeObject : public virtual orvane::Object
{
  orvaneObjectMacro(vrex::DataNodeObject, orvane::Object)

  DataNodeObject();
  explicit DataNodeObject(DataNode* node);
  ~DataNodeObject() override;

  DataNode::Pointer GetDataNode() const;
  bool operator==(const orvane::Object* other) const override;

private:
  const DataNode::Pointer m_DataNode{};
};
} // namespace vrex

#endif
