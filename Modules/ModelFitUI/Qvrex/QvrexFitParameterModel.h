#ifndef QVREX_FIT_PARAMETER_MODEL_H
#define QVREX_FIT_PARAMETER_MODEL_H

#include "vrexModelFitUIExports.h"

#include <vrexModelFitInfo.h>
#include <vrexPoint.h>
#include <vrexPointSet.h>

#include <QAbstractTableModel>

#include <vector>

/** The parameters of the inspected fit: per row a fitted parameter (in the fit's order) or a
 * static parameter (by ascending name), with its name, its type and its value at the current
 * position ("Value") and at each bookmark ("Value @ Pos <id> (x|y|z)"; bookmark k is the k-th point
 * of time step 0 in ascending id order). With several fits the root rows are the fits
 * ("name(uid)"), each with its parameter rows below it. Read-only; every setter resets the model.
 * GUI thread only. */
class VREXMODELFITUI_EXPORT QvrexFitParameterModel : public QAbstractTableModel
{
  Q_OBJECT

public:
  using FitVectorType = std::vector<vrex::modelFit::ModelFitInfo::ConstPointer>;

  explicit QvrexFitParameterModel(QObject* parent = nullptr);
  ~QvrexFitParameterModel() override;

  const FitVectorType& getFits() const;
  vrex::Point3D getCurrentPosition() const;
  const vrex::PointSet* getPositionBookmarks() const;
  bool hasSingleFit() const;
  /** Points of time step 0 of the bookmarks (0 without them). */
  std::size_t getBookmarksCount() const;

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  /** The table base answers siblings at the root only; rows below a fit keep their parent. */
  QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

public Q_SLOTS:
  /** None of the fits may be null. */
  void setFits(const FitVectorType& fits);
  void setCurrentPosition(const vrex::Point3D& currentPos);
  void setPositionBookmarks(const vrex::PointSet* bookmarks);

private:
  QVariant FitCell(const vrex::modelFit::ModelFitInfo* fit, int row, int column, int role) const;
  /** The k-th bookmark point (ascending ids, time step 0) and its id; false beyond the points. */
  bool Bookmark(std::size_t k, vrex::Point3D& point, vrex::PointSet::PointIdentifier& id) const;

  FitVectorType m_Fits;
  vrex::Point3D m_CurrentPos;
  vrex::PointSet::ConstPointer m_Bookmarks;
};

#endif
