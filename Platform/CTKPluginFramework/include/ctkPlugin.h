#ifndef CTKPLUGIN_H
#define CTKPLUGIN_H

#include "ctkPluginFrameworkExport.h"

#include <QByteArray>
#include <QHash>
#include <QScopedPointer>
#include <QString>
#include <QStringList>

class ctkPluginFramework;
struct ctkPluginPrivate;

// One plug-in known to a framework: a library found on a search path (or
// installed directly), or a built-in plug-in the host provides. Its identity
// and requirements come from the manifest ":/<symbolic name>/META-INF/MANIFEST.MF"
// in the library's Qt resources. Owned by the framework, used in its thread.
class CTK_PLUGINFW_EXPORT ctkPlugin
{
public:
  enum State
  {
    INSTALLED = 0x02, // known, not (yet) resolved
    RESOLVED = 0x04,  // every required plug-in is known; not running
    STARTING = 0x08,
    STOPPING = 0x10,
    ACTIVE = 0x20
  };

  ~ctkPlugin();
  ctkPlugin(const ctkPlugin&) = delete;
  ctkPlugin& operator=(const ctkPlugin&) = delete;

  QString getSymbolicName() const;
  // The "Plugin-Version" header (empty when the manifest has none).
  QString getVersion() const;
  // The library file; empty for a built-in plug-in.
  QString getLocation() const;
  QHash<QString, QString> getHeaders() const;
  State getState() const;
  // Symbolic names of "Require-Plugin".
  QStringList getRequiredPlugins() const;
  bool isBuiltIn() const;
  // The resource ":/<symbolic name>/<path>"; empty when it does not exist.
  QByteArray getResource(const QString& path) const;

private:
  friend class ctkPluginFramework;
  friend struct ctkPluginFrameworkPrivate;
  ctkPlugin();
  QScopedPointer<ctkPluginPrivate> d;
};

#endif
