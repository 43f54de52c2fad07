/*
 * Keeps the selection and helper-node state behind a registration evaluation view. The three
 * selectors feed RecordSelection, whose result is meant for AutoSelectImages, which can fill in
 * the moving and target nodes from UIDs stored on the registration's data. BuildHelperNode then
 * wraps the chosen nodes in an evaluation object and publishes it as a data node, while
 * TrackPosition pushes the render window's selected position into that node. SetUpSelectors has to
 * run first so that the selectors have a storage and predicates. The node members and
 * sessionRunning are shared by these steps, and a running session freezes the recorded selection.
 */
#include "QvrexRegEvaluationViewState.h"

#include <QvrexRegEvalSettingsWidget.h>

#include <vrexCRGRegistrationWrapper.h>
#include <vrexRegEvalPropertyTags.h>
#include <vrexRegEvaluationMapper2D.h>
#include <vrexRegEvaluationObject.h>
#include <vrexRegistrationHelper.h>

#include <QvrexSingleNodeSelectionWidget.h>
#include <vrexIRenderWindowPart.h>

#include <vrexGenericProperty.h>
#include <vrexNodePredicateDataProperty.h>
#include <vrexStringProperty.h>

#include <QCheckBox>

namespace
{
void Configure(QvrexSingleNodeSelectionWidget* selector, vrex::DataStorage* storage,
               const QvrexRegEvaluationSelectorTexts& texts)
{
  selector->SetDataStorage(storage);
  selector->SetSelectionIsOptional(texts.optional);
  selector->SetInvalidInfo(texts.invalidInfo);
  // An empty emptyInfo skips the setter, so the selector keeps the text it already had.
  if (!texts.emptyInfo.isEmpty())
    selector->SetEmptyInfo(texts.emptyInfo);
  selector->SetPopUpTitel(texts.popUpTitle);
  selector->SetPopUpHint(texts.popUpHint);
}
} // namespace

QvrexRegEvaluationViewState::QvrexRegEvaluationViewState(QvrexSingleNodeSelectionWidget* registrationSelector,
                                                         QvrexSingleNodeSelectionWidget* movingSelector,
                                                         QvrexSingleNodeSelectionWidget* targetSelector,
                                                         QCheckBox* autoSelect)
  : registrationSelector(registrationSelector)
  , movingSelector(movingSelector)
  , targetSelector(targetSelector)
  , autoSelect(autoSelect)
{
}

void QvrexRegEvaluationViewState::SetUpSelectors(vrex::DataStorage* storage,
                                                 const QvrexRegEvaluationSelectorTexts& registration)
{
  QvrexRegEvaluationSelectorTexts moving;
  moving.invalidInfo = "Select moving image.";
  moving.popUpTitle = "Select moving image.";
  moving.popUpHint =
    "Select the moving image for the evaluation. This is the image that will be mapped by the registration.";
  QvrexRegEvaluationSelectorTexts target;
  target.invalidInfo = "Select target image.";
  target.popUpTitle = "Select target image.";
  target.popUpHint = "Select the target image for the evaluation.";

  Configure(registrationSelector, storage, registration);
  Configure(movingSelector, storage, moving);
  Configure(targetSelector, storage, target);
  autoSelect->setChecked(true);
  ConfigureNodePredicates();
}

void QvrexRegEvaluationViewState::ConfigureNodePredicates()
{
  registrationSelector->SetNodePredicate(vrex::VREXRegistrationHelper::RegNodePredicate());
  movingSelector->SetNodePredicate(vrex::VREXRegistrationHelper::ImageNodePredicate());
  targetSelector->SetNodePredicate(vrex::VREXRegistrationHelper::ImageNodePredicate());
}

// Takes over a node already in storage instead of building one. The name alone is not enough: the
// node must also hold a RegEvaluationObject and have its "helper object" flag set to true. The
// previous reference is dropped first, so any failed check leaves helperNode null.
void QvrexRegEvaluationViewState::AdoptHelperNode(vrex::DataStorage* storage, const std::string& name)
{
  helperNode = nullptr;
  if (storage == nullptr)
    return;
  vrex::DataNode::Pointer node = storage->GetNamedNode(name);
  bool isHelper = false;
  if (node.IsNotNull() && dynamic_cast<vrex::RegEvaluationObject*>(node->GetData()) != nullptr &&
      node->GetBoolProperty("helper object", isHelper) && isHelper)
    helperNode = node;
}

