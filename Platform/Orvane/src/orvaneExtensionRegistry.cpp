/*
 * Collects what plug-ins contribute in their plugin.xml and answers queries by extension point.
 * Refresh walks the framework's active plug-ins and hands each document to AddContribution, which
 * builds ConfigurationElement trees through readElement and appends them to the registry's list. A
 * contributor is taken once, and its document counts as a whole: any error discards all its
 * elements and leaves an entry in the problem list. No method here takes a lock.
 */
#include "orvaneExtensionRegistry.h"

#include "ctkPluginFramework.h"
#include "vrexPlatformDiagnostics.h"

#include <QXmlStreamReader>

namespace orvane
{
  ConfigurationElement::ConfigurationElement(const QString& name, const QString& contributor,
                                             const QString& extensionPointId)
    : m_Name(name), m_Contributor(contributor), m_ExtensionPointId(extensionPointId)
  {
  }

  ConfigurationElement::~ConfigurationElement() = default;

  QString ConfigurationElement::GetName() const
  {
    return m_Name;
  }

  QString ConfigurationElement::GetAttribute(const QString& name) const
  {
    // A missing attribute gives a null QString, which isEmpty() cannot tell from an attribute set
    // to an empty text.
    return m_Attributes.value(name);
  }

  QStringList ConfigurationElement::GetAttributeNames() const
  {
    return m_AttributeNames;
  }

  QString ConfigurationElement::GetValue() const
  {
    // Text arrives in pieces, including the line breaks and indentation between child elements, so
    // the ends are trimmed only here, on the joined text.
    return m_Value.trimmed();
  }

  QList<ConfigurationElement::Pointer> ConfigurationElement::GetChildren(const QString& name) const
  {
    // An empty name means no filter. Either way only direct children are returned, not deeper
    // descendants.
    if (name.isEmpty())
      return m_Children;
    QList<ConfigurationElement::Pointer> children;
    for (const auto& child : m_Children)
    {
      if (child->GetName() == name)
        children.append(child);
    }
    return children;
  }

  QString ConfigurationElement::GetContributor() const
  {
    return m_Contributor;
  }

  QString ConfigurationElement::GetExtensionPointId() const
  {
    return m_ExtensionPointId;
  }

  void ConfigurationElement::SetAttribute(const QString& name, const QString& value)
  {
    // The name list keeps the order in which names were first set; setting a name again replaces
    // its value but adds no second entry.
    if (!m_Attributes.contains(name))
      m_AttributeNames.append(name);
    m_Attributes.insert(name, value);
  }

  void ConfigurationElement::AppendValue(const QString& text)
  {
    m_Value += text;
  }

  void ConfigurationElement::AddChild(const ConfigurationElement::Pointer& child)
  {
    m_Children.append(child);
  }

  namespace
  {
    // As deep as the project's other XML readers read; far above any
    // plugin.xml, and the recursion below stays well within the stack.
    constexpr int MaximumNestingDepth = 1000;

    bool refuseTooDeep(QXmlStreamReader& reader, int depth)
    {
      if (depth <= MaximumNestingDepth)
        return false;
      // The raised error makes the next readNext return Invalid and atEnd return true, so every
      // enclosing readElement and the loop in AddContribution stop. Depth 1000 still passes, 1001
      // is refused.
      reader.raiseError(QString("elements nested deeper than %1 levels").arg(MaximumNestingDepth));
      return true;
    }

