/*
 * Loads plug-in libraries, orders them by their requirements and drives their activators.
 * installPlugin() turns a library into an INSTALLED plug-in; startAll() moves those whose
 * requirements are met to RESOLVED through resolve(), then start() recurses through the
 * requirements and makes them ACTIVE. stopAll() walks startOrder backwards and returns them to
 * RESOLVED. The plug-in list, service registry and properties live in one private struct, and the
 * contexts handed to activators point into it.
 */
#include "ctkPluginFramework.h"

#include "ctkPluginManifest.h"
#include "ctkPluginPrivate.h"
#include "ctkServiceRegistry.h"

#include "vrexPlatformDiagnostics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <exception>

namespace
{
  const char* const SystemPluginName = "org.commontk.pluginfw";
  const char* const ManifestPath = "META-INF/MANIFEST.MF";
}

// Members are destroyed in reverse order, so systemContext, declared last, goes before the
// registry and the properties it points to.
struct ctkPluginFrameworkPrivate
{
  QStringList searchPaths;
  QList<QSharedPointer<ctkPlugin>> plugins;
  QStringList startOrder;
  QStringList problems;
  // Keyed by the whole message, so one plug-in can still be reported for a second reason.
  QSet<QString> reported;
  ctkServiceRegistry registry;
  ctkDictionary properties;
  QSharedPointer<ctkPlugin> systemPlugin;
  std::unique_ptr<ctkPluginContext> systemContext;

  void report(const QString& problem)
  {
    problems.append(problem);
    vrex::platform::Diagnostics::Error("plug-in framework: " + problem.toStdString());
  }

  // Reports a problem of a plug-in once, however often startAll runs.
  void reportOnce(const QString& problem)
  {
    if (!reported.contains(problem))
    {
      reported.insert(problem);
      report(problem);
    }
  }

  static QString describe(const QSharedPointer<ctkPlugin>& plugin)
  {
    return plugin->isBuiltIn() ? plugin->getSymbolicName()
                               : QString("%1 (%2)").arg(plugin->getSymbolicName(), plugin->getLocation());
  }

  QSharedPointer<ctkPlugin> find(const QString& symbolicName) const
  {
    for (const auto& plugin : plugins)
    {
      if (plugin->getSymbolicName() == symbolicName)
        return plugin;
    }
    return {};
  }

  // Depth-first walk over Require-Plugin: visiting holds the plug-ins on the current path,
  // unresolved those that already failed in this pass. If C requires A and an absent name, A
  // becomes RESOLVED, the absent name is reported and C stays INSTALLED.
  bool resolve(const QSharedPointer<ctkPlugin>& plugin, QSet<ctkPlugin*>& visiting, QSet<ctkPlugin*>& unresolved)
  {
    if (plugin->d->state != ctkPlugin::INSTALLED)
      return true;
    if (unresolved.contains(plugin.data()))
      return false;
    // Meeting a plug-in that is still on the path closes a cycle. If X requires Y and Y requires
    // X, the second visit to X fails, which fails Y and then X itself.
    if (visiting.contains(plugin.data()))
    {
      reportOnce(QString("%1 is part of a Require-Plugin cycle; not started").arg(describe(plugin)));
      return false;
    }
    visiting.insert(plugin.data());
    bool ok = true;
    // Goes on after a failure, so one pass reports each unmet requirement.
    for (const QString& name : plugin->d->requires)
    {
      const auto required = find(name);
      if (!required)
      {
        reportOnce(QString("%1 requires %2, which is not installed; not started").arg(describe(plugin), name));
        ok = false;
      }
      else if (!resolve(required, visiting, unresolved))
      {
        reportOnce(QString("%1 requires %2, which is unresolved; not started").arg(describe(plugin), name));
        ok = false;
      }
    }
    visiting.remove(plugin.data());
    if (ok)
      plugin->d->state = ctkPlugin::RESOLVED;
    else
      unresolved.insert(plugin.data());
    return ok;
  }

