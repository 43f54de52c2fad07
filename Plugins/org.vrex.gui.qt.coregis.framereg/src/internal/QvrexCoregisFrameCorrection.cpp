/*
 * Corrects a time-resolved image frame by frame with a registration algorithm that the user picks
 * in a browser view and loads here. Loading the algorithm unlocks the inputs: TakeInputs reads the
 * selectors into the m_Target members, and ConfigureRegistrationControls then sets the widgets
 * from those members and m_Working, so it has to come second. Start copies the inputs into a job
 * for the global thread pool. The job reports back through signals handled in the GUI thread,
 * where the result is stored and the controls are released. m_Working keeps the inputs fixed from
 * Start until the job has finished.
 */
#include "QvrexCoregisFrameCorrection.h"

#include <QvrexRegistrationRunViewHelper.h>

#include <crgConvert.h>
#include <vrexIRenderWindowPart.h>
#include <vrexNodePredicateAnd.h>
#include <vrexNodePredicateDimension.h>
#include <vrexNodePredicateGeometry.h>
#include <vrexNodePredicateOr.h>
#include <vrexRegistrationHelper.h>
#include <vrexResultNodeGenerationHelper.h>
#include <vrexUIDHelper.h>

#include <QLayout>
#include <QListWidgetItem>
#include <QThreadPool>

#include <exception>

using Helper = QvrexRegistrationRunViewHelper;

const std::string QvrexCoregisFrameCorrection::VIEW_ID = "org.vrex.views.coregis.framereg";

namespace
{
// GetRenderWindowPart can yield null when no image window is open, and there is then nothing to
// redraw.
void UpdateRenderWindows(vrex::IRenderWindowPart* renderWindowPart)
{
  if (renderWindowPart != nullptr)
    renderWindowPart->RequestUpdate();
}

// The frame list's text of a time step: its index and time span in ms.
QString FrameItemText(unsigned int step, const vrex::TimeGeometry* timeGeometry)
{
  // The times have six significant digits: step 1 from 1500 to 3000 reads "Timepoint #1 (1500 ms -
  // 3000 ms)", while 1234567 would read 1.23457e+06.
  return QString("Timepoint #") + QString::number(step) + " (" +
         QString::number(timeGeometry->GetMinimumTimePoint(step), 'g', 6) + " ms - " +
         QString::number(timeGeometry->GetMaximumTimePoint(step), 'g', 6) + " ms)";
}

void SetAllCheckStates(QListWidget* list, Qt::CheckState state)
{
  for (int row = 0; row < list->count(); ++row)
    list->item(row)->setCheckState(state);
}
} // namespace

QvrexCoregisFrameCorrection::QvrexCoregisFrameCorrection() = default;

QvrexCoregisFrameCorrection::~QvrexCoregisFrameCorrection()
{
  // The workbench must stop calling the listener before the members it leads to are gone. The
  // pointer is still null if the controls were never created.
  Helper::StopListening(this, m_SelectionListener.get());
  // The members go in reverse order of declaration: the algorithm before the
  // library it was created from, the listener last.
}

void QvrexCoregisFrameCorrection::SetFocus() {}

