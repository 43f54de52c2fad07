/*
 * Lets the user pick a time-resolved image, tick curve descriptors and compute a parameter map for
 * each voxel-wise descriptor in the background. The selection handler stores the node and its
 * image, and the button handler turns these and the ticked rows into a functor, a generator and a
 * thread pool job. The job reports back through signals to slots that update the log, the progress
 * bar and finally the data storage. The descriptor map ties the list to the computation, since its
 * keys are also the row texts.
 */
#include "PerfusionCurveDescriptionParameterView.h"

#include <QvrexResultViewForm.h>

#include <vrexAreaUnderFirstMomentDescriptionParameter.h>
#include <vrexAreaUnderTheCurveDescriptionParameter.h>
#include <vrexMaximumCurveDescriptionParameter.h>
#include <vrexMeanResidenceTimeDescriptionParameter.h>
#include <vrexPixelBasedDescriptionParameterImageGenerator.h>
#include <vrexTimeToPeakCurveDescriptionParameter.h>

#include <vrexExtractTimeGrid.h>
#include <vrexMultiLabelPredicateHelper.h>

#include <vrexPseudoLogStream.h>

#include <vrexNodePredicateAnd.h>
#include <vrexNodePredicateDataType.h>
#include <vrexNodePredicateFunction.h>
#include <vrexNodePredicateNot.h>

#include <QThreadPool>

const std::string PerfusionCurveDescriptionParameterView::VIEW_ID = "org.vrex.views.pharmacokinetics.curvedescriptor";

PerfusionCurveDescriptionParameterView::PerfusionCurveDescriptionParameterView()
{
  // A node without data or time geometry is rejected before its steps are counted. One time step
  // fails the test, two pass.
  auto isDynamic = vrex::NodePredicateFunction::New([](const vrex::DataNode* node) {
    const vrex::BaseData* data = node != nullptr ? node->GetData() : nullptr;
    return data != nullptr && data->GetTimeGeometry() != nullptr && data->GetTimeGeometry()->CountTimeSteps() > 1;
  });
  m_IsTimeSeriesPredicate =
    vrex::NodePredicateAnd::New(isDynamic, vrex::NodePredicateDataType::New("Image"),
                                vrex::NodePredicateNot::New(vrex::GetMultiLabelSegmentationPredicate()));
}

PerfusionCurveDescriptionParameterView::~PerfusionCurveDescriptionParameterView() = default;

void PerfusionCurveDescriptionParameterView::SetFocus()
{
  m_Controls.btnCalculateParameters->setFocus();
}

void PerfusionCurveDescriptionParameterView::CreateQtPartControl(QWidget* parent)
{
  // Creates the widgets, so it has to precede every other use of m_Controls here, including the
  // list filling at the end.
  m_Controls.setupUi(QvrexCreateResultViewFormWidget(parent));
  m_Controls.btnCalculateParameters->setEnabled(false);

  m_Controls.timeSeriesNodeSelector->SetNodePredicate(m_IsTimeSeriesPredicate);
  m_Controls.timeSeriesNodeSelector->SetDataStorage(GetDataStorage());
  m_Controls.timeSeriesNodeSelector->SetSelectionIsOptional(false);
  m_Controls.timeSeriesNodeSelector->SetInvalidInfo("Please select time series.");
  m_Controls.timeSeriesNodeSelector->SetAutoSelectNewNodes(true);

  connect(m_Controls.timeSeriesNodeSelector, &QvrexAbstractNodeSelectionWidget::CurrentSelectionChanged, this,
          &PerfusionCurveDescriptionParameterView::OnNodeSelectionChanged);
  connect(m_Controls.btnCalculateParameters, &QPushButton::clicked, this,
          &PerfusionCurveDescriptionParameterView::OnCalculateParametersButtonClicked);

  InitParameterList();
}

// Meant to run once, after the widgets exist: the map is cleared first, but the list rows are only
// appended.
void PerfusionCurveDescriptionParameterView::InitParameterList()
{
  m_parameters.clear();
  // The smart pointer returned by New() is gone after this statement, so the map value must hold
  // its own reference to the descriptor.
  m_parameters.emplace("AUC", vrex::AreaUnderTheCurveDescriptionParameter::New().GetPointer());
  m_parameters.emplace("AUMC", vrex::AreaUnderFirstMomentDescriptionParameter::New().GetPointer());
  m_parameters.emplace("MRT", vrex::MeanResidenceTimeDescriptionParameter::New().GetPointer());
  m_parameters.emplace("Maximum", vrex::MaximumCurveDescriptionParameter::New().GetPointer());
  m_parameters.emplace("TimeToPeak", vrex::TimeToPeakCurveDescriptionParameter::New().GetPointer());

  for (const auto& parameter : m_parameters)
  {
    // Passing the list as parent both inserts the item and hands over its ownership, so no delete
    // is needed.
    auto* item = new QListWidgetItem(QString::fromStdString(parameter.first), m_Controls.parameterlist);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Qt draws a checkbox only once an item has a check state, so this does more than set a
    // default.
    item->setCheckState(Qt::Unchecked);
  }
}

