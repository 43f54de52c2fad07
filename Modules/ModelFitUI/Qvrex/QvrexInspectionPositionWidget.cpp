/*
 * Shows one world position as text and turns it into a bookmark on request. The position is held
 * here, while the bookmarks stay in the point set that the list widget reads from its node.
 * Changes of that set come back through OnPointListChanged(), and m_Adding mutes this path while
 * the add button inserts.
 */
#include "QvrexInspectionPositionWidget.h"

#include "ui_QvrexInspectionPositionWidget.h"
#include "vrexModelFitTableExport.h"

#include <QvrexPointListWidget.h>

#include <QScopedValueRollback>


QvrexInspectionPositionWidget::QvrexInspectionPositionWidget(QWidget* parent)
  : QWidget(parent)
  , m_Controls(new Ui::QvrexInspectionPositionWidget)
{
  m_Controls->setupUi(this);
  // Gives GetCurrentPosition() a defined result before the first SetCurrentPosition().
  m_CurrentPosition.Fill(0.0);
  m_Controls->btnAdd->setEnabled(false);
  connect(m_Controls->pointlistWidget, &QvrexPointListWidget::PointListChanged, this,
          &QvrexInspectionPositionWidget::OnPointListChanged);
  connect(m_Controls->btnAdd, &QPushButton::clicked, this, &QvrexInspectionPositionWidget::OnAddCurrentPositionClicked);
}

// Defined here, where the Ui class is complete; the unique_ptr could not delete the
// forward-declared type of the header.
QvrexInspectionPositionWidget::~QvrexInspectionPositionWidget() = default;

vrex::Point3D QvrexInspectionPositionWidget::GetCurrentPosition() const
{
  return m_CurrentPosition;
}

const vrex::PointSet* QvrexInspectionPositionWidget::GetPositionBookmarks() const
{
  return m_Controls->pointlistWidget->GetPointSet();
}

void QvrexInspectionPositionWidget::SetPositionBookmarkNode(vrex::DataNode* node)
{
  m_Controls->pointlistWidget->SetPointSetNode(node);
  m_Controls->btnAdd->setEnabled(node != nullptr);
}

vrex::DataNode* QvrexInspectionPositionWidget::GetPositionBookmarkNode()
{
  return m_Controls->pointlistWidget->GetPointSetNode();
}

void QvrexInspectionPositionWidget::SetCurrentPosition(const vrex::Point3D& currentPos)
{
  m_CurrentPosition = currentPos;
  using vrex::modelFitUI::FormatNumber;
  m_Controls->lineCurrentPos->setText(QString::fromStdString(FormatNumber(currentPos[0]) + " | " +
                                                             FormatNumber(currentPos[1]) + " | " +
                                                             FormatNumber(currentPos[2])));
}

void QvrexInspectionPositionWidget::OnPointListChanged()
{
  // During an addition OnAddCurrentPositionClicked() sends the signal itself, so passing on the
  // list's report too would announce one bookmark twice.
  if (!m_Adding)
  {
    Q_EMIT PositionBookmarksChanged();
  }
}

void QvrexInspectionPositionWidget::OnAddCurrentPositionClicked()
{
  vrex::PointSet* bookmarks = m_Controls->pointlistWidget->GetPointSet();
  // The button is enabled by the node alone, so the point set can still be null here.
  if (bookmarks == nullptr)
  {
    return;
  }
  {
    // The block ends before the signal below: with m_Adding still true, a change that a connected
    // slot makes to the bookmarks would go unreported.
    const QScopedValueRollback<bool> adding(m_Adding, true);
    bookmarks->InsertPoint(m_CurrentPosition, 0);
  }
  Q_EMIT PositionBookmarksChanged();
}
