/*
 * Runs a registration from a form: it takes the algorithm selected elsewhere in the workbench,
 * loads it from its library, gathers the input data, runs it as a thread pool job and stores the
 * result as a data node. Selecting fills m_SelectedAlgorithmInfo, and loading turns that into
 * m_LoadedAlgorithm, on which the selectors, the inputs and the start button depend. CheckInputs
 * renews the cached inputs and m_InputsValid; ConfigureRegistrationControls reads that flag and
 * m_Working, so it has to run after the check. Jobs report back through signals: a result may
 * start a second job that maps the moving data, and the finish signal unlocks the form.
 */
#include "QvrexCoregis.h"

#include <QPushButton>

#include <QvrexRegistrationRunViewHelper.h>

#include <crgAlgorithmIdentificationInterface.h>
#include <crgConvert.h>
#include <crgMaskedRegistrationAlgorithmInterface.h>
#include <crgUID.h>
#include <vrexCRGAlgorithmHelper.h>
#include <vrexIRenderWindowPart.h>
#include <vrexImageTimeSelector.h>
#include <vrexNodePredicateAnd.h>
#include <vrexNodePredicateDimension.h>
#include <vrexNodePredicateOr.h>
#include <vrexRegistrationHelper.h>
#include <vrexResultNodeGenerationHelper.h>
#include <vrexUIDHelper.h>

#include <QLayout>
#include <QThreadPool>

#include <exception>

using Helper = QvrexRegistrationRunViewHelper;

const std::string QvrexCoregis::VIEW_ID = "org.vrex.views.coregis.algorithm.control";

namespace
{
// The first time step of a dynamic image, as an image of its own.
vrex::Image::Pointer ExtractFirstFrame(const vrex::Image* dynamicImage)
{
  vrex::ImageTimeSelector::Pointer selector = vrex::ImageTimeSelector::New();
  selector->SetInput(dynamicImage);
  selector->SetTimeNr(0);
  // Filters work on demand, so without this call the output would hold no frame yet. The returned
  // smart pointer keeps the image alive after the selector is gone.
  selector->Update();
  return selector->GetOutput();
}

// Whether the image has one dimension more than the algorithm's space and
// several time steps, so that its first frame is what the algorithm takes.
bool IsDynamicFor(const vrex::Image* image, unsigned int algorithmDimension)
{
  // For an algorithm of dimension 3, an image of dimension 4 with 10 time steps counts as dynamic;
  // one with a single time step does not. A null image gives false, so callers can pass the result
  // of a failed cast.
  return image != nullptr && image->GetDimension() == algorithmDimension + 1 &&
         image->GetTimeGeometry()->CountTimeSteps() > 1;
}

// Does nothing without a render window part, so results can be stored even if there is no window
// to refresh.
void UpdateRenderWindows(vrex::IRenderWindowPart* renderWindowPart)
{
  if (renderWindowPart != nullptr)
    renderWindowPart->RequestUpdate();
}
} // namespace

QvrexCoregis::QvrexCoregis() = default;

QvrexCoregis::~QvrexCoregis()
{
  // The listener goes first, so that no selection event reaches a view that is already giving up
  // its algorithm.
  Helper::StopListening(this, m_SelectionListener.get());
  // The algorithm goes before the library it was created from.
  m_LoadedAlgorithm = nullptr;
  m_LoadedDLLHandle = nullptr;
}

void QvrexCoregis::SetFocus() {}