void QvrexCoregisFrameCorrection::CreateQtPartControl(QWidget* parent)
{
  // A part container of the workbench comes with a layout of its own; the
  // form then fills a widget placed in it.
  QWidget* formWidget = parent;
  if (parent->layout() != nullptr)
  {
    formWidget = new QWidget(parent);
    parent->layout()->addWidget(formWidget);
  }
  m_Controls.setupUi(formWidget);
  m_Parent = parent;

  m_Controls.imageNodeSelector->SetDataStorage(GetDataStorage());
  m_Controls.imageNodeSelector->SetSelectionIsOptional(false);
  m_Controls.maskNodeSelector->SetDataStorage(GetDataStorage());
  m_Controls.maskNodeSelector->SetSelectionIsOptional(true);

  m_Controls.imageNodeSelector->SetInvalidInfo("Select dymamic image.");
  m_Controls.imageNodeSelector->SetPopUpTitel("Select dynamic image.");
  m_Controls.imageNodeSelector->SetPopUpHint(
    "Select a dynamic image (time resolved) that should be frame corrected.");
  m_Controls.maskNodeSelector->SetInvalidInfo("Select target mask.");
  m_Controls.maskNodeSelector->SetPopUpTitel("Select target mask.");
  m_Controls.maskNodeSelector->SetPopUpHint("Select a target mask (mask of the target/first frame).");

  m_Controls.m_tabs->setCurrentWidget(m_Controls.m_tabSelection);
  m_Controls.m_mapperSettings->AllowSampling(false);

  // Created before it is registered in the next statement, which also returns the selection the
  // browser has at this moment; that one is applied at the end, when the controls are ready.
  m_SelectionListener.reset(new orvane::SelectionChangedAdapter<QvrexCoregisFrameCorrection>(
    this, &QvrexCoregisFrameCorrection::OnAlgorithmSelectionChanged));
  const orvane::ISelection::ConstPointer browserSelection =
    Helper::ListenToAlgorithmSelections(this, m_SelectionListener.get());

  // Runs before CreateConnections, so a selection change caused by these first predicates does not
  // reach a slot of this view.
  this->ConfigureNodeSelectorPredicates();
  this->CreateConnections();
  m_Controls.m_pbLoadSelected->setEnabled(m_CanLoadAlgorithm);
  this->TakeInputs();
  this->ConfigureProgressInfos();
  this->ConfigureRegistrationControls();

  // An algorithm chosen before the view opened is shown at once.
  this->UpdateAlgorithmSelection(browserSelection);
}

void QvrexCoregisFrameCorrection::CreateConnections()
{
  connect(m_Controls.imageNodeSelector, &QvrexAbstractNodeSelectionWidget::CurrentSelectionChanged, this,
          &QvrexCoregisFrameCorrection::OnNodeSelectionChanged);
  connect(m_Controls.maskNodeSelector, &QvrexAbstractNodeSelectionWidget::CurrentSelectionChanged, this,
          &QvrexCoregisFrameCorrection::OnNodeSelectionChanged);
  connect(m_Controls.m_pbLoadSelected, &QPushButton::clicked, this,
          &QvrexCoregisFrameCorrection::OnLoadAlgorithmButtonPushed);
  connect(m_Controls.m_pbStartReg, &QPushButton::clicked, this, &QvrexCoregisFrameCorrection::OnStartRegBtnPushed);
  connect(m_Controls.m_pbSaveLog, &QPushButton::clicked, this, &QvrexCoregisFrameCorrection::OnSaveLogBtnPushed);
  connect(m_Controls.m_btnFrameSelAll, &QPushButton::clicked, this,
          &QvrexCoregisFrameCorrection::OnFramesSelectAllPushed);
  connect(m_Controls.m_btnFrameDeSelAll, &QPushButton::clicked, this,
          &QvrexCoregisFrameCorrection::OnFramesDeSelectAllPushed);
  connect(m_Controls.m_btnFrameInvert, &QPushButton::clicked, this, &QvrexCoregisFrameCorrection::OnFramesInvertPushed);
}

void QvrexCoregisFrameCorrection::Error(QString msg)
{
  Helper::ReportError(msg, m_Controls.m_teLog);
}

void QvrexCoregisFrameCorrection::OnAlgorithmSelectionChanged(
  const orvane::SmartPointer<orvane::IWorkbenchPart>& sourcepart,
  const orvane::SmartPointer<const orvane::ISelection>& selection)
{
  // The listener hears selections from the whole workbench; the helper decides which of them come
  // from elsewhere and concern algorithms.
  if (Helper::IsForeignSelection(this, sourcepart, selection))
    this->UpdateAlgorithmSelection(selection);
}

void QvrexCoregisFrameCorrection::UpdateAlgorithmSelection(orvane::SmartPointer<const orvane::ISelection> selection)
{
  // m_SelectedAlgorithmInfo is handed over to be filled in; the display is refreshed when the
  // helper reports that it took the selection.
  if (Helper::TakeAlgorithmSelection(selection.GetPointer(), m_SelectedAlgorithmInfo))
    this->OnSelectedAlgorithmChanged();
}

