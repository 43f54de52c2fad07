#ifndef ORVANEIWORKBENCHSTATESTORE_H
#define ORVANEIWORKBENCHSTATESTORE_H

#include "orvaneExports.h"

#include <QByteArray>
#include <QString>

namespace orvane
{
  // Where the workbench keeps state across runs (the dock layout of each
  // perspective). The host and the harness store it in the application's
  // preferences; without a store it lasts as long as the workbench.
  class ORVANE_EXPORT IWorkbenchStateStore
  {
  public:
    // The key of the id of the perspective shown last (UTF-8).
    static const char* const ActivePerspectiveKey;

    virtual ~IWorkbenchStateStore();
    // Empty when nothing is stored under key.
    virtual QByteArray Read(const QString& key) const = 0;
    virtual void Write(const QString& key, const QByteArray& value) = 0;
  };
}

#endif