  // Starts the requirements first, through the same function. failed lasts for one startAll() pass
  // and turns away plug-ins that already failed in it, so a second dependant does not try them
  // again.
  bool start(const QSharedPointer<ctkPlugin>& plugin, QSet<ctkPlugin*>& failed)
  {
    if (!plugin)
      return false;
    ctkPluginPrivate* p = plugin->d.data();
    // Built-in plug-ins are ACTIVE from creation and leave here, before the activator they do not
    // have is used.
    if (p->state == ctkPlugin::ACTIVE)
      return true;
    if (p->state != ctkPlugin::RESOLVED || failed.contains(plugin.data()))
      return false;
    if (p->startFailed)
    {
      failed.insert(plugin.data());
      return false;
    }
    // Marks the plug-in while its requirements start; resolution excluded cycles.
    failed.insert(plugin.data());
    for (const QString& name : p->requires)
    {
      if (!start(find(name), failed))
      {
        reportOnce(QString("%1 requires %2, which did not start; not started").arg(describe(plugin), name));
        return false;
      }
    }
    p->state = ctkPlugin::STARTING;
    p->context.reset(new ctkPluginContext(plugin, &registry, &properties));
    QString error;
    try
    {
      p->activator->start(p->context.get());
    }
    catch (const std::exception& e)
    {
      error = QString::fromLocal8Bit(e.what());
    }
    catch (...)
    {
      error = "an exception that is not a std::exception";
    }
    // Tests for null, not empty: an exception with an empty text gives an empty but non-null
    // string and still counts as a failure.
    if (!error.isNull())
    {
      // Takes back services registered before the exception. The context is deleted as well, so an
      // activator must not use its context pointer after a failed start.
      registry.removeAllOf(p->symbolicName);
      p->context.reset();
      p->state = ctkPlugin::RESOLVED;
      p->startFailed = true;
      reportOnce(QString("%1 failed to start: %2").arg(describe(plugin), error));
      return false;
    }
    p->state = ctkPlugin::ACTIVE;
    // Appended after the requirements have started, so each plug-in follows what it requires and
    // the reversed list is a valid stop order.
    startOrder.append(p->symbolicName);
    failed.remove(plugin.data());
    return true;
  }

  void stop(const QSharedPointer<ctkPlugin>& plugin)
  {
    ctkPluginPrivate* p = plugin->d.data();
    p->state = ctkPlugin::STOPPING;
    try
    {
      p->activator->stop(p->context.get());
    }
    catch (const std::exception& e)
    {
      report(QString("%1 failed to stop: %2").arg(describe(plugin), QString::fromLocal8Bit(e.what())));
    }
    catch (...)
    {
      report(QString("%1 failed to stop: an exception that is not a std::exception").arg(describe(plugin)));
    }
    // Runs after the activator's stop(), which can therefore still look up its services and
    // unregister them itself.
    registry.removeAllOf(p->symbolicName);
    // The context holds a shared pointer to the plug-in that owns it; without this reset the two
    // would keep each other alive.
    p->context.reset();
    p->state = ctkPlugin::RESOLVED;
  }
};

ctkPluginFramework::ctkPluginFramework() : d(new ctkPluginFrameworkPrivate)
{
  d->systemPlugin.reset(new ctkPlugin);
  d->systemPlugin->d->symbolicName = SystemPluginName;
  d->systemPlugin->d->builtIn = true;
  d->systemPlugin->d->state = ctkPlugin::ACTIVE;
  d->systemContext.reset(new ctkPluginContext(d->systemPlugin, &d->registry, &d->properties));
}

ctkPluginFramework::~ctkPluginFramework()
{
  // Must run while d exists, because the activators' contexts point into its registry and
  // properties.
  stopAll();
}

void ctkPluginFramework::addSearchPath(const QString& directory)
{
  if (!d->searchPaths.contains(directory))
    d->searchPaths.append(directory);
}

