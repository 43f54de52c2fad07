#ifndef ORVANEWORKBENCHPART_H
#define ORVANEWORKBENCHPART_H

#include "orvaneIWorkbenchPart.h"
#include "orvaneIWorkbenchPartConstants.h"
#include "orvaneIWorkbenchPartSite.h"
#include "orvaneMessage.h"

#include <QObject>

#include <functional>

namespace orvane
{
  // Base implementation of parts. Parts are QObjects so that the workbench
  // can construct and destroy them through ExtensionType; a concrete part
  // derives from QtViewPart, QtEditorPart or QtIntroPart (with Q_OBJECT),
  // never from QObject a second time. GUI thread only.
  class ORVANE_EXPORT WorkbenchPart : public QObject, public virtual IWorkbenchPart
  {
    Q_OBJECT

  public:
    orvaneObjectMacro(orvane::WorkbenchPart, QObject, IWorkbenchPart)

    ~WorkbenchPart() override;

    IWorkbenchPartSite::Pointer GetSite() const override;
    // The name of the part's plugin.xml element unless the part set its own.
    QString GetPartName() const override;
    void SetPartName(const QString& name);
    void AddPropertyListener(IPropertyChangeListener* listener) override;
    void RemovePropertyListener(IPropertyChangeListener* listener) override;

    // Tells the property listeners (the page among them) that a property
    // changed; PROP_INPUT becomes the part event INPUT_CHANGED.
    void FirePropertyChange(int propertyId);

    // Set by the page that shows the part: how the part is deleted when its
    // last reference goes (through the delete function of its class, while
    // its site still works).
    void SetDestroyFunction(std::function<void()> destroy);

  protected:
    WorkbenchPart();
    void SetSite(IWorkbenchPartSite::Pointer site);
    void DeleteSelf() const override;

  private:
    IWorkbenchPartSite::Pointer m_Site;
    QString m_PartName;
    Message1<int> m_PropertyChanged;
    mutable std::function<void()> m_DestroyFunction;
  };
}

#endif