// Disables the button first and enables it again only when the first node holds an image; further
// nodes are ignored. This keeps a click from starting a job without an image.
void PerfusionCurveDescriptionParameterView::OnNodeSelectionChanged(QList<vrex::DataNode::Pointer> nodes)
{
  m_Controls.btnCalculateParameters->setEnabled(false);
  if (!nodes.isEmpty() && nodes.front().IsNotNull())
  {
    m_selectedNode = nodes.front();
    // Gives null both for a node without data and for data of another type, so one check covers
    // both cases.
    m_selectedImage = dynamic_cast<vrex::Image*>(m_selectedNode->GetData());
    if (m_selectedImage.IsNotNull())
    {
      m_Controls.btnCalculateParameters->setEnabled(true);
      return;
    }
    OnJobStatusChanged("Cannot compute parameters. Selected node is not an image.");
    return;
  }
  m_selectedNode = nullptr;
  m_selectedImage = nullptr;
  OnJobStatusChanged("Cannot compute parameters. No node selected.");
}

// Needs a valid m_selectedImage, which the button state ensures. With AUC and MRT ticked, two
// descriptors are registered; with nothing ticked, only the time grid is set.
void PerfusionCurveDescriptionParameterView::ConfigureFunctor(vrex::CurveParameterFunctor* functor) const
{
  functor->SetGrid(vrex::ExtractTimeGrid(m_selectedImage));
  for (int row = 0; row < m_Controls.parameterlist->count(); ++row)
  {
    const QListWidgetItem* item = m_Controls.parameterlist->item(row);
    // The row text is the lookup key. A label that differs from its map key would be skipped
    // without a message.
    const auto parameter = m_parameters.find(item->text().toStdString());
    if (parameter != m_parameters.end() && item->checkState() == Qt::Checked)
      functor->RegisterDescriptionParameter(parameter->first, parameter->second);
  }
}

void PerfusionCurveDescriptionParameterView::OnCalculateParametersButtonClicked()
{
  auto generator = vrex::PixelBasedDescriptionParameterImageGenerator::New();
  auto functor = vrex::CurveParameterFunctor::New();
  ConfigureFunctor(functor);
  generator->SetFunctor(functor);
  generator->SetDynamicImage(m_selectedImage);

  // The pool deletes the job after its run, so the view keeps no pointer to it.
  auto* job = new DescriptionParameterBackgroundJob(generator, m_selectedNode);
  job->setAutoDelete(true);
  connect(job, &DescriptionParameterBackgroundJob::Error, this, &PerfusionCurveDescriptionParameterView::OnJobError);
  connect(job, &DescriptionParameterBackgroundJob::Finished, this,
          &PerfusionCurveDescriptionParameterView::OnJobFinished);
  // Blocks the emitting worker until the slot returns, so the job pointer passed along stays valid
  // meanwhile. Emitting from the view's own thread would deadlock.
  connect(job, &DescriptionParameterBackgroundJob::ResultsAreAvailable, this,
          &PerfusionCurveDescriptionParameterView::OnJobResultsAreAvailable, Qt::BlockingQueuedConnection);
  // The default connection type queues the call when the signal comes from a worker, so the slot
  // touches the widgets in the view's thread.
  connect(job, &DescriptionParameterBackgroundJob::JobProgress, this,
          &PerfusionCurveDescriptionParameterView::OnJobProgress);
  connect(job, &DescriptionParameterBackgroundJob::JobStatusChanged, this,
          &PerfusionCurveDescriptionParameterView::OnJobStatusChanged);
  // Comes after all connections, because a signal emitted before its connect would be lost.
  QThreadPool::globalInstance()->start(job, 0);
}

// Also called directly by the selection and result handlers, to show a message and log it in one
// step.
void PerfusionCurveDescriptionParameterView::OnJobStatusChanged(QString info)
{
  m_Controls.infoBox->append(info);
  VREX_INFO << info.toStdString();
}

void PerfusionCurveDescriptionParameterView::OnJobError(QString error)
{
  VREX_ERROR << error.toStdString();
  m_Controls.infoBox->append("<font color='red'><b>" + error + "</b></font>");
}

void PerfusionCurveDescriptionParameterView::OnJobProgress(double progress)
{
  // Scales a fraction to percent and cuts off decimals: 0.256 becomes 25 on the bar, while the
  // text line shows 0.256.
  m_Controls.progressBar->setValue(static_cast<int>(100.0 * progress));
  m_Controls.infoBox->append("Progress. " + QString::number(progress, 'g', 6));
}

void PerfusionCurveDescriptionParameterView::OnJobFinished()
{
  m_Controls.infoBox->append("Fitting finished");
}

// Runs while the worker waits, so the job can still be asked for its parent node. Without a
// storage the results are dropped; without a job they are added at the top level.
void PerfusionCurveDescriptionParameterView::OnJobResultsAreAvailable(
  vrex::modelFit::ModelFitResultNodeVectorType results, const DescriptionParameterBackgroundJob* pJob)
{
  const vrex::DataStorage::Pointer storage = GetDataStorage();
  if (storage.IsNull())
    return;
  vrex::DataNode* parent = pJob != nullptr ? pJob->GetParentNode() : nullptr;
  // The storage refuses a parent it does not hold: maps of a node removed
  // while the job ran go to the top level instead of being lost.
  if (parent != nullptr && !storage->Exists(parent))
  {
    OnJobStatusChanged(QString("The analysed node \"%1\" is no longer in the data storage. The parameter maps are "
                               "added at the top level.")
                         .arg(QString::fromStdString(parent->GetName())));
    parent = nullptr;
  }
  for (const vrex::DataNode::Pointer& node : results)
    storage->Add(node, parent);
}
