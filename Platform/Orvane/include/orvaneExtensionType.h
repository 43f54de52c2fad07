#ifndef ORVANEEXTENSIONTYPE_H
#define ORVANEEXTENSIONTYPE_H

#include "orvaneExports.h"

#include <QObject>
#include <QString>

namespace orvane
{
  // Process-wide registry of the classes plug-ins contribute (views, editors,
  // intro parts, preference pages), by the name their plugin.xml gives as
  // "class" (by convention the meta-object class name). Plug-in activators
  // register their classes in start(); the workbench constructs and destroys
  // through the registered functions, so objects are made and deleted by the
  // code of the library that defines them. Registering a name again replaces
  // the entry. Thread-safe.
  class ORVANE_EXPORT ExtensionType
  {
  public:
    using ConstructFn = QObject* (*)();
    using DeleteFn = void (*)(QObject*);

    // Both argument orders are in use; the function-pointer types tell them
    // apart. Returns the id of the entry (a new id for a replacement).
    static int registerType(const char* typeName, DeleteFn deleteFunction, ConstructFn constructFunction);
    static int registerType(const char* typeName, ConstructFn constructFunction, DeleteFn deleteFunction);
    static bool unregisterType(const QString& typeName);

    static bool isRegistered(const QString& typeName);
    // A new object of the class, or null for a name that is not registered.
    static QObject* construct(const QString& typeName);
    // Deletes object through the delete function of the name it was
    // constructed under, else of its class (its meta-object class name, or
    // the nearest registered base class);
    // an object of no registered class is deleted directly. Null is ignored.
    static void destroy(QObject* object);
  };

  template <class T>
  QObject* extensionTypeConstructHelper()
  {
    return new T;
  }

  template <class T>
  void extensionTypeDeleteHelper(QObject* object)
  {
    delete object;
  }
}

#endif
