/*
 * Maps an image or point set through a registration onto a reference geometry, with the
 * calculation done by a job on Qt's global thread pool. A change of registration or input first
 * narrows what the opposite selectors offer. CheckInputs then copies the selections into the
 * member nodes, and ConfigureMappingControls derives buttons, result name and mask defaults from
 * them, so the two must run in this order. The map and refine buttons both lead to
 * SpawnMappingJob, which checks the input, fills a job and starts it. The job reports back by
 * signals, and the result node is built and added to the storage in this object's thread.
 */
#include "QvrexCoregisMapper.h"

#include <QvrexMappingJob.h>
#include <QvrexResultViewForm.h>

#include <vrexCRGRegistrationWrapper.h>
#include <vrexIdentityRegistration.h>
#include <vrexImageMappingHelper.h>
#include <vrexRegistrationHelper.h>
#include <vrexResultNodeGenerationHelper.h>
#include <vrexUIDHelper.h>

#include <vrexPseudoLogStream.h>

#include <vrexIRenderWindowPart.h>

#include <vrexImage.h>
#include <vrexNodePredicateAnd.h>
#include <vrexNodePredicateDataProperty.h>
#include <vrexNodePredicateFunction.h>
#include <vrexNodePredicateOr.h>
#include <vrexPointSet.h>
#include <vrexStatusBar.h>
#include <vrexStringProperty.h>
#include <vrexTimeGeometry.h>

#include <QThreadPool>

const std::string QvrexCoregisMapper::VIEW_ID = "org.vrex.views.coregis.mapper";

namespace
{
// A node test: the node's data is an image of dimension dim, or of dim + 1
// with more than one time step.
vrex::NodePredicateFunction::FunctionType GenerateDimCheckLambda(unsigned int dim)
{
  // The dimension is captured by value, because the test lives on in a node predicate long after
  // this function has returned.
  return [dim](const vrex::DataNode* node)
  {
    if (node == nullptr)
      return false;
    const auto* image = dynamic_cast<const vrex::Image*>(node->GetData());
    if (image == nullptr)
      return false;
    // With dim 3, a 3D image passes and so does a 4D image with 5 time steps, but a 4D image with
    // a single time step does not.
    return image->GetDimension() == dim || (image->GetDimension() == dim + 1 && image->GetTimeSteps() > 1);
  };
}

// An empty selection becomes a null node, which the two predicate methods take as "no restriction
// from this side".
vrex::DataNode::Pointer FirstOrNull(const QList<vrex::DataNode::Pointer>& nodes)
{
  return nodes.isEmpty() ? vrex::DataNode::Pointer() : nodes.front();
}
} // namespace

QvrexCoregisMapper::QvrexCoregisMapper() = default;

QvrexCoregisMapper::~QvrexCoregisMapper() = default;

void QvrexCoregisMapper::SetFocus() {}

// Collects pointers to the form's widgets, built anew for each call, so there is no second copy of
// the settings to keep in step. The form must be set up first, as the pointers are read from it.
QvrexMappingSettingsControls QvrexCoregisMapper::SettingsControls() const
{
  QvrexMappingSettingsControls controls;
  controls.allowUndefPixels = m_Form.m_groupAllowUndefPixels;
  controls.allowUnregPixels = m_Form.m_groupAllowUnregPixels;
  controls.interpolator = m_Form.m_comboInterpolator;
  controls.xFactor = m_Form.m_sbXFactor;
  controls.yFactor = m_Form.m_sbYFactor;
  controls.zFactor = m_Form.m_sbZFactor;
  return controls;
}

