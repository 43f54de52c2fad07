#ifndef QVREX_CRG_ALGORITHM_MODEL_H
#define QVREX_CRG_ALGORITHM_MODEL_H

#include "vrexCoregisRegistrationUIExports.h"

#include <crgMetaPropertyAlgorithmInterface.h>
#include <crgRegistrationAlgorithmBase.h>

#include <QAbstractTableModel>

#include <vector>

/** Two-column table ("Property", "Value") of the parameters of an algorithm, read and written
 * through its meta-property facet. Values of the handled types (bool, int, unsigned int, long,
 * unsigned long, float, double, std::string) are shown and edited as Qt variants; every accepted
 * edit goes straight into the algorithm and re-reads all rows through a model reset. An edit that
 * is no valid value of the parameter's type, or lies outside that type's range, is refused. No
 * exception of the facet leaves a model call. The facet is not owned: whoever sets it keeps the
 * algorithm alive. GUI thread only.
 *
 * While the algorithm runs in another thread its parameters must be neither read nor written (the
 * run changes some of them, the transform parameters among them): frozen, the model shows the
 * values it read when it was frozen and accepts no edit. */
class VREXCOREGISREGISTRATIONUI_EXPORT QvrexCRGAlgorithmModel : public QAbstractTableModel
{
  Q_OBJECT

public:
  using MetaPropertyInterface = crg::algorithm::facet::MetaPropertyAlgorithmInterface;
  using MetaPropertyInfo = crg::algorithm::MetaPropertyInfo;

  explicit QvrexCRGAlgorithmModel(QObject* parent = nullptr);

  /** The algorithm's meta-property facet; none for a null algorithm or one without the facet. A
   * new algorithm ends a freeze. */
  void SetAlgorithm(crg::algorithm::RegistrationAlgorithmBase* pAlgorithm);
  void SetAlgorithm(MetaPropertyInterface* pMetaInterface);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  /** Refreshes the cached property list from the facet (empty without one). */
  void UpdateMetaProperties() const;

  /** Frozen: every value is read once now and shown from then on without asking the facet; edits
   * are refused. Unfrozen again: every row is read anew (a model reset). Call it before a run
   * starts and after it has ended. */
  void SetFrozen(bool frozen);
  bool IsFrozen() const;

protected:
  QVariant GetPropertyValue(const MetaPropertyInfo* pInfo, int role) const;
  bool SetPropertyValue(const MetaPropertyInfo* pInfo, const QVariant& value);
  /** Sets the property when its type is exactly TValueType and the variant holds, or converts
   * without loss into, a value of that type. */
  template <typename TValueType>
  bool CheckCastAndSetProp(const MetaPropertyInfo* pInfo, const QVariant& value);

private:
  MetaPropertyInterface* m_pMetaInterface;
  mutable std::vector<MetaPropertyInfo::ConstPointer> m_MetaProperties;
  /** Display and edit value of each row's value cell, read when the model was frozen. */
  struct FrozenValue
  {
    QVariant display;
    QVariant edit;
  };
  bool m_Frozen = false;
  std::vector<FrozenValue> m_FrozenValues;
};

#endif
