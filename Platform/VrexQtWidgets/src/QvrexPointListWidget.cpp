/*
 * Lists the points of a node's point set at time step 0 and removes the selected one on request. A
 * change of the point set leads through an ITK observer to Refresh, which compares the new entries
 * with the shown ones and rebuilds the list only if they differ. m_Shown and m_Ids run parallel to
 * the rows, so the three must change together.
 */
#include "QvrexPointListWidget.h"

#include <itkCommand.h>

#include <QHBoxLayout>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

QvrexPointListWidget::QvrexPointListWidget(QWidget* parent)
  : QWidget(parent)
  , m_List(new QListWidget(this))
  , m_Remove(new QPushButton(tr("Remove point"), this))
{
  m_List->setObjectName("PointList");
  m_Remove->setObjectName("RemovePointButton");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_List);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(m_Remove);
  layout->addLayout(buttons);
  connect(m_Remove, &QPushButton::clicked, this, &QvrexPointListWidget::RemoveSelectedPoint);
  connect(m_List, &QListWidget::currentRowChanged, this, [this](int row) { m_Remove->setEnabled(row >= 0); });
  m_Remove->setEnabled(false);
}

QvrexPointListWidget::~QvrexPointListWidget()
{
  Observe(nullptr);
}

void QvrexPointListWidget::Observe(vrex::PointSet* pointSet)
{
  if (m_PointSet && m_ObserverTag)
    m_PointSet->RemoveObserver(m_ObserverTag);
  m_ObserverTag = 0;
  m_PointSet = pointSet;
  if (!m_PointSet)
    return;
  auto command = itk::SimpleMemberCommand<QvrexPointListWidget>::New();
  command->SetCallbackFunction(this, &QvrexPointListWidget::OnPointSetModified);
  m_ObserverTag = m_PointSet->AddObserver(itk::ModifiedEvent(), command);
}

void QvrexPointListWidget::SetPointSetNode(vrex::DataNode* node)
{
  m_Node = node;
  // A null node, or one whose data is no point set, leaves nothing to observe, and Refresh then
  // empties the list.
  Observe(node ? dynamic_cast<vrex::PointSet*>(node->GetData()) : nullptr);
  Refresh();
}

vrex::DataNode* QvrexPointListWidget::GetPointSetNode() const
{
  return m_Node;
}

vrex::PointSet* QvrexPointListWidget::GetPointSet() const
{
  return m_PointSet;
}

QStringList QvrexPointListWidget::GetListedPoints() const
{
  return m_Shown;
}

// ITK calls observers in the thread that made the change, but widgets belong to the GUI thread;
// from elsewhere the refresh is queued there.
void QvrexPointListWidget::OnPointSetModified()
{
  if (QThread::currentThread() == thread())
    Refresh();
  else
    QMetaObject::invokeMethod(this, &QvrexPointListWidget::Refresh, Qt::QueuedConnection);
}

void QvrexPointListWidget::Refresh()
{
  QStringList entries;
  QList<vrex::PointSet::PointIdentifier> ids;
  if (m_PointSet && m_PointSet->GetTimeSteps() > 0)
  {
    // The mesh's point container is a map: ascending ids.
    const auto* points = m_PointSet->GetPointSet(0)->GetPoints();
    for (auto it = points->Begin(); it != points->End(); ++it)
    {
      const auto& p = it.Value();
      entries << QString("%1: (%2, %3, %4)")
                   .arg(it.Index())
                   .arg(p[0], 0, 'f', 3)
                   .arg(p[1], 0, 'f', 3)
                   .arg(p[2], 0, 'f', 3);
      ids << it.Index();
    }
  }
  if (entries == m_Shown && ids == m_Ids)
    return;
  // Clearing the list loses the current row, so it is remembered and then limited to the new
  // length: with row 2 of three points removed, min(2, 1) selects row 1.
  const int row = m_List->currentRow();
  m_Shown = entries;
  m_Ids = ids;
  m_List->clear();
  m_List->addItems(entries);
  m_List->setCurrentRow(qMin(row, m_List->count() - 1));
  m_Remove->setEnabled(m_List->currentRow() >= 0);
  emit PointListChanged();
}

void QvrexPointListWidget::RemoveSelectedPoint()
{
  const int row = m_List->currentRow();
  if (!m_PointSet || row < 0 || row >= m_Ids.size())
    return;
  // The row is translated to an id because ids may have gaps: after id 1 of 0, 1, 2 has gone, row
  // 1 holds id 2.
  m_PointSet->RemovePointIfExists(m_Ids[row], 0);
  // If the observer has already refreshed the list, this call finds no difference and emits no
  // second signal.
  Refresh();
}