void QvrexCoregisMapper::CreateQtPartControl(QWidget* parent)
{
  // Must come first, since everything below, SettingsControls included, uses the widgets created
  // here.
  m_Form.setupUi(QvrexCreateResultViewFormWidget(parent));
  m_ParentWidget = parent;
  SettingsControls().PrepareFactors();

  const vrex::DataStorage::Pointer storage = GetDataStorage();
  m_Form.registrationNodeSelector->SetDataStorage(storage);
  // Having no registration is a valid state, in which SpawnMappingJob supplies an identity. Input
  // and reference have no such substitute and are therefore not optional.
  m_Form.registrationNodeSelector->SetSelectionIsOptional(true);
  m_Form.registrationNodeSelector->SetInvalidInfo(tr("Select valid registration."));
  m_Form.registrationNodeSelector->SetEmptyInfo(tr("Assuming identity mapping. Select registration to change."));
  m_Form.registrationNodeSelector->SetPopUpTitel(tr("Select registration."));
  m_Form.registrationNodeSelector->SetPopUpHint(
    tr("Select a registration object that should be used for the mapping of the input data. If no registration is "
       "selected, identity will be assumed for the mapping."));
  m_Form.inputNodeSelector->SetDataStorage(storage);
  m_Form.inputNodeSelector->SetSelectionIsOptional(false);
  m_Form.inputNodeSelector->SetInvalidInfo(tr("Select input data."));
  m_Form.inputNodeSelector->SetPopUpTitel(tr("Select input data."));
  m_Form.inputNodeSelector->SetPopUpHint(
    tr("Select the input data for the mapping. (Images or point sets are supported so far)."));
  m_Form.referenceNodeSelector->SetDataStorage(storage);
  m_Form.referenceNodeSelector->SetSelectionIsOptional(false);
  m_Form.referenceNodeSelector->SetInvalidInfo(tr("Select the reference image."));
  m_Form.referenceNodeSelector->SetPopUpTitel(tr("Select the reference image."));
  m_Form.referenceNodeSelector->SetPopUpHint(
    tr("Select the reference image that specifies the target geometry the input should be mapped into."));

  m_Form.registrationNodeSelector->SetNodePredicate(vrex::VREXRegistrationHelper::RegNodePredicate());
  // No registration is known yet, so the input and reference selectors start with the general
  // predicates.
  ConfigureNodePredicates(nullptr);
  m_Form.m_tabs->setCurrentWidget(m_Form.m_tabExecution);

  // Connected only after the selectors are configured, so that the setup above doesn't run the
  // slots on a half-prepared view. The two calls that follow then set the first state explicitly.
  CreateConnections();
  CheckInputs();
  ConfigureMappingControls();
}

void QvrexCoregisMapper::CreateConnections()
{
  connect(m_Form.registrationNodeSelector, &QvrexAbstractNodeSelectionWidget::CurrentSelectionChanged, this,
          &QvrexCoregisMapper::OnRegNodeSelectionChanged);
  connect(m_Form.inputNodeSelector, &QvrexAbstractNodeSelectionWidget::CurrentSelectionChanged, this,
          &QvrexCoregisMapper::OnInputNodeSelectionChanged);
  connect(m_Form.referenceNodeSelector, &QvrexAbstractNodeSelectionWidget::CurrentSelectionChanged, this,
          &QvrexCoregisMapper::OnReferenceNodeSelectionChanged);
  // The clicked signal comes from the user's click and not from setChecked, so a change made by
  // code would have to call the slot itself.
  connect(m_Form.m_cbManualRef, &QCheckBox::clicked, this, &QvrexCoregisMapper::OnManualRefChecked);
  connect(m_Form.m_cbLinkFactors, &QCheckBox::clicked, this, &QvrexCoregisMapper::OnLinkSampleFactorChecked);
  // Unlike clicked, valueChanged also fires when code sets the value. The linked factors thus
  // follow the x factor however it changes.
  connect(m_Form.m_sbXFactor, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
          &QvrexCoregisMapper::OnXFactorChanged);
  connect(m_Form.m_pbMap, &QPushButton::clicked, this, &QvrexCoregisMapper::OnMapBtnPushed);
  connect(m_Form.m_pbRefine, &QPushButton::clicked, this, &QvrexCoregisMapper::OnRefineBtnPushed);
}

// Reports one message in three places: the status bar, the application log and the log panel of
// this view.
void QvrexCoregisMapper::Error(QString msg)
{
  vrex::StatusBar::GetInstance()->DisplayErrorText(msg.toLatin1().constData());
  VREX_ERROR << msg.toStdString();
  AppendLog("<font color='red'><b>" + msg + "</b></font>");
}

void QvrexCoregisMapper::AppendLog(const QString& text)
{
  m_Form.m_teLog->append(text);
}

