/*
 * Runs a manual registration session, with m_State->sessionRunning as the switch that handlers
 * consult. Selector and radio signals lead to CheckInputs, which takes the selection into m_State,
 * then to ConfigureControls, which enables widgets from it. Start goes through InitSession, which
 * seeds the manipulation widget, wraps its interim registration and builds the helper node from
 * that wrapper; widget changes then mark both as modified and request a repaint. Store, Cancel and
 * the removal of a node in use call StopSession first, then CheckInputs and ConfigureControls,
 * because CheckInputs does nothing while a session runs.
 */
#include "QvrexCoregisRegistrationManipulator.h"

#include <QvrexResultViewForm.h>

#include <vrexCRGRegistrationWrapper.h>
#include <vrexResultNodeGenerationHelper.h>
#include <vrexUIDHelper.h>

#include <vrexPseudoLogStream.h>

#include <vrexIRenderWindowPart.h>
#include <vrexImage.h>
#include <vrexRenderingManager.h>
#include <vrexStatusBar.h>

#include <QThreadPool>

#include <exception>

const std::string QvrexCoregisRegistrationManipulator::VIEW_ID = "org.vrex.views.coregis.registration.manipulator";
// InitSession builds the helper node under this name and CreateQtPartControl looks for leftovers
// by the same name, so both must keep using this constant.
const std::string QvrexCoregisRegistrationManipulator::HelperNodeName = "RegistrationManipulationEvaluationHelper";

namespace
{
const char* const ManualRegistrationAlgorithmUID = "org.vrex::manual_registration";

// Yields null for a missing node, a node without data and data that is not an image, so callers
// need one null test for the three cases.
vrex::Image* ImageOf(const vrex::DataNode* node)
{
  return node != nullptr ? dynamic_cast<vrex::Image*>(node->GetData()) : nullptr;
}
} // namespace

QvrexCoregisRegistrationManipulator::QvrexCoregisRegistrationManipulator() = default;

QvrexCoregisRegistrationManipulator::~QvrexCoregisRegistrationManipulator()
{
  // The state exists only once CreateQtPartControl has run, so a view destroyed before that has no
  // helper node to take out of the storage.
  if (m_State)
    m_State->RemoveHelperNode(m_Storage);
}

void QvrexCoregisRegistrationManipulator::SetFocus() {}

void QvrexCoregisRegistrationManipulator::CreateQtPartControl(QWidget* parent)
{
  m_Controls.setupUi(QvrexCreateResultViewFormWidget(parent));
  m_Storage = GetDataStorage();
  // Needs setupUi to have run, since the selector pointers passed here are set by it. The
  // connections and CheckInputs further down rely on m_State being there.
  m_State.reset(new QvrexRegEvaluationViewState(m_Controls.registrationNodeSelector, m_Controls.movingNodeSelector,
                                                m_Controls.targetNodeSelector, m_Controls.checkAutoSelect));

  QvrexRegEvaluationSelectorTexts registration;
  registration.invalidInfo = "Select base registration.";
  registration.popUpTitle = "Select registration.";
  registration.popUpHint =
    "Select a registration object that should be used as starting point for the manual manipulation.";
  m_State->SetUpSelectors(m_Storage, registration);

  connect(m_Controls.pbStart, &QPushButton::clicked, this, &QvrexCoregisRegistrationManipulator::OnStartBtnPushed);
  connect(m_Controls.pbCancel, &QPushButton::clicked, this, &QvrexCoregisRegistrationManipulator::OnCancelBtnPushed);
  connect(m_Controls.pbStore, &QPushButton::clicked, this, &QvrexCoregisRegistrationManipulator::OnStoreBtnPushed);
  connect(m_Controls.evalSettings, &QvrexRegEvalSettingsWidget::SettingsChanged, this,
          &QvrexCoregisRegistrationManipulator::OnSettingsChanged);
  connect(m_Controls.radioSelectedReg, &QRadioButton::toggled, this,
          &QvrexCoregisRegistrationManipulator::OnRegSourceChanged);
  connect(m_Controls.comboCenter, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &QvrexCoregisRegistrationManipulator::OnCenterTypeChanged);
  connect(m_Controls.manipulationWidget, &QvrexRegistrationManipulationWidget::RegistrationChanged, this,
          &QvrexCoregisRegistrationManipulator::OnRegistrationChanged);
  m_State->ConnectSelectors(this, &QvrexCoregisRegistrationManipulator::OnNodeSelectionChanged);

  // The current render window part is handed over here directly; RenderWindowPartActivated passes
  // on later activations.
  m_SliceChangeListener.RenderWindowPartActivated(GetRenderWindowPart(vrex::WorkbenchUtil::OPEN));
  connect(&m_SliceChangeListener, &QvrexSliceNavigationListener::SliceChanged, this,
          &QvrexCoregisRegistrationManipulator::OnSliceChanged);
  m_Controls.radioNewReg->setChecked(true);

  // A helper node an earlier view left behind is removed at once.
  m_State->AdoptHelperNode(m_Storage, HelperNodeName);

  // ConfigureControls comes last because it reads the selection and the session flag that the two
  // calls before it settle.
  CheckInputs();
  StopSession();
  ConfigureControls();
}

