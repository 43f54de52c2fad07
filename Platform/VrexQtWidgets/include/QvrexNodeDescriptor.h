#ifndef QVREXNODEDESCRIPTOR_H
#define QVREXNODEDESCRIPTOR_H

#include "vrexQtWidgetsExports.h"

#include <vrexDataNode.h>
#include <vrexNodePredicateBase.h>

#include <QIcon>
#include <QObject>

// How nodes of one kind are shown: a class name and an icon, for the nodes
// its predicate accepts. The descriptor keeps its predicate alive.
// GUI thread only.
class VREXQTWIDGETS_EXPORT QvrexNodeDescriptor : public QObject
{
  Q_OBJECT

public:
  QvrexNodeDescriptor(const QString& className,
                      const QIcon& icon,
                      const vrex::NodePredicateBase* predicate,
                      QObject* parent = nullptr);
  QvrexNodeDescriptor(const QString& className,
                      const QString& iconPath,
                      const vrex::NodePredicateBase* predicate,
                      QObject* parent = nullptr);
  ~QvrexNodeDescriptor() override;

  QString GetNameOfClass() const;
  virtual QIcon GetIcon(const vrex::DataNode* node = nullptr) const;
  const vrex::NodePredicateBase* GetPredicate() const;
  // A null predicate accepts every node; a null node none.
  virtual bool CheckNode(const vrex::DataNode* node) const;

private:
  QString m_ClassName;
  QIcon m_Icon;
  vrex::NodePredicateBase::ConstPointer m_Predicate;
};

#endif