// Limits the registrations on offer to those whose moving side has the dimension of the input. It
// is the counterpart of ConfigureNodePredicates, which limits the data by the registration.
void QvrexCoregisMapper::ConfigureRegNodePredicate(const vrex::DataNode* input)
{
  vrex::NodePredicateBase::ConstPointer predicate = vrex::VREXRegistrationHelper::RegNodePredicate();
  if (input != nullptr)
  {
    // Spatial dimension without time: a 4D image with 10 time steps counts as 3, a 3D image with
    // several time steps as 2, a 3D image with one as 3. Data that is neither image nor point set
    // leaves it at 0.
    unsigned int dimension = 0;
    if (const auto* image = dynamic_cast<const vrex::Image*>(input->GetData()))
      dimension = image->GetDimension() - (image->GetTimeSteps() > 1 ? 1 : 0);
    else if (dynamic_cast<const vrex::PointSet*>(input->GetData()) != nullptr)
      dimension = 3;
    auto fits = vrex::NodePredicateFunction::New(
      [dimension](const vrex::DataNode* node)
      {
        const auto* wrapper = node != nullptr ? dynamic_cast<const vrex::CRGRegistrationWrapper*>(node->GetData()) : nullptr;
        return wrapper != nullptr && wrapper->GetRegistration() != nullptr && wrapper->GetMovingDimensions() == dimension;
      });
    // Added to the general registration predicate, not put in its place, so a node has to pass
    // both tests.
    predicate = vrex::NodePredicateAnd::New(predicate, fits).GetPointer();
  }
  m_Form.registrationNodeSelector->SetNodePredicate(predicate);
}

void QvrexCoregisMapper::ConfigureNodePredicates(const vrex::DataNode* reg)
{
  const auto* wrapper = reg != nullptr ? dynamic_cast<const vrex::CRGRegistrationWrapper*>(reg->GetData()) : nullptr;
  // A missing node, other data and a wrapper without a registration are treated alike: there are
  // no dimensions to compare, so any image or point set may be the input.
  if (wrapper == nullptr || wrapper->GetRegistration() == nullptr)
  {
    m_Form.inputNodeSelector->SetNodePredicate(vrex::NodePredicateOr::New(
      vrex::VREXRegistrationHelper::ImageNodePredicate(), vrex::VREXRegistrationHelper::PointSetNodePredicate()));
    m_Form.referenceNodeSelector->SetNodePredicate(vrex::VREXRegistrationHelper::ImageNodePredicate());
    return;
  }
  // The moving side decides about the input and the target side about the reference, as the two
  // can differ in dimension.
  const unsigned int moving = wrapper->GetMovingDimensions();
  const unsigned int target = wrapper->GetTargetDimensions();
  vrex::NodePredicateBase::ConstPointer images = vrex::NodePredicateAnd::New(
    vrex::VREXRegistrationHelper::ImageNodePredicate(), vrex::NodePredicateFunction::New(GenerateDimCheckLambda(moving)));
  // Point sets are mapped only by 3D registrations.
  if (moving == 3)
    images = vrex::NodePredicateOr::New(vrex::VREXRegistrationHelper::PointSetNodePredicate(), images).GetPointer();
  m_Form.inputNodeSelector->SetNodePredicate(images);
  m_Form.referenceNodeSelector->SetNodePredicate(vrex::NodePredicateAnd::New(
    vrex::VREXRegistrationHelper::ImageNodePredicate(), vrex::NodePredicateFunction::New(GenerateDimCheckLambda(target))));
}

// Brings the member nodes in line with the selectors and, unless the reference is chosen by hand,
// replaces the reference by the one found automatically.
void QvrexCoregisMapper::CheckInputs()
{
  // All three are read before the automatic search, because GetAutoRefNodeByReg works on these
  // members and not on the selectors.
  m_RegNode = m_Form.registrationNodeSelector->GetSelectedNode();
  m_InputNode = m_Form.inputNodeSelector->GetSelectedNode();
  m_ReferenceNode = m_Form.referenceNodeSelector->GetSelectedNode();

  if (!m_Form.m_cbManualRef->isChecked())
  {
    const vrex::DataNode::Pointer autoRef = GetAutoRefNodeByReg();
    if (autoRef != m_ReferenceNode)
    {
      m_ReferenceNode = autoRef;
      // Stays empty when no reference was found, which clears the selector.
      QList<vrex::DataNode::Pointer> selection;
      if (autoRef)
        selection.append(autoRef);
      // The change signal re-enters here and finds the reference unchanged.
      m_Form.referenceNodeSelector->SetCurrentSelection(selection);
    }
  }

  // Tells the user what SpawnMappingJob does: it takes the geometry of time step index 0, called
  // time step 1 in the message.
  if (m_ReferenceNode && m_ReferenceNode->GetData() && m_ReferenceNode->GetData()->GetTimeSteps() > 1)
    AppendLog("<font color='gray'><i>Selected reference image has multiple time steps. Only geometry of time step 1 "
              "is used as reference.</i></font>");
}

