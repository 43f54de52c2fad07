/*
 * Shows the statistics of the images in the data storage as a table with a histogram below it, and
 * registers this view with the workbench through a small plugin. Added or removed image nodes
 * schedule one queued update, which hands the current images to the table and to the generator.
 * The generator reports its results by signal, and their histograms go to the chart under the
 * node's name. Changes to the bin count or the zero-voxel option pass to both table and generator,
 * so that the two keep the same settings.
 */
#include "QvrexImageStatisticsTestView.h"

#include "QvrexHistogramVisualizationWidget.h"
#include "QvrexImageStatisticsDataGenerator.h"
#include "QvrexImageStatisticsWidget.h"

#include <orvaneAbstractUICTKPlugin.h>
#include <orvaneExtensionType.h>
#include <vrexImage.h>
#include <vrexImageStatisticsContainer.h>
#include <vrexLabelSetImage.h>
#include <vrexPseudoLogStream.h>

#include <QLayout>
#include <QMetaObject>

#include <exception>

namespace
{
// The table's header, two rows and its button row.
constexpr int StatisticsHeight = 110;
// The histogram's options, its button row and a chart of about 130 px; wide
// enough for the 100 bars of the default bin count to be told apart.
constexpr int HistogramMinimumHeight = 335;
constexpr int HistogramMinimumWidth = 480;

// Accepts image nodes that are neither label images nor helpers. A node without the "helper
// object" property counts as input, since the property has to exist and be true to rule it out.
bool IsInputImage(const vrex::DataNode* node)
{
  bool helper = false;
  return node != nullptr && dynamic_cast<const vrex::Image*>(node->GetData()) != nullptr &&
         dynamic_cast<const vrex::LabelSetImage*>(node->GetData()) == nullptr &&
         !(node->GetBoolProperty("helper object", helper) && helper);
}
} // namespace

QvrexImageStatisticsTestView::QvrexImageStatisticsTestView() = default;

QvrexImageStatisticsTestView::~QvrexImageStatisticsTestView()
{
  // Ends the generator, and with it its connection to OnNewData, while the view's other members
  // are still alive.
  m_Generator.reset();
}

// The parent must already have a layout. It owns both widgets, whereas the generator belongs to
// the view.
void QvrexImageStatisticsTestView::CreateQtPartControl(QWidget* parent)
{
  m_Statistics = new QvrexImageStatisticsWidget(parent);
  m_Histogram = new QvrexHistogramVisualizationWidget(parent);
  // The view keeps its preferred height in its dock and scrolls where the
  // dock is lower: the table shows a few rows, and the histogram asks for no
  // more than its minimum (room for its options and a chart) and takes what
  // the dock has beyond that.
  m_Statistics->setMaximumHeight(StatisticsHeight);
  QSizePolicy histogramPolicy = m_Histogram->sizePolicy();
  histogramPolicy.setVerticalPolicy(QSizePolicy::Ignored);
  m_Histogram->setSizePolicy(histogramPolicy);
  m_Histogram->setMinimumSize(HistogramMinimumWidth, HistogramMinimumHeight);
  parent->layout()->addWidget(m_Statistics);
  parent->layout()->addWidget(m_Histogram);

  const vrex::DataStorage::Pointer storage = GetDataStorage();
  m_Statistics->SetDataStorage(storage);
  m_Generator = std::make_unique<QvrexImageStatisticsDataGenerator>(storage);
  m_Generator->SetAutoUpdate(true);
  // The table starts with the generator's own settings, so both agree before the user changes
  // anything.
  m_Statistics->SetHistogramNBins(m_Generator->GetHistogramNBins());
  m_Statistics->SetIgnoreZeroValueVoxel(m_Generator->GetIgnoreZeroValueVoxel());

  // Connected before the first UpdateImages at the end, so that no result is missed.
  connect(m_Generator.get(), &QvrexDataGeneratorBase::NewDataAvailable, this, &QvrexImageStatisticsTestView::OnNewData);
  connect(m_Histogram, &QvrexHistogramVisualizationWidget::RequestHistogramUpdate, this,
          [this](unsigned int nBins)
          {
            m_Statistics->SetHistogramNBins(nBins);
            m_Generator->SetHistogramNBins(nBins);
          });
  connect(m_Statistics, &QvrexImageStatisticsWidget::IgnoreZeroValuedVoxelStateChanged, this,
          [this](int state)
          {
            // A partially checked state counts as off.
            m_Statistics->SetIgnoreZeroValueVoxel(state == Qt::Checked);
            m_Generator->SetIgnoreZeroValueVoxel(state == Qt::Checked);
          });
  // Takes in the images that were in the storage before the view was opened.
  UpdateImages();
}