void QvrexCoregisRegistrationManipulator::ConfigureNodePredicates()
{
  m_State->ConfigureNodePredicates();
}

// Selection changes are ignored while a session runs, so the moving and target nodes that
// InitSession started from are still the ones OnStoreBtnPushed reads.
void QvrexCoregisRegistrationManipulator::CheckInputs()
{
  if (m_State->sessionRunning)
    return;
  // Must come before registrationNode is read below; its result also tells AutoSelectImages
  // whether the registration changed.
  const bool registrationChanged = m_State->RecordSelection();

  if (m_State->registrationNode.IsNull())
  {
    // An empty selection holds no base registration any more.
    m_SelectedPreReg = nullptr;
  }
  else if (auto* wrapper = dynamic_cast<vrex::CRGRegistrationWrapper*>(m_State->registrationNode->GetData()))
  {
    // A registration that is not 3D to 3D fails the cast and leaves null, which keeps the start
    // button disabled unless a new registration is chosen.
    m_SelectedPreReg = dynamic_cast<crg::core::Registration<3, 3>*>(wrapper->GetRegistration());
  }

  m_State->AutoSelectImages(m_Storage, registrationChanged);
}

void QvrexCoregisRegistrationManipulator::ConfigureControls()
{
  const bool running = m_State->sessionRunning;
  if (!running)
  {
    // Refreshed only outside a session, so the name that OnStoreBtnPushed reads is not overwritten
    // midway. A base node called "A" gives "A manual refined"; with no base node the text is
    // "ManualRegistration".
    m_Controls.lbNewRegName->setText(
      m_State->registrationNode.IsNull()
        ? QString("ManualRegistration")
        : QString::fromStdString(m_State->registrationNode->GetName()) + " manual refined");
  }
  m_Controls.groupReg->setEnabled(!running);
  // Starting takes both images, no running session, and either the new registration option or a
  // usable 3D base. With both images set, the selected option active and m_SelectedPreReg null,
  // the button stays disabled.
  m_Controls.pbStart->setEnabled(m_State->movingNode.IsNotNull() && m_State->targetNode.IsNotNull() && !running &&
                                 (m_Controls.radioNewReg->isChecked() || m_SelectedPreReg.IsNotNull()));
  // These widgets act on a running session, so their state is the reverse of the selectors below.
  for (QWidget* widget : std::initializer_list<QWidget*>{ m_Controls.lbNewRegName, m_Controls.checkMapEntity,
                                                          m_Controls.tabWidget, m_Controls.pbCancel,
                                                          m_Controls.pbStore })
    widget->setEnabled(running);
  const bool chooseRegistration = !running && m_Controls.radioSelectedReg->isChecked();
  m_Controls.registrationNodeSelector->setEnabled(chooseRegistration);
  m_Controls.checkAutoSelect->setEnabled(chooseRegistration);
  m_Controls.movingNodeSelector->setEnabled(!running);
  m_Controls.targetNodeSelector->setEnabled(!running);
}

