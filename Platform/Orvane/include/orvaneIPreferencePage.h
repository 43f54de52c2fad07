#ifndef ORVANEIPREFERENCEPAGE_H
#define ORVANEIPREFERENCEPAGE_H

#include "orvaneIWorkbench.h"

namespace orvane
{
  // A page of the preferences dialog. The dialog creates it by the class of
  // its "org.orvane.ui.preferencePages" element, calls Init, creates its
  // control, and calls PerformOk or PerformCancel when the dialog closes.
  class ORVANE_EXPORT IPreferencePage : public virtual Object
  {
    orvaneObjectMacro(orvane::IPreferencePage, Object)

    ~IPreferencePage() override;

    virtual void Init(SmartPointer<IWorkbench> workbench) = 0;
    // Stores the page's values; false keeps the dialog open.
    virtual bool PerformOk() = 0;
    virtual void PerformCancel() = 0;
    // Shows the stored values again.
    virtual void Update() = 0;

    // The page's control, independent of the widget toolkit.
    virtual void CreateControl(void* parent) = 0;
    virtual void* GetControl() const = 0;
  };
}

#endif