void QvrexCoregisFrameCorrection::OnSelectedAlgorithmChanged()
{
  // Without a record there is nothing to show, and nothing to report.
  if (m_SelectedAlgorithmInfo.IsNull())
    return;
  m_Controls.m_teAlgorithmDetails->updateInfo(m_SelectedAlgorithmInfo);
  m_Controls.m_lbSelectedAlgorithm->setText(Helper::SelectedAlgorithmName(m_SelectedAlgorithmInfo));
  // Kept as a member because OnLoadAlgorithmButtonPushed sets the button from it again after a
  // load. Choosing an algorithm does not load it: the loaded one stays in use until the button is
  // pressed.
  m_CanLoadAlgorithm = true;
  m_Controls.m_pbLoadSelected->setEnabled(true);
}

void QvrexCoregisFrameCorrection::OnLoadAlgorithmButtonPushed()
{
  // The new algorithm and its library are held in locals until loading has succeeded, so that a
  // failure cannot leave the members half replaced.
  crg::deployment::DLLHandle::Pointer handle;
  crg::algorithm::RegistrationAlgorithmBase::Pointer algorithm;
  QString error;
  if (!Helper::LoadAlgorithm(m_SelectedAlgorithmInfo, handle, algorithm, error))
  {
    // Algorithm, library, selectors and controls stay as they were.
    this->Error(error);
    return;
  }

  // Assigned before the library handle, so that this member lets go of the old algorithm before
  // the view gives up its handle on the library the algorithm came from.
  m_LoadedAlgorithm = algorithm;
  m_LoadedDLLHandle = handle;
  m_Controls.m_AlgoConfigurator->setAlgorithm(m_LoadedAlgorithm);
  m_Controls.m_pbLoadSelected->setEnabled(m_CanLoadAlgorithm);
  // Has to follow the assignment above, because CheckInputs leaves the inputs empty as long as no
  // algorithm is loaded. It has to precede the control setup, which enables Start from
  // m_TargetNode.
  this->TakeInputs();
  this->ConfigureRegistrationControls();
  this->ConfigureProgressInfos();
  m_Controls.m_tabs->setCurrentWidget(m_Controls.m_tabExecution);
}

void QvrexCoregisFrameCorrection::ConfigureNodeSelectorPredicates()
{
  // Four dimensions means three in space plus time; a static 3D image is not offered.
  const vrex::NodePredicateBase::ConstPointer isDynamicImage =
    vrex::NodePredicateAnd::New(vrex::VREXRegistrationHelper::ImageNodePredicate(),
                                vrex::NodePredicateDimension::New(4).GetPointer())
      .GetPointer();
  m_Controls.imageNodeSelector->SetNodePredicate(isDynamicImage);

  // A mask may be 3D or 4D. Without a target image this is the whole condition; with one, the mask
  // must also match the geometry of its first frame, time step 0, which the other frames are
  // registered to.
  vrex::NodePredicateBase::ConstPointer maskPredicate =
    vrex::NodePredicateAnd::New(
      vrex::VREXRegistrationHelper::MaskNodePredicate().GetPointer(),
      vrex::NodePredicateOr::New(vrex::NodePredicateDimension::New(3).GetPointer(),
                                 vrex::NodePredicateDimension::New(4).GetPointer())
        .GetPointer())
      .GetPointer();
  if (m_TargetData.IsNotNull())
  {
    // The predicate keeps its reference geometry; a copy cannot change under it.
    const vrex::BaseGeometry::Pointer firstFrame = m_TargetData->GetTimeGeometry()->GetGeometryCloneForTimeStep(0);
    vrex::NodePredicateGeometry::Pointer fitsFirstFrame = vrex::NodePredicateGeometry::New(firstFrame.GetPointer());
    // Allows for rounding in stored geometries, but for next to nothing more: a mask shifted by
    // 0.001 is already turned away.
    fitsFirstFrame->SetCheckPrecision(1e-10);
    maskPredicate = vrex::NodePredicateAnd::New(maskPredicate, fitsFirstFrame.GetPointer()).GetPointer();
  }
  // A mask that does not fit the new image leaves the selection here, which
  // re-enters OnNodeSelectionChanged and takes the inputs again.
  m_Controls.maskNodeSelector->SetNodePredicate(maskPredicate);
}

