/*
 * Follows which editor of a workbench page is the current render window part and tells listeners
 * when that changes. Page events arrive in the Part methods; activation and closing go through
 * Impl::SetCurrent, which stores the new part before it notifies, so a listener that asks the
 * tracker back gets the new state. A listener is told of changes, not of the part that is current
 * when it registers, and has to fetch that one with GetActiveRenderWindowPart. Constructed
 * trackers enter a process-wide list in which ForPage finds them.
 */
#include "vrexRenderWindowPartTracker.h"

#include "vrexIRenderWindowPart.h"
#include "vrexIRenderWindowPartListener.h"

#include <orvaneIIntroPart.h>

#include <algorithm>

namespace vrex
{
namespace
{
// Raw pointers without ownership: the constructor adds the tracker and the destructor takes it
// out, so an entry lasts as long as its object.
std::vector<RenderWindowPartTracker*>& Trackers()
{
  static std::vector<RenderWindowPartTracker*> trackers;
  return trackers;
}

// Views fail both casts, so activating a view leaves the current part alone. The intro part passes
// although it need not be a render window part; activating it then deactivates the render window
// part before it.
bool IsInEditorArea(const orvane::IWorkbenchPart* part)
{
  return dynamic_cast<const orvane::IEditorPart*>(part) != nullptr ||
         dynamic_cast<const orvane::IIntroPart*>(part) != nullptr;
}

IRenderWindowPart* AsRenderWindowPart(orvane::IWorkbenchPart* part)
{
  return dynamic_cast<IRenderWindowPart*>(part);
}
} // namespace

struct RenderWindowPartTracker::Impl
{
  // Shared between the listener list and the copies that a running Notify holds, so that clearing
  // the flag reaches those copies too.
  struct Entry
  {
    IRenderWindowPartListener* listener;
    bool active = true;
  };

  orvane::IWorkbenchPage::Pointer page;
  // Not a counted reference: the page decides when a part goes, and the
  // tracker forgets the part when it closes.
  orvane::IWorkbenchPart* current = nullptr;
  std::vector<std::shared_ptr<Entry>> listeners;

  template <class F>
  void Notify(F call)
  {
    // Iterates over a copy because a callback may add or remove listeners, which would invalidate
    // iterators of the real list. One removed during the round is skipped through its flag; one
    // added during it is first called in the next round.
    const auto copy = listeners;
    for (const auto& entry : copy)
    {
      if (entry->active)
        call(entry->listener);
    }
  }

