/*
 * Maps type names to pairs of construct and delete functions, so that objects can be created by
 * name and deleted by the matching function. construct remembers the name each object was made
 * under, and destroy uses that record first, then the class names in the object's meta-object
 * chain, then plain delete. One mutex guards all the tables; it is released before a registered
 * function runs.
 */
#include "orvaneExtensionType.h"

#include "vrexPlatformDiagnostics.h"

#include <QHash>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>

namespace orvane
{
  namespace
  {
    struct Entry
    {
      int id = 0;
      ExtensionType::ConstructFn construct = nullptr;
      ExtensionType::DeleteFn destroy = nullptr;
    };

    struct Registry
    {
      QMutex mutex;
      QHash<QString, Entry> entries;
      // Objects made by construct(), with the name they were made under, so
      // that destroy() finds their entry even when the name is not the class's.
      QHash<QObject*, QString> constructed;
      // Ids start at 1 because registerType returns 0 for a refused registration.
      int nextId = 1;
    };

    // Leaked on purpose: plug-ins may destroy their objects from static
    // destructors after this library's statics are gone.
    Registry& registry()
    {
      static auto* instance = new Registry;
      return *instance;
    }
  }

  int ExtensionType::registerType(const char* typeName, DeleteFn deleteFunction, ConstructFn constructFunction)
  {
    return registerType(typeName, constructFunction, deleteFunction);
  }

  int ExtensionType::registerType(const char* typeName, ConstructFn constructFunction, DeleteFn deleteFunction)
  {
    if (typeName == nullptr || *typeName == '\0' || constructFunction == nullptr || deleteFunction == nullptr)
    {
      vrex::platform::Diagnostics::Error("extension types: refused a registration without a name or function");
      return 0;
    }
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    Entry entry;
    entry.id = r.nextId++;
    entry.construct = constructFunction;
    entry.destroy = deleteFunction;
    // Registering a name again replaces its functions, also for objects already constructed under
    // it, since destroy looks the entry up by name at that time.
    r.entries.insert(QString::fromUtf8(typeName), entry);
    return entry.id;
  }

  bool ExtensionType::unregisterType(const QString& typeName)
  {
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    return r.entries.remove(typeName) > 0;
  }

  bool ExtensionType::isRegistered(const QString& typeName)
  {
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    return r.entries.contains(typeName);
  }

  QObject* ExtensionType::construct(const QString& typeName)
  {
    ConstructFn construct = nullptr;
    Registry& r = registry();
    {
      QMutexLocker lock(&r.mutex);
      // An unknown name yields a default Entry with null functions, so construct returns null.
      construct = r.entries.value(typeName).construct;
    }
    // Called outside the lock: a constructor may register types itself.
    QObject* object = construct ? construct() : nullptr;
    if (object != nullptr)
    {
      QMutexLocker lock(&r.mutex);
      r.constructed.insert(object, typeName);
    }
    return object;
  }

  void ExtensionType::destroy(QObject* object)
  {
    if (object == nullptr)
      return;
    DeleteFn destroy = nullptr;
    {
      Registry& r = registry();
      QMutexLocker lock(&r.mutex);
      // take also removes the record, so a later object at the same address is not mistaken for
      // this one.
      const QString madeAs = r.constructed.take(object);
      if (!madeAs.isEmpty())
        destroy = r.entries.value(madeAs).destroy;
      // Walks from the object's own class towards QObject and stops at the first registered name,
      // so the most derived registration wins.
      for (const QMetaObject* meta = object->metaObject(); meta != nullptr && destroy == nullptr;
           meta = meta->superClass())
      {
        destroy = r.entries.value(QString::fromLatin1(meta->className())).destroy;
      }
    }
    // Runs after the lock is released: a destructor may call destroy for other objects, and QMutex
    // is not recursive by default.
    if (destroy)
      destroy(object);
    else
      delete object;
  }
}