// Builds the form, then listens for selections, connects the signals and sets the first state of
// the controls. The selectors get their storage and options before the signals are connected, so
// this setup does not run the slots on a half-built view.
void QvrexCoregis::CreateQtPartControl(QWidget* parent)
{
  // A part container of the workbench comes with a layout of its own; the
  // form then fills a widget placed in it.
  QWidget* formWidget = parent;
  // A Qt widget keeps its first layout and refuses a second one, so the form cannot be set up
  // directly on a parent that already has one.
  if (parent->layout() != nullptr)
  {
    formWidget = new QWidget(parent);
    parent->layout()->addWidget(formWidget);
  }
  m_Controls.setupUi(formWidget);
  m_Parent = parent;
  // The selectors' buttons show a node's name or a hint ("Please select ...") wider than the dock's default
  // 280 px: they may be narrower than their text, so that the view fits its dock without scrolling sideways.
  for (QWidget* selector : { static_cast<QWidget*>(m_Controls.movingNodeSelector),
                             static_cast<QWidget*>(m_Controls.targetNodeSelector),
                             static_cast<QWidget*>(m_Controls.movingMaskNodeSelector),
                             static_cast<QWidget*>(m_Controls.targetMaskNodeSelector) })
    if (auto* button = selector->findChild<QPushButton*>("NodeSelectionButton"))
      button->setMinimumWidth(120);
  m_Controls.m_tabs->setCurrentIndex(0);

  // Moving and target data are required and the masks are optional. CheckInputs makes the same
  // distinction: its result ignores the masks.
  m_Controls.movingNodeSelector->SetDataStorage(GetDataStorage());
  m_Controls.movingNodeSelector->SetSelectionIsOptional(false);
  m_Controls.targetNodeSelector->SetDataStorage(GetDataStorage());
  m_Controls.targetNodeSelector->SetSelectionIsOptional(false);
  m_Controls.movingMaskNodeSelector->SetDataStorage(GetDataStorage());
  m_Controls.movingMaskNodeSelector->SetSelectionIsOptional(true);
  m_Controls.targetMaskNodeSelector->SetDataStorage(GetDataStorage());
  m_Controls.targetMaskNodeSelector->SetSelectionIsOptional(true);

  m_SelectionListener.reset(
    new orvane::SelectionChangedAdapter<QvrexCoregis>(this, &QvrexCoregis::OnAlgorithmSelectionChanged));
  // Returns the selection that already exists. It is kept until the end of this method, because
  // showing it changes the load button and labels that are still being set up.
  const orvane::ISelection::ConstPointer browserSelection =
    Helper::ListenToAlgorithmSelections(this, m_SelectionListener.get());

  this->CreateConnections();
  m_Controls.m_pbLoadSelected->setEnabled(m_CanLoadAlgorithm);

  this->CheckInputs();
  this->ConfigureProgressInfos();
  this->ConfigureRegistrationControls();
  this->ConfigureNodeSelectors();

  // An algorithm chosen before the view opened is shown at once.
  this->UpdateAlgorithmSelection(browserSelection);
}

// The four selectors share one slot, since a change in one of them leads to a new check of all
// inputs.
void QvrexCoregis::CreateConnections()
{
  connect(m_Controls.targetNodeSelector, &QvrexAbstractNodeSelectionWidget::CurrentSelectionChanged, this,
          &QvrexCoregis::OnNodeSelectionChanged);
  connect(m_Controls.movingNodeSelector, &QvrexAbstractNodeSelectionWidget::CurrentSelectionChanged, this,
          &QvrexCoregis::OnNodeSelectionChanged);
  connect(m_Controls.targetMaskNodeSelector, &QvrexAbstractNodeSelectionWidget::CurrentSelectionChanged, this,
          &QvrexCoregis::OnNodeSelectionChanged);
  connect(m_Controls.movingMaskNodeSelector, &QvrexAbstractNodeSelectionWidget::CurrentSelectionChanged, this,
          &QvrexCoregis::OnNodeSelectionChanged);
  connect(m_Controls.m_pbLoadSelected, &QPushButton::clicked, this, &QvrexCoregis::OnLoadAlgorithmButtonPushed);
  connect(m_Controls.m_pbStartReg, &QPushButton::clicked, this, &QvrexCoregis::OnStartRegBtnPushed);
  connect(m_Controls.m_pbStopReg, &QPushButton::clicked, this, &QvrexCoregis::OnStopRegBtnPushed);
  connect(m_Controls.m_pbSaveLog, &QPushButton::clicked, this, &QvrexCoregis::OnSaveLogBtnPushed);
}

// Writes into the log widget, so it can be used only after the form is set up.
void QvrexCoregis::Error(QString msg)
{
  Helper::ReportError(msg, m_Controls.m_teLog);
}

// Lets only those events through that the helper regards as coming from elsewhere.
// CreateQtPartControl calls UpdateAlgorithmSelection directly instead, as it has a selection but
// no source part.
void QvrexCoregis::OnAlgorithmSelectionChanged(const orvane::SmartPointer<orvane::IWorkbenchPart>& sourcepart,
                                               const orvane::SmartPointer<const orvane::ISelection>& selection)
{
  if (Helper::IsForeignSelection(this, sourcepart, selection))
    this->UpdateAlgorithmSelection(selection);
}

// The display is refreshed only if the helper reports that it took an algorithm from the
// selection; other selections leave the shown algorithm as it is.
void QvrexCoregis::UpdateAlgorithmSelection(orvane::SmartPointer<const orvane::ISelection> selection)
{
  if (Helper::TakeAlgorithmSelection(selection.GetPointer(), m_SelectedAlgorithmInfo))
    this->OnSelectedAlgorithmChanged();
}