void QvrexCoregisFrameCorrection::CheckInputs()
{
  // A smart pointer, so the old node stays alive until the comparison below; a new node therefore
  // cannot turn up at the same address and pass for the old one.
  const vrex::DataNode::Pointer previousNode = m_TargetNode;
  m_TargetNode = nullptr;
  m_TargetData = nullptr;
  m_TargetMaskNode = nullptr;
  m_TargetMaskImage = nullptr;

  if (m_LoadedAlgorithm.IsNotNull())
  {
    m_TargetNode = m_Controls.imageNodeSelector->GetSelectedNode();
    if (m_TargetNode.IsNotNull())
      m_TargetData = m_TargetNode->GetData();
    m_TargetMaskNode = m_Controls.maskNodeSelector->GetSelectedNode();
    // The cast gives null when the node holds something other than an image; the start of a job
    // tests m_TargetMaskImage for that reason, and not the node.
    if (m_TargetMaskNode.IsNotNull())
      m_TargetMaskImage = dynamic_cast<vrex::Image*>(m_TargetMaskNode->GetData());
  }

  // The list is rebuilt for a new image and otherwise left alone, so the user's ticks survive a
  // change of mask or the loading of another algorithm while the image stays the same. Both nodes
  // being null counts as no change.
  if (m_TargetNode != previousNode)
    this->ConfigureFrameList();
}

void QvrexCoregisFrameCorrection::TakeInputs()
{
  // The mask predicate follows the image just taken, so that the mask
  // selector never offers masks of an image selected before.
  this->CheckInputs();
  this->ConfigureNodeSelectorPredicates();
}

void QvrexCoregisFrameCorrection::OnNodeSelectionChanged(QList<vrex::DataNode::Pointer>)
{
  // The members must keep describing the input of the running job, even if a selector loses its
  // node because that was deleted. OnMapResultIsAvailable still needs m_TargetNode, and
  // OnRegJobFinished catches up on the selection.
  if (m_Working)
    return;
  this->TakeInputs();
  this->ConfigureRegistrationControls();
}

void QvrexCoregisFrameCorrection::ConfigureRegistrationControls()
{
  m_Controls.m_tabSelection->setEnabled(!m_Working);
  m_Controls.m_leRegJobName->setEnabled(!m_Working);
  m_Controls.imageNodeSelector->setEnabled(!m_Working);
  m_Controls.maskNodeSelector->setEnabled(!m_Working);
  // Start is off by default and is enabled again further down in the one case that allows it: an
  // algorithm is loaded, an image is selected and no job is running.
  m_Controls.m_pbStartReg->setEnabled(false);

  if (m_LoadedAlgorithm.IsNotNull())
  {
    m_Controls.m_tabSettings->setEnabled(!m_Working);
    m_Controls.m_tabExclusion->setEnabled(!m_Working);
    // Stays enabled during a run, unlike the other tabs, because it shows the progress and the
    // log.
    m_Controls.m_tabExecution->setEnabled(true);
    m_Controls.m_pbStartReg->setEnabled(m_TargetNode.IsNotNull() && !m_Working);

    const bool takesMasks = Helper::TakesMasks(m_LoadedAlgorithm);
    m_Controls.maskNodeSelector->setVisible(takesMasks);
    m_Controls.label_TargetMask->setVisible(takesMasks);
    // Clears a mask chosen for an earlier algorithm, which would otherwise stay selected in a
    // hidden widget. The change signal leads to OnNodeSelectionChanged, which drops the mask
    // members as well.
    if (!takesMasks)
      m_Controls.maskNodeSelector->SetCurrentSelection({});

    m_Controls.m_lbLoadedAlgorithmName->setText(Helper::LoadedAlgorithmText(m_LoadedAlgorithm));
  }
  else
  {
    m_Controls.m_tabSettings->setEnabled(false);
    m_Controls.m_tabExclusion->setEnabled(false);
    m_Controls.m_tabExecution->setEnabled(false);
    m_Controls.m_lbLoadedAlgorithmName->setText(Helper::LoadedAlgorithmText(nullptr));
    m_Controls.maskNodeSelector->setVisible(false);
    m_Controls.label_TargetMask->setVisible(false);
  }

  // During a run the name the user typed stays visible. At other times it is replaced by a fresh
  // default, so a typed name is lost when the image, the mask or the algorithm changes.
  if (!m_Working)
    m_Controls.m_leRegJobName->setText(QString::fromStdString(this->GetDefaultJobName()));
}

