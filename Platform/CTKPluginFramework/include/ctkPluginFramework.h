#ifndef CTKPLUGINFRAMEWORK_H
#define CTKPLUGINFRAMEWORK_H

#include "ctkPlugin.h"
#include "ctkPluginContext.h"

#include <QHash>
#include <QList>
#include <QScopedPointer>
#include <QSharedPointer>
#include <QStringList>

struct ctkPluginFrameworkPrivate;

// The plug-in framework the workbench host and the test harness run.
//
// Plug-ins are shared libraries loaded with QPluginLoader. discover() loads
// every "liborg_*" library of the search paths; installPlugin() loads one
// file. A library's manifest is ":/<symbolic>/META-INF/MANIFEST.MF" for the
// resource folder whose name, with "." replaced by "_", is the library's base
// name (a library that links another brings the other's resources along, so
// the folder is chosen by name, not by what appeared). The Qt metadata IID is
// not checked; the root instance must cast to ctkPluginActivator.
//
// startAll() resolves the plug-ins over "Require-Plugin" (a missing
// requirement or a cycle leaves those plug-ins unresolved) and starts first
// the "Plugin-ActivationPolicy: eager" plug-ins, then all others, each after
// the plug-ins it requires. There is no lazy activation: a plug-in that would
// start on first use starts with the framework. A plug-in whose start throws
// stays RESOLVED, and its dependants are not started. stopAll() stops in
// reverse start order. Problems never leave these calls as exceptions: they
// go to vrex::platform::Diagnostics and to problems().
//
// Libraries stay loaded until the process ends, so objects and registered
// classes they handed out never outlive their code. Use from one thread.
class CTK_PLUGINFW_EXPORT ctkPluginFramework
{
public:
  ctkPluginFramework();
  // Stops every running plug-in.
  ~ctkPluginFramework();
  ctkPluginFramework(const ctkPluginFramework&) = delete;
  ctkPluginFramework& operator=(const ctkPluginFramework&) = delete;

  void addSearchPath(const QString& directory);
  QStringList searchPaths() const;

  // Loads every "liborg_*" shared library of the search paths not installed
  // yet; returns the plug-ins installed by this call.
  QList<QSharedPointer<ctkPlugin>> discover();
  // Loads one plug-in library; null (and a problem) when it cannot be used.
  // A file installed before returns the plug-in it became.
  QSharedPointer<ctkPlugin> installPlugin(const QString& libraryFile);
  // A plug-in the host provides itself (no library, no activator), so that
  // manifests requiring it resolve. It is ACTIVE at once.
  QSharedPointer<ctkPlugin> addBuiltInPlugin(const QString& symbolicName,
                                             const QHash<QString, QString>& headers = {});

  // Starts every installed plug-in that is not running (see above); returns
  // true when no problem was met. Plug-ins installed later are started by a
  // further call.
  bool startAll();
  void stopAll();

  // In install order, built-in plug-ins included.
  QList<QSharedPointer<ctkPlugin>> plugins() const;
  QSharedPointer<ctkPlugin> getPlugin(const QString& symbolicName) const;
  // Symbolic names in the order they were started (built-in plug-ins excluded).
  QStringList startOrder() const;

  // The framework's own context: the host registers its services here.
  ctkPluginContext* getPluginContext() const;
  void setProperty(const QString& key, const QVariant& value);

  // Every problem met so far, each naming the file or plug-in and the reason.
  QStringList problems() const;

private:
  QScopedPointer<ctkPluginFrameworkPrivate> d;
};

#endif