  void SetCurrent(orvane::IWorkbenchPart* part)
  {
    IRenderWindowPart* old = AsRenderWindowPart(current);
    current = part;
    IRenderWindowPart* now = AsRenderWindowPart(part);
    // Compares the render window parts, not the workbench parts: a switch between two parts that
    // are both no render window part gives null on both sides and stays silent.
    if (old == now)
      return;
    if (old != nullptr)
      Notify([old](IRenderWindowPartListener* l) { l->RenderWindowPartDeactivated(old); });
    // A listener may have switched parts meanwhile; announce only what is still current.
    if (now != nullptr && current == part)
      Notify([now](IRenderWindowPartListener* l) { l->RenderWindowPartActivated(now); });
  }
};

// Takes over a part that is already active without announcing it. Without a page the tracker still
// exists but receives no events and reports no parts.
RenderWindowPartTracker::RenderWindowPartTracker(orvane::IWorkbenchPage::Pointer page) : d(new Impl)
{
  d->page = page;
  if (page)
  {
    const orvane::IWorkbenchPart::Pointer active = page->GetActivePart();
    if (active && IsInEditorArea(active.GetPointer()))
      d->current = active.GetPointer();
    page->AddPartListener(this);
  }
  Trackers().push_back(this);
}

RenderWindowPartTracker::~RenderWindowPartTracker()
{
  auto& trackers = Trackers();
  trackers.erase(std::remove(trackers.begin(), trackers.end(), this), trackers.end());
  if (d->page)
    d->page->RemovePartListener(this);
}

RenderWindowPartTracker* RenderWindowPartTracker::ForPage(const orvane::IWorkbenchPage* page)
{
  if (page == nullptr)
    return nullptr;
  for (RenderWindowPartTracker* tracker : Trackers())
  {
    if (tracker->d->page.GetPointer() == page)
      return tracker;
  }
  return nullptr;
}

Message1<IRenderWindowPart*>& RenderWindowPartTracker::RenderWindowPartClosing()
{
  static Message1<IRenderWindowPart*> message;
  return message;
}

orvane::IWorkbenchPage::Pointer RenderWindowPartTracker::GetPage() const
{
  return d->page;
}

IRenderWindowPart* RenderWindowPartTracker::GetActiveRenderWindowPart() const
{
  return AsRenderWindowPart(d->current);
}

// The current part can be the intro part, so a pointer is returned only if the part is also a
// render window part, in step with GetActiveRenderWindowPart.
orvane::IWorkbenchPart::Pointer RenderWindowPartTracker::GetActivePart() const
{
  return AsRenderWindowPart(d->current) ? orvane::IWorkbenchPart::Pointer(d->current)
                                        : orvane::IWorkbenchPart::Pointer();
}

std::vector<IRenderWindowPart*> RenderWindowPartTracker::GetRenderWindowParts() const
{
  std::vector<IRenderWindowPart*> parts;
  if (!d->page)
    return parts;
  for (const auto& reference : d->page->GetEditorReferences())
  {
    const orvane::IWorkbenchPart::Pointer part = reference->GetPart();
    if (IRenderWindowPart* renderWindowPart = AsRenderWindowPart(part.GetPointer()))
      parts.push_back(renderWindowPart);
  }
  return parts;
}

// Finds the counted workbench pointer that belongs to a bare interface pointer by casting each
// editor and comparing; the argument itself is never dereferenced.
orvane::IWorkbenchPart::Pointer RenderWindowPartTracker::FindPart(IRenderWindowPart* renderWindowPart) const
{
  if (renderWindowPart == nullptr || !d->page)
    return {};
  for (const auto& reference : d->page->GetEditorReferences())
  {
    const orvane::IWorkbenchPart::Pointer part = reference->GetPart();
    if (AsRenderWindowPart(part.GetPointer()) == renderWindowPart)
      return part;
  }
  return {};
}

// Null and repeated registrations are ignored, so a listener is called once per event and one
// RemoveListener is enough.
void RenderWindowPartTracker::AddListener(IRenderWindowPartListener* listener)
{
  if (listener == nullptr)
    return;
  for (const auto& entry : d->listeners)
  {
    if (entry->listener == listener)
      return;
  }
  auto entry = std::make_shared<Impl::Entry>();
  entry->listener = listener;
  d->listeners.push_back(entry);
}

void RenderWindowPartTracker::RemoveListener(IRenderWindowPartListener* listener)
{
  for (auto it = d->listeners.begin(); it != d->listeners.end(); ++it)
  {
    if ((*it)->listener == listener)
    {
      (*it)->active = false;
      d->listeners.erase(it);
      return;
    }
  }
}

int RenderWindowPartTracker::GetListenerCount() const
{
  return static_cast<int>(d->listeners.size());
}

orvane::IPartListener::Events::Types RenderWindowPartTracker::GetPartEventTypes() const
{
  return Events::ACTIVATED | Events::CLOSED | Events::INPUT_CHANGED;
}

void RenderWindowPartTracker::PartActivated(const orvane::IWorkbenchPartReference::Pointer& reference)
{
  const orvane::IWorkbenchPart::Pointer part = reference->GetPart();
  if (part && IsInEditorArea(part.GetPointer()) && part.GetPointer() != d->current)
    d->SetCurrent(part.GetPointer());
}

// The local pointer holds the part through both steps. A current part is first deactivated for the
// listeners, then its closing is sent; the closing message also goes out for render window parts
// that were not current.
void RenderWindowPartTracker::PartClosed(const orvane::IWorkbenchPartReference::Pointer& reference)
{
  const orvane::IWorkbenchPart::Pointer part = reference->GetPart();
  if (!part)
    return;
  if (part.GetPointer() == d->current)
    d->SetCurrent(nullptr);
  if (IRenderWindowPart* renderWindowPart = AsRenderWindowPart(part.GetPointer()))
    RenderWindowPartClosing().Send(renderWindowPart);
}

void RenderWindowPartTracker::PartInputChanged(const orvane::IWorkbenchPartReference::Pointer& reference)
{
  const orvane::IWorkbenchPart::Pointer part = reference->GetPart();
  if (!part || part.GetPointer() != d->current)
    return;
  if (IRenderWindowPart* renderWindowPart = AsRenderWindowPart(part.GetPointer()))
    d->Notify([renderWindowPart](IRenderWindowPartListener* l) { l->RenderWindowPartInputChanged(renderWindowPart); });
}
} // namespace vrex