// Tries the target image recorded in the registration's provenance first and falls back to the
// input itself, so that the input is resampled on its own grid. The result is null only if there
// is no input either.
vrex::DataNode::Pointer QvrexCoregisMapper::GetAutoRefNodeByReg()
{
  vrex::DataNode::Pointer reference;
  const vrex::DataStorage::Pointer storage = GetDataStorage();
  if (m_RegNode && m_RegNode->GetData() && storage)
  {
    const vrex::BaseProperty::Pointer target = m_RegNode->GetData()->GetProperty(vrex::Provenance::UsedTargetData);
    if (target)
    {
      const std::string uid = target->GetValueAsString();
      // Finds the node by the UID of its data, so a renamed target image is still found. If it
      // isn't in the storage, the result is null and the fallback applies.
      reference = storage->GetNode(
        vrex::NodePredicateDataProperty::New(vrex::DataUIDPropertyKey, vrex::StringProperty::New(uid)));
    }
  }
  if (!reference)
  {
    reference = m_InputNode;
    // At this point m_ReferenceNode holds what the selector shows. If that is already the input,
    // the message is left out, so it isn't repeated on each later check.
    if (m_InputNode && m_InputNode != m_ReferenceNode)
      AppendLog("<font color='gray'><i>Cannot determine reference automatically. Use input image as "
                "reference.</i></font>");
  }
  return reference;
}

void QvrexCoregisMapper::ConfigureMappingControls()
{
  m_Form.referenceNodeSelector->setEnabled(m_Form.m_cbManualRef->isChecked());
  // Both nodes are needed, but the registration isn't.
  m_Form.m_pbMap->setEnabled(m_InputNode.IsNotNull() && m_ReferenceNode.IsNotNull());
  if (m_InputNode)
  {
    // Refining needs a registration for which an affine matrix can be obtained, and an input other
    // than a point set.
    m_Form.m_pbRefine->setEnabled(IsAbleToRefineGeometry() && !IsPointSetInput());
    const QString input = QString::fromStdString(m_InputNode->GetName());
    // The proposed name shows how the data came about: input "scan" with registration "reg1" gives
    // "mapped_scan_by_reg1", and without a registration "resampled_scan". It is written again on
    // each call.
    if (m_RegNode)
      m_Form.m_leMappedName->setText(tr("mapped_") + input + tr("_by_") + QString::fromStdString(m_RegNode->GetName()));
    else
      m_Form.m_leMappedName->setText(tr("resampled_") + input);
  }
  else
  {
    m_Form.m_pbRefine->setEnabled(false);
    m_Form.m_leMappedName->setText(tr("mappedData"));
  }

  const bool mask = IsBinaryInput();
  // Acts only when the kind of input changes. Otherwise each selection change would overwrite an
  // interpolator or padding value the user has set.
  if (mask != m_PreparedForMask)
  {
    if (mask)
    {
      AppendLog("<font color='gray'><i>Binary input (mask) detected. Preparing for mask mapping (default "
                "interpolation: nearest neighbour; padding value: 0)</i></font>");
      // Nearest neighbour keeps a mask binary, while other interpolations would create values
      // between 0 and 1 at its edges.
      m_Form.m_comboInterpolator->setCurrentIndex(0);
      m_Form.m_sbErrorValue->setValue(0);
      m_Form.m_sbPaddingValue->setValue(0);
    }
    else
    {
      m_Form.m_comboInterpolator->setCurrentIndex(1);
    }
    m_PreparedForMask = mask;
  }
  OnLinkSampleFactorChecked();
}

