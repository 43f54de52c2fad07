#ifndef ORVANEIQTPREFERENCEPAGE_H
#define ORVANEIQTPREFERENCEPAGE_H

#include "orvaneIPreferencePage.h"

#include <QWidget>
#include <QtPlugin>

namespace orvane
{
  // A preference page with a Qt control. Pages are QObjects that declare
  // Q_INTERFACES(orvane::IQtPreferencePage), so qobject_cast finds them both
  // as "orvane::IQtPreferencePage" and by the interface id
  // "org.orvane.ui.IPreferencePage".
  class ORVANE_EXPORT IQtPreferencePage : public IPreferencePage
  {
    orvaneObjectMacro(orvane::IQtPreferencePage, IPreferencePage)

    ~IQtPreferencePage() override;

    virtual void CreateQtControl(QWidget* parent) = 0;
    virtual QWidget* GetQtControl() const = 0;

    void CreateControl(void* parent) override;
    void* GetControl() const override;
  };
}

Q_DECLARE_INTERFACE(orvane::IQtPreferencePage, "org.orvane.ui.IPreferencePage")

#endif