// Changes only what is shown as selected and allows loading. The loaded algorithm, its inputs and
// a running job are not touched until the load button is pressed.
void QvrexCoregis::OnSelectedAlgorithmChanged()
{
  if (m_SelectedAlgorithmInfo.IsNull())
  {
    this->Error("No valid algorithm is selected. ABORTING.");
    return;
  }
  m_Controls.m_teAlgorithmDetails->updateInfo(m_SelectedAlgorithmInfo);
  m_Controls.m_lbSelectedAlgorithm->setText(Helper::SelectedAlgorithmName(m_SelectedAlgorithmInfo));
  m_CanLoadAlgorithm = true;
  m_Controls.m_pbLoadSelected->setEnabled(true);
}

void QvrexCoregis::OnLoadAlgorithmButtonPushed()
{
  // The new library and algorithm go into local variables first, and the members are replaced only
  // once loading has succeeded.
  crg::deployment::DLLHandle::Pointer handle;
  crg::algorithm::RegistrationAlgorithmBase::Pointer algorithm;
  QString error;
  if (!Helper::LoadAlgorithm(m_SelectedAlgorithmInfo, handle, algorithm, error))
  {
    // Algorithm, library, selectors and controls stay as they were.
    this->Error(error);
    return;
  }

  // The algorithm is replaced before the handle, so this view lets go of the previous one while
  // its library is still held. The destructor keeps the same order.
  m_LoadedAlgorithm = algorithm;
  m_LoadedDLLHandle = handle;
  m_Controls.m_AlgoConfigurator->setAlgorithm(m_LoadedAlgorithm);

  if (!Helper::TakesMasks(m_LoadedAlgorithm))
  {
    m_TargetMaskImage = nullptr;
    m_TargetMaskNode = nullptr;
    m_MovingMaskImage = nullptr;
    m_MovingMaskNode = nullptr;
    // The selectors are emptied as well as the members, because CheckInputs reads the masks from
    // them. Masks chosen for the previous algorithm would otherwise come back and be handed to the
    // next job.
    m_Controls.targetMaskNodeSelector->SetCurrentSelection({});
    m_Controls.movingMaskNodeSelector->SetCurrentSelection({});
  }

  m_Controls.m_pbLoadSelected->setEnabled(m_CanLoadAlgorithm);
  // The order matters: the selectors get the predicates of the new algorithm, CheckInputs then
  // reads them and sets m_InputsValid, and the controls use that flag to enable the start button.
  this->ConfigureNodeSelectors();
  this->CheckInputs();
  this->ConfigureRegistrationControls();
  this->ConfigureProgressInfos();
  m_Controls.m_tabs->setCurrentIndex(1);
  // Comes after CheckInputs, so the log starts empty for the new algorithm; hints about time steps
  // from that check are removed too.
  m_Controls.m_teLog->clear();
}

