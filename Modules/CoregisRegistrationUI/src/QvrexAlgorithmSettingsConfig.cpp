/*
 * Shows and edits the properties of one algorithm in a sortable table: the algorithm model
 * supplies the cells and a proxy sorts them for the view. setAlgorithm holds the algorithm and
 * hands it to the model; setAlgorithmRunning freezes the model during a run.
 */
#include "QvrexAlgorithmSettingsConfig.h"

QvrexAlgorithmSettingsConfig::QvrexAlgorithmSettingsConfig(QWidget* parent)
  : QWidget(parent), m_AlgorithmModel(new QvrexCRGAlgorithmModel(this)), m_ProxyModel(new QSortFilterProxyModel(this))
{
  m_Controls.setupUi(this);

  m_ProxyModel->setSourceModel(m_AlgorithmModel);
  m_ProxyModel->setFilterCaseSensitivity(Qt::CaseInsensitive);
  m_ProxyModel->setDynamicSortFilter(true);

  m_Controls.m_AlgoPropertiesView->setModel(m_ProxyModel);
  m_Controls.m_AlgoPropertiesView->setSortingEnabled(true);
  // A header's sort indicator starts descending; the table starts A to Z.
  m_Controls.m_AlgoPropertiesView->sortByColumn(0, Qt::AscendingOrder);
  // The proxy sorts again when this changes, so it may follow the first sort.
  m_ProxyModel->setSortCaseSensitivity(Qt::CaseInsensitive);
  m_Controls.m_AlgoPropertiesView->setAlternatingRowColors(true);
  m_Controls.m_AlgoPropertiesView->setSelectionMode(QAbstractItemView::SingleSelection);
  m_Controls.m_AlgoPropertiesView->setSelectionBehavior(QAbstractItemView::SelectItems);
}

QvrexAlgorithmSettingsConfig::~QvrexAlgorithmSettingsConfig() = default;

void QvrexAlgorithmSettingsConfig::setAlgorithm(crg::algorithm::RegistrationAlgorithmBase* alg)
{
  // Setting the same algorithm again must not reset the model, which would also end a freeze.
  if (alg == m_currentAlg.GetPointer())
  {
    return;
  }
  // The smart pointer registers the new algorithm before it releases the old one.
  m_currentAlg = alg;
  m_AlgorithmModel->SetAlgorithm(alg);
  m_Controls.m_AlgoPropertiesView->setWindowModified(true);
  m_Controls.m_AlgoPropertiesView->update();
}

crg::algorithm::RegistrationAlgorithmBase* QvrexAlgorithmSettingsConfig::getAlgorithm()
{
  return m_currentAlg;
}

void QvrexAlgorithmSettingsConfig::setAlgorithmRunning(bool running)
{
  // Unfreezing makes the model read the properties anew.
  m_AlgorithmModel->SetFrozen(running);
}
