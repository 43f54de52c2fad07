#ifndef QVREXPOINTLISTWIDGET_H
#define QVREXPOINTLISTWIDGET_H

#include "vrexQtWidgetsExports.h"

#include <vrexDataNode.h>
#include <vrexPointSet.h>

#include <QWidget>

class QListWidget;
class QPushButton;

// Lists the points of time step 0 of a node's point set by ascending id
// ("<id>: (x, y, z)") and follows the point set's modifications (also those
// made in other threads, shown in the GUI thread). A remove button removes
// the selected point. PointListChanged is emitted on every change of the
// listed points. GUI thread only.
class VREXQTWIDGETS_EXPORT QvrexPointListWidget : public QWidget
{
  Q_OBJECT

public:
  explicit QvrexPointListWidget(QWidget* parent = nullptr);
  ~QvrexPointListWidget() override;

  // The node whose data is a point set (another node or null clears the
  // list).
  void SetPointSetNode(vrex::DataNode* node);
  vrex::DataNode* GetPointSetNode() const;
  vrex::PointSet* GetPointSet() const;

  // The listed entries, as shown.
  QStringList GetListedPoints() const;
  QListWidget* GetListWidget() const { return m_List; }
  QPushButton* GetRemoveButton() const { return m_Remove; }

public Q_SLOTS:
  void RemoveSelectedPoint();

Q_SIGNALS:
  void PointListChanged();

private:
  void Observe(vrex::PointSet* pointSet);
  void OnPointSetModified();
  void Refresh();

  QListWidget* m_List;
  QPushButton* m_Remove;
  vrex::DataNode::Pointer m_Node;
  vrex::PointSet::Pointer m_PointSet;
  unsigned long m_ObserverTag = 0;
  QStringList m_Shown;
  QList<vrex::PointSet::PointIdentifier> m_Ids;
};

#endif
