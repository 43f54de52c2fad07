#ifndef ORVANEPERSPECTIVEDESCRIPTOR_H
#define ORVANEPERSPECTIVEDESCRIPTOR_H

#include "orvaneIPerspectiveDescriptor.h"

namespace orvane
{
  // A perspective registered by the host or read from an
  // "org.orvane.ui.perspectives" element (id, name; editorAreaOnly="true";
  // <view id="..."/> children for the default views). Immutable.
  class ORVANE_EXPORT PerspectiveDescriptor : public IPerspectiveDescriptor
  {
    orvaneObjectMacro(orvane::PerspectiveDescriptor, IPerspectiveDescriptor)

    PerspectiveDescriptor(const QString& id, const QString& label, bool editorAreaOnly,
                          const QStringList& defaultViews = {});
    ~PerspectiveDescriptor() override;

    QString GetId() const override;
    QString GetLabel() const override;
    bool IsEditorAreaOnly() const override;
    QStringList GetDefaultViews() const override;

  private:
    QString m_Id;
    QString m_Label;
    bool m_EditorAreaOnly;
    QStringList m_DefaultViews;
  };
}

#endif