QStringList ctkPluginFramework::searchPaths() const
{
  return d->searchPaths;
}

// Takes the folders in the order they were added and the files of each by name; this becomes the
// install order that startAll() follows.
QList<QSharedPointer<ctkPlugin>> ctkPluginFramework::discover()
{
  QList<QSharedPointer<ctkPlugin>> installed;
  for (const QString& path : d->searchPaths)
  {
    const QDir directory(path);
    if (!directory.exists())
    {
      d->reportOnce(QString("%1: plug-in folder does not exist").arg(path));
      continue;
    }
    const QStringList files =
      directory.entryList({"liborg_*" CTK_PLUGINFW_LIBRARY_SUFFIX}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString& file : files)
    {
      const QString location = QFileInfo(directory.filePath(file)).canonicalFilePath();
      bool known = false;
      // installPlugin() would return the known plug-in as well, but it would then be listed as
      // newly installed.
      for (const auto& plugin : d->plugins)
        known = known || plugin->getLocation() == location;
      if (known)
        continue;
      if (auto plugin = installPlugin(location))
        installed.append(plugin);
    }
  }
  return installed;
}

QSharedPointer<ctkPlugin> ctkPluginFramework::installPlugin(const QString& libraryFile)
{
  const QFileInfo info(libraryFile);
  const QString location = info.canonicalFilePath();
  // An empty canonical path means the file does not exist. Leaving here also keeps it from
  // matching a built-in plug-in, whose location is empty too.
  if (location.isEmpty())
  {
    d->report(QString("%1: plug-in library does not exist").arg(libraryFile));
    return {};
  }
  for (const auto& plugin : d->plugins)
  {
    if (plugin->getLocation() == location)
      return plugin;
  }

  auto loader = std::make_unique<QPluginLoader>(location);
  // Set before load(), because the hint has no effect on a library that is already loaded.
  loader->setLoadHints(QLibrary::PreventUnloadHint);
  if (!loader->load())
  {
    d->report(QString("%1: cannot be loaded: %2").arg(location, loader->errorString()));
    return {};
  }
  auto* activator = qobject_cast<ctkPluginActivator*>(loader->instance());
  if (activator == nullptr)
  {
    d->report(QString("%1: its plug-in instance is not a ctkPluginActivator").arg(location));
    return {};
  }

  // The resource folder named after this library, not whatever appeared:
  // libraries it links bring their own manifests along.
  QString baseName = info.completeBaseName();
  // For example, the base name liborg_vrex_test_a becomes org_vrex_test_a, which matches the
  // folder org.vrex.test.a.
  if (baseName.startsWith("lib"))
    baseName = baseName.mid(3);
  QString symbolicName;
  for (const QString& entry : QDir(":/").entryList(QDir::Dirs))
  {
    // The folder name is converted rather than the library name, since an underscore may belong to
    // the symbolic name and could not be mapped back with certainty.
    if (QString(entry).replace('.', '_') == baseName && QFile::exists(":/" + entry + "/" + ManifestPath))
    {
      symbolicName = entry;
      break;
    }
  }
  if (symbolicName.isEmpty())
  {
    d->report(QString("%1: no manifest :/<symbolic name>/%2 for %3 in its resources")
                .arg(location, ManifestPath, baseName));
    return {};
  }

  QFile manifest(":/" + symbolicName + "/" + ManifestPath);
  manifest.open(QIODevice::ReadOnly);
  QHash<QString, QString> headers;
  QString error;
  if (!ctkPluginManifest::parse(manifest.readAll(), headers, &error))
  {
    d->report(QString("%1: malformed manifest: %2").arg(location, error));
    return {};
  }
  const QString declared = headers.value("Plugin-SymbolicName");
  if (declared != symbolicName)
  {
    d->report(QString("%1: the manifest's Plugin-SymbolicName '%2' differs from its resource folder '%3'")
                .arg(location, declared, symbolicName));
    return {};
  }
  // Names must be unique, because find(), startOrder and removeAllOf() identify a plug-in by name
  // alone.
  if (d->find(symbolicName))
  {
    d->report(QString("%1: a plug-in named %2 is installed already").arg(location, symbolicName));
    return {};
  }

  QSharedPointer<ctkPlugin> plugin(new ctkPlugin);
  ctkPluginPrivate* p = plugin->d.data();
  p->symbolicName = symbolicName;
  p->location = location;
  p->headers = headers;
  p->requires = ctkPluginManifest::splitNames(headers.value("Require-Plugin"));
  p->eager = headers.value("Plugin-ActivationPolicy").trimmed() == "eager";
  p->loader = std::move(loader);
  p->activator = activator;
  d->plugins.append(plugin);
  return plugin;
}