void QvrexCoregisFrameCorrection::ConfigureProgressInfos()
{
  Helper::ConfigureProgressBars(m_LoadedAlgorithm,
                                { m_Controls.m_progBarIteration, m_Controls.m_lbProgBarIteration,
                                  m_Controls.m_progBarLevel, m_Controls.m_lbProgBarLevel },
                                Helper::LevelBarVisibility::Always);
  // The frame bar does not depend on the algorithm, so it is reset here and not by the helper.
  m_Controls.m_progBarFrame->reset();
}

void QvrexCoregisFrameCorrection::ConfigureFrameList()
{
  // Also deletes the items, which belong to the list.
  m_Controls.m_listFrames->clear();
  if (m_TargetData.IsNull())
    return;

  const vrex::TimeGeometry* timeGeometry = m_TargetData->GetTimeGeometry();
  const unsigned int steps = static_cast<unsigned int>(timeGeometry->CountTimeSteps());
  // Starts at 1 because step 0 is the target the others are registered to and cannot be excluded.
  // An image with 5 steps gives the rows 0 to 3 for the steps 1 to 4; one with a single step gives
  // an empty list.
  for (unsigned int step = 1; step < steps; ++step)
  {
    // Constructed with the list as parent, the item appends itself and is owned by the list.
    auto* item = new QListWidgetItem(FrameItemText(step, timeGeometry), m_Controls.m_listFrames);
    // Leaves out the selectable flag: a row can be ticked but not highlighted, so the tick is the
    // one state a row shows.
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setCheckState(Qt::Checked);
  }
}

void QvrexCoregisFrameCorrection::OnFramesSelectAllPushed()
{
  SetAllCheckStates(m_Controls.m_listFrames, Qt::Checked);
}

void QvrexCoregisFrameCorrection::OnFramesDeSelectAllPushed()
{
  SetAllCheckStates(m_Controls.m_listFrames, Qt::Unchecked);
}

void QvrexCoregisFrameCorrection::OnFramesInvertPushed()
{
  // Only unchecked frames become checked; checked and partially checked ones are unchecked.
  for (int row = 0; row < m_Controls.m_listFrames->count(); ++row)
  {
    QListWidgetItem* item = m_Controls.m_listFrames->item(row);
    item->setCheckState(item->checkState() == Qt::Unchecked ? Qt::Checked : Qt::Unchecked);
  }
}

QvrexCoregisFrameCorrection::IgnoreListType QvrexCoregisFrameCorrection::GenerateIgnoreList() const
{
  IgnoreListType ignoreList;
  for (int row = 0; row < m_Controls.m_listFrames->count(); ++row)
  {
    // Row 0 stands for time step 1, hence the + 1. With 5 time steps and the rows 1 and 3
    // unticked, the result is 2 and 4; with all rows ticked it is empty.
    if (m_Controls.m_listFrames->item(row)->checkState() == Qt::Unchecked)
      ignoreList.push_back(static_cast<IgnoreListType::value_type>(row) + 1);
  }
  return ignoreList;
}

std::string QvrexCoregisFrameCorrection::GetDefaultJobName() const
{
  std::string stem = "corrected #";
  if (m_TargetNode.IsNotNull())
    stem = m_TargetNode->GetName() + stem;

  const vrex::DataStorage::Pointer storage = GetDataStorage();
  unsigned long number = 1;
  std::string name = stem + crg::core::convert::toStr(number);
  // Counts up until the storage has no node of that name: with "corrected #1" and "corrected #2"
  // taken, it yields "corrected #3". The name of a selected image is put directly in front.
  // Without a storage the first name is used as it is.
  while (storage.IsNotNull() && storage->GetNamedNode(name).IsNotNull())
    name = stem + crg::core::convert::toStr(++number);
  return name;
}

