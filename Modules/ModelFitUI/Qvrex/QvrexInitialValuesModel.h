#ifndef QVREX_INITIAL_VALUES_MODEL_H
#define QVREX_INITIAL_VALUES_MODEL_H

#include "vrexModelFitUIExports.h"

#include <vrexDataNode.h>
#include <vrexInitialParameterizationDelegateBase.h>
#include <vrexModelTraitsInterface.h>

#include <QAbstractTableModel>

#include <cstddef>
#include <map>

/** The start values of a model's parameters, one row per parameter: column 0 the name, column 1
 * the type ("scalar" or "image"; edit role 0 or 1), column 2 the value (the scalar value, or the
 * chosen image node's name, or "Invalid. Select image."); column 2 answers Qt::UserRole with 1 for
 * image rows. Every change is a model reset. GUI thread only. */
class VREXMODELFITUI_EXPORT QvrexInitialValuesModel : public QAbstractTableModel
{
  Q_OBJECT

public:
  using ParametersType = vrex::ModelTraitsInterface::ParametersType;
  using ParameterNamesType = vrex::ModelTraitsInterface::ParameterNamesType;

  explicit QvrexInitialValuesModel(QObject* parent = nullptr);
  ~QvrexInitialValuesModel() override;

  /** Throws vrex::Exception when the lengths differ (nothing changes). Image choices of rows that
   * still exist stay; those of rows beyond the new row count are dropped. Clears the modified flag. */
  void setInitialValues(const ParameterNamesType& names, const ParametersType& values);
  /** All start values 0.0. */
  void setInitialValues(const ParameterNamesType& names);
  /** Makes the row an image row with that image. Throws vrex::Exception for a null node or a node
   * without an image. */
  void addInitialParameterImage(const vrex::DataNode* node, std::size_t paramIndex);
  /** Every row becomes a scalar row with its scalar value. */
  void resetInitialParameterImage();

  ParametersType getInitialValues() const;
  /** A new image-based delegate: the scalar values, then each chosen image at its index. Use it
   * only while hasValidInitialValues(). */
  vrex::InitialParameterizationDelegateBase::Pointer getInitialParametrizationDelegate() const;
  /** True when no image row lacks its image. */
  bool hasValidInitialValues() const;
  bool isModified() const;
  /** The image node chosen for the row (null for a scalar row or when none is chosen). */
  const vrex::DataNode* getInitialParameterImageNode(std::size_t paramIndex) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  /** Edit role on columns 1 and 2 of a row only. Emits dataChanged, then changes the row inside a
   * model reset. Refused (false, row unchanged): an image choice that holds no untyped pointer to a
   * node with an image, a scalar value that is no finite number. */
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
  bool IsImageRow(std::size_t row) const;
  bool SetRowData(const QModelIndex& index, const QVariant& value);

  ParametersType m_Values;
  ParameterNamesType m_ParameterNames;
  std::map<std::size_t, vrex::DataNode::ConstPointer> m_ParameterImageMap;
  bool m_Modified = false;
};

#endif