void QvrexCoregisRegistrationManipulator::RequestRenderUpdate()
{
  if (vrex::IRenderWindowPart* part = GetRenderWindowPart())
    part->RequestUpdate();
}

// Falls back to a default-constructed point without a moving image, so ConfigureTransformCenter
// can call it before a selection exists.
vrex::Point3D QvrexCoregisRegistrationManipulator::MovingCenter() const
{
  const vrex::Image* image = ImageOf(m_State->movingNode);
  return image != nullptr ? image->GetTimeGeometry()->GetCenterInWorld() : vrex::Point3D();
}

void QvrexCoregisRegistrationManipulator::OnStartBtnPushed()
{
  const vrex::Image* moving = ImageOf(m_State->movingNode);
  const vrex::Image* target = ImageOf(m_State->targetNode);
  // InitSession dereferences the target image without a test of its own, so this check is its
  // precondition.
  if (moving == nullptr || target == nullptr || m_State->sessionRunning)
    return;
  if (!m_Controls.radioNewReg->isChecked() &&
      !QvrexRegistrationManipulationWidget::IsUsablePreRegistration(m_SelectedPreReg))
  {
    Error("Cannot start manual registration. The selected base registration has no transform model that maps "
          "target to moving points.");
    return;
  }

  InitSession();
  // InitSession has set the session flag and put the centre choice at index 0, so this call just
  // brings the tracked position up to date and leaves the rotation centre alone.
  OnSliceChanged();
  RequestRenderUpdate();
  CheckInputs();
  ConfigureControls();
}

void QvrexCoregisRegistrationManipulator::InitSession()
{
  const vrex::Image* target = ImageOf(m_State->targetNode);
  // A new registration starts from the world centres of the two images; otherwise the selected
  // base registration is the starting point.
  if (m_Controls.radioNewReg->isChecked())
    m_Controls.manipulationWidget->Initialize(MovingCenter(), target->GetTimeGeometry()->GetCenterInWorld());
  else
    m_Controls.manipulationWidget->Initialize(m_SelectedPreReg.GetPointer());

  m_CurrentRegistration = m_Controls.manipulationWidget->GetInterimRegistration();
  m_CurrentRegistrationWrapper = vrex::CRGRegistrationWrapper::New(m_CurrentRegistration.GetPointer());

  {
    // Blocked so that the reset does not run OnCenterTypeChanged in the middle of the setup. The
    // signal would also stay away if index 0 were already current, so the two centre calls below
    // apply that choice explicitly.
    const QSignalBlocker blocker(m_Controls.comboCenter);
    m_Controls.comboCenter->setCurrentIndex(0);
  }
  m_Controls.manipulationWidget->SetCenterOfRotationIsRelativeToTarget(false);
  m_Controls.manipulationWidget->SetCenterOfRotation(MovingCenter());

  m_CurrentRegistrationWrapper->Modified();
  RequestRenderUpdate();

  // The views are fitted to the target's geometry, as the moving image is shown mapped onto it.
  vrex::RenderingManager::GetInstance()->InitializeViews(target->GetTimeGeometry(),
                                                         vrex::RenderingManager::REQUEST_UPDATE_ALL, true);

  m_State->RemoveHelperNode(m_Storage);
  m_State->BuildHelperNode(m_CurrentRegistrationWrapper, HelperNodeName, m_Storage, m_Controls.evalSettings);
  // Set last, when the registration, its wrapper and the helper node are in place for handlers
  // that test the flag.
  m_State->sessionRunning = true;
}

void QvrexCoregisRegistrationManipulator::StopSession()
{
  // Cleared first: the removal below calls NodeRemoved, which must find no session.
  m_State->sessionRunning = false;
  m_State->RemoveHelperNode(m_Storage);
  m_CurrentRegistration = nullptr;
  m_CurrentRegistrationWrapper = nullptr;
  m_Controls.manipulationWidget->Initialize();
}

