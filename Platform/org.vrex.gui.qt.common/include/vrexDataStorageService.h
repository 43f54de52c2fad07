#ifndef VREXDATASTORAGESERVICE_H
#define VREXDATASTORAGESERVICE_H

#include "org_vrex_gui_qt_common_Export.h"
#include "vrexIDataStorageService.h"

#include <QObject>

namespace vrex
{
// The workbench's data-storage service: one StandaloneDataStorage, labelled
// "Default DataStorage", which is both the default and the active storage.
class ORG_VREX_GUI_QT_COMMON_EXPORT DataStorageService : public QObject, public IDataStorageService
{
  Q_OBJECT
  Q_INTERFACES(vrex::IDataStorageService)

public:
  explicit DataStorageService(QObject* parent = nullptr);
  ~DataStorageService() override;

  IDataStorageReference::Pointer GetActiveDataStorage() const override;
  IDataStorageReference::Pointer GetDefaultDataStorage() const override;

private:
  IDataStorageReference::Pointer m_Default;
};
} // namespace vrex

#endif