void QvrexImageStatisticsTestView::NodeAdded(const vrex::DataNode* node)
{
  if (IsInputImage(node))
    ScheduleImageUpdate();
}

void QvrexImageStatisticsTestView::NodeRemoved(const vrex::DataNode* node)
{
  if (IsInputImage(node))
    ScheduleImageUpdate();
}

// Merges a burst of node events: ten images added before control returns to the event loop cause
// one update. Without a generator, before the controls exist or during destruction, nothing is
// scheduled.
void QvrexImageStatisticsTestView::ScheduleImageUpdate()
{
  if (m_UpdateScheduled || !m_Generator)
    return;
  m_UpdateScheduled = true;
  QMetaObject::invokeMethod(
    this,
    [this]
    {
      // Cleared before the update, so that a node change during UpdateImages can schedule another
      // one.
      m_UpdateScheduled = false;
      UpdateImages();
    },
    Qt::QueuedConnection);
}

void QvrexImageStatisticsTestView::UpdateImages()
{
  const vrex::DataStorage::Pointer storage = GetDataStorage();
  if (!m_Generator || !storage)
    return;
  std::vector<vrex::DataNode::ConstPointer> images;
  const auto all = storage->GetAll();
  for (const auto& node : *all)
    if (IsInputImage(node))
      images.emplace_back(node.GetPointer());
  // An exception must not escape into Qt's event loop, from which this is also called, so it is
  // logged and the view stays usable.
  try
  {
    m_Statistics->SetImageNodes(images);
    m_Generator->SetImageNodes(images);
    m_Generator->Generate();
  }
  catch (const std::exception& e)
  {
    VREX_ERROR << "The statistics of the images cannot be generated: " << e.what();
  }
}

void QvrexImageStatisticsTestView::OnNewData(vrex::DataStorage::SetOfObjects::ConstPointer nodes)
{
  if (!nodes)
    return;
  for (const auto& node : *nodes)
  {
    const auto* statistics = dynamic_cast<const vrex::ImageStatisticsContainer*>(node->GetData());
    // Nodes without computed label values are skipped, because front() needs at least one. Of the
    // others, the first label at time step 0 supplies the histogram.
    if (statistics == nullptr || statistics->GetExistingLabelValues().empty())
      continue;
    const auto& first = statistics->GetStatistics(statistics->GetExistingLabelValues().front(), 0);
    if (first.m_Histogram)
      m_Histogram->SetHistogram(first.m_Histogram, node->GetName());
  }
}

class QvrexImageStatisticsTestPlugin : public orvane::AbstractUICTKPlugin
{
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org_vrex_test_imagestatistics")
  Q_INTERFACES(ctkPluginActivator)

public:
  // The base class starts first; then the view is registered under its class name, with helpers
  // that construct and delete it on request.
  void start(ctkPluginContext* context) override
  {
    AbstractUICTKPlugin::start(context);
    orvane::ExtensionType::registerType(QvrexImageStatisticsTestView::staticMetaObject.className(),
                                        &orvane::extensionTypeDeleteHelper<QvrexImageStatisticsTestView>,
                                        &orvane::extensionTypeConstructHelper<QvrexImageStatisticsTestView>);
  }
};

#include "QvrexImageStatisticsTestView.moc"
