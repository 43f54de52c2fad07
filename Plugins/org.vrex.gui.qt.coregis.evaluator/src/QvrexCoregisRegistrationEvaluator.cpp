/*
 * Runs an evaluation session that shows a moving image against a target image through a chosen
 * registration, or through identity. Selection changes go through CheckInputs, which records the
 * nodes in m_State, and then through ConfigureControls, which reads them, so the two are called in
 * that order. Start replaces the helper node, places it at the crosshair and sets sessionRunning;
 * Stop, or the removal of a node the session uses, takes it away again. While sessionRunning is
 * set the recorded selection is frozen, so that it keeps matching the helper node.
 */
#include "QvrexCoregisRegistrationEvaluator.h"

#include <QvrexResultViewForm.h>
#include <QvrexWheelGuard.h>

#include <vrexCRGRegistrationWrapper.h>
#include <vrexIdentityRegistration.h>

#include <vrexPseudoLogStream.h>

#include <vrexIRenderWindowPart.h>
#include <vrexImage.h>
#include <vrexRenderingManager.h>

#include <QEvent>
#include <QKeyEvent>

const std::string QvrexCoregisRegistrationEvaluator::VIEW_ID = "org.vrex.views.coregis.registration.evaluator";
// Passed to both AdoptHelperNode and BuildHelperNode, so that a helper left by an earlier view is
// looked up under the name that a new session gives its own.
const std::string QvrexCoregisRegistrationEvaluator::HelperNodeName = "RegistrationEvaluationHelper";

namespace
{
// Keeps the keyboard focus on the evaluator's Start and Stop buttons when an
// arrow key is pressed: Qt would move it on along the focus chain, onto the
// style box below them, which the next arrow key would then change without a
// click. Tab and a click move the focus as before.
class ArrowKeysKeepTheFocus : public QObject
{
public:
  explicit ArrowKeysKeepTheFocus(QObject* parent)
    : QObject(parent)
  {
  }

protected:
  bool eventFilter(QObject*, QEvent* event) override
  {
    if (event->type() != QEvent::KeyPress)
      return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    // Arrow keys may carry the keypad flag, which is masked out here: a plain or keypad Left is
    // held, while Shift+Left leaves a bit set and goes on to the button.
    if (key->modifiers() & ~Qt::KeypadModifier)
      return false;
    switch (key->key())
    {
      case Qt::Key_Left:
      case Qt::Key_Right:
      case Qt::Key_Up:
      case Qt::Key_Down:
        // Returning true keeps the key from the button; accepting it keeps Qt from offering it to
        // the parent widgets next.
        event->accept();
        return true;
      default:
        return false;
    }
  }
};
} // namespace

QvrexCoregisRegistrationEvaluator::QvrexCoregisRegistrationEvaluator() = default;

QvrexCoregisRegistrationEvaluator::~QvrexCoregisRegistrationEvaluator()
{
  // m_State is null until CreateQtPartControl has run; a view without controls has no helper to
  // remove.
  if (m_State)
    m_State->RemoveHelperNode(m_Storage);
}

void QvrexCoregisRegistrationEvaluator::SetFocus() {}

void QvrexCoregisRegistrationEvaluator::CreateQtPartControl(QWidget* parent)
{
  m_Controls.setupUi(QvrexCreateResultViewFormWidget(parent));
  m_Storage = GetDataStorage();
  m_State.reset(new QvrexRegEvaluationViewState(m_Controls.registrationNodeSelector, m_Controls.movingNodeSelector,
                                                m_Controls.targetNodeSelector, m_Controls.checkAutoSelect));

  QvrexRegEvaluationSelectorTexts registration;
  registration.optional = true;
  registration.invalidInfo = "Select valid registration.";
  registration.emptyInfo = "Assuming identity. Select registration to change.";
  registration.popUpTitle = "Select registration.";
  registration.popUpHint = "Select a registration object that should be evaluated. If no registration is selected, "
                           "identity will be assumed for evaluation.";
  m_State->SetUpSelectors(m_Storage, registration);

  // Each filter has its button as parent and is deleted with it.
  for (QPushButton* button : { m_Controls.pbEval, m_Controls.pbStop })
    button->installEventFilter(new ArrowKeysKeepTheFocus(button));
  connect(m_Controls.pbEval, &QPushButton::clicked, this, &QvrexCoregisRegistrationEvaluator::OnEvalBtnPushed);
  connect(m_Controls.pbStop, &QPushButton::clicked, this, &QvrexCoregisRegistrationEvaluator::OnStopBtnPushed);
  connect(m_Controls.evalSettings, &QvrexRegEvalSettingsWidget::SettingsChanged, this,
          &QvrexCoregisRegistrationEvaluator::OnSettingsChanged);
  m_State->ConnectSelectors(this, &QvrexCoregisRegistrationEvaluator::OnNodeSelectionChanged);

  // Hands over the part that is there now; later changes arrive through RenderWindowPartActivated
  // and RenderWindowPartDeactivated.
  m_SliceChangeListener.RenderWindowPartActivated(GetRenderWindowPart(vrex::WorkbenchUtil::OPEN));
  connect(&m_SliceChangeListener, &QvrexSliceNavigationListener::SliceChanged, this,
          &QvrexCoregisRegistrationEvaluator::OnSliceChanged);

  m_State->AdoptHelperNode(m_Storage, HelperNodeName);

  CheckInputs();
  ConfigureControls();
}

