/*
 * Joins a table view, a constraint model and the column delegates into one editor. Buttons and
 * context menu end in the same two model calls, addConstraint() and deleteConstraint(), while
 * edits inside cells go from the delegates to the model directly. The model in turn writes to the
 * checker handed over in setChecker().
 */
#include "QvrexSimpleBarrierManagerWidget.h"

#include "QvrexPreciseDoubleDelegate.h"
#include "QvrexSimpleBarrierModel.h"
#include "QvrexSimpleBarrierParametersDelegate.h"
#include "QvrexSimpleBarrierTypeDelegate.h"
#include "ui_QvrexSimpleBarrierManagerWidget.h"

#include <QMenu>

QvrexSimpleBarrierManagerWidget::QvrexSimpleBarrierManagerWidget(QWidget* parent)
  : QWidget(parent)
  , m_Controls(new Ui::QvrexSimpleBarrierManagerWidget)
{
  m_Controls->setupUi(this);
  // A view owns neither its model nor its delegates; having this widget as parent is what deletes
  // them.
  m_InternalModel = new QvrexSimpleBarrierModel(this);
  m_ParametersDelegate = new QvrexSimpleBarrierParametersDelegate(this);
  m_TypeDelegate = new QvrexSimpleBarrierTypeDelegate(this);
  m_Controls->constraintsView->setModel(m_InternalModel);
  // The column numbers have to match the column enum in the model's source file: parameters 0,
  // type 1, value 2, width 3.
  m_Controls->constraintsView->setItemDelegateForColumn(0, m_ParametersDelegate);
  m_Controls->constraintsView->setItemDelegateForColumn(1, m_TypeDelegate);
  // Barrier values and widths keep every digit the user types.
  auto* numbers = new QvrexPreciseDoubleDelegate(this);
  m_Controls->constraintsView->setItemDelegateForColumn(2, numbers);
  m_Controls->constraintsView->setItemDelegateForColumn(3, numbers);
  // With this policy the view emits customContextMenuRequested instead of handling the event
  // itself; the connection below depends on it.
  m_Controls->constraintsView->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_Controls->btnAdd, &QPushButton::clicked, this, &QvrexSimpleBarrierManagerWidget::OnAddConstraint);
  connect(m_Controls->btnDel, &QPushButton::clicked, this, &QvrexSimpleBarrierManagerWidget::OnDelConstraint);
  connect(m_Controls->constraintsView, &QWidget::customContextMenuRequested, this,
          &QvrexSimpleBarrierManagerWidget::OnShowContextMenuIsoSet);
}

QvrexSimpleBarrierManagerWidget::~QvrexSimpleBarrierManagerWidget() = default;

void QvrexSimpleBarrierManagerWidget::setChecker(vrex::SimpleBarrierConstraintChecker* pChecker,
                                                 const vrex::ModelTraitsInterface::ParameterNamesType& names)
{
  m_Checker = pChecker;
  m_ParameterNames = names;
  m_InternalModel->setChecker(m_Checker, m_ParameterNames);
}

void QvrexSimpleBarrierManagerWidget::OnShowContextMenuIsoSet(const QPoint& pos)
{
  // For a scroll area the requested position is relative to the viewport, not to the view with its
  // headers.
  const QPoint globalPos = m_Controls->constraintsView->viewport()->mapToGlobal(pos);
  const QModelIndex current = m_Controls->constraintsView->currentIndex();

  QMenu menu;
  QAction* addAction = menu.addAction(tr("Add new constraint"));
  QAction* delAction = menu.addAction(tr("Delete selected constraint"));
  delAction->setEnabled(current.isValid());

  // A dismissed menu returns null, which matches neither action, so nothing happens.
  const QAction* chosen = menu.exec(globalPos);
  if (chosen == addAction)
  {
    m_InternalModel->addConstraint();
  }
  else if (chosen == delAction)
  {
    m_InternalModel->deleteConstraint(current);
  }
}

void QvrexSimpleBarrierManagerWidget::OnAddConstraint(bool)
{
  m_InternalModel->addConstraint();
}

void QvrexSimpleBarrierManagerWidget::OnDelConstraint(bool)
{
  QModelIndex index = m_Controls->constraintsView->currentIndex();
  if (!index.isValid())
  {
    // A point just inside the viewport hits the top visible row. In an empty table the index stays
    // invalid, and deleteConstraint() ignores it.
    index = m_Controls->constraintsView->indexAt(QPoint(1, 1));
  }
  m_InternalModel->deleteConstraint(index);
}
