/*
 * Joins the WorkbenchPart implementation with the IViewPart interface; the protected constructor
 * leaves creation to derived views, and Init is given the view's site.
 */
#ifndef ORVANEVIEWPART_H
#define ORVANEVIEWPART_H

#include "orvaneIViewPart.h"
#include "orvaneWorkbenchPart.h"

namespace orvane
{
  class ORVANE_EXPORT ViewPart : public WorkbenchPart, public IViewPart
  {
    Q_OBJECT

  public:
    orvaneObjectMacro(orvane::ViewPart, WorkbenchPart, IViewPart)

    ~ViewPart() override;
    void Init(IViewSite::Pointer site) override;
    IViewSite::Pointer GetViewSite() const override;

  protected:
    ViewPart();
  };
}

#endif