void QvrexCoregisFrameCorrection::OnStartRegBtnPushed()
{
  // Set before the controls are configured, so that the call below locks the inputs and leaves the
  // typed job name alone; that name is read further down.
  m_Working = true;
  this->ConfigureProgressInfos();
  m_Controls.m_progBarIteration->reset();
  m_Controls.m_progBarLevel->reset();
  this->ConfigureRegistrationControls();

  if (m_Controls.m_checkClearLog->checkState() == Qt::Checked)
    m_Controls.m_teLog->clear();

  auto* job = new QvrexFramesRegistrationJob(m_LoadedAlgorithm);
  // The thread pool deletes the job once its run has ended, so the view must not keep the pointer
  // beyond that.
  job->setAutoDelete(true);
  job->m_spTargetData = m_TargetData;
  // Relies on m_TargetNode being set, which holds because Start is enabled for a selected image
  // and nothing else. The UID later ties the stored result to its input.
  job->m_TargetDataUID = vrex::EnsureUID(m_TargetNode->GetData());
  // The ticks are read once, here; the job works with this copy and not with the widget.
  job->m_IgnoreList = this->GenerateIgnoreList();
  // A mask image implies a mask node, as CheckInputs takes the image from that node, so the node
  // needs no test of its own.
  if (m_TargetMaskImage.IsNotNull())
  {
    job->m_spTargetMask = m_TargetMaskImage;
    job->m_TargetMaskDataUID = vrex::EnsureUID(m_TargetMaskNode->GetData());
  }
  // Stored as UTF-8 and read back as UTF-8 in OnMapResultIsAvailable, so that a name with umlauts
  // reaches the log intact.
  job->m_MappedName = m_Controls.m_leRegJobName->text().toUtf8().toStdString();
  m_Controls.m_mapperSettings->ConfigureJobSettings(job);
  // Comes after ConfigureJobSettings, so that it holds whatever the settings widget has written
  // into the job.
  job->m_DoGeometryRefinement = false;

  // The signals are emitted in the pool's thread. This view lives in the GUI thread, so Qt queues
  // the calls there and the slots may touch widgets. The connections are made before the job
  // starts, so no early signal is lost.
  connect(job, &QvrexFramesRegistrationJob::Error, this, &QvrexCoregisFrameCorrection::OnRegJobError);
  connect(job, &QvrexFramesRegistrationJob::Finished, this, &QvrexCoregisFrameCorrection::OnRegJobFinished);
  // Blocks the job's thread until the slot has returned. The job passes a pointer to itself, which
  // stays valid in the slot because its run cannot end, and the pool cannot delete it, before
  // then.
  connect(job, &QvrexFramesRegistrationJob::ResultIsAvailable, this,
          &QvrexCoregisFrameCorrection::OnMapResultIsAvailable, Qt::BlockingQueuedConnection);
  connect(job, &QvrexFramesRegistrationJob::AlgorithmInfo, this, &QvrexCoregisFrameCorrection::OnAlgorithmInfo);
  connect(job, &QvrexFramesRegistrationJob::AlgorithmStatusChanged, this,
          &QvrexCoregisFrameCorrection::OnAlgorithmStatusChanged);
  connect(job, &QvrexFramesRegistrationJob::AlgorithmIterated, this,
          &QvrexCoregisFrameCorrection::OnAlgorithmIterated);
  connect(job, &QvrexFramesRegistrationJob::LevelChanged, this, &QvrexCoregisFrameCorrection::OnLevelChanged);
  connect(job, &QvrexFramesRegistrationJob::FrameRegistered, this, &QvrexCoregisFrameCorrection::OnFrameRegistered);
  connect(job, &QvrexFramesRegistrationJob::FrameMapped, this, &QvrexCoregisFrameCorrection::OnFrameMapped);
  connect(job, &QvrexFramesRegistrationJob::FrameProcessed, this, &QvrexCoregisFrameCorrection::OnFrameProcessed);

  // The run changes parameters of the algorithm; the table shows those of the start meanwhile.
  m_Controls.m_AlgoConfigurator->setAlgorithmRunning(true);
  // Returns at once; if the pool has no free thread the job waits in its queue, with the controls
  // already locked.
  QThreadPool::globalInstance()->start(job, 0);
}