// Decides which nodes the selectors offer and which texts they show, from the interfaces and the
// dimension of the loaded algorithm. Without an algorithm the selectors are only disabled and keep
// their predicates.
void QvrexCoregis::ConfigureNodeSelectors()
{
  const vrex::NodePredicateBase::ConstPointer isImage = vrex::VREXRegistrationHelper::ImageNodePredicate();
  const vrex::NodePredicateBase::ConstPointer isPointSet = vrex::VREXRegistrationHelper::PointSetNodePredicate();
  const vrex::NodePredicateBase::ConstPointer isMask = vrex::VREXRegistrationHelper::MaskNodePredicate();
  // Images of dimension 4 are offered beside those of dimension 3, since CheckInputs can reduce an
  // image with several time steps to its first frame.
  vrex::NodePredicateBase::ConstPointer dimensionPredicate = vrex::NodePredicateOr::New(
    vrex::NodePredicateDimension::New(3).GetPointer(), vrex::NodePredicateDimension::New(4).GetPointer()).GetPointer();

  const bool loaded = m_LoadedAlgorithm.IsNotNull();
  m_Controls.movingNodeSelector->setEnabled(loaded);
  m_Controls.targetNodeSelector->setEnabled(loaded);
  m_Controls.movingMaskNodeSelector->setEnabled(loaded);
  m_Controls.targetMaskNodeSelector->setEnabled(loaded);
  if (!loaded)
    return;

  // The moving dimension alone decides here, and the resulting predicate also applies to the
  // target and to both masks.
  if (m_LoadedAlgorithm->getMovingDimensions() == 2)
    dimensionPredicate = vrex::NodePredicateDimension::New(2).GetPointer();

  // Stays null until an interface is found, which tells the point set branch below whether images
  // are supported too.
  vrex::NodePredicateBase::ConstPointer dataPredicate;
  if (vrex::CRGAlgorithmHelper::HasImageAlgorithmInterface(m_LoadedAlgorithm))
  {
    dataPredicate = vrex::NodePredicateAnd::New(isImage, dimensionPredicate).GetPointer();
    m_Controls.movingNodeSelector->SetInvalidInfo("Select valid moving image.");
    m_Controls.movingNodeSelector->SetPopUpTitel("Select moving image.");
    m_Controls.movingNodeSelector->SetPopUpHint(
      "Select the moving image that should be registered onto the target image.");
    m_Controls.targetNodeSelector->SetInvalidInfo("Select valid target image.");
    m_Controls.targetNodeSelector->SetPopUpTitel("Select target image.");
    m_Controls.targetNodeSelector->SetPopUpHint(
      "Select the target image that should be used as reference for the registration.");
  }

  if (vrex::CRGAlgorithmHelper::HasPointSetAlgorithmInterface(m_LoadedAlgorithm))
  {
    // With both interfaces the predicate is widened and the texts speak of data in general,
    // replacing the image texts set above. With point sets alone the predicate and the texts name
    // just those.
    if (dataPredicate.IsNotNull())
    {
      // The dimension test remains within the image part, so point sets are accepted whatever
      // their dimension is.
      dataPredicate = vrex::NodePredicateOr::New(dataPredicate, isPointSet).GetPointer();
      m_Controls.movingNodeSelector->SetInvalidInfo("Select valid moving data.");
      m_Controls.movingNodeSelector->SetPopUpTitel("Select moving data.");
      m_Controls.movingNodeSelector->SetPopUpHint("Select the moving data that should be registered onto the target "
                                                  "data. The algorithm supports images as well as point sets.");
      m_Controls.targetNodeSelector->SetInvalidInfo("Select valid target data.");
      m_Controls.targetNodeSelector->SetPopUpTitel("Select target data.");
      m_Controls.targetNodeSelector->SetPopUpHint("Select the target data that should be used as reference for the "
                                                  "registration. The algorithm supports images as well as point sets.");
    }
    else
    {
      dataPredicate = isPointSet;
      m_Controls.movingNodeSelector->SetInvalidInfo("Select valid moving point set.");
      m_Controls.movingNodeSelector->SetPopUpTitel("Select moving point set.");
      m_Controls.movingNodeSelector->SetPopUpHint(
        "Select the moving point set that should be registered onto the target point set.");
      m_Controls.targetNodeSelector->SetInvalidInfo("Select valid target point set.");
      m_Controls.targetNodeSelector->SetPopUpTitel("Select target point set.");
      m_Controls.targetNodeSelector->SetPopUpHint(
        "Select the target point set that should be used as reference for the registration.");
    }
  }

  m_Controls.movingNodeSelector->SetNodePredicate(dataPredicate);
  m_Controls.targetNodeSelector->SetNodePredicate(dataPredicate);

  // Masks must pass the same dimension test as the images. This is set even for an algorithm that
  // takes no masks; ConfigureRegistrationControls hides their group in that case.
  const vrex::NodePredicateBase::ConstPointer maskPredicate =
    vrex::NodePredicateAnd::New(isMask, dimensionPredicate).GetPointer();
  m_Controls.movingMaskNodeSelector->SetNodePredicate(maskPredicate);
  m_Controls.movingMaskNodeSelector->SetEmptyInfo("Select moving mask. (optional)");
  m_Controls.movingMaskNodeSelector->SetPopUpTitel("Select moving mask");
  m_Controls.movingMaskNodeSelector->SetPopUpHint(
    "Select a segmentation that serves as moving mask for the registration.");
  m_Controls.targetMaskNodeSelector->SetNodePredicate(maskPredicate);
  m_Controls.targetMaskNodeSelector->SetEmptyInfo("Select target mask. (optional)");
  m_Controls.targetMaskNodeSelector->SetPopUpTitel("Select target mask");
  m_Controls.targetMaskNodeSelector->SetPopUpHint(
    "Select a segmentation that serves as target mask for the registration.");
}

