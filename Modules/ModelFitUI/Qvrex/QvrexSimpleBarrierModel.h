#ifndef QVREX_SIMPLE_BARRIER_MODEL_H
#define QVREX_SIMPLE_BARRIER_MODEL_H

#include "vrexModelFitUIExports.h"

#include <vrexModelTraitsInterface.h>
#include <vrexSimpleBarrierConstraintChecker.h>

#include <QAbstractTableModel>

/** The constraints of a barrier checker, edited in place, one row each: column 0 the names of its
 * parameters (display: those names joined with ", "; Qt::UserRole: the names as a string list;
 * edit role: all names), column 1 "lower" or "upper" (edit role
 * 0 or 1), column 2 the barrier value, column 3 the width of the penalty zone. Every change is a
 * model reset. GUI thread only; a fit must not read the checker while it changes. */
class VREXMODELFITUI_EXPORT QvrexSimpleBarrierModel : public QAbstractTableModel
{
  Q_OBJECT

public:
  using ParameterNamesType = vrex::ModelTraitsInterface::ParameterNamesType;

  explicit QvrexSimpleBarrierModel(QObject* parent = nullptr);
  ~QvrexSimpleBarrierModel() override;

  /** The same checker again changes nothing (names included). Otherwise keeps the checker (a new
   * empty one for null) and the names, and clears the modified flag. */
  void setChecker(vrex::SimpleBarrierConstraintChecker* pChecker, const ParameterNamesType& names);
  /** A lower barrier 0 (width 0) on the first parameter; nothing while there are no names. */
  void addConstraint();
  /** Deletes the constraint of the index's row; nothing for an index outside the table. */
  void deleteConstraint(const QModelIndex& index);
  bool isModified() const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  /** Edit role inside the table only. Refused (false, constraint unchanged): a width that is
   * negative or not finite, a barrier value that is not finite, a value that is no number. */
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
  bool IsInside(const QModelIndex& index) const;
  QStringList NamesOf(const vrex::SimpleBarrierConstraintChecker::Constraint& constraint) const;

  vrex::SimpleBarrierConstraintChecker::Pointer m_Checker;
  ParameterNamesType m_ParameterNames;
  bool m_Modified = false;
};

#endif
