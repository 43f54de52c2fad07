#ifndef VREXQTWIDGETSMETATYPES_H
#define VREXQTWIDGETSMETATYPES_H

#include "vrexQtWidgetsExports.h"

#include <vrexBaseData.h>
#include <vrexDataNode.h>
#include <vrexDataStorage.h>
#include <vrexImage.h>
#include <vrexInteractionSchemeSwitcher.h>
#include <vrexPoint.h>

#include <QList>
#include <QMetaType>

Q_DECLARE_METATYPE(vrex::DataNode::Pointer)
Q_DECLARE_METATYPE(vrex::DataNode*)
Q_DECLARE_METATYPE(const vrex::DataNode*)
Q_DECLARE_METATYPE(vrex::BaseData::Pointer)
Q_DECLARE_METATYPE(vrex::Image::Pointer)
Q_DECLARE_METATYPE(vrex::DataStorage::SetOfObjects::ConstPointer)
Q_DECLARE_METATYPE(vrex::Point3D)
Q_DECLARE_METATYPE(vrex::InteractionSchemeSwitcher::InteractionScheme)

namespace vrex
{
// Registers the toolkit types that cross queued connections, under the
// spellings the system's signals use: "vrex::DataNode::Pointer",
// "QList<vrex::DataNode::Pointer>", "vrex::DataNode*", "const
// vrex::DataNode*", "vrex::BaseData::Pointer", "vrex::Image::Pointer",
// "vrex::DataStorage::SetOfObjects::ConstPointer", "vrex::Point3D" and
// "vrex::Point<double,3>" (one type), and
// "vrex::InteractionSchemeSwitcher::InteractionScheme". Runs by itself when
// the library is loaded into a Qt application (and again harmlessly).
VREXQTWIDGETS_EXPORT void RegisterQtWidgetsMetaTypes();
} // namespace vrex

#endif
