#ifndef QVREX_INITIAL_VALUES_MANAGER_WIDGET_H
#define QVREX_INITIAL_VALUES_MANAGER_WIDGET_H

#include "vrexModelFitUIExports.h"

#include <vrexBaseGeometry.h>
#include <vrexDataStorage.h>
#include <vrexInitialParameterizationDelegateBase.h>
#include <vrexModelTraitsInterface.h>

#include <QWidget>

#include <memory>

class QvrexInitialValuesModel;
class QvrexInitialValuesDelegate;
class QvrexInitialValuesTypeDelegate;

namespace Ui
{
  class QvrexInitialValuesManagerWidget;
}

/** The start-value editor of the fitting views: one row per parameter of the model, each with a
 * number or, per voxel, an image of the data storage (3D images on the reference geometry). Every
 * change emits initialValuesChanged() once. GUI thread only. */
class VREXMODELFITUI_EXPORT QvrexInitialValuesManagerWidget : public QWidget
{
  Q_OBJECT

public:
  explicit QvrexInitialValuesManagerWidget(QWidget* parent = nullptr);
  ~QvrexInitialValuesManagerWidget() override;

  /** The scalar start values. */
  vrex::ModelTraitsInterface::ParametersType getInitialValues() const;
  /** A new image-based delegate of the start values (the caller owns it); use it only while
   * hasValidInitialValues(). */
  vrex::InitialParameterizationDelegateBase::Pointer getInitialParametrizationDelegate() const;
  /** False while an image row has no image. */
  bool hasValidInitialValues() const;

Q_SIGNALS:
  void initialValuesChanged();

public Q_SLOTS:
  /** Throws vrex::Exception when the lengths differ. */
  void setInitialValues(const vrex::ModelTraitsInterface::ParameterNamesType& names,
                        const vrex::ModelTraitsInterface::ParametersType& values);
  void setInitialValues(const vrex::ModelTraitsInterface::ParameterNamesType& names);
  /** The storage the images are chosen from; every row becomes a scalar row. */
  void setDataStorage(vrex::DataStorage* storage);
  /** Images must be 3D and on this geometry (any 3D image without one); every row becomes a
   * scalar row. */
  void setReferenceImageGeometry(vrex::BaseGeometry* refgeo);

private Q_SLOTS:
  void OnModelReset();

private:
  std::unique_ptr<Ui::QvrexInitialValuesManagerWidget> m_Controls;
  QvrexInitialValuesModel* m_InternalModel;
  QvrexInitialValuesTypeDelegate* m_TypeDelegate;
  QvrexInitialValuesDelegate* m_ValueDelegate;
};

#endif
