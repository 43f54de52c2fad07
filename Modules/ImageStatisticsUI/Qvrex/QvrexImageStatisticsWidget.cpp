/*
 * Shows the statistics model through a sort proxy in a tree view. Nodes and settings pass straight
 * down to the model, and two of its signals come back: dataAvailable() enables the controls and
 * modelChanged() expands the view. The copy button reads the source model rather than the proxy.
 * Reset() switches the controls off, and they stay off until a rebuild finds a container.
 */
#include "QvrexImageStatisticsWidget.h"

#include "QvrexStatisticsModelToStringConverter.h"
#include "ui_QvrexImageStatisticsWidget.h"

#include <QApplication>
#include <QClipboard>
#include <QSortFilterProxyModel>

QvrexImageStatisticsWidget::QvrexImageStatisticsWidget(QWidget* parent)
  : QWidget(parent), m_Controls(std::make_unique<Ui_QvrexImageStatisticsControls>())
{
  m_Controls->setupUi(this);
  // The model goes with the widget's parent; without one the widget keeps it,
  // so that the model and its storage listener are not left to nobody.
  m_imageStatisticsModel = new QvrexImageStatisticsTreeModel(parent != nullptr ? static_cast<QObject*>(parent) : this);
  // Indexes taken from the view belong to this proxy and must go through mapToSource() before they
  // are used with the statistics model.
  m_ProxyModel = new QSortFilterProxyModel(this);
  m_Controls->treeViewStatistics->setEnabled(false);
  m_Controls->treeViewStatistics->setModel(m_ProxyModel);
  m_ProxyModel->setSourceModel(m_imageStatisticsModel);
  CreateConnections();
}

// Defined here because the unique_ptr member needs the complete Ui class, which the header only
// declares.
QvrexImageStatisticsWidget::~QvrexImageStatisticsWidget() = default;

void QvrexImageStatisticsWidget::CreateConnections()
{
  connect(m_Controls->buttonCopyImageStatisticsToClipboard, &QPushButton::clicked, this,
          &QvrexImageStatisticsWidget::OnClipboardButtonClicked);
  connect(m_imageStatisticsModel, &QvrexImageStatisticsTreeModel::dataAvailable, this,
          &QvrexImageStatisticsWidget::OnDataAvailable);
  // A model reset leaves the tree collapsed. modelChanged() follows the reset, when the proxy
  // already offers the new rows, so expandAll() reaches them.
  connect(m_imageStatisticsModel, &QvrexImageStatisticsTreeModel::modelChanged, m_Controls->treeViewStatistics,
          &QTreeView::expandAll);
  connect(m_Controls->checkBoxIgnoreZeroValuedVoxel, &QCheckBox::stateChanged, this,
          &QvrexImageStatisticsWidget::IgnoreZeroValuedVoxelStateChanged);
}

void QvrexImageStatisticsWidget::SetDataStorage(vrex::DataStorage* dataStorage)
{
  m_imageStatisticsModel->SetDataStorage(dataStorage);
}

void QvrexImageStatisticsWidget::SetImageNodes(const QvrexImageStatisticsTreeModel::NodeVectorType& nodes)
{
  m_imageStatisticsModel->SetImageNodes(nodes);
}

void QvrexImageStatisticsWidget::SetMaskNodes(const QvrexImageStatisticsTreeModel::NodeVectorType& nodes)
{
  m_imageStatisticsModel->SetMaskNodes(nodes);
}

// Leaves the check box alone, so calling this in answer to IgnoreZeroValuedVoxelStateChanged does
// not raise that signal again.
void QvrexImageStatisticsWidget::SetIgnoreZeroValueVoxel(bool ignoreZeroValueVoxel)
{
  m_imageStatisticsModel->SetIgnoreZeroValueVoxel(ignoreZeroValueVoxel);
}

bool QvrexImageStatisticsWidget::GetIgnoreZeroValueVoxel() const
{
  return m_imageStatisticsModel->GetIgnoreZeroValueVoxel();
}

void QvrexImageStatisticsWidget::SetHistogramNBins(unsigned int nbins)
{
  m_imageStatisticsModel->SetHistogramNBins(nbins);
}

unsigned int QvrexImageStatisticsWidget::GetHistogramNBins() const
{
  return m_imageStatisticsModel->GetHistogramNBins();
}

void QvrexImageStatisticsWidget::Reset()
{
  m_imageStatisticsModel->Clear();
  m_Controls->treeViewStatistics->setEnabled(false);
  m_Controls->buttonCopyImageStatisticsToClipboard->setEnabled(false);
  m_Controls->checkBoxIgnoreZeroValuedVoxel->setEnabled(false);
}

void QvrexImageStatisticsWidget::OnDataAvailable()
{
  m_Controls->buttonCopyImageStatisticsToClipboard->setEnabled(true);
  m_Controls->treeViewStatistics->setEnabled(true);
  m_Controls->checkBoxIgnoreZeroValuedVoxel->setEnabled(true);
}

void QvrexImageStatisticsWidget::OnClipboardButtonClicked()
{
  QvrexStatisticsModelToStringConverter converter;
  converter.SetColumnDelimiter(QChar('\t'));
  converter.SetModel(m_imageStatisticsModel);
  // The view's root: the invalid index, so the whole model.
  converter.SetRootIndex(m_ProxyModel->mapToSource(m_Controls->treeViewStatistics->rootIndex()));
  converter.SetIncludeHeaderData(true);
  // Built before the clipboard is touched, so an exception from the converter leaves the old
  // contents in place. Rows come in the source model's order, whatever sorting the proxy applies.
  const QString text = converter.GetString();
  QApplication::clipboard()->clear();
  QApplication::clipboard()->setText(text, QClipboard::Clipboard);
}
