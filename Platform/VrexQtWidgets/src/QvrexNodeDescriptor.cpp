/*
 * Ties a class name and an icon to the predicate that decides which data nodes they describe.
 * Callers ask CheckNode first and then take the name and icon, which do not depend on the node.
 */
#include "QvrexNodeDescriptor.h"

QvrexNodeDescriptor::QvrexNodeDescriptor(const QString& className,
                                         const QIcon& icon,
                                         const vrex::NodePredicateBase* predicate,
                                         QObject* parent)
  : QObject(parent)
  , m_ClassName(className)
  , m_Icon(icon)
  , m_Predicate(predicate)
{
}

QvrexNodeDescriptor::QvrexNodeDescriptor(const QString& className,
                                         const QString& iconPath,
                                         const vrex::NodePredicateBase* predicate,
                                         QObject* parent)
  : QvrexNodeDescriptor(className, QIcon(iconPath), predicate, parent)
{
}

QvrexNodeDescriptor::~QvrexNodeDescriptor() = default;

QString QvrexNodeDescriptor::GetNameOfClass() const
{
  return m_ClassName;
}

QIcon QvrexNodeDescriptor::GetIcon(const vrex::DataNode*) const
{
  return m_Icon;
}

const vrex::NodePredicateBase* QvrexNodeDescriptor::GetPredicate() const
{
  return m_Predicate;
}

// A null node is refused before the predicate sees it. Without a predicate any other node matches,
// so such a descriptor suits only a fallback.
bool QvrexNodeDescriptor::CheckNode(const vrex::DataNode* node) const
{
  return node && (!m_Predicate || m_Predicate->CheckNode(node));
}
