/*
 * Leads from one main window widget to its active page, its selection service and the workbench it
 * belongs to.
 */
#ifndef ORVANEIWORKBENCHWINDOW_H
#define ORVANEIWORKBENCHWINDOW_H

#include "orvaneISelectionService.h"
#include "orvaneIWorkbenchPage.h"

#include <QWidget>

namespace orvane
{
  class IWorkbench;

  class ORVANE_EXPORT IWorkbenchWindow : public virtual Object
  {
    orvaneObjectMacro(orvane::IWorkbenchWindow, Object)

    ~IWorkbenchWindow() override;
    virtual IWorkbenchPage::Pointer GetActivePage() const = 0;
    // A plain pointer holds no reference, unlike the smart pointers returned beside it.
    virtual ISelectionService* GetSelectionService() const = 0;
    virtual SmartPointer<IWorkbench> GetWorkbench() const = 0;
    // The main window widget.
    virtual QWidget* GetShell() const = 0;
  };
}

#endif