// Rebuilds the cached nodes and data from the selectors. All members are reset first, so a
// deselected node or an absent algorithm leaves null and not a stale pointer. The result, also
// kept in m_InputsValid, is true if both moving and target data are there. The callers in this
// class use the member and ignore the return value.
bool QvrexCoregis::CheckInputs()
{
  m_MovingNode = nullptr;
  m_MovingData = nullptr;
  m_TargetNode = nullptr;
  m_TargetData = nullptr;
  m_MovingMaskNode = nullptr;
  m_MovingMaskImage = nullptr;
  m_TargetMaskNode = nullptr;
  m_TargetMaskImage = nullptr;

  if (m_LoadedAlgorithm.IsNotNull())
  {
    const unsigned int movingDimension = m_LoadedAlgorithm->getMovingDimensions();
    const unsigned int targetDimension = m_LoadedAlgorithm->getTargetDimensions();

    m_MovingNode = m_Controls.movingNodeSelector->GetSelectedNode();
    if (m_MovingNode.IsNotNull())
    {
      m_MovingData = m_MovingNode->GetData();
      // A point set gives null here, for which IsDynamicFor returns false, so it is passed on
      // unchanged.
      const auto* image = dynamic_cast<const vrex::Image*>(m_MovingData.GetPointer());
      if (IsDynamicFor(image, movingDimension))
      {
        // Only the data is replaced by the frame. The node remains the selected one, because the
        // job takes the name and the data UID from it.
        m_MovingData = ExtractFirstFrame(image).GetPointer();
        m_Controls.m_teLog->append("<font color='gray'><i>Selected moving image has multiple time steps. First "
                                   "time step is used as moving image.</i></font>");
      }
    }

    m_TargetNode = m_Controls.targetNodeSelector->GetSelectedNode();
    if (m_TargetNode.IsNotNull())
    {
      m_TargetData = m_TargetNode->GetData();
      const auto* image = dynamic_cast<const vrex::Image*>(m_TargetData.GetPointer());
      // Each input is compared with the dimension of its own side, as the moving and target
      // dimensions are queried separately.
      if (IsDynamicFor(image, targetDimension))
      {
        m_TargetData = ExtractFirstFrame(image).GetPointer();
        m_Controls.m_teLog->append("<font color='gray'><i>Selected target image has multiple time steps. First "
                                   "time step is used as target image.</i></font>");
      }
    }

    m_MovingMaskNode = m_Controls.movingMaskNodeSelector->GetSelectedNode();
    if (m_MovingMaskNode.IsNotNull())
    {
      // If the data is not an image, the mask stays null although its node is set. The start of a
      // job therefore tests the mask image and not the node.
      m_MovingMaskImage = dynamic_cast<vrex::Image*>(m_MovingMaskNode->GetData());
      if (IsDynamicFor(m_MovingMaskImage, movingDimension))
      {
        m_MovingMaskImage = ExtractFirstFrame(m_MovingMaskImage);
        m_Controls.m_teLog->append("<font color='gray'><i>Selected moving mask has multiple time steps. First "
                                   "time step is used as moving mask.</i></font>");
      }
    }

    m_TargetMaskNode = m_Controls.targetMaskNodeSelector->GetSelectedNode();
    if (m_TargetMaskNode.IsNotNull())
    {
      m_TargetMaskImage = dynamic_cast<vrex::Image*>(m_TargetMaskNode->GetData());
      if (IsDynamicFor(m_TargetMaskImage, targetDimension))
      {
        m_TargetMaskImage = ExtractFirstFrame(m_TargetMaskImage);
        m_Controls.m_teLog->append("<font color='gray'><i>Selected target mask has multiple time steps. First "
                                   "time step is used as target mask.</i></font>");
      }
    }
  }

  m_InputsValid = m_MovingData.IsNotNull() && m_TargetData.IsNotNull();
  return m_InputsValid;
}

// Derives the state of the form from three facts: whether an algorithm is loaded, m_InputsValid
// and m_Working. Start and stop are first disabled and then enabled again only where the facts
// allow it, so the method can be called at any time after one of them changes.
void QvrexCoregis::ConfigureRegistrationControls()
{
  m_Controls.m_tabSelection->setEnabled(!m_Working);
  m_Controls.m_leRegJobName->setEnabled(!m_Working);
  m_Controls.groupMasks->setEnabled(!m_Working);
  m_Controls.m_pbStartReg->setEnabled(false);
  m_Controls.m_pbStopReg->setEnabled(false);
  m_Controls.m_pbStopReg->setVisible(false);

  if (m_LoadedAlgorithm.IsNotNull())
  {
    m_Controls.m_tabSettings->setEnabled(!m_Working);
    m_Controls.m_tabExecution->setEnabled(true);
    m_Controls.m_pbStartReg->setEnabled(m_InputsValid && !m_Working);
    m_Controls.m_leRegJobName->setEnabled(!m_Working);
    m_Controls.m_checkMapEntity->setEnabled(!m_Working);
    m_Controls.targetNodeSelector->setEnabled(!m_Working);
    m_Controls.movingNodeSelector->setEnabled(!m_Working);
    m_Controls.targetMaskNodeSelector->setEnabled(!m_Working);
    m_Controls.movingMaskNodeSelector->setEnabled(!m_Working);

    m_Controls.m_pbStopReg->setVisible(Helper::CanStop(m_LoadedAlgorithm));
    m_Controls.groupMasks->setVisible(Helper::TakesMasks(m_LoadedAlgorithm));
    // Depends on the visibility set just above. The test uses isHidden, because isVisible is also
    // false while the button's tab is not the current one, and the stop button would then stay
    // disabled during a run.
    m_Controls.m_pbStopReg->setEnabled(!m_Controls.m_pbStopReg->isHidden() && m_Working);
    m_Controls.m_lbLoadedAlgorithmName->setText(Helper::LoadedAlgorithmText(m_LoadedAlgorithm));
  }
  else
  {
    m_Controls.m_tabSettings->setEnabled(false);
    m_Controls.m_tabExecution->setEnabled(false);
    m_Controls.m_lbLoadedAlgorithmName->setText(Helper::LoadedAlgorithmText(nullptr));
    m_Controls.groupMasks->setVisible(false);
  }

  // The name stays as entered during a run. At other times a refresh fills in the next free
  // default name, so once a result is stored as "Reg #1" the field moves on to "Reg #2".
  if (!m_Working)
    m_Controls.m_leRegJobName->setText(QString::fromStdString(this->GetDefaultRegJobName()));
}

