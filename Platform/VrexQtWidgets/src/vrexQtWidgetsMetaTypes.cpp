/*
 * Registers the data types that the widgets' signals carry with Qt's meta-type system as soon as
 * the application object is created, so that queued connections can copy them by name.
 */
#include "vrexQtWidgetsMetaTypes.h"

#include <QCoreApplication>

namespace vrex
{
void RegisterQtWidgetsMetaTypes()
{
  qRegisterMetaType<DataNode::Pointer>("vrex::DataNode::Pointer");
  qRegisterMetaType<QList<DataNode::Pointer>>("QList<vrex::DataNode::Pointer>");
  qRegisterMetaType<DataNode*>("vrex::DataNode*");
  qRegisterMetaType<const DataNode*>("const vrex::DataNode*");
  qRegisterMetaType<BaseData::Pointer>("vrex::BaseData::Pointer");
  qRegisterMetaType<Image::Pointer>("vrex::Image::Pointer");
  qRegisterMetaType<DataStorage::SetOfObjects::ConstPointer>("vrex::DataStorage::SetOfObjects::ConstPointer");
  // One type under two names: Qt looks a type up by its spelling in the signature, so the alias
  // and the template form must both be known.
  qRegisterMetaType<Point3D>("vrex::Point3D");
  qRegisterMetaType<Point3D>("vrex::Point<double,3>");
  qRegisterMetaType<InteractionSchemeSwitcher::InteractionScheme>("vrex::InteractionSchemeSwitcher::InteractionScheme");
}
} // namespace vrex

namespace
{
void RegisterAtStartup()
{
  vrex::RegisterQtWidgetsMetaTypes();
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(RegisterAtStartup)
