#ifndef ORVANEQTVIEWPART_H
#define ORVANEQTVIEWPART_H

#include "orvaneViewPart.h"

#include <QWidget>

namespace orvane
{
  // A view part with a Qt control: CreatePartControl(parent) calls
  // CreateQtPartControl with the widget the presentation made for the part.
  class ORVANE_EXPORT QtViewPart : public ViewPart
  {
    Q_OBJECT

  public:
    orvaneObjectMacro(orvane::QtViewPart, ViewPart)

    ~QtViewPart() override;
    void CreatePartControl(void* parent) override;
    virtual void CreateQtPartControl(QWidget* parent) = 0;

  protected:
    QtViewPart();
  };
}

#endif