// Also runs while the view opens, when no algorithm is loaded, so the helper has to accept a null
// algorithm.
void QvrexCoregis::ConfigureProgressInfos()
{
  Helper::ConfigureProgressBars(m_LoadedAlgorithm,
                                { m_Controls.m_progBarIteration, m_Controls.m_lbProgBarIteration,
                                  m_Controls.m_progBarLevel, m_Controls.m_lbProgBarLevel },
                                Helper::LevelBarVisibility::FollowsFacet);
}

// Changes are ignored during a run, so the cached inputs remain those of the running job.
// OnRegJobFinished calls CheckInputs afterwards and so catches up with them.
void QvrexCoregis::OnNodeSelectionChanged(QList<vrex::DataNode::Pointer>)
{
  if (m_Working)
    return;
  this->CheckInputs();
  this->ConfigureRegistrationControls();
}

// Gives an empty container rather than null if there is no data storage, so the caller can ask for
// its size directly.
QvrexCoregis::NodeVectorType::Pointer QvrexCoregis::GetRegNodes() const
{
  NodeVectorType::Pointer regNodes = NodeVectorType::New();
  const vrex::DataStorage::Pointer storage = GetDataStorage();
  if (storage.IsNull())
    return regNodes;
  const vrex::DataStorage::SetOfObjects::ConstPointer nodes = storage->GetAll();
  for (auto it = nodes->Begin(); it != nodes->End(); ++it)
  {
    if (vrex::VREXRegistrationHelper::IsRegNode(it->Value()))
      regNodes->push_back(it->Value());
  }
  return regNodes;
}

// Starts at the number of registration nodes plus one and counts up while a node of that name
// exists. With two registrations named "Reg #1" and "Reg #3" it tries 3, finds it taken and
// returns "Reg #4". Without a storage the result is "Reg #1".
std::string QvrexCoregis::GetDefaultRegJobName() const
{
  const vrex::DataStorage::Pointer storage = GetDataStorage();
  unsigned long number = static_cast<unsigned long>(this->GetRegNodes()->size()) + 1;
  std::string name = "Reg #" + crg::core::convert::toStr(number);
  while (storage.IsNotNull() && storage->GetNamedNode(name).IsNotNull())
  {
    ++number;
    name = "Reg #" + crg::core::convert::toStr(number);
  }
  return name;
}

