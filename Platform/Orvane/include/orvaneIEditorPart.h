/*
 * Binds a workbench part to an editor site and to the input it shows.
 */
#ifndef ORVANEIEDITORPART_H
#define ORVANEIEDITORPART_H

#include "orvaneIEditorInput.h"
#include "orvaneIWorkbenchPartSite.h"

namespace orvane
{
  // An editor: opened in the editor area on an input.
  class ORVANE_EXPORT IEditorPart : public virtual IWorkbenchPart
  {
    orvaneObjectMacro(orvane::IEditorPart, IWorkbenchPart)

    ~IEditorPart() override;
    // Comes before CreatePartControl, so no widget of the part exists yet.
    virtual void Init(IEditorSite::Pointer site, IEditorInput::Pointer input) = 0;
    virtual IEditorSite::Pointer GetEditorSite() const = 0;
    virtual IEditorInput::Pointer GetEditorInput() const = 0;
  };
}

#endif
