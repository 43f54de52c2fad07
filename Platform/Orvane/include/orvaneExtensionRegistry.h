#ifndef ORVANEEXTENSIONREGISTRY_H
#define ORVANEEXTENSIONREGISTRY_H

#include "orvaneConfigurationElement.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QStringList>

class ctkPluginFramework;

namespace orvane
{
  // Extension points the workbench reads.
  namespace ExtensionPoints
  {
    // view: id, name, class, category, icon, description
    inline constexpr const char* Views = "org.orvane.ui.views";
    // editor: id, name, class, extensions, icon
    inline constexpr const char* Editors = "org.orvane.ui.editors";
    // page: id, name, class, category, and keywordReference children
    inline constexpr const char* PreferencePages = "org.orvane.ui.preferencePages";
    // keyword: id, label (read, not used)
    inline constexpr const char* Keywords = "org.orvane.ui.keywords";
    // intro: id, class, role; introProductBinding: productId, introId
    inline constexpr const char* Intro = "org.orvane.ui.intro";
    // perspective: id, name, class, icon
    inline constexpr const char* Perspectives = "org.orvane.ui.perspectives";
  }

  // The extensions of the started plug-ins, read from each one's
  // ":/<symbolic name>/plugin.xml". A malformed plugin.xml is reported (with
  // its plug-in and line) and that plug-in contributes nothing. Use from one
  // thread; the elements handed out are immutable.
  class ORVANE_EXPORT ExtensionRegistry
  {
  public:
    ExtensionRegistry();
    // Reads the started plug-ins of framework at once (see Refresh).
    explicit ExtensionRegistry(ctkPluginFramework* framework);
    ~ExtensionRegistry();
    ExtensionRegistry(const ExtensionRegistry&) = delete;
    ExtensionRegistry& operator=(const ExtensionRegistry&) = delete;

    // Reads the plugin.xml of every ACTIVE plug-in of the framework not read
    // yet (plug-ins without one contribute nothing).
    void Refresh();
    // Reads one plugin.xml text as the contribution of contributor; false
    // when it is malformed. A contributor is read only once.
    bool AddContribution(const QString& contributor, const QByteArray& pluginXml);
    bool HasContribution(const QString& contributor) const;

    // The elements below every <extension point="extensionPointId">, in the
    // order the plug-ins were read and then in document order.
    QList<ConfigurationElement::Pointer> GetConfigurationElementsFor(const QString& extensionPointId) const;
    QStringList GetProblems() const;

  private:
    ctkPluginFramework* m_Framework = nullptr;
    QSet<QString> m_Contributors;
    QList<ConfigurationElement::Pointer> m_Elements;
    QStringList m_Problems;
  };
}

#endif