// Needs a loaded algorithm and valid inputs. The start button is enabled only then, which is why
// the nodes are used here without a null check.
void QvrexCoregis::OnStartRegBtnPushed()
{
  // Set before the controls are configured, as they read it to lock the form. From here on changes
  // in the selectors are ignored.
  m_Working = true;
  this->ConfigureProgressInfos();
  m_Controls.m_progBarIteration->reset();
  m_Controls.m_progBarLevel->reset();
  this->ConfigureRegistrationControls();

  if (m_Controls.m_checkClearLog->checkState() == Qt::Checked)
    m_Controls.m_teLog->clear();

  auto* job = new QvrexRegistrationJob(m_LoadedAlgorithm);
  // The thread pool deletes the job when its run ends, so nothing here may use the pointer after
  // the job has been started.
  job->setAutoDelete(true);
  job->m_spTargetData = m_TargetData;
  job->m_spMovingData = m_MovingData;
  // The UIDs come from the nodes' data and not from the cached data, which may be an extracted
  // first frame that belongs to no node.
  job->m_TargetDataUID = vrex::EnsureUID(m_TargetNode->GetData());
  job->m_MovingDataUID = vrex::EnsureUID(m_MovingNode->GetData());
  job->m_TargetName = m_TargetNode->GetName();
  job->m_MovingName = m_MovingNode->GetName();
  if (m_TargetMaskImage.IsNotNull())
  {
    job->m_spTargetMask = m_TargetMaskImage;
    job->m_TargetMaskDataUID = vrex::EnsureUID(m_TargetMaskNode->GetData());
  }
  if (m_MovingMaskImage.IsNotNull())
  {
    job->m_spMovingMask = m_MovingMaskImage;
    job->m_MovingMaskDataUID = vrex::EnsureUID(m_MovingMaskNode->GetData());
  }
  job->m_JobName = m_Controls.m_leRegJobName->text().toStdString();
  job->m_StoreReg = true;

  connect(job, &QvrexRegistrationJob::Error, this, &QvrexCoregis::OnRegJobError);
  connect(job, &QvrexRegistrationJob::Finished, this, &QvrexCoregis::OnRegJobFinished);
  // The worker waits until the slot has returned, so the job passed as an argument is still alive
  // while the slot reads it. The GUI thread must therefore never wait for the job, or both would
  // block each other.
  connect(job, &QvrexRegistrationJob::RegResultIsAvailable, this, &QvrexCoregis::OnRegResultIsAvailable,
          Qt::BlockingQueuedConnection);
  connect(job, &QvrexRegistrationJob::AlgorithmInfo, this, &QvrexCoregis::OnAlgorithmInfo);
  connect(job, &QvrexRegistrationJob::AlgorithmStatusChanged, this, &QvrexCoregis::OnAlgorithmStatusChanged);
  connect(job, &QvrexRegistrationJob::AlgorithmIterated, this, &QvrexCoregis::OnAlgorithmIterated);
  connect(job, &QvrexRegistrationJob::LevelChanged, this, &QvrexCoregis::OnLevelChanged);

  // The run changes parameters of the algorithm; the table shows those of the start meanwhile.
  m_Controls.m_AlgoConfigurator->setAlgorithmRunning(true);
  // Comes last, since the job may begin at once and then needs its inputs and connections
  // complete.
  QThreadPool::globalInstance()->start(job, 0);
}

// Only asks the algorithm to stop. If the request goes through, the button is disabled against a
// second one; the form remains locked until OnRegJobFinished.
void QvrexCoregis::OnStopRegBtnPushed()
{
  if (Helper::RequestStop(m_LoadedAlgorithm))
    m_Controls.m_pbStopReg->setEnabled(false);
}

void QvrexCoregis::OnSaveLogBtnPushed()
{
  Helper::SaveLog(this, m_Controls.m_teLog);
}

// Only reports the error. The form is not unlocked here, because m_Working is reset in
// OnRegJobFinished alone.
void QvrexCoregis::OnRegJobError(QString err)
{
  this->Error(err);
}

// Turns a finished registration into a data node, stores it if the job asks for that and starts
// the mapping if the box is checked. It runs in the GUI thread while the job waits, so it can use
// the widgets and the job's members.
void QvrexCoregis::OnRegResultIsAvailable(vrex::CRGRegistrationWrapper::Pointer spResultRegistration,
                                          const QvrexRegistrationJob* pRegJob)
{
  const auto* identification =
    dynamic_cast<const crg::algorithm::facet::AlgorithmIdentificationInterface*>(pRegJob->GetLoadedAlgorithm());
  // The identification interface is optional: an algorithm without it, or without a UID, yields an
  // empty text and the node is created all the same.
  const std::string algorithmUID =
    identification != nullptr && identification->getUID().IsNotNull() ? identification->getUID()->toStr() : "";

  vrex::DataNode::Pointer regNode;
  try
  {
    regNode = vrex::generateRegistrationResultNode(pRegJob->m_JobName, spResultRegistration, algorithmUID,
                                                   pRegJob->m_MovingDataUID, pRegJob->m_TargetDataUID);
  }
  catch (const std::exception& e)
  {
    // Storing and mapping both need the node, so neither happens after a failure. The exception
    // ends here because Qt does not support exceptions that leave a slot.
    this->Error(QString::fromUtf8(e.what()));
    return;
  }

  if (pRegJob->m_StoreReg)
  {
    m_Controls.m_teLog->append("<b><font color='blue'> Storing registration object in data manager ... </font></b>");
    if (const vrex::DataStorage::Pointer storage = GetDataStorage())
      storage->Add(regNode);
    UpdateRenderWindows(GetRenderWindowPart());
  }

  if (m_Controls.m_checkMapEntity->checkState() == Qt::Checked)
  {
    auto* mapJob = new QvrexMappingJob();
    mapJob->setAutoDelete(true);
    // Taken from the registration job and not from the view's members, so exactly the data that
    // was registered is mapped, such as the first frame of a dynamic image.
    mapJob->m_spInputData = pRegJob->m_spMovingData;
    mapJob->m_InputDataUID = pRegJob->m_MovingDataUID;
    mapJob->m_spRegNode = regNode;
    mapJob->m_DoGeometryRefinement = false;
    // The mapped result gets the geometry of the target's first time step. The clone is
    // independent of the target, whose geometry may change while the mapping runs.
    mapJob->m_spRefGeometry = pRegJob->m_spTargetData->GetTimeGeometry()->GetGeometryForTimeStep(0)->Clone();
    mapJob->m_MappedName = pRegJob->m_JobName + std::string(" mapped moving data");
    mapJob->m_AllowUndefPixels = true;
    mapJob->m_PaddingValue = 100.0;
    mapJob->m_AllowUnregPixels = true;
    mapJob->m_ErrorValue = 200.0;
    mapJob->m_InterpolatorLabel = "Linear Interpolation";
    mapJob->m_InterpolatorType = vrex::ImageMappingInterpolator::Linear;

    connect(mapJob, &QvrexMappingJob::Error, this, &QvrexCoregis::OnMapJobError);
    // Blocks the worker for the same reason as above: the slot reads the mapping job, which the
    // pool deletes after its run.
    connect(mapJob, &QvrexMappingJob::MapResultIsAvailable, this, &QvrexCoregis::OnMapResultIsAvailable,
            Qt::BlockingQueuedConnection);
    connect(mapJob, &QvrexMappingJob::AlgorithmInfo, this, &QvrexCoregis::OnAlgorithmInfo);

    m_Controls.m_teLog->append("<b><font color='blue'>Started mapping input data...</font></b>");
    // The mapping goes on after this slot returns and m_Working does not cover it, so the form can
    // be unlocked while it is still running.
    QThreadPool::globalInstance()->start(mapJob, 0);
  }
}

