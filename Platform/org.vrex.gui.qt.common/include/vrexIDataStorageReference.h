#ifndef VREXIDATASTORAGEREFERENCE_H
#define VREXIDATASTORAGEREFERENCE_H

#include "org_vrex_gui_qt_common_Export.h"

#include <orvaneObject.h>
#include <vrexDataStorage.h>

#include <QString>

namespace vrex
{
// A data storage as the data-storage service hands it out. Two references
// are equal when they refer to the same storage.
class ORG_VREX_GUI_QT_COMMON_EXPORT IDataStorageReference : public virtual orvane::Object
{
  orvaneObjectMacro(vrex::IDataStorageReference, orvane::Object)

  ~IDataStorageReference() override;

  virtual DataStorage::Pointer GetDataStorage() const = 0;
  virtual QString GetLabel() const = 0;
  virtual bool IsDefault() const = 0;
  bool operator==(const orvane::Object* other) const override;
};
} // namespace vrex

#endif
