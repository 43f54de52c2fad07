#ifndef ORVANECONFIGURATIONELEMENT_H
#define ORVANECONFIGURATIONELEMENT_H

#include "orvaneObject.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace orvane
{
  // One element of a plug-in's plugin.xml below an <extension point="...">
  // element (for example a <view>), with its attributes, text and children.
  // Immutable once read; may be read from any thread.
  class ORVANE_EXPORT ConfigurationElement : public Object
  {
    orvaneObjectMacro(orvane::ConfigurationElement, Object)

    ConfigurationElement(const QString& name, const QString& contributor, const QString& extensionPointId);
    ~ConfigurationElement() override;

    // The element's tag, for example "view".
    QString GetName() const;
    // The attribute's value; a null string when the element has none.
    QString GetAttribute(const QString& name) const;
    QStringList GetAttributeNames() const;
    // The element's text (trimmed).
    QString GetValue() const;
    // Child elements of that tag (all children for an empty name), in order.
    QList<ConfigurationElement::Pointer> GetChildren(const QString& name = QString()) const;
    // The symbolic name of the plug-in whose plugin.xml holds the element.
    QString GetContributor() const;
    QString GetExtensionPointId() const;

    void SetAttribute(const QString& name, const QString& value);
    void AppendValue(const QString& text);
    void AddChild(const ConfigurationElement::Pointer& child);

  private:
    QString m_Name;
    QString m_Contributor;
    QString m_ExtensionPointId;
    QStringList m_AttributeNames;
    QHash<QString, QString> m_Attributes;
    QString m_Value;
    QList<ConfigurationElement::Pointer> m_Children;
  };
}

#endif