// Ends the lock. m_Working is reset before the controls are configured, and the inputs are checked
// between the two, as the selectors may have changed during the run.
void QvrexCoregis::OnRegJobFinished()
{
  m_Working = false;
  m_Controls.m_AlgoConfigurator->setAlgorithmRunning(false);
  UpdateRenderWindows(GetRenderWindowPart());
  this->CheckInputs();
  this->ConfigureRegistrationControls();
  this->ConfigureProgressInfos();
}

void QvrexCoregis::OnMapJobError(QString err)
{
  this->Error(err);
}

// Adds the mapped data to the storage as a node that carries the UIDs of the registration and the
// input data. As with the registration result, a failure is logged and nothing is stored.
void QvrexCoregis::OnMapResultIsAvailable(vrex::BaseData::Pointer spMappedData, const QvrexMappingJob* job)
{
  m_Controls.m_teLog->append("<b><font color='blue'>Mapped entity stored. Name: " +
                             QString::fromStdString(job->m_MappedName) + "</font></b>");
  // The registration may be null, so its UID is read only if there is one.
  const crg::core::RegistrationBase* registration = job->GetRegistration();
  try
  {
    vrex::DataNode::Pointer mappedNode = vrex::generateMappedResultNode(
      job->m_MappedName, spMappedData, registration != nullptr ? registration->getRegistrationUID() : std::string(),
      job->m_InputDataUID, job->m_DoGeometryRefinement, job->m_InterpolatorLabel);
    if (const vrex::DataStorage::Pointer storage = GetDataStorage())
      storage->Add(mappedNode);
  }
  catch (const std::exception& e)
  {
    this->Error(QString::fromUtf8(e.what()));
    return;
  }
  UpdateRenderWindows(GetRenderWindowPart());
}

// The job emits this from its worker thread and Qt queues the call to the GUI thread, so the log
// and the progress bar can be changed directly. The same holds for the slots below.
void QvrexCoregis::OnAlgorithmIterated(QString info, bool hasIterationCount, unsigned long currentIteration)
{
  Helper::ReportIteration(m_Controls.m_teLog, m_Controls.m_progBarIteration, info, hasIterationCount,
                          currentIteration);
}

void QvrexCoregis::OnLevelChanged(QString info, bool hasLevelCount, unsigned long currentLevel)
{
  Helper::ReportLevel(m_Controls.m_teLog, m_Controls.m_progBarLevel, info, hasLevelCount, currentLevel);
}

void QvrexCoregis::OnAlgorithmStatusChanged(QString info)
{
  Helper::ReportStatus(m_Controls.m_teLog, info);
}

// Registration and mapping jobs both report here, so their messages share one log.
void QvrexCoregis::OnAlgorithmInfo(QString info)
{
  Helper::ReportInfo(m_Controls.m_teLog, info);
}