void QvrexCoregisRegistrationManipulator::ConfigureTransformCenter(int index)
{
  QvrexRegistrationManipulationWidget* widget = m_Controls.manipulationWidget;
  // Index 0 rotates about the moving image's centre, index 1 about the world origin, and other
  // values about the currently tracked position. Only that last centre is given relative to the
  // target, and the flag is set before the point each time.
  if (index == 0)
  {
    widget->SetCenterOfRotationIsRelativeToTarget(false);
    widget->SetCenterOfRotation(MovingCenter());
  }
  else if (index == 1)
  {
    widget->SetCenterOfRotationIsRelativeToTarget(false);
    widget->SetCenterOfRotation(vrex::Point3D(0.0, 0.0, 0.0));
  }
  else
  {
    widget->SetCenterOfRotationIsRelativeToTarget(true);
    widget->SetCenterOfRotation(m_State->position);
  }
}

void QvrexCoregisRegistrationManipulator::OnCenterTypeChanged(int index)
{
  ConfigureTransformCenter(index);
  QvrexRegEvaluationViewState::MarkModified(m_State->helperNode);
  // The wrapper is null between sessions, because StopSession releases it.
  if (m_CurrentRegistrationWrapper.IsNotNull())
    m_CurrentRegistrationWrapper->Modified();
  RequestRenderUpdate();
}

void QvrexCoregisRegistrationManipulator::OnRegistrationChanged()
{
  QvrexRegEvaluationViewState::MarkModified(m_State->helperNode);
  if (m_CurrentRegistrationWrapper.IsNotNull())
    m_CurrentRegistrationWrapper->Modified();
  RequestRenderUpdate();
}

void QvrexCoregisRegistrationManipulator::OnSliceChanged()
{
  // TrackPosition stands first so that it runs even without a session or with another centre
  // choice; the position is then already known when index 2 is picked later.
  if (m_State->TrackPosition(GetRenderWindowPart(vrex::WorkbenchUtil::OPEN)) && m_State->sessionRunning &&
      m_Controls.comboCenter->currentIndex() == 2)
    m_Controls.manipulationWidget->SetCenterOfRotation(m_State->position);
}

void QvrexCoregisRegistrationManipulator::OnStoreBtnPushed()
{
  if (!m_State->sessionRunning)
    return;
  crg::core::RegistrationBase::Pointer registration;
  try
  {
    // A failure here, by exception or by a null result, returns before StopSession, so the session
    // and the user's adjustments stay available.
    registration = m_Controls.manipulationWidget->GenerateRegistration();
  }
  catch (const std::exception& e)
  {
    Error(QString("Cannot generate the manual registration. Error description: ") + e.what());
    return;
  }
  if (registration.IsNull())
    return;

  auto wrapper = vrex::CRGRegistrationWrapper::New(registration.GetPointer());
  const std::string name = m_Controls.lbNewRegName->text().toStdString();
  vrex::BaseData* movingData = m_State->movingNode->GetData();
  vrex::BaseData* targetData = m_State->targetNode->GetData();
  // The UIDs are fetched before the result node is generated because it records them as the
  // registration's moving and target data.
  const std::string movingUID = vrex::EnsureUID(movingData);
  const std::string targetUID = vrex::EnsureUID(targetData);
  vrex::DataNode::Pointer registrationNode =
    vrex::generateRegistrationResultNode(name, wrapper, ManualRegistrationAlgorithmUID, movingUID, targetUID);
  m_Storage->Add(registrationNode);

  if (m_Controls.checkMapEntity->isChecked())
  {
    auto* job = new QvrexMappingJob();
    // The pool deletes the job after it has run, so the pointer must not be used here once start
    // has been called.
    job->setAutoDelete(true);
    job->m_spInputData = movingData;
    job->m_InputDataUID = movingUID;
    job->m_spRegNode = registrationNode;
    job->m_DoGeometryRefinement = false;
    // The job gets its own clone of the target geometry, so it does not share that object with the
    // GUI thread while it runs.
    job->m_spRefGeometry = targetData->GetGeometry()->Clone().GetPointer();
    job->m_MappedName = name + " mapped moving data";
    job->m_AllowUndefPixels = true;
    job->m_PaddingValue = 100;
    job->m_AllowUnregPixels = true;
    job->m_ErrorValue = 200;
    job->m_InterpolatorLabel = "Linear Interpolation";
    job->m_InterpolatorType = vrex::ImageMappingInterpolator::Linear;
    connect(job, &QvrexMappingJob::Error, this, &QvrexCoregisRegistrationManipulator::Error);
    // The worker waits until the slot returns, which keeps the job pointer passed to the slot
    // valid despite auto-deletion. The GUI thread must therefore never block waiting for this pool
    // job, or both would wait on each other.
    connect(job, &QvrexMappingJob::MapResultIsAvailable, this,
            &QvrexCoregisRegistrationManipulator::OnMapResultIsAvailable, Qt::BlockingQueuedConnection);
    QThreadPool::globalInstance()->start(job, 0);
  }

  StopSession();
  CheckInputs();
  ConfigureControls();
  RequestRenderUpdate();
}

