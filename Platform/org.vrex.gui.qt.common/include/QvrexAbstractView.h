#ifndef QVREXABSTRACTVIEW_H
#define QVREXABSTRACTVIEW_H

#include "org_vrex_gui_qt_common_Export.h"
#include "vrexIDataStorageReference.h"
#include "vrexWorkbenchUtil.h"

#include <orvaneQtViewPart.h>
#include <vrexDataNode.h>
#include <vrexDataStorage.h>

#include <QList>

#include <memory>

namespace vrex
{
class IPreferences;
class IRenderWindowPart;
} // namespace vrex

// Base of the system's workbench views: the active data storage and its
// node hooks, the view's preferences, and the render-window parts.
//
// - Node hooks (NodeAdded, NodeChanged, NodeRemoved) come from the active
//   storage's messages, synchronously when the message is sent in the GUI
//   thread (so also in the middle of a removal the view makes itself);
//   messages sent in another thread are re-posted to the GUI thread, with
//   the node kept alive until the hook has run.
// - OnPreferencesChanged follows the view's node "/<view id>" of the system
//   preferences: the changes of one event-loop turn come as one call, from
//   the event loop, and one call follows the creation of the part control.
// - A view that also implements vrex::IRenderWindowPartListener gets the
//   later activations, deactivations and input changes of render-window
//   parts once its control exists (see vrex::RenderWindowPartTracker).
// - From the part's CLOSED event on, no hook and no call arrives any more,
//   so the destructor may change the storage without being called back.
// - Asked while the workbench set-up, the service or the page is gone, the
//   accessors answer null.
// GUI thread only.
class ORG_VREX_GUI_QT_COMMON_EXPORT QvrexAbstractView : public orvane::QtViewPart
{
  Q_OBJECT

public:
  orvaneObjectMacro(QvrexAbstractView, orvane::QtViewPart)

  // The argument is no Qt parent: the page owns the part and destroys it
  // through its delete function.
  explicit QvrexAbstractView(QObject* unusedParent = nullptr);
  ~QvrexAbstractView() override;

  // Creates the control (CreateQtPartControl), then calls
  // SetSelectionProvider and starts the preference and render-window-part
  // notifications.
  void CreatePartControl(void* parent) override;

  vrex::IDataStorageReference::Pointer GetDataStorageReference() const;
  // The active storage of the data-storage service.
  vrex::DataStorage::Pointer GetDataStorage() const;

  // NONE: the active render-window part, or null. BRING_TO_FRONT, ACTIVATE:
  // that part is also activated on the page. OPEN: when no render-window
  // part is open, the display editor of the workbench set-up is opened on
  // the active storage (an open one that is not active is activated).
  vrex::IRenderWindowPart* GetRenderWindowPart(
    vrex::WorkbenchUtil::IRenderWindowPartStrategies strategies = vrex::WorkbenchUtil::NONE) const;

  // The node "/<view id>" of the system preferences.
  vrex::IPreferences* GetPreferences() const;

  // The nodes the data manager ("org.vrex.views.datamanager") has selected.
  QList<vrex::DataNode::Pointer> GetDataManagerSelection() const;
  // Posts the nodes as a vrex::DataNodeSelection through the site's
  // selection provider (a plain provider is set when the site has none).
  void FireNodesSelected(const QList<vrex::DataNode::Pointer>& nodes);

protected:
  // Called once right after the part control exists; the default sets no provider.
  virtual void SetSelectionProvider();
  virtual void OnPreferencesChanged(const vrex::IPreferences* preferences);
  virtual void NodeAdded(const vrex::DataNode* node);
  virtual void NodeChanged(const vrex::DataNode* node);
  virtual void NodeRemoved(const vrex::DataNode* node);

private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

#endif
