#ifndef QVREX_SIMPLE_BARRIER_MANAGER_WIDGET_H
#define QVREX_SIMPLE_BARRIER_MANAGER_WIDGET_H

#include "vrexModelFitUIExports.h"

#include <vrexModelTraitsInterface.h>
#include <vrexSimpleBarrierConstraintChecker.h>

#include <QWidget>

#include <memory>

class QvrexSimpleBarrierModel;
class QvrexSimpleBarrierParametersDelegate;
class QvrexSimpleBarrierTypeDelegate;

namespace Ui
{
  class QvrexSimpleBarrierManagerWidget;
}

/** The constraint editor of the fitting views: edits the barrier constraints of the view's checker
 * in place ("+" adds a lower barrier 0 on the first parameter, "-" deletes the current constraint
 * or, without one, the top row shown; the same in the context menu). GUI thread only; keep it
 * disabled while a fit reads the checker. */
class VREXMODELFITUI_EXPORT QvrexSimpleBarrierManagerWidget : public QWidget
{
  Q_OBJECT

public:
  explicit QvrexSimpleBarrierManagerWidget(QWidget* parent = nullptr);
  ~QvrexSimpleBarrierManagerWidget() override;

public Q_SLOTS:
  /** The checker to edit (null: an empty one of the editor's own) and the model's parameter
   * names, by parameter index. */
  void setChecker(vrex::SimpleBarrierConstraintChecker* pChecker,
                  const vrex::ModelTraitsInterface::ParameterNamesType& names);

protected Q_SLOTS:
  void OnShowContextMenuIsoSet(const QPoint& pos);
  void OnAddConstraint(bool checked);
  void OnDelConstraint(bool);

private:
  std::unique_ptr<Ui::QvrexSimpleBarrierManagerWidget> m_Controls;
  vrex::SimpleBarrierConstraintChecker::Pointer m_Checker;
  vrex::ModelTraitsInterface::ParameterNamesType m_ParameterNames;
  QvrexSimpleBarrierModel* m_InternalModel;
  QvrexSimpleBarrierParametersDelegate* m_ParametersDelegate;
  QvrexSimpleBarrierTypeDelegate* m_TypeDelegate;
};

#endif
