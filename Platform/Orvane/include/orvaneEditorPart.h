/*
 * Declares a base for editors that holds the editor's input and gives subclasses two ways to set
 * it, one of which also fires a property change.
 */
#ifndef ORVANEEDITORPART_H
#define ORVANEEDITORPART_H

#include "orvaneIEditorPart.h"
#include "orvaneWorkbenchPart.h"

namespace orvane
{
  // WorkbenchPart is listed first because moc expects the QObject base ahead of other bases.
  class ORVANE_EXPORT EditorPart : public WorkbenchPart, public IEditorPart
  {
    Q_OBJECT

  public:
    orvaneObjectMacro(orvane::EditorPart, WorkbenchPart, IEditorPart)

    ~EditorPart() override;
    void Init(IEditorSite::Pointer site, IEditorInput::Pointer input) override;
    IEditorSite::Pointer GetEditorSite() const override;
    IEditorInput::Pointer GetEditorInput() const override;

  protected:
    EditorPart();
    void SetInput(IEditorInput::Pointer input);
    // SetInput, then FirePropertyChange(PROP_INPUT).
    void SetInputWithNotify(IEditorInput::Pointer input);

  private:
    IEditorInput::Pointer m_Input;
  };
}

#endif
