/*
 * Joins the start-value model, a table view and two column delegates into one widget. Names and
 * values go straight to the model; the storage and the node predicate go to the value delegate,
 * which offers images by them. Each model reset is passed on as initialValuesChanged, so edits,
 * new values and dropped image choices reach listeners by the same path.
 */
#include "QvrexInitialValuesManagerWidget.h"

#include "QvrexInitialValuesDelegate.h"
#include "QvrexInitialValuesModel.h"
#include "QvrexInitialValuesTypeDelegate.h"
#include "ui_QvrexInitialValuesManagerWidget.h"

#include <vrexImage.h>
#include <vrexNodePredicateAnd.h>
#include <vrexNodePredicateDimension.h>
#include <vrexNodePredicateGeometry.h>
#include <vrexTNodePredicateDataType.h>

QvrexInitialValuesManagerWidget::QvrexInitialValuesManagerWidget(QWidget* parent)
  : QWidget(parent)
  , m_Controls(new Ui::QvrexInitialValuesManagerWidget)
{
  m_Controls->setupUi(this);
  m_InternalModel = new QvrexInitialValuesModel(this);
  m_TypeDelegate = new QvrexInitialValuesTypeDelegate(this);
  m_ValueDelegate = new QvrexInitialValuesDelegate(this);
  m_Controls->initialsView->setModel(m_InternalModel);
  // The view does not own delegates set per column; this widget, as their parent, deletes them.
  // Column 1 of the model is the type and column 2 the value.
  m_Controls->initialsView->setItemDelegateForColumn(1, m_TypeDelegate);
  m_Controls->initialsView->setItemDelegateForColumn(2, m_ValueDelegate);
  connect(m_InternalModel, &QAbstractItemModel::modelReset, this, &QvrexInitialValuesManagerWidget::OnModelReset);
}

QvrexInitialValuesManagerWidget::~QvrexInitialValuesManagerWidget() = default;

vrex::ModelTraitsInterface::ParametersType QvrexInitialValuesManagerWidget::getInitialValues() const
{
  return m_InternalModel->getInitialValues();
}

vrex::InitialParameterizationDelegateBase::Pointer QvrexInitialValuesManagerWidget::getInitialParametrizationDelegate() const
{
  return m_InternalModel->getInitialParametrizationDelegate();
}

bool QvrexInitialValuesManagerWidget::hasValidInitialValues() const
{
  return m_InternalModel->hasValidInitialValues();
}

void QvrexInitialValuesManagerWidget::setInitialValues(const vrex::ModelTraitsInterface::ParameterNamesType& names,
                                                       const vrex::ModelTraitsInterface::ParametersType& values)
{
  m_InternalModel->setInitialValues(names, values);
}

void QvrexInitialValuesManagerWidget::setInitialValues(const vrex::ModelTraitsInterface::ParameterNamesType& names)
{
  m_InternalModel->setInitialValues(names);
}

void QvrexInitialValuesManagerWidget::setDataStorage(vrex::DataStorage* storage)
{
  // The delegate changes first because the reset that follows emits initialValuesChanged, and the
  // new storage is then already in place. Images chosen from the former storage are dropped.
  m_ValueDelegate->setDataStorage(storage);
  m_InternalModel->resetInitialParameterImage();
}

void QvrexInitialValuesManagerWidget::setReferenceImageGeometry(vrex::BaseGeometry* refgeo)
{
  const auto isImage = vrex::TNodePredicateDataType<vrex::Image>::New();
  const auto is3D = vrex::NodePredicateDimension::New(3);
  vrex::NodePredicateBase::Pointer predicate;
  if (refgeo != nullptr)
  {
    // The base-class smart pointer takes its own reference here, before the temporary one from New
    // ends with the statement.
    predicate = vrex::NodePredicateAnd::New(isImage, vrex::NodePredicateGeometry::New(refgeo), is3D).GetPointer();
  }
  else
  {
    predicate = vrex::NodePredicateAnd::New(isImage, is3D).GetPointer();
  }
  m_ValueDelegate->setNodePredicate(predicate);
  m_InternalModel->resetInitialParameterImage();
}

void QvrexInitialValuesManagerWidget::OnModelReset()
{
  // A refused edit ends in a reset too, so the signal can arrive with all values as they were.
  Q_EMIT initialValuesChanged();
}