void QvrexCoregisFrameCorrection::OnSaveLogBtnPushed()
{
  Helper::SaveLog(this, m_Controls.m_teLog);
}

void QvrexCoregisFrameCorrection::OnRegJobError(QString err)
{
  this->Error(err);
}

void QvrexCoregisFrameCorrection::OnMapResultIsAvailable(vrex::Image::Pointer spMappedData,
                                                         const QvrexFramesRegistrationJob* job)
{
  m_Controls.m_teLog->append("<b><font color='blue'>Corrected image stored. Name: " +
                             QString::fromUtf8(job->m_MappedName.c_str()) + "</font></b>");
  // Nothing may leave this slot: the job's thread waits on it.
  try
  {
    // Name, UID and interpolator label come from the job and not from the widgets, so the node
    // describes the settings the run was started with.
    const vrex::DataNode::Pointer resultNode = vrex::generateMappedResultNode(
      job->m_MappedName, spMappedData.GetPointer(), std::string(), job->m_TargetDataUID, false,
      job->m_InterpolatorLabel);
    const vrex::DataStorage::Pointer storage = GetDataStorage();
    if (storage.IsNotNull())
    {
      // An input node removed during the run cannot be the parent; the
      // result is then kept at the top level rather than lost.
      const bool inputStored = m_TargetNode.IsNotNull() && storage->Exists(m_TargetNode);
      // Adding the result as a child of its input groups the two in the storage; a null parent
      // puts it at the top level.
      storage->Add(resultNode, inputStored ? m_TargetNode.GetPointer() : nullptr);
    }
  }
  catch (const std::exception& e)
  {
    this->Error(QString::fromUtf8(e.what()));
    return;
  }
  UpdateRenderWindows(GetRenderWindowPart());
}

void QvrexCoregisFrameCorrection::OnRegJobFinished()
{
  // Cleared first: with the flag still set, a selection change caused by TakeInputs would be
  // ignored and the controls would stay locked.
  m_Working = false;
  m_Controls.m_AlgoConfigurator->setAlgorithmRunning(false);
  UpdateRenderWindows(GetRenderWindowPart());
  this->TakeInputs();
  // Also proposes a new job name. If the result was stored as "corrected #1", the next proposal is
  // "corrected #2", so a second run does not reuse the name.
  this->ConfigureRegistrationControls();
  this->ConfigureProgressInfos();
}

void QvrexCoregisFrameCorrection::OnAlgorithmIterated(QString info, bool hasIterationCount,
                                                      unsigned long currentIteration)
{
  Helper::ReportIteration(m_Controls.m_teLog, m_Controls.m_progBarIteration, info, hasIterationCount,
                          currentIteration);
}

void QvrexCoregisFrameCorrection::OnLevelChanged(QString info, bool hasLevelCount, unsigned long currentLevel)
{
  Helper::ReportLevel(m_Controls.m_teLog, m_Controls.m_progBarLevel, info, hasLevelCount, currentLevel);
}

void QvrexCoregisFrameCorrection::OnAlgorithmStatusChanged(QString info)
{
  Helper::ReportStatus(m_Controls.m_teLog, info);
}

void QvrexCoregisFrameCorrection::OnAlgorithmInfo(QString info)
{
  Helper::ReportInfo(m_Controls.m_teLog, info);
}

void QvrexCoregisFrameCorrection::ReportFrameStep(const QString& step, double progress)
{
  m_Controls.m_teLog->append("<b><font color='blue'>" + step + "</font></b>");
  // The fraction is turned into a whole percentage by cutting off the rest: 0.375 gives 37, and
  // 100 is reached at 1.0 and not before.
  m_Controls.m_progBarFrame->setValue(static_cast<int>(progress * 100));
}

void QvrexCoregisFrameCorrection::OnFrameProcessed(double progress)
{
  this->ReportFrameStep("Frame processed...", progress);
}

void QvrexCoregisFrameCorrection::OnFrameRegistered(double progress)
{
  this->ReportFrameStep("Frame registered...", progress);
}

void QvrexCoregisFrameCorrection::OnFrameMapped(double progress)
{
  this->ReportFrameStep("Frame mapped...", progress);
}
