#ifndef ORVANEIWORKBENCHPART_H
#define ORVANEIWORKBENCHPART_H

#include "orvaneObject.h"

#include <QString>

namespace orvane
{
  class IPropertyChangeListener;
  class IWorkbenchPartSite;

  // A view, editor or intro part shown by a workbench page.
  //
  // Life cycle (the page's): construct through ExtensionType by the "class"
  // of the part's plugin.xml element → Init(site[, input]) →
  // CreatePartControl(widget) → OPENED → VISIBLE → ACTIVATED. The active part
  // changes only after the new part's control exists. Close: DEACTIVATED (if
  // active) → HIDDEN (if visible) → CLOSED → dock or tab removed → destroyed
  // through the registered delete function while its site, page, window and
  // selection service are still alive → site released. The page holds one
  // reference for as long as it shows the part, so the count never deletes a
  // shown part. The destruction happens when the page lets go, or, when a
  // caller still holds a pointer then, when the last pointer goes: release
  // part pointers before the workbench goes.
  class ORVANE_EXPORT IWorkbenchPart : public virtual Object
  {
    orvaneObjectMacro(orvane::IWorkbenchPart, Object)

    ~IWorkbenchPart() override;

    virtual SmartPointer<IWorkbenchPartSite> GetSite() const = 0;
    virtual QString GetPartName() const = 0;
    virtual void CreatePartControl(void* parent) = 0;
    virtual void SetFocus() = 0;
    virtual void AddPropertyListener(IPropertyChangeListener* listener) = 0;
    virtual void RemovePropertyListener(IPropertyChangeListener* listener) = 0;
  };
}

#endif
