#ifndef ORVANEIWORKBENCHPAGE_H
#define ORVANEIWORKBENCHPAGE_H

#include "orvaneIEditorPart.h"
#include "orvaneIPartListener.h"
#include "orvaneIPerspectiveDescriptor.h"
#include "orvaneIViewPart.h"

#include <QList>

namespace orvane
{
  class IWorkbenchWindow;

  // The parts of a window: views in docks, editors (and the intro) in the
  // editor area, the active part, the perspective, and the part listeners.
  // GUI thread only. Failures (unknown id, unregistered class, a throwing
  // Init or CreateQtPartControl) are reported through the workbench and give
  // null; they leave no dock, tab or listener behind.
  class ORVANE_EXPORT IWorkbenchPage : public virtual Object
  {
    orvaneObjectMacro(orvane::IWorkbenchPage, Object)

    ~IWorkbenchPage() override;

    // Opens the view (or activates the open one).
    virtual IViewPart::Pointer ShowView(const QString& viewId) = 0;
    virtual IViewPart::Pointer FindView(const QString& viewId) const = 0;
    // Closes the view; its part is destroyed.
    virtual void HideView(IViewPart::Pointer view) = 0;
    virtual QList<IViewPart::Pointer> GetViews() const = 0;

    // Opens an editor of that id on input, or activates the open editor of
    // that id whose input equals input.
    virtual IEditorPart::Pointer OpenEditor(IEditorInput::Pointer input, const QString& editorId) = 0;
    // The first open editor whose input equals input.
    virtual IEditorPart::Pointer FindEditor(IEditorInput::Pointer input) const = 0;
    virtual QList<SmartPointer<IWorkbenchPartReference>> GetEditorReferences() const = 0;
    virtual bool CloseEditor(IEditorPart::Pointer editor) = 0;
    // Closes any open part (view, editor or intro).
    virtual bool ClosePart(IWorkbenchPart::Pointer part) = 0;

    virtual void Activate(IWorkbenchPart::Pointer part) = 0;
    virtual IWorkbenchPart::Pointer GetActivePart() const = 0;
    virtual bool IsPartVisible(IWorkbenchPart::Pointer part) const = 0;

    virtual IPerspectiveDescriptor::Pointer GetPerspective() const = 0;
    virtual void SetPerspective(IPerspectiveDescriptor::Pointer perspective) = 0;

    virtual void AddPartListener(IPartListener* listener) = 0;
    virtual void RemovePartListener(IPartListener* listener) = 0;
    virtual int GetPartListenerCount() const = 0;

    virtual SmartPointer<IWorkbenchWindow> GetWorkbenchWindow() const = 0;
  };
}

#endif
