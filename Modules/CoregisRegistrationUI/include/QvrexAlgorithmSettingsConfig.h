#ifndef QVREX_ALGORITHM_SETTINGS_CONFIG_H
#define QVREX_ALGORITHM_SETTINGS_CONFIG_H

#include "vrexCoregisRegistrationUIExports.h"

#include "QvrexCRGAlgorithmModel.h"
#include "ui_QvrexAlgorithmSettingsConfig.h"

#include <crgRegistrationAlgorithmBase.h>

#include <QSortFilterProxyModel>
#include <QWidget>

/** The parameter table of a loaded registration algorithm: its meta properties by name and value,
 * sortable; edited values go straight into the algorithm. Holds a reference to the algorithm.
 * GUI thread only. */
class VREXCOREGISREGISTRATIONUI_EXPORT QvrexAlgorithmSettingsConfig : public QWidget
{
  Q_OBJECT

public:
  explicit QvrexAlgorithmSettingsConfig(QWidget* parent = nullptr);
  ~QvrexAlgorithmSettingsConfig() override;

  /** Shows the algorithm's parameters (null allowed). The algorithm already held is not shown
   * anew. */
  void setAlgorithm(crg::algorithm::RegistrationAlgorithmBase* alg);
  crg::algorithm::RegistrationAlgorithmBase* getAlgorithm();

  /** While the held algorithm runs in another thread the table shows the values it had at the
   * start and takes no edit; afterwards it shows the algorithm's values again. */
  void setAlgorithmRunning(bool running);

protected:
  crg::algorithm::RegistrationAlgorithmBase::Pointer m_currentAlg;
  QvrexCRGAlgorithmModel* m_AlgorithmModel;
  QSortFilterProxyModel* m_ProxyModel;
  Ui::QvrexAlgorithmSettingsConfig m_Controls;
};

#endif
