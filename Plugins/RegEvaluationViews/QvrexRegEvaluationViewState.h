#ifndef QVREX_REG_EVALUATION_VIEW_STATE_H
#define QVREX_REG_EVALUATION_VIEW_STATE_H

// What the registration evaluator and manipulator views do alike: the three
// node selectors, the choice of images from a registration's provenance, the
// evaluation helper node and the crosshair position it shows. Compiled into
// each of the two plug-ins (they do not link each other).

#include <QvrexSingleNodeSelectionWidget.h>

#include <vrexDataNode.h>
#include <vrexDataStorage.h>
#include <vrexPoint.h>

#include <QList>
#include <QString>

#include <string>

class QCheckBox;
class QvrexRegEvalSettingsWidget;

namespace vrex
{
class CRGRegistrationWrapper;
class IRenderWindowPart;
} // namespace vrex

// The texts and flag of one node selector.
struct QvrexRegEvaluationSelectorTexts
{
  bool optional = false;
  QString invalidInfo;
  QString emptyInfo; // left alone when empty
  QString popUpTitle;
  QString popUpHint;
};

// The state an evaluation view keeps (recorded nodes, helper node, session
// flag, last crosshair position) and the steps both views run on it. Plain
// members: the views read and write them directly. GUI thread only.
class QvrexRegEvaluationViewState
{
public:
  QvrexRegEvaluationViewState(QvrexSingleNodeSelectionWidget* registrationSelector,
                              QvrexSingleNodeSelectionWidget* movingSelector,
                              QvrexSingleNodeSelectionWidget* targetSelector, QCheckBox* autoSelect);

  // Storage, optional flag and texts of each selector (the registration
  // selector's are the view's, the image selectors' are the same in both
  // views), the auto-select box checked, and the node predicates
  // (registrations; images for both image selectors).
  void SetUpSelectors(vrex::DataStorage* storage, const QvrexRegEvaluationSelectorTexts& registration);
  void ConfigureNodePredicates();

  // Connects the selection change of the three selectors to the view's slot.
  template <class TView>
  void ConnectSelectors(TView* view, void (TView::*slot)(QList<vrex::DataNode::Pointer>))
  {
    for (QvrexSingleNodeSelectionWidget* selector : { registrationSelector, movingSelector, targetSelector })
      QObject::connect(selector, &QvrexAbstractNodeSelectionWidget::CurrentSelectionChanged, view, slot);
  }

  // Holds the storage's node of that name as helper node when it is an
  // evaluation helper left by an earlier view (evaluation object as data,
  // "helper object" true); a user's node of the same name is not taken.
  void AdoptHelperNode(vrex::DataStorage* storage, const std::string& name);

  // Reads the selectors into the recorded nodes (not during a session);
  // true when auto-select is on and the registration changed. False, with
  // nothing recorded, during a session.
  bool RecordSelection();
  // Fills the moving and target slots from the recorded registration's
  // provenance when a slot is empty or registrationChanged.
  void AutoSelectImages(vrex::DataStorage* storage, bool registrationChanged);

  // A new helper node of that name with an evaluation object of the wrapper
  // and the recorded nodes, the evaluation defaults and "helper object";
  // added to the storage and bound to the settings widget. The position
  // last recorded is written into it, so the wipe starts at the crosshair.
  void BuildHelperNode(vrex::CRGRegistrationWrapper* registration, const std::string& name,
                       vrex::DataStorage* storage, QvrexRegEvalSettingsWidget* settings);
  // Removes the helper node from the storage and releases it.
  void RemoveHelperNode(vrex::DataStorage* storage);

  // Reads the part's selected position and time point; false when both are
  // unchanged (or there is no part). Otherwise records them, writes the
  // position into the helper node and answers true.
  bool TrackPosition(vrex::IRenderWindowPart* part);

  // Marks a node (when not null) modified, so the evaluation redraws.
  static void MarkModified(vrex::DataNode* node);

  QvrexSingleNodeSelectionWidget* registrationSelector;
  QvrexSingleNodeSelectionWidget* movingSelector;
  QvrexSingleNodeSelectionWidget* targetSelector;
  QCheckBox* autoSelect;

  vrex::DataNode::Pointer registrationNode;
  vrex::DataNode::Pointer movingNode;
  vrex::DataNode::Pointer targetNode;
  vrex::DataNode::Pointer helperNode;
  bool sessionRunning = false;
  vrex::Point3D position;
  double timePoint = 0.0;

private:
  vrex::DataNode::Pointer FindByDataUID(vrex::DataStorage* storage, const char* provenanceKey) const;
};

#endif
