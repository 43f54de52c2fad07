/*
 * Supplies the fallback behaviour of the two render window interfaces: no active window, lookup by
 * id in the part's own window table with null for an unknown id, and empty notifications, so a
 * listener overrides just those it needs.
 */
#include "vrexIRenderWindowPart.h"
#include "vrexIRenderWindowPartListener.h"

namespace vrex
{
IRenderWindowPart::~IRenderWindowPart() = default;

QvrexRenderWindow* IRenderWindowPart::GetActiveQvrexRenderWindow() const
{
  return nullptr;
}

QvrexRenderWindow* IRenderWindowPart::GetQvrexRenderWindow(const QString& id) const
{
  return GetQvrexRenderWindows().value(id, nullptr);
}

void IRenderWindowPart::ForceImmediateUpdate(int requestType)
{
  RequestUpdate(requestType);
}

IRenderWindowPartListener::~IRenderWindowPartListener() = default;
void IRenderWindowPartListener::RenderWindowPartActivated(IRenderWindowPart*) {}
void IRenderWindowPartListener::RenderWindowPartDeactivated(IRenderWindowPart*) {}
void IRenderWindowPartListener::RenderWindowPartInputChanged(IRenderWindowPart*) {}
} // namespace vrex
