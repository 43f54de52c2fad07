#ifndef QVREXISODOSELEVELSETMODEL_H
#define QVREXISODOSELEVELSETMODEL_H

#include "QvrexRTUIMetaTypes.h"
#include "vrexRTUIExports.h"

#include <QAbstractTableModel>

/**
 * Table over an iso-dose level set, one row per level in ascending dose:
 * colour (column 0), dose in % or in Gy of the reference dose (1), iso line
 * shown (2) and colour wash shown (3). Role Qt::UserRole + 1 of the dose
 * column tells whether doses are shown absolute. Every change to the set
 * goes through a model reset. The model shares the set it is given and
 * changes it in place. GUI thread only.
 */
class VREXRTUI_EXPORT QvrexIsoDoseLevelSetModel : public QAbstractTableModel
{
  Q_OBJECT

public:
  explicit QvrexIsoDoseLevelSetModel(QObject* parent = nullptr);
  ~QvrexIsoDoseLevelSetModel() override;

  /** Shares the set (a null set is ignored) and clears the modified flag. */
  void setIsoDoseLevelSet(vrex::IsoDoseLevelSet* pSet);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  /**
   * Edit role only. Column 0 takes a QColor, 1 a dose (% or Gy as shown, not
   * negative), 2 and 3 a flag. Refused (false, nothing changes): a value of
   * the wrong kind, and a dose that another level of the set already has,
   * which the edited level would replace.
   */
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  bool getShowAbsoluteDose() const;
  /** Gy. */
  double getReferenceDose() const;
  bool getVisibilityEditOnly() const;
  /** Whether the set was changed through the model since it was given. */
  bool isModified() const;

  void switchVisibilityIsoLines(bool showIsoLines);
  void switchVisibilityColorWash(bool showColorWash);
  void invertVisibilityIsoLines();
  void invertVisibilityColorWash();
  void swapVisibility();

  /** Adds a black level, iso line and colour wash shown, 1 % above the
   *  highest level (at 1 % in an empty set). */
  void addLevel();
  void deleteLevel(const QModelIndex& index);

public Q_SLOTS:
  /** Gy; 0 or below (or not a number) throws vrex::Exception and changes nothing. */
  void setReferenceDose(double newReferenceDose);
  void setShowAbsoluteDose(bool showAbsoluteDose);
  /** When set, colour and dose cannot be edited, only the two flags. */
  void setVisibilityEditOnly(bool onlyVisibility);

private:
  bool IsLevelRow(const QModelIndex& index) const;
  template <class Change>
  void ChangeEveryLevel(Change change);

  vrex::IsoDoseLevelSet::Pointer m_LevelSet;
  bool m_ShowAbsoluteDose = false;
  bool m_VisibilityEditOnly = false;
  double m_ReferenceDose;
  bool m_Modified = false;
};

#endif
