#ifndef VREXIDATASTORAGESERVICE_H
#define VREXIDATASTORAGESERVICE_H

#include "org_vrex_gui_qt_common_Export.h"
#include "vrexIDataStorageReference.h"

#include <QtPlugin>

namespace vrex
{
// The data storages of the workbench, registered in the plug-in framework's
// context under "org.vrex.service.IDataStorageService". The active storage
// is the one the views work on. GUI thread only.
class ORG_VREX_GUI_QT_COMMON_EXPORT IDataStorageService
{
public:
  virtual ~IDataStorageService();

  virtual IDataStorageReference::Pointer GetActiveDataStorage() const = 0;
  virtual IDataStorageReference::Pointer GetDefaultDataStorage() const = 0;
};
} // namespace vrex

Q_DECLARE_INTERFACE(vrex::IDataStorageService, "org.vrex.service.IDataStorageService")

#endif
