/*
 * Keeps one process-wide list of node descriptors and looks them up by data node or by class name.
 * Both lookups run from the newest entry back, so a later descriptor overrides an earlier one that
 * also matches. The manager is the parent of what it lists and deletes what is removed.
 */
#include "QvrexNodeDescriptorManager.h"

#include <vrexImage.h>
#include <vrexLabelSetImage.h>
#include <vrexPointSet.h>
#include <vrexTNodePredicateDataType.h>

QvrexNodeDescriptorManager* QvrexNodeDescriptorManager::GetInstance()
{
  // Never destroyed: descriptors may be asked for until the process ends.
  static auto* instance = new QvrexNodeDescriptorManager;
  return instance;
}

// The unknown descriptor has no predicate and would match any node, so it stays out of the list
// and serves as the fallback.
QvrexNodeDescriptorManager::QvrexNodeDescriptorManager()
  : m_Unknown(new QvrexNodeDescriptor("Unknown", QString(":/Qvrex/Data.svg"), nullptr, this))
{
  AddDescriptor(new QvrexNodeDescriptor("Image", QString(":/Qvrex/Image.svg"),
                                        vrex::TNodePredicateDataType<vrex::Image>::New(), this));
  // Registered after Image, so it wins for a node that satisfies both predicates.
  AddDescriptor(new QvrexNodeDescriptor("LabelSetImage", QString(":/Qvrex/LabelSetImage.svg"),
                                        vrex::TNodePredicateDataType<vrex::LabelSetImage>::New(), this));
  AddDescriptor(new QvrexNodeDescriptor("PointSet", QString(":/Qvrex/PointSet.svg"),
                                        vrex::TNodePredicateDataType<vrex::PointSet>::New(), this));
}

QvrexNodeDescriptorManager::~QvrexNodeDescriptorManager() = default;

void QvrexNodeDescriptorManager::AddDescriptor(QvrexNodeDescriptor* descriptor)
{
  if (!descriptor || m_Descriptors.contains(descriptor))
    return;
  descriptor->setParent(this);
  m_Descriptors.append(descriptor);
}

// Only a listed descriptor is deleted; the unknown one cannot be removed here. Pointers to a
// removed descriptor dangle afterwards.
void QvrexNodeDescriptorManager::RemoveDescriptor(QvrexNodeDescriptor* descriptor)
{
  if (m_Descriptors.removeOne(descriptor))
    delete descriptor;
}

// Gives the unknown descriptor instead of null, also for a null node.
QvrexNodeDescriptor* QvrexNodeDescriptorManager::GetDescriptor(const vrex::DataNode* node) const
{
  for (auto it = m_Descriptors.crbegin(); it != m_Descriptors.crend(); ++it)
    if ((*it)->CheckNode(node))
      return *it;
  return m_Unknown;
}

QvrexNodeDescriptor* QvrexNodeDescriptorManager::GetDescriptor(const QString& className) const
{
  for (auto it = m_Descriptors.crbegin(); it != m_Descriptors.crend(); ++it)
    if ((*it)->GetNameOfClass() == className)
      return *it;
  return nullptr;
}

QvrexNodeDescriptor* QvrexNodeDescriptorManager::GetUnknownDataNodeDescriptor() const
{
  return m_Unknown;
}

QList<QvrexNodeDescriptor*> QvrexNodeDescriptorManager::GetDescriptors() const
{
  return m_Descriptors;
}
