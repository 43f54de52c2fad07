/*
 * Turns the selection changes of a workbench selection service into a Qt signal that carries data
 * nodes. A nested listener receives the service's callbacks and passes them to OnSelectionChanged,
 * which unpacks the nodes and emits. One service is observed at a time: adding another first
 * leaves the old one, and the destructor leaves the last.
 */
#include "QvrexSelectionServiceConnector.h"

#include "vrexDataNodeSelection.h"

class QvrexSelectionServiceConnector::Listener : public orvane::ISelectionListener
{
public:
  explicit Listener(QvrexSelectionServiceConnector* connector) : m_Connector(connector) {}
  void SelectionChanged(const orvane::IWorkbenchPart::Pointer& part,
                        const orvane::ISelection::ConstPointer& selection) override
  {
    m_Connector->OnSelectionChanged(part, selection);
  }

private:
  QvrexSelectionServiceConnector* m_Connector;
};

QvrexSelectionServiceConnector::QvrexSelectionServiceConnector(QObject* parent)
  : QObject(parent), m_Listener(new Listener(this))
{
}

QvrexSelectionServiceConnector::~QvrexSelectionServiceConnector()
{
  RemovePostSelectionListener();
}

void QvrexSelectionServiceConnector::AddPostSelectionListener(orvane::ISelectionService* service)
{
  // Adding the same service again keeps the single registration, so a change is not signalled
  // twice. A null service just ends the observation.
  if (service == m_Service)
    return;
  RemovePostSelectionListener();
  m_Service = service;
  if (m_Service != nullptr)
    m_Service->AddPostSelectionListener(m_Listener.get());
}

void QvrexSelectionServiceConnector::RemovePostSelectionListener()
{
  if (m_Service != nullptr)
    m_Service->RemovePostSelectionListener(m_Listener.get());
  m_Service = nullptr;
}

void QvrexSelectionServiceConnector::OnSelectionChanged(const orvane::IWorkbenchPart::Pointer&,
                                                        const orvane::ISelection::ConstPointer& selection)
{
  const auto* nodeSelection = dynamic_cast<const vrex::DataNodeSelection*>(selection.GetPointer());
  // Selections of other kinds emit nothing, so receivers keep the nodes they had. An empty node
  // selection does emit, with an empty list.
  if (nodeSelection == nullptr)
    return;
  QList<vrex::DataNode::Pointer> nodes;
  for (const vrex::DataNode::Pointer& node : nodeSelection->GetSelectedDataNodes())
    nodes.append(node);
  emit ServiceSelectionChanged(nodes);
}