QSharedPointer<ctkPlugin> ctkPluginFramework::addBuiltInPlugin(const QString& symbolicName,
                                                               const QHash<QString, QString>& headers)
{
  // Repeating a built-in name returns the first plug-in and ignores the new headers; a name held
  // by a library gives null and a problem.
  if (auto existing = d->find(symbolicName))
  {
    if (!existing->isBuiltIn())
      d->report(QString("built-in plug-in %1: a plug-in of that name is installed already").arg(symbolicName));
    return existing->isBuiltIn() ? existing : QSharedPointer<ctkPlugin>();
  }
  QSharedPointer<ctkPlugin> plugin(new ctkPlugin);
  ctkPluginPrivate* p = plugin->d.data();
  p->symbolicName = symbolicName;
  p->headers = headers;
  p->headers.insert("Plugin-SymbolicName", symbolicName);
  p->builtIn = true;
  p->state = ctkPlugin::ACTIVE;
  d->plugins.append(plugin);
  return plugin;
}

// Resolves the whole list before starting anything, then makes an eager pass and a general one, in
// which running plug-ins return at once. With f, b and a installed in that order and only a eager,
// the start order is a, f, b.
bool ctkPluginFramework::startAll()
{
  // The result compares problem counts, so a failure that reportOnce() suppresses as already known
  // does not make a later call return false.
  const int problemsBefore = d->problems.size();
  try
  {
    QSet<ctkPlugin*> visiting;
    QSet<ctkPlugin*> unresolved;
    for (const auto& plugin : d->plugins)
      d->resolve(plugin, visiting, unresolved);

    QSet<ctkPlugin*> failed;
    for (const auto& plugin : d->plugins)
    {
      if (plugin->d->eager)
        d->start(plugin, failed);
    }
    for (const auto& plugin : d->plugins)
      d->start(plugin, failed);
  }
  catch (const std::exception& e)
  {
    d->report(QString("starting plug-ins failed: %1").arg(QString::fromLocal8Bit(e.what())));
  }
  return d->problems.size() == problemsBefore;
}

// Stopped plug-ins are RESOLVED again, so a later startAll() restarts them; the cleared list makes
// a second stopAll() do nothing.
void ctkPluginFramework::stopAll()
{
  for (int i = d->startOrder.size() - 1; i >= 0; --i)
  {
    const auto plugin = d->find(d->startOrder[i]);
    if (plugin && plugin->d->state == ctkPlugin::ACTIVE)
      d->stop(plugin);
  }
  d->startOrder.clear();
}

QList<QSharedPointer<ctkPlugin>> ctkPluginFramework::plugins() const
{
  return d->plugins;
}

QSharedPointer<ctkPlugin> ctkPluginFramework::getPlugin(const QString& symbolicName) const
{
  return d->find(symbolicName);
}

QStringList ctkPluginFramework::startOrder() const
{
  return d->startOrder;
}

ctkPluginContext* ctkPluginFramework::getPluginContext() const
{
  return d->systemContext.get();
}

void ctkPluginFramework::setProperty(const QString& key, const QVariant& value)
{
  d->properties.insert(key, value);
}

QStringList ctkPluginFramework::problems() const
{
  return d->problems;
}