    // Reads the element the reader stands on (a start element, depth levels
    // deep in the document) with its subtree.
    ConfigurationElement::Pointer readElement(QXmlStreamReader& reader, const QString& contributor,
                                              const QString& point, int depth)
    {
      ConfigurationElement::Pointer element(
        new ConfigurationElement(reader.name().toString(), contributor, point));
      // Attribute names keep their namespace prefix, while the element name above loses it.
      for (const QXmlStreamAttribute& attribute : reader.attributes())
        element->SetAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
      // Each nested call consumes its child's end element, so an end element seen in this loop is
      // the element's own. Invalid covers errors and a document that breaks off.
      while (reader.readNext() != QXmlStreamReader::Invalid)
      {
        if (reader.isStartElement() && refuseTooDeep(reader, depth + 1))
          break;
        if (reader.isStartElement())
          element->AddChild(readElement(reader, contributor, point, depth + 1));
        else if (reader.isCharacters())
          element->AppendValue(reader.text().toString());
        else if (reader.isEndElement())
          break;
      }
      return element;
    }
  }

  ExtensionRegistry::ExtensionRegistry() = default;

  ExtensionRegistry::ExtensionRegistry(ctkPluginFramework* framework) : m_Framework(framework)
  {
    Refresh();
  }

  ExtensionRegistry::~ExtensionRegistry() = default;

  void ExtensionRegistry::Refresh()
  {
    if (m_Framework == nullptr)
      return;
    for (const auto& plugin : m_Framework->plugins())
    {
      // Plug-ins that are not active yet are skipped without being marked, so a later Refresh
      // picks them up once they have started.
      if (plugin->getState() != ctkPlugin::ACTIVE || m_Contributors.contains(plugin->getSymbolicName()))
        continue;
      const QByteArray xml = plugin->getResource("plugin.xml");
      if (xml.isEmpty())
        continue;
      AddContribution(plugin->getSymbolicName(), xml);
    }
  }

  bool ExtensionRegistry::HasContribution(const QString& contributor) const
  {
    return m_Contributors.contains(contributor);
  }

  bool ExtensionRegistry::AddContribution(const QString& contributor, const QByteArray& pluginXml)
  {
    if (m_Contributors.contains(contributor))
      return true;
    // Marked before parsing, so that a faulty document is reported once and not parsed again at
    // each Refresh.
    m_Contributors.insert(contributor);

    // Gathered locally and appended only after the whole document was read, so an error near the
    // end leaves nothing half registered.
    QList<ConfigurationElement::Pointer> elements;
    QXmlStreamReader reader(pluginXml);
    // Counts open elements: the root is 1, an extension 2, its contributed elements 3. Anything
    // deeper is read by readElement, unless the extension has no point, in which case its content
    // is walked and ignored.
    int depth = 0;
    QString point;
    while (!reader.atEnd())
    {
      reader.readNext();
      if (reader.isStartElement())
      {
        ++depth;
        if (refuseTooDeep(reader, depth))
          break;
        if (depth == 2 && reader.name() == QLatin1String("extension"))
        {
          point = reader.attributes().value("point").toString();
        }
        else if (depth == 3 && !point.isEmpty())
        {
          elements.append(readElement(reader, contributor, point, depth));
          --depth; // readElement consumed the end element
        }
      }
      else if (reader.isEndElement())
      {
        // Without this, children of a later depth 2 element that is not an extension would be
        // filed under the previous point.
        if (depth == 2)
          point.clear();
        --depth;
      }
    }
    if (reader.hasError())
    {
      const QString problem = QString("plugin.xml of %1, line %2: %3")
                                .arg(contributor)
                                .arg(reader.lineNumber())
                                .arg(reader.errorString());
      m_Problems.append(problem);
      vrex::platform::Diagnostics::Error("extension registry: " + problem.toStdString() +
                                         "; the plug-in contributes no extensions");
      return false;
    }
    m_Elements.append(elements);
    return true;
  }

  QList<ConfigurationElement::Pointer> ExtensionRegistry::GetConfigurationElementsFor(
    const QString& extensionPointId) const
  {
    QList<ConfigurationElement::Pointer> found;
    for (const auto& element : m_Elements)
    {
      if (element->GetExtensionPointId() == extensionPointId)
        found.append(element);
    }
    return found;
  }

  QStringList ExtensionRegistry::GetProblems() const
  {
    return m_Problems;
  }
}