// Copies the selectors' current nodes into the members and reports whether the registration
// changed. During a session it returns before touching them, so the evaluation keeps its inputs.
bool QvrexRegEvaluationViewState::RecordSelection()
{
  if (sessionRunning)
    return false;
  const vrex::DataNode::Pointer selectedRegistration = registrationSelector->GetSelectedNode();
  // Compared before registrationNode is overwritten below, otherwise no change could be seen. With
  // autoSelect unchecked a new registration is still stored but reported as false, so checking the
  // box later does not report that change.
  const bool registrationChanged = autoSelect->isChecked() && selectedRegistration != registrationNode;
  registrationNode = selectedRegistration;
  movingNode = movingSelector->GetSelectedNode();
  targetNode = targetSelector->GetSelectedNode();
  return registrationChanged;
}

// Reads the UID stored under provenanceKey on the registration's data and looks for a node whose
// data has the same "data.UID". The caller must ensure registrationNode is not null; missing data,
// storage or property gives null.
vrex::DataNode::Pointer QvrexRegEvaluationViewState::FindByDataUID(vrex::DataStorage* storage,
                                                                   const char* provenanceKey) const
{
  vrex::BaseData* data = registrationNode->GetData();
  if (data == nullptr || storage == nullptr)
    return nullptr;
  vrex::BaseProperty::Pointer uid = data->GetProperty(provenanceKey);
  if (uid.IsNull())
    return nullptr;
  auto predicate = vrex::NodePredicateDataProperty::New("data.UID", uid);
  return storage->GetNode(predicate);
}

// Handles each image separately: a lookup runs if its slot is empty or the registration changed.
// For example, with a moving image chosen, no target and registrationChanged false, only the
// target is looked up. A failed lookup leaves the present choice in place.
void QvrexRegEvaluationViewState::AutoSelectImages(vrex::DataStorage* storage, bool registrationChanged)
{
  if (sessionRunning || registrationNode.IsNull())
    return;
  if (movingNode.IsNull() || registrationChanged)
  {
    if (auto node = FindByDataUID(storage, "coregis.Registration.Algorithm.UsedData.moving"))
    {
      // The member is updated along with the selector, so both agree without another
      // RecordSelection.
      movingNode = node;
      movingSelector->SetCurrentSelection({ node });
    }
  }
  if (targetNode.IsNull() || registrationChanged)
  {
    if (auto node = FindByDataUID(storage, "coregis.Registration.Algorithm.UsedData.target"))
    {
      targetNode = node;
      targetSelector->SetCurrentSelection({ node });
    }
  }
}

// Overwrites helperNode without removing an earlier node from storage, so call RemoveHelperNode
// first if one exists. A null storage still yields a node, which is handed to settings but not
// published.
void QvrexRegEvaluationViewState::BuildHelperNode(vrex::CRGRegistrationWrapper* registration,
                                                  const std::string& name, vrex::DataStorage* storage,
                                                  QvrexRegEvalSettingsWidget* settings)
{
  auto evaluation = vrex::RegEvaluationObject::New();
  evaluation->SetRegistration(registration);
  evaluation->SetTargetNode(targetNode);
  evaluation->SetMovingNode(movingNode);

  helperNode = vrex::DataNode::New();
  helperNode->SetData(evaluation);
  vrex::RegEvaluationMapper2D::SetDefaultProperties(helperNode, nullptr, false);
  helperNode->SetName(name);
  // AdoptHelperNode accepts only nodes carrying this flag.
  helperNode->SetBoolProperty("helper object", true);
  // Starts from the last position TrackPosition stored, since that method writes to the node only
  // when something changes.
  helperNode->SetProperty(vrex::nodeProp_RegEvalCurrentPosition, vrex::Point3dProperty::New(position));
  if (storage != nullptr)
    storage->Add(helperNode);
  settings->SetNode(helperNode);
}

void QvrexRegEvaluationViewState::RemoveHelperNode(vrex::DataStorage* storage)
{
  if (helperNode.IsNull())
    return;
  // The removal calls the view's NodeRemoved, which may release the node: keep it alive here.
  const vrex::DataNode::Pointer node = helperNode;
  if (storage != nullptr)
    storage->Remove(node);
  helperNode = nullptr;
}

// Returns true if the position or the time point differs from the stored pair. The comparison is
// exact, so moving only from time 0 to 10 counts as a change. The values are kept even without a
// helper node, ready for BuildHelperNode.
bool QvrexRegEvaluationViewState::TrackPosition(vrex::IRenderWindowPart* part)
{
  if (part == nullptr)
    return false;
  const vrex::Point3D current = part->GetSelectedPosition();
  const double currentTime = part->GetSelectedTimePoint();
  if (current == position && currentTime == timePoint)
    return false;
  position = current;
  timePoint = currentTime;
  if (helperNode.IsNotNull())
    helperNode->SetProperty(vrex::nodeProp_RegEvalCurrentPosition, vrex::Point3dProperty::New(position));
  return true;
}

// Accepts null, so callers can pass a node that may not be set.
void QvrexRegEvaluationViewState::MarkModified(vrex::DataNode* node)
{
  if (node != nullptr)
    node->Modified();
}