// Runs on the GUI thread while the worker waits, so the storage may be changed here. A job without
// a registration yields a result node with an empty registration UID.
void QvrexCoregisRegistrationManipulator::OnMapResultIsAvailable(vrex::BaseData::Pointer spMappedData,
                                                                 const QvrexMappingJob* job)
{
  const crg::core::RegistrationBase* registration = job->GetRegistration();
  const std::string registrationUID = registration != nullptr ? registration->getRegistrationUID() : std::string();
  vrex::DataNode::Pointer node =
    vrex::generateMappedResultNode(job->m_MappedName, spMappedData, registrationUID, job->m_InputDataUID,
                                   job->m_DoGeometryRefinement, job->m_InterpolatorLabel);
  m_Storage->Add(node);
  RequestRenderUpdate();
}

// Serves direct calls and the mapping job's Error signal alike; the default connection queues the
// latter from the worker to the GUI thread.
void QvrexCoregisRegistrationManipulator::Error(QString message)
{
  vrex::StatusBar::GetInstance()->DisplayErrorText(message.toLatin1().constData());
  VREX_ERROR << message.toStdString();
}

void QvrexCoregisRegistrationManipulator::OnCancelBtnPushed()
{
  StopSession();
  CheckInputs();
  ConfigureControls();
  RequestRenderUpdate();
}

void QvrexCoregisRegistrationManipulator::OnSettingsChanged(vrex::DataNode*)
{
  RequestRenderUpdate();
}

void QvrexCoregisRegistrationManipulator::OnRegSourceChanged()
{
  CheckInputs();
  ConfigureControls();
}

void QvrexCoregisRegistrationManipulator::OnNodeSelectionChanged(QList<vrex::DataNode::Pointer>)
{
  // The node list from the signal is not needed, because CheckInputs reads the selection again
  // through m_State.
  CheckInputs();
  ConfigureControls();
}

void QvrexCoregisRegistrationManipulator::NodeRemoved(const vrex::DataNode* node)
{
  // Removals can be reported before CreateQtPartControl has created the state.
  if (!m_State || node == nullptr)
    return;
  // The registration node is not watched: a session holds its base registration itself.
  const bool relevant = node == m_State->movingNode.GetPointer() || node == m_State->targetNode.GetPointer() ||
                        node == m_State->helperNode.GetPointer();
  if (!relevant)
    return;
  // The helper is already leaving the storage, so the reference is dropped before StopSession asks
  // for its removal.
  if (node == m_State->helperNode.GetPointer())
    m_State->helperNode = nullptr;
  if (m_State->sessionRunning)
    VREX_INFO << "Stopped current Coregis manual registration session, because at least one relevant node was "
                 "removed from storage.";
  // Runs without a session too: removing a selected moving image from an idle view still refreshes
  // the selection and the start button.
  StopSession();
  CheckInputs();
  ConfigureControls();
  RequestRenderUpdate();
}

void QvrexCoregisRegistrationManipulator::RenderWindowPartActivated(vrex::IRenderWindowPart* part)
{
  m_SliceChangeListener.RenderWindowPartActivated(part);
}

void QvrexCoregisRegistrationManipulator::RenderWindowPartDeactivated(vrex::IRenderWindowPart* part)
{
  m_SliceChangeListener.RenderWindowPartDeactivated(part);
}