// True only if an affine matrix can be derived from the selected registration. Without a
// registration there is nothing to refine with.
bool QvrexCoregisMapper::IsAbleToRefineGeometry() const
{
  if (!m_RegNode)
    return false;
  const auto* wrapper = dynamic_cast<const vrex::CRGRegistrationWrapper*>(m_RegNode->GetData());
  return wrapper != nullptr && vrex::VREXRegistrationHelper::getAffineMatrix(wrapper, false).IsNotNull();
}

// An empty selection counts as no mask, so clearing a mask input brings back the interpolator for
// ordinary images.
bool QvrexCoregisMapper::IsBinaryInput() const
{
  return m_InputNode && vrex::VREXRegistrationHelper::MaskNodePredicate()->CheckNode(m_InputNode);
}

bool QvrexCoregisMapper::IsPointSetInput() const
{
  return m_InputNode && dynamic_cast<const vrex::PointSet*>(m_InputNode->GetData()) != nullptr;
}

// Ticking the box keeps the present reference and opens the selector. Clearing it lets CheckInputs
// replace a reference chosen by hand with the automatic one.
void QvrexCoregisMapper::OnManualRefChecked()
{
  CheckInputs();
  ConfigureMappingControls();
}

void QvrexCoregisMapper::OnLinkSampleFactorChecked()
{
  SettingsControls().LinkFactors(m_Form.m_cbLinkFactors->isChecked());
}

void QvrexCoregisMapper::OnXFactorChanged(double d)
{
  SettingsControls().FollowXFactor(m_Form.m_cbLinkFactors->isChecked(), d);
}

void QvrexCoregisMapper::OnMapBtnPushed()
{
  SpawnMappingJob(false);
}

void QvrexCoregisMapper::OnRefineBtnPushed()
{
  SpawnMappingJob(true);
}

// Does all checks before a job is created, so an early return leaves nothing to release.
// Refinement takes no reference geometry, and the sampling settings are therefore ignored for it.
void QvrexCoregisMapper::SpawnMappingJob(bool doGeometryRefinement)
{
  if (!m_InputNode || !m_InputNode->GetData())
    return;
  const bool sampling = !doGeometryRefinement && m_Form.m_groupActivateSampling->isChecked();
  // Refused before anything starts: a factor of 0 would divide the spacing by 0.
  if (sampling)
  {
    const QString problem = SettingsControls().CheckFactors();
    if (!problem.isEmpty())
    {
      Error(problem);
      return;
    }
  }
  vrex::BaseGeometry::Pointer referenceGeometry;
  if (!doGeometryRefinement)
  {
    if (!m_ReferenceNode || !m_ReferenceNode->GetData() || !m_ReferenceNode->GetData()->GetTimeGeometry())
      return;
    const vrex::BaseGeometry::Pointer first = m_ReferenceNode->GetData()->GetTimeGeometry()->GetGeometryForTimeStep(0);
    // A clone, so that the job works on a geometry of its own and not on the one belonging to the
    // reference node.
    if (first)
      referenceGeometry = first->Clone();
    if (sampling && referenceGeometry)
    {
      try
      {
        // The factors divide the spacing: with a spacing of 1.0 a factor of 2 gives 0.5 along that
        // axis.
        referenceGeometry = vrex::ImageMappingHelper::GenerateSuperSampledGeometry(
          referenceGeometry, m_Form.m_sbXFactor->value(), m_Form.m_sbYFactor->value(), m_Form.m_sbZFactor->value());
      }
      catch (const std::exception& e)
      {
        Error(QString::fromStdString(e.what()));
        return;
      }
    }
  }

  // Cleared only once the request has passed the checks, so a refusal stays readable together with
  // the earlier entries.
  if (m_Form.m_checkClearLog->isChecked())
    m_Form.m_teLog->clear();

  auto* job = new QvrexMappingJob();
  // The pool deletes the job after its run, so it must not be touched here once it has been
  // started.
  job->setAutoDelete(true);
  job->m_spInputData = m_InputNode->GetData();
  job->m_InputDataUID = vrex::EnsureUID(m_InputNode->GetData());
  job->m_DoGeometryRefinement = doGeometryRefinement;
  job->m_spRegNode = m_RegNode;
  // The identity is wrapped in a node because the job expects one. That node isn't added to the
  // storage, so the user doesn't see it as a registration.
  if (!m_RegNode)
  {
    auto identity = vrex::DataNode::New();
    identity->SetData(vrex::GenerateIdentityRegistration3D());
    identity->SetName("Auto_Generated_Identity_Transform");
    job->m_spRegNode = identity;
    AppendLog("<font color='gray'><i>No registration selected. Preforming mapping with identity transform</i></font>");
  }
  if (!doGeometryRefinement)
    job->m_spRefGeometry = referenceGeometry.GetPointer();

  SettingsControls().ReadSettings(*job, m_Form.m_leMappedName->text(), m_Form.m_sbPaddingValue->value(),
                                  m_Form.m_sbErrorValue->value());
  // Assigned after ReadSettings, so the job runs with the choice of the pressed button, whatever
  // that call has written.
  job->m_DoGeometryRefinement = doGeometryRefinement;

  // With the default connection type, a signal emitted in a pool thread is queued to the thread of
  // this object. The slots can therefore use the widgets.
  connect(job, &QvrexMappingJob::Error, this, &QvrexCoregisMapper::OnMapJobError);
  // The job waits until the node is built and added.
  connect(job, &QvrexMappingJob::MapResultIsAvailable, this, &QvrexCoregisMapper::OnMapResultIsAvailable,
          Qt::BlockingQueuedConnection);
  connect(job, &QvrexMappingJob::AlgorithmInfo, this, &QvrexCoregisMapper::OnMappingInfo);

  AppendLog("<b><font color='blue'>Started mapping job. Name: " + m_Form.m_leMappedName->text() + "</font></b>");
  // Last step, because the job may begin at once: its data must be complete and its signals
  // connected by then.
  QThreadPool::globalInstance()->start(job);
}

