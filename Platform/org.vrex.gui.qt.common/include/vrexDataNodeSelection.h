#ifndef VREXDATANODESELECTION_H
#define VREXDATANODESELECTION_H

#include "org_vrex_gui_qt_common_Export.h"

#include <orvaneIStructuredSelection.h>
#include <vrexDataNode.h>

#include <QList>

#include <list>

namespace vrex
{
// A selection of data nodes (the data manager's, for instance): its
// elements are DataNodeObjects in the given order; null nodes are skipped.
// Equal to another DataNodeSelection with the same nodes in the same order.
// Immutable, so it may be read from any thread.
class ORG_VREX_GUI_QT_COMMON_EXPORT DataNodeSelection : public virtual orvane::IStructuredSelection
{
  orvaneObjectMacro(vrex::DataNodeSelection, orvane::IStructuredSelection)

  DataNodeSelection();
  explicit DataNodeSelection(DataNode* node);
  explicit DataNodeSelection(const std::list<DataNode::Pointer>& nodes);
  explicit DataNodeSelection(const QList<DataNode::Pointer>& nodes);
  ~DataNodeSelection() override;

  bool IsEmpty() const override;
  orvane::Object::Pointer GetFirstElement() const override;
  iterator Begin() const override;
  iterator End() const override;
  int Size() const override;
  ContainerType::Pointer ToVector() const override;
  bool operator==(const orvane::Object* other) const override;

  std::list<DataNode::Pointer> GetSelectedDataNodes() const;

private:
  void Append(DataNode* node);
  ContainerType::Pointer m_Elements;
};
} // namespace vrex

#endif
