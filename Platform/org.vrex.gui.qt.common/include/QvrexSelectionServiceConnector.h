#ifndef QVREXSELECTIONSERVICECONNECTOR_H
#define QVREXSELECTIONSERVICECONNECTOR_H

#include "org_vrex_gui_qt_common_Export.h"

#include <orvaneISelectionListener.h>
#include <orvaneISelectionService.h>
#include <vrexDataNode.h>
#include <vrexQtWidgetsMetaTypes.h>

#include <QList>
#include <QObject>

#include <memory>

// Brings the data-node selections of a workbench window's selection
// service into Qt: as a post-selection listener it emits
// ServiceSelectionChanged with the nodes of every DataNodeSelection any part
// posts (in the posting thread); other selections are ignored. The service
// must outlive the connection (RemovePostSelectionListener, or the
// connector's destruction, ends it).
class ORG_VREX_GUI_QT_COMMON_EXPORT QvrexSelectionServiceConnector : public QObject
{
  Q_OBJECT

public:
  explicit QvrexSelectionServiceConnector(QObject* parent = nullptr);
  ~QvrexSelectionServiceConnector() override;

  // Listens to service (instead of the one before); null only ends the
  // current connection.
  void AddPostSelectionListener(orvane::ISelectionService* service);
  void RemovePostSelectionListener();

Q_SIGNALS:
  void ServiceSelectionChanged(QList<vrex::DataNode::Pointer> nodes);

private:
  class Listener;
  void OnSelectionChanged(const orvane::IWorkbenchPart::Pointer& part,
                          const orvane::ISelection::ConstPointer& selection);

  std::unique_ptr<Listener> m_Listener;
  orvane::ISelectionService* m_Service = nullptr;
};

#endif