void QvrexCoregisMapper::OnMapJobError(QString err)
{
  Error(err);
}

// The job pointer stays valid for the whole slot, since the emitting thread is blocked until this
// returns. It must not be kept beyond that.
void QvrexCoregisMapper::OnMapResultIsAvailable(vrex::BaseData::Pointer spMappedData, const QvrexMappingJob* job)
{
  AppendLog("<b><font color='blue'>Mapped entity stored. Name: " + QString::fromStdString(job->m_MappedName) +
            "</font></b>");
  const crg::core::RegistrationBase* registration = job->GetRegistration();
  // An exception must not leave a slot, because Qt's event loop doesn't support that. It is turned
  // into an error message instead.
  try
  {
    const vrex::DataNode::Pointer node = vrex::generateMappedResultNode(
      job->m_MappedName, spMappedData, registration != nullptr ? registration->getRegistrationUID() : std::string(),
      job->m_InputDataUID, job->m_DoGeometryRefinement, job->m_InterpolatorLabel);
    if (const vrex::DataStorage::Pointer storage = GetDataStorage())
      storage->Add(node);
  }
  catch (const std::exception& e)
  {
    Error(QString::fromStdString(e.what()));
    return;
  }
  // There may be no render window open, in which case there is nothing to redraw.
  if (vrex::IRenderWindowPart* part = GetRenderWindowPart())
    part->RequestUpdate(0);
  // The storage has a new node now, so the automatic reference and the controls are worked out
  // again.
  CheckInputs();
  ConfigureMappingControls();
}

void QvrexCoregisMapper::OnMappingInfo(QString info)
{
  AppendLog("<font color='gray'><i>" + info + "</i></font>");
}

void QvrexCoregisMapper::OnRegNodeSelectionChanged(QList<vrex::DataNode::Pointer> nodes)
{
  // Takes the node from the signal, because m_RegNode still holds the former selection until
  // CheckInputs has run.
  ConfigureNodePredicates(FirstOrNull(nodes));
  CheckInputs();
  ConfigureMappingControls();
}

void QvrexCoregisMapper::OnInputNodeSelectionChanged(QList<vrex::DataNode::Pointer> nodes)
{
  ConfigureRegNodePredicate(FirstOrNull(nodes));
  CheckInputs();
  ConfigureMappingControls();
}

// Has no predicate to adapt. Unless the reference is chosen by hand, CheckInputs puts the
// automatic one back, so a selection made here counts only in manual mode.
void QvrexCoregisMapper::OnReferenceNodeSelectionChanged(QList<vrex::DataNode::Pointer> /*nodes*/)
{
  CheckInputs();
  ConfigureMappingControls();
}
