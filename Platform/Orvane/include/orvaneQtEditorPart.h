#ifndef ORVANEQTEDITORPART_H
#define ORVANEQTEDITORPART_H

#include "orvaneEditorPart.h"

#include <QWidget>

namespace orvane
{
  // A editor part with a Qt control: CreatePartControl(parent) calls
  // CreateQtPartControl with the widget the presentation made for the part.
  class ORVANE_EXPORT QtEditorPart : public EditorPart
  {
    Q_OBJECT

  public:
    orvaneObjectMacro(orvane::QtEditorPart, EditorPart)

    ~QtEditorPart() override;
    void CreatePartControl(void* parent) override;
    virtual void CreateQtPartControl(QWidget* parent) = 0;

  protected:
    QtEditorPart();
  };
}

#endif
