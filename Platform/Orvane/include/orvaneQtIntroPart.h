#ifndef ORVANEQTINTROPART_H
#define ORVANEQTINTROPART_H

#include "orvaneIntroPart.h"

#include <QWidget>

namespace orvane
{
  // A intro part with a Qt control: CreatePartControl(parent) calls
  // CreateQtPartControl with the widget the presentation made for the part.
  class ORVANE_EXPORT QtIntroPart : public IntroPart
  {
    Q_OBJECT

  public:
    orvaneObjectMacro(orvane::QtIntroPart, IntroPart)

    ~QtIntroPart() override;
    void CreatePartControl(void* parent) override;
    virtual void CreateQtPartControl(QWidget* parent) = 0;

  protected:
    QtIntroPart();
  };
}

#endif