void QvrexCoregisRegistrationEvaluator::ConfigureNodePredicates()
{
  m_State->ConfigureNodePredicates();
}

void QvrexCoregisRegistrationEvaluator::CheckInputs()
{
  // During a session the recorded nodes stay those the helper was built from, whatever the
  // selectors report.
  if (m_State->sessionRunning)
    return;
  const bool registrationChanged = m_State->RecordSelection();
  m_State->AutoSelectImages(m_Storage, registrationChanged);
}

void QvrexCoregisRegistrationEvaluator::ConfigureControls()
{
  const bool running = m_State->sessionRunning;
  m_Controls.evalSettings->setVisible(running);
  m_Controls.pbEval->setEnabled(m_State->movingNode.IsNotNull() && m_State->targetNode.IsNotNull());
  // The button that goes takes the focus with it to the one that comes: left to Qt, the focus would move on
  // to the style box, which the wheel or an arrow key would then change without a click.
  QPushButton* shown = running ? m_Controls.pbStop : m_Controls.pbEval;
  QPushButton* hidden = running ? m_Controls.pbEval : m_Controls.pbStop;
  // Shown before the other is hidden, so that a visible button is there to take the focus.
  shown->setVisible(true);
  QvrexWheelGuard::HideKeepingFocusOffValues(hidden, shown);
  m_Controls.registrationNodeSelector->setEnabled(!running);
  m_Controls.movingNodeSelector->setEnabled(!running);
  m_Controls.targetNodeSelector->setEnabled(!running);
}

void QvrexCoregisRegistrationEvaluator::RequestRenderUpdate()
{
  if (vrex::IRenderWindowPart* part = GetRenderWindowPart())
    part->RequestUpdate();
}

void QvrexCoregisRegistrationEvaluator::OnEvalBtnPushed()
{
  if (m_State->movingNode.IsNull() || m_State->targetNode.IsNull())
    return;
  if (auto* image = dynamic_cast<vrex::Image*>(m_State->targetNode->GetData()))
    vrex::RenderingManager::GetInstance()->InitializeViews(image->GetTimeGeometry(),
                                                           vrex::RenderingManager::REQUEST_UPDATE_ALL, true);

  vrex::CRGRegistrationWrapper::Pointer registration;
  if (m_State->registrationNode.IsNotNull())
    registration = dynamic_cast<vrex::CRGRegistrationWrapper*>(m_State->registrationNode->GetData());
  else
    registration = vrex::GenerateIdentityRegistration3D();

  // Drops a helper that was adopted or left over, so that the storage does not end up with two.
  m_State->RemoveHelperNode(m_Storage);
  m_State->BuildHelperNode(registration, HelperNodeName, m_Storage, m_Controls.evalSettings);
  // The crosshair position is set before the redraw is requested, so the first picture is already
  // split at the right place.
  OnSliceChanged();
  RequestRenderUpdate();

  m_State->sessionRunning = true;
  CheckInputs();
  ConfigureControls();
}

void QvrexCoregisRegistrationEvaluator::OnStopBtnPushed()
{
  // Cleared first: the removal below calls NodeRemoved, which must find no session.
  m_State->sessionRunning = false;
  m_State->RemoveHelperNode(m_Storage);
  m_Controls.evalSettings->SetNode(nullptr);
  CheckInputs();
  ConfigureControls();
  RequestRenderUpdate();
}

void QvrexCoregisRegistrationEvaluator::OnSettingsChanged(vrex::DataNode*)
{
  RequestRenderUpdate();
}

void QvrexCoregisRegistrationEvaluator::OnSliceChanged()
{
  m_State->TrackPosition(GetRenderWindowPart(vrex::WorkbenchUtil::OPEN));
}

void QvrexCoregisRegistrationEvaluator::OnNodeSelectionChanged(QList<vrex::DataNode::Pointer>)
{
  CheckInputs();
  ConfigureControls();
}

void QvrexCoregisRegistrationEvaluator::NodeRemoved(const vrex::DataNode* node)
{
  if (!m_State || node == nullptr)
    return;
  // A null node was turned away above; it would otherwise match whichever of these members is
  // null.
  const bool relevant = node == m_State->movingNode.GetPointer() || node == m_State->registrationNode.GetPointer() ||
                        node == m_State->targetNode.GetPointer() || node == m_State->helperNode.GetPointer();
  if (!relevant)
    return;
  // This node is already leaving the storage, so it is forgotten before OnStopBtnPushed would
  // remove it a second time.
  if (node == m_State->helperNode.GetPointer())
    m_State->helperNode = nullptr;

  // Read before OnStopBtnPushed clears the flag. When the moving image goes during a session, this
  // call sees true and logs; the nested call for the helper node sees false, so the message
  // appears once.
  const bool wasRunning = m_State->sessionRunning;
  OnStopBtnPushed();
  if (wasRunning)
    VREX_INFO << "Stopped current Coregis evaluation session, because at least one relevant node was removed from "
                 "storage.";
}

void QvrexCoregisRegistrationEvaluator::RenderWindowPartActivated(vrex::IRenderWindowPart* part)
{
  m_SliceChangeListener.RenderWindowPartActivated(part);
}

void QvrexCoregisRegistrationEvaluator::RenderWindowPartDeactivated(vrex::IRenderWindowPart* part)
{
  m_SliceChangeListener.RenderWindowPartDeactivated(part);
}
