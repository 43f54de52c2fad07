#ifndef VREXRENDERWINDOWPARTTRACKER_H
#define VREXRENDERWINDOWPARTTRACKER_H

#include "org_vrex_gui_qt_common_Export.h"

#include <orvaneIPartListener.h>
#include <orvaneIWorkbenchPage.h>
#include <vrexMessage.h>

#include <memory>
#include <vector>

namespace vrex
{
class IRenderWindowPart;
class IRenderWindowPartListener;

// Follows which render-window part of a page is active: the page's current
// editor-area part (the last activated editor or intro) when it implements
// IRenderWindowPart, else none. Activating a view changes nothing. On a
// change every listener gets RenderWindowPartDeactivated(old) and then
// RenderWindowPartActivated(new); a PROP_INPUT change of the active part
// becomes RenderWindowPartInputChanged(part); closing the active part
// deactivates it first. A page part listener; the workbench set-up makes
// one per page. GUI thread only.
class ORG_VREX_GUI_QT_COMMON_EXPORT RenderWindowPartTracker : public orvane::IPartListener
{
public:
  // Listens to page until destroyed; the page must outlive the tracker, or
  // the tracker be destroyed first.
  explicit RenderWindowPartTracker(orvane::IWorkbenchPage::Pointer page);
  ~RenderWindowPartTracker() override;
  RenderWindowPartTracker(const RenderWindowPartTracker&) = delete;
  RenderWindowPartTracker& operator=(const RenderWindowPartTracker&) = delete;

  // The tracker of page, or null.
  static RenderWindowPartTracker* ForPage(const orvane::IWorkbenchPage* page);
  // Sent with every render-window part that closes, of any page, before it
  // is destroyed (observers that keep a part, such as
  // QvrexSliceNavigationListener, drop it).
  static Message1<IRenderWindowPart*>& RenderWindowPartClosing();

  orvane::IWorkbenchPage::Pointer GetPage() const;
  IRenderWindowPart* GetActiveRenderWindowPart() const;
  // The editor of the active part (null without one).
  orvane::IWorkbenchPart::Pointer GetActivePart() const;
  // The open editors that are render-window parts, in opening order.
  std::vector<IRenderWindowPart*> GetRenderWindowParts() const;
  // The workbench part a render-window part is (null when it is none of this page's).
  orvane::IWorkbenchPart::Pointer FindPart(IRenderWindowPart* renderWindowPart) const;

  // A listener is added once; one removed during a notification is not called any more.
  void AddListener(IRenderWindowPartListener* listener);
  void RemoveListener(IRenderWindowPartListener* listener);
  int GetListenerCount() const;

  Events::Types GetPartEventTypes() const override;
  void PartActivated(const orvane::IWorkbenchPartReference::Pointer& reference) override;
  void PartClosed(const orvane::IWorkbenchPartReference::Pointer& reference) override;
  void PartInputChanged(const orvane::IWorkbenchPartReference::Pointer& reference) override;

private:
  struct Impl;
  std::unique_ptr<Impl> d;
};
} // namespace vrex

#endif
