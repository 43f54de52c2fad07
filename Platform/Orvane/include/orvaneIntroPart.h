/*
 * Base for intro parts that implements the site handling of IIntroPart and leaves
 * StandbyStateChanged to subclasses.
 */
#ifndef ORVANEINTROPART_H
#define ORVANEINTROPART_H

#include "orvaneIIntroPart.h"
#include "orvaneWorkbenchPart.h"

namespace orvane
{
  /* moc needs the QObject base listed first. */
  class ORVANE_EXPORT IntroPart : public WorkbenchPart, public IIntroPart
  {
    Q_OBJECT

  public:
    orvaneObjectMacro(orvane::IntroPart, WorkbenchPart, IIntroPart)

    ~IntroPart() override;
    void Init(IIntroSite::Pointer site) override;
    IIntroSite::Pointer GetIntroSite() const override;

  protected:
    IntroPart();
  };
}

#endif
