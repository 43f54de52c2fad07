/*
 * Lets the user fit a pharmacokinetic model to a dynamic MR series, from choosing the inputs to
 * taking over the results. Widget signals update cached nodes, images and problem texts and then
 * run UpdateGUIControls, which enables Start when StartProblem returns an empty text. A click on
 * Start picks a generator method by the type of m_SelectedFactory; models with an AIF first get
 * their concentration image, then the AIF, and DoFit starts the job behind a relay. m_IsFitting
 * locks the form from then until OnJobFinished or a failed set-up clears it.
 */
#include "MRPerfusionView.h"

#include "vrexAIFFileReader.h"

#include <vrexConcentrationSettings.h>
#include <QvrexResultViewForm.h>
#include <vrexFitJobRelay.h>
#include <vrexFittingViewSupport.h>

#include <vrexPseudoLogStream.h>

#include <vrexAterialInputFunctionGenerator.h>
#include <vrexDescriptivePharmacokineticBrixModelFactory.h>
#include <vrexDescriptivePharmacokineticBrixModelParameterizer.h>
#include <vrexExtendedToftsModelFactory.h>
#include <vrexExtendedToftsModelParameterizer.h>
#include <vrexStandardToftsModelFactory.h>
#include <vrexStandardToftsModelParameterizer.h>
#include <vrexTwoCompartmentExchangeModelFactory.h>
#include <vrexTwoCompartmentExchangeModelParameterizer.h>

#include <vrexModelFitConstants.h>
#include <vrexModelFitResultRelationRule.h>
#include <vrexPixelBasedParameterFitImageGenerator.h>
#include <vrexROIBasedParameterFitImageGenerator.h>

#include <vrexMultiLabelPredicateHelper.h>

#include <vrexException.h>
#include <vrexExtractTimeGrid.h>
#include <vrexGenericProperty.h>
#include <vrexImageCast.h>
#include <vrexImageTimeSelector.h>
#include <vrexNodePredicateAnd.h>
#include <vrexNodePredicateDataType.h>
#include <vrexNodePredicateDimension.h>
#include <vrexNodePredicateFunction.h>
#include <vrexNodePredicateNot.h>
#include <vrexNodePredicateOr.h>
#include <vrexNodePredicateProperty.h>

#include <QFileDialog>

#include <algorithm>
#include <cmath>
#include <exception>

namespace fitview = vrex::fitview;

const std::string MRPerfusionView::VIEW_ID = "org.vrex.views.pharmacokinetics.mri";

namespace
{
  // Records of the shared fitting-view code, as this view's own.
  void Log(vrex::LogLevel level, const char* function, const std::string& text)
  {
    vrex::PseudoLogStream(level, __FILE__, __LINE__, function) << text;
  }

  const QString InvalidStartValuesText =
    "Warning. Invalid start parameters. At least one parameter as an invalid image setting as source.";

  bool IsBrix(const vrex::ModelFactoryBase* factory)
  {
    return dynamic_cast<const vrex::DescriptivePharmacokineticBrixModelFactory*>(factory) != nullptr;
  }

  // Decides for the whole view whether the AIF and conversion settings are shown and checked. A
  // further model of this kind must be added here, to the factory list and to the choice in
  // OnModellingButtonClicked. A null factory gives false.
  bool IsAIFModel(const vrex::ModelFactoryBase* factory)
  {
    return dynamic_cast<const vrex::StandardToftsModelFactory*>(factory) != nullptr ||
           dynamic_cast<const vrex::ExtendedToftsModelFactory*>(factory) != nullptr ||
           dynamic_cast<const vrex::TwoCompartmentExchangeModelFactory*>(factory) != nullptr;
  }
} // namespace

MRPerfusionView::MRPerfusionView()
{
  // The combo box is filled from this list and OnModellSet turns its index back into a factory
  // with the same list, so the list must not change once the box is filled.
  m_Factories.push_back(vrex::DescriptivePharmacokineticBrixModelFactory::New().GetPointer());
  m_Factories.push_back(vrex::StandardToftsModelFactory::New().GetPointer());
  m_Factories.push_back(vrex::ExtendedToftsModelFactory::New().GetPointer());
  m_Factories.push_back(vrex::TwoCompartmentExchangeModelFactory::New().GetPointer());

  // Two kinds of node count as masks: a LabelSetImage, and a plain Image whose "binary" property
  // is true. Series and PDW images are Images outside both kinds.
  auto isLabelSet = vrex::NodePredicateDataType::New("LabelSetImage");
  auto isImage = vrex::NodePredicateDataType::New("Image");
  auto isBinary = vrex::NodePredicateProperty::New("binary", vrex::BoolProperty::New(true));
  auto isLegacyMask = vrex::NodePredicateAnd::New(isImage, isBinary);
  auto is3D = vrex::NodePredicateDimension::New(3);
  auto isMask = vrex::NodePredicateOr::New(isLegacyMask, isLabelSet);
  auto isNoMask = vrex::NodePredicateNot::New(isMask);
  auto isImageNoMask = vrex::NodePredicateAnd::New(isImage, isNoMask);
  auto is3DImage = vrex::NodePredicateAnd::New(isImage, is3D, isImageNoMask);
  auto isNoHelper = vrex::NodePredicateNot::New(vrex::NodePredicateProperty::New("helper object", vrex::BoolProperty::New(true)));
  m_MaskPredicate = vrex::NodePredicateAnd::New(isMask, isNoHelper).GetPointer();
  // A node with 1 time step is refused, one with 2 is offered. Nodes without data are refused
  // before the time geometry is touched.
  auto isDynamic = vrex::NodePredicateFunction::New(
    [](const vrex::DataNode* node)
    {
      return node != nullptr && node->GetData() != nullptr &&
             node->GetData()->GetTimeGeometry()->CountTimeSteps() >= 2;
    });
  // Result nodes of earlier fits can be 3D images too; this keeps them from being offered as PDW
  // image.
  auto isNoFitResult =
    vrex::NodePredicateNot::New(vrex::ModelFitResultRelationRule::New()->GetConnectedSourcesDetector());
  m_PDWImagePredicate = vrex::NodePredicateAnd::New(is3DImage, isNoFitResult).GetPointer();
  m_TimeSeriesPredicate = vrex::NodePredicateAnd::New(isDynamic, isImageNoMask).GetPointer();
}

// DoFit sets m_FitRelay after a successful start and OnJobFinished clears it, so without a running
// fit the cast gives null and nothing happens.
MRPerfusionView::~MRPerfusionView()
{
  // A running fit is not lost with the view: its relay stores the results.
  if (auto* relay = qobject_cast<vrex::fitview::FitJobRelay*>(m_FitRelay.data()))
    relay->ViewClosed();
}

void MRPerfusionView::SetFocus()
{
  m_Controls.btnModelling->setFocus(Qt::OtherFocusReason);
}

// Builds the form group by group: start state first, then the connections, and a final
// UpdateGUIControls to bring everything in line. Where a value is set before its signal is
// connected, no slot runs, so the matching visibility has to be set by hand.
void MRPerfusionView::CreateQtPartControl(QWidget* parent)
{
  m_Controls.setupUi(QvrexCreateResultViewFormWidget(parent));
  m_Controls.btnModelling->setEnabled(false);
  // Filled before currentIndexChanged is connected below, so that filling the box cannot run
  // OnModellSet.
  InitModelComboBox();
  m_Controls.labelMaskInfo->hide();

  fitview::SetUpInputSelectors(m_Controls.timeSeriesNodeSelector, m_TimeSeriesPredicate, m_Controls.maskNodeSelector,
                               m_MaskPredicate, GetDataStorage());

  connect(m_Controls.btnModelling, SIGNAL(clicked()), this, SLOT(OnModellingButtonClicked()));
  connect(m_Controls.comboModel, SIGNAL(currentIndexChanged(int)), this, SLOT(OnModellSet(int)));
  connect(m_Controls.radioPixelBased, SIGNAL(toggled(bool)), this, SLOT(UpdateGUIControls()));
  connect(m_Controls.checkMaskInfo, SIGNAL(toggled(bool)), m_Controls.labelMaskInfo, SLOT(setVisible(bool)));
  connect(m_Controls.timeSeriesNodeSelector, &QvrexAbstractNodeSelectionWidget::CurrentSelectionChanged, this,
          &MRPerfusionView::OnImageNodeSelectionChanged);
  connect(m_Controls.maskNodeSelector, &QvrexAbstractNodeSelectionWidget::CurrentSelectionChanged, this,
          &MRPerfusionView::OnMaskNodeSelectionChanged);
  // Qt calls the slots of one signal in the order of their connection. UpdateAIFMaskProblem is
  // therefore connected ahead of UpdateGUIControls, here and for the AIF image selector and the
  // dedicated image box: the refresh reads the m_AIFMaskProblem that the first slot has just
  // written. Swapped, Start would follow the finding for the previous mask.
  connect(m_Controls.AIFMaskNodeSelector, &QvrexAbstractNodeSelectionWidget::CurrentSelectionChanged, this,
          &MRPerfusionView::UpdateAIFMaskProblem);
  connect(m_Controls.AIFMaskNodeSelector, &QvrexAbstractNodeSelectionWidget::CurrentSelectionChanged, this,
          &MRPerfusionView::UpdateGUIControls);
  connect(m_Controls.AIFImageNodeSelector, &QvrexAbstractNodeSelectionWidget::CurrentSelectionChanged, this,
          &MRPerfusionView::UpdateAIFMaskProblem);
  connect(m_Controls.AIFImageNodeSelector, &QvrexAbstractNodeSelectionWidget::CurrentSelectionChanged, this,
          &MRPerfusionView::UpdateGUIControls);

  // AIF.
  m_Controls.groupAIF->hide();
  m_Controls.btnAIFFile->setEnabled(false);
  m_Controls.btnAIFFile->setVisible(false);
  m_Controls.aifFilePath->setEnabled(false);
  m_Controls.aifFilePath->setVisible(false);
  // Checked before the connections below exist, so no visibility slot runs; the mask selector is
  // shown and the file widgets are hidden by direct calls instead.
  m_Controls.radioAIFImage->setChecked(true);
  m_Controls.AIFMaskNodeSelector->SetDataStorage(GetDataStorage());
  // Every mask is offered: one that cannot give the AIF (on another grid, without voxels) is named with the
  // reason, rather than left out without a word.
  m_Controls.AIFMaskNodeSelector->SetNodePredicate(m_MaskPredicate);
  m_Controls.AIFMaskNodeSelector->setVisible(true);
  m_Controls.AIFMaskNodeSelector->setEnabled(true);
  m_Controls.AIFMaskNodeSelector->SetAutoSelectNewNodes(true);
  m_Controls.AIFImageNodeSelector->SetDataStorage(GetDataStorage());
  m_Controls.AIFImageNodeSelector->SetNodePredicate(m_TimeSeriesPredicate);
  m_Controls.AIFImageNodeSelector->setEnabled(false);
  m_Controls.AIFImageNodeSelector->setVisible(false);
  m_Controls.checkDedicatedAIFImage->setEnabled(true);
  m_Controls.HCLSpinBox->setValue(vrex::AterialInputFunctionGenerator::DEFAULT_HEMATOCRIT_LEVEL);

  connect(m_Controls.radioAIFImage, &QRadioButton::toggled, this, &MRPerfusionView::UpdateAIFMaskProblem);
  connect(m_Controls.radioAIFImage, SIGNAL(toggled(bool)), m_Controls.AIFMaskNodeSelector, SLOT(setVisible(bool)));
  connect(m_Controls.radioAIFImage, SIGNAL(toggled(bool)), m_Controls.AIFMaskNodeSelector, SLOT(setEnabled(bool)));
  connect(m_Controls.radioAIFImage, SIGNAL(toggled(bool)), m_Controls.labelAIFMask, SLOT(setVisible(bool)));
  connect(m_Controls.radioAIFImage, SIGNAL(toggled(bool)), m_Controls.checkDedicatedAIFImage, SLOT(setVisible(bool)));
  connect(m_Controls.radioAIFImage, SIGNAL(toggled(bool)), m_Controls.checkDedicatedAIFImage, SLOT(setEnabled(bool)));
  connect(m_Controls.checkDedicatedAIFImage, SIGNAL(toggled(bool)), m_Controls.AIFImageNodeSelector,
          SLOT(setEnabled(bool)));
  connect(m_Controls.checkDedicatedAIFImage, SIGNAL(toggled(bool)), m_Controls.AIFImageNodeSelector,
          SLOT(setVisible(bool)));
  connect(m_Controls.checkDedicatedAIFImage, &QCheckBox::toggled, this, &MRPerfusionView::UpdateAIFMaskProblem);
  connect(m_Controls.checkDedicatedAIFImage, SIGNAL(toggled(bool)), this, SLOT(UpdateGUIControls()));
  connect(m_Controls.radioAIFFile, SIGNAL(toggled(bool)), m_Controls.btnAIFFile, SLOT(setEnabled(bool)));
  connect(m_Controls.radioAIFFile, SIGNAL(toggled(bool)), m_Controls.btnAIFFile, SLOT(setVisible(bool)));
  connect(m_Controls.radioAIFFile, SIGNAL(toggled(bool)), m_Controls.aifFilePath, SLOT(setEnabled(bool)));
  connect(m_Controls.radioAIFFile, SIGNAL(toggled(bool)), m_Controls.aifFilePath, SLOT(setVisible(bool)));
  connect(m_Controls.radioAIFFile, SIGNAL(toggled(bool)), this, SLOT(UpdateGUIControls()));
  connect(m_Controls.btnAIFFile, SIGNAL(clicked()), this, SLOT(LoadAIFfromFile()));
  // A path typed into the box is the AIF file as well as one chosen with Browse.
  connect(m_Controls.aifFilePath, &QLineEdit::textEdited, this, &MRPerfusionView::OnAIFFilePathEdited);
  // Enter reads the path even if it was not edited, so a file changed on disk can be read again.
  connect(m_Controls.aifFilePath, &QLineEdit::returnPressed, this,
          [this] { ReadAIFFile(m_Controls.aifFilePath->text()); });
  connect(m_Controls.aifFilePath, &QLineEdit::editingFinished, this, &MRPerfusionView::OnAIFFilePathEditingFinished);

  // Brix.
  m_Controls.groupDescBrix->hide();
  connect(m_Controls.injectiontime, SIGNAL(valueChanged(double)), this, SLOT(UpdateGUIControls()));

  // Start values and constraints.
  m_Controls.groupBox_FitConfiguration->hide();
  fitview::KeepInfoBoxLines(m_Controls.infoBox);
  fitview::SetUpFitConfiguration(this, m_Controls.radioButton_StartParameters, m_Controls.initialValuesManager,
                                 m_Controls.checkBox_Constraints, m_Controls.constraintManager, GetDataStorage());

  // The conversion page.
  m_Controls.groupConcentration->hide();
  m_Controls.groupBoxEnhancement->hide();
  m_Controls.radioButtonNoConversion->setChecked(true);
  m_Controls.groupBox_T1MapviaVFA->hide();
  m_Controls.spinBox_baselineStartTimeStep->setValue(0);
  m_Controls.spinBox_baselineEndTimeStep->setValue(0);
  m_Controls.spinBox_baselineStartTimeStep->setMinimum(0);
  m_Controls.spinBox_baselineEndTimeStep->setMinimum(0);
  m_Controls.groupBox_baselineRangeSelection->hide();
  // Both buttons show and hide the same two groups. On a switch between them the button turned off
  // hides the groups and the one turned on shows them, so the outcome rests on the uncheck being
  // signalled first, as Qt does for exclusive buttons.
  for (QRadioButton* enhancement : { m_Controls.radioButton_absoluteEnhancement, m_Controls.radioButton_relativeEnchancement })
  {
    connect(enhancement, SIGNAL(toggled(bool)), this, SLOT(UpdateGUIControls()));
    connect(enhancement, SIGNAL(toggled(bool)), m_Controls.groupBoxEnhancement, SLOT(setVisible(bool)));
    connect(enhancement, SIGNAL(toggled(bool)), m_Controls.groupBox_baselineRangeSelection, SLOT(setVisible(bool)));
  }
  connect(m_Controls.factorSpinBox, SIGNAL(valueChanged(double)), this, SLOT(UpdateGUIControls()));
  connect(m_Controls.spinBox_baselineStartTimeStep, SIGNAL(valueChanged(int)), this, SLOT(UpdateGUIControls()));
  connect(m_Controls.spinBox_baselineEndTimeStep, SIGNAL(valueChanged(int)), this, SLOT(UpdateGUIControls()));
  connect(m_Controls.radioButtonUsingT1viaVFA, SIGNAL(toggled(bool)), m_Controls.groupBox_T1MapviaVFA,
          SLOT(setVisible(bool)));
  connect(m_Controls.radioButtonUsingT1viaVFA, SIGNAL(toggled(bool)), m_Controls.groupBox_baselineRangeSelection,
          SLOT(setVisible(bool)));
  connect(m_Controls.radioButtonUsingT1viaVFA, SIGNAL(toggled(bool)), this, SLOT(UpdateGUIControls()));
  connect(m_Controls.FlipangleSpinBox, SIGNAL(valueChanged(double)), this, SLOT(UpdateGUIControls()));
  connect(m_Controls.RelaxivitySpinBox, SIGNAL(valueChanged(double)), this, SLOT(UpdateGUIControls()));
  connect(m_Controls.TRSpinBox, SIGNAL(valueChanged(double)), this, SLOT(UpdateGUIControls()));
  m_Controls.PDWImageNodeSelector->SetNodePredicate(m_PDWImagePredicate);
  m_Controls.PDWImageNodeSelector->SetDataStorage(GetDataStorage());
  m_Controls.PDWImageNodeSelector->SetInvalidInfo(tr("Please select PDW Image."));
  m_Controls.PDWImageNodeSelector->setEnabled(false);
  connect(m_Controls.radioButtonUsingT1viaVFA, SIGNAL(toggled(bool)), m_Controls.PDWImageNodeSelector,
          SLOT(setEnabled(bool)));
  // The settings check reads the PDW selection: Start follows it at once.
  connect(m_Controls.PDWImageNodeSelector, &QvrexAbstractNodeSelectionWidget::CurrentSelectionChanged, this,
          &MRPerfusionView::UpdateGUIControls);

  UpdateGUIControls();
}

void MRPerfusionView::InitModelComboBox() const
{
  fitview::FillModelComboBox(m_Controls.comboModel, m_Factories);
}

// Takes over the chosen series and then judges again what depended on the former one: the baseline
// limits, the tissue mask and the AIF mask. The refresh comes last because StartProblem reads the
// results.
void MRPerfusionView::OnImageNodeSelectionChanged(QList<vrex::DataNode::Pointer>)
{
  fitview::TakeTimeSeries(m_Controls.timeSeriesNodeSelector, m_Controls.maskNodeSelector,
                          m_Controls.initialValuesManager, m_TimeSeriesNode, m_TimeSeriesImage);
  if (m_TimeSeriesImage.IsNotNull())
  {
    // Time steps count from 0, so a series of 30 steps has 29 as its last. QSpinBox pulls a larger
    // value down to the new maximum: a range of 5 to 40 becomes 5 to 29. That can emit
    // valueChanged and run UpdateGUIControls while the mask findings are still those of the former
    // series; the refresh at the end settles it.
    const int last = static_cast<int>(m_TimeSeriesImage->GetTimeGeometry()->CountTimeSteps()) - 1;
    m_Controls.spinBox_baselineStartTimeStep->setMaximum(last);
    m_Controls.spinBox_baselineEndTimeStep->setMaximum(last);
  }
  UpdateMaskProblem(false);
  UpdateAIFMaskProblem();
  UpdateGUIControls();
}

// Refreshes m_MaskProblem, the text by which StartProblem refuses the tissue mask. It rests on
// both the mask and the series, so both selection handlers call it: with report false for a new
// series, true for a new mask.
void MRPerfusionView::UpdateMaskProblem(bool report)
{
  fitview::TakeTissueMaskProblem(m_MaskProblem, m_MaskNode, m_MaskImage, m_TimeSeriesNode, report, m_Controls.infoBox,
                                 Log);
}

// Keeps the current finding in m_AIFMaskProblem, empty when there is nothing to refuse.
// m_ReportedAIFMaskProblem holds the last reason told to the user, so a repeated call with the
// same outcome writes nothing.
void MRPerfusionView::UpdateAIFMaskProblem()
{
  // The AIF is taken from the dedicated AIF image when one is chosen, else from the series: the mask must lie
  // on that image's grid.
  const vrex::DataNode::Pointer maskNode = m_Controls.AIFMaskNodeSelector->GetSelectedNode();
  const vrex::DataNode::Pointer source = m_Controls.checkDedicatedAIFImage->isChecked()
                                           ? m_Controls.AIFImageNodeSelector->GetSelectedNode()
                                           : m_TimeSeriesNode;
  const auto* mask = maskNode.IsNotNull() ? dynamic_cast<const vrex::Image*>(maskNode->GetData()) : nullptr;
  const QString problem = fitview::MaskProblem(maskNode, mask, source, "AIF mask",
                                               "Choose a mask with voxels in an artery.");
  // Stored ahead of the early return: StartProblem needs the current finding even when nothing is
  // to be told to the user yet.
  m_AIFMaskProblem = problem;
  // Said once per new reason while the AIF comes from a mask (a mask chosen before that is said when it does).
  if (!IsAIFModel(m_SelectedFactory) || !m_Controls.radioAIFImage->isChecked() || problem == m_ReportedAIFMaskProblem)
    return;
  // Example: reason A is appended when it first occurs; if reason B follows, A's line is replaced
  // by B's; if the mask then fits, B's line gives way to the sentence about the grid. If no former
  // line could be replaced, a new problem is appended.
  const QString previous = m_ReportedAIFMaskProblem;
  m_ReportedAIFMaskProblem = problem;
  if (!problem.isEmpty())
    Log(vrex::LogLevel::Warn, "UpdateAIFMaskProblem", problem.toStdString());
  // The red line of a cause that is gone does not stay above an enabled Start: it gives way to the new cause,
  // or to the mask's fit.
  const QString replacement =
    !problem.isEmpty() ? fitview::RedBold(problem)
    : maskNode.IsNotNull() && source.IsNotNull()
      ? QString("The AIF mask \"%1\" lies on the grid of \"%2\".")
          .arg(QString::fromStdString(maskNode->GetName()), QString::fromStdString(source->GetName()))
      : QString("The AIF mask is no longer refused.");
  if (!previous.isEmpty() && fitview::ReplaceInfoBoxLine(m_Controls.infoBox, previous, replacement))
    return;
  if (!problem.isEmpty())
    m_Controls.infoBox->append(fitview::RedBold(problem));
}

// The steps build on each other: the image comes from the node, the problem text from both, and
// the strategy rule from the image. m_MaskImage may end up null, which the ROI-based generator
// methods check.
void MRPerfusionView::OnMaskNodeSelectionChanged(QList<vrex::DataNode::Pointer>)
{
  m_MaskNode = m_Controls.maskNodeSelector->GetSelectedNode();
  m_MaskImage = fitview::MaskFromSegmentation(m_MaskNode, m_Controls.infoBox, Log, true);
  UpdateMaskProblem(true);
  fitview::ApplyStrategyRule(m_Controls.radioPixelBased, m_Controls.radioROIbased, m_MaskImage);
  UpdateGUIControls();
}

// The factory has to be set before the two updates, since both ask for its type. The AIF mask is
// examined again because a mask chosen under a model without AIF was checked but not reported; its
// reason is told now.
void MRPerfusionView::OnModellSet(int index)
{
  m_SelectedFactory = fitview::FactoryOfIndex(index, m_Factories, Log);
  if (m_SelectedFactory.IsNotNull())
    m_Constraints = fitview::LoadModelDefaults(m_SelectedFactory, 0, m_Controls.initialValuesManager,
                                               m_Controls.constraintManager);
  UpdateAIFMaskProblem();
  UpdateGUIControls();
}

// Brings the form in line with the members and the widget values. It reads m_MaskProblem and
// m_AIFMaskProblem as they are, so handlers must refresh these before calling it.
void MRPerfusionView::UpdateGUIControls()
{
  m_Controls.lineFitName->setPlaceholderText(QString::fromStdString(GetDefaultFitName()));
  m_Controls.lineFitName->setEnabled(!m_IsFitting);
  m_Controls.checkBox_Constraints->setEnabled(m_Constraints.IsNotNull());

  const bool isBrix = IsBrix(m_SelectedFactory);
  const bool isAIFModel = IsAIFModel(m_SelectedFactory);
  m_Controls.groupAIF->setVisible(isAIFModel);
  m_Controls.groupDescBrix->setVisible(isBrix);
  m_Controls.toolboxConfiguration->setItemEnabled(2, !isBrix);
  m_Controls.groupConcentration->setVisible(isAIFModel);

  // The box shows and hides the selector through its own signal, but with the box still ticked a
  // switch to the file mode must hide it too.
  m_Controls.AIFImageNodeSelector->setVisible(m_Controls.radioAIFImage->isChecked() &&
                                              m_Controls.checkDedicatedAIFImage->isChecked());
  m_Controls.groupBox_FitConfiguration->setVisible(m_SelectedFactory.IsNotNull());

  // Disabling a parent widget disables its children in Qt, so locking these containers during a
  // fit is enough for what they hold.
  for (QWidget* widget : std::initializer_list<QWidget*>{ m_Controls.groupBox, m_Controls.comboModel,
                                                          m_Controls.groupAIF, m_Controls.groupDescBrix,
                                                          m_Controls.groupConcentration,
                                                          m_Controls.groupBox_FitConfiguration })
    widget->setEnabled(!m_IsFitting);

  fitview::ApplyStrategyRule(m_Controls.radioPixelBased, m_Controls.radioROIbased, m_MaskImage);

  // The text doubles as the switch: an empty StartProblem means that Start may be pressed, any
  // other text is the reason against it.
  fitview::ApplyStartState(m_Controls.btnModelling, StartProblem());
  fitview::KeepToolBoxPagesWhole(m_Controls.toolboxConfiguration);

  // Why an AIF file keeps Start disabled: on the button (above), and once per new reason in the info box.
  const QString aifProblem =
    isAIFModel && m_Controls.radioAIFFile->isChecked() ? AIFFileProblem() : QString();
  // Leaving the file mode empties the text and so clears the memory, which lets the same problem
  // be told again on return. While a path is being typed m_FileAIFPath is empty, so the interim
  // reason is remembered but not printed at each keystroke.
  if (aifProblem != m_ReportedAIFFileProblem)
  {
    m_ReportedAIFFileProblem = aifProblem;
    if (!aifProblem.isEmpty() && !m_FileAIFPath.isEmpty())
    {
      Log(vrex::LogLevel::Warn, "UpdateGUIControls", aifProblem.toStdString());
      m_Controls.infoBox->append(fitview::RedBold(aifProblem));
    }
  }

  const bool baseline = m_Controls.radioButton_absoluteEnhancement->isChecked() ||
                        m_Controls.radioButton_relativeEnchancement->isChecked() ||
                        m_Controls.radioButtonUsingT1viaVFA->isChecked();
  m_Controls.spinBox_baselineStartTimeStep->setEnabled(baseline);
  m_Controls.spinBox_baselineEndTimeStep->setEnabled(baseline);
}

// Answers yes or no, while StartProblem finds the wording and calls this as its last check. A
// condition added here but not there ends in the general text about incomplete settings.
bool MRPerfusionView::CheckModelSettings() const
{
  if (m_SelectedFactory.IsNull())
    return false;
  // Stays false for a factory that is neither Brix nor an AIF model, so a new model cannot be
  // started before IsBrix or IsAIFModel knows it.
  bool ok = false;
  if (IsBrix(m_SelectedFactory))
  {
    ok = m_Controls.injectiontime->value() > 0.0;
  }
  else if (IsAIFModel(m_SelectedFactory))
  {
    // For a mask, a selected node is enough here, as its fit to the grid is held in
    // m_AIFMaskProblem and checked by StartProblem. For a file, the path in the box must also
    // equal the path last read, so that the samples in memory belong to the name on display.
    bool aif = false;
    if (m_Controls.radioAIFImage->isChecked())
      aif = m_Controls.AIFMaskNodeSelector->GetSelectedNode().IsNotNull() &&
            (!m_Controls.checkDedicatedAIFImage->isChecked() ||
             m_Controls.AIFImageNodeSelector->GetSelectedNode().IsNotNull());
    else if (m_Controls.radioAIFFile->isChecked())
      aif = !m_FileAIFTimes.empty() && !m_FileAIFValues.empty() &&
            m_Controls.aifFilePath->text() == m_FileAIFPath && AIFFileProblem().isEmpty();

    // Each conversion adds its own conditions to the AIF, and both kinds need a valid baseline
    // range. Without conversion the AIF alone decides.
    if (m_Controls.radioButton_absoluteEnhancement->isChecked() ||
        m_Controls.radioButton_relativeEnchancement->isChecked())
      ok = aif && m_Controls.factorSpinBox->value() > 0.0 && CheckBaselineSelectionSettings();
    else if (m_Controls.radioButtonUsingT1viaVFA->isChecked())
      ok = aif && m_Controls.FlipangleSpinBox->value() > 0.0 && m_Controls.TRSpinBox->value() > 0.0 &&
           m_Controls.RelaxivitySpinBox->value() > 0.0 &&
           m_Controls.PDWImageNodeSelector->GetSelectedNode().IsNotNull() && CheckBaselineSelectionSettings();
    else
      ok = aif;
  }
  if (!fitview::CheckStartValues(m_Controls.radioButton_StartParameters->isChecked(), m_Controls.initialValuesManager,
                                 m_Controls.infoBox, Log, InvalidStartValuesText))
    return false;
  return ok;
}

// Returns the first reason against starting, or an empty string. The order matters to the user and
// to the code: with neither series nor model the missing series is named first, and an AIF file
// can only be compared with a series that has been chosen.
QString MRPerfusionView::StartProblem() const
{
  if (m_IsFitting)
    return "Start stays disabled: a fit is running.";
  if (m_TimeSeriesImage.IsNull())
    return "Start stays disabled: select a time series.";
  if (m_SelectedFactory.IsNull())
    return "Start stays disabled: select a model.";
  if (!m_MaskProblem.isEmpty())
    return m_MaskProblem;
  if (IsBrix(m_SelectedFactory) && !(m_Controls.injectiontime->value() > 0.0))
    return "Start stays disabled: the injection time must be above 0.";
  if (IsAIFModel(m_SelectedFactory))
  {
    if (m_Controls.radioAIFImage->isChecked())
    {
      if (m_Controls.AIFMaskNodeSelector->GetSelectedNode().IsNull())
        return "Start stays disabled: choose the AIF mask.";
      if (m_Controls.checkDedicatedAIFImage->isChecked() &&
          m_Controls.AIFImageNodeSelector->GetSelectedNode().IsNull())
        return "Start stays disabled: choose the dedicated AIF image.";
      if (!m_AIFMaskProblem.isEmpty())
        return m_AIFMaskProblem;
    }
    else if (m_Controls.radioAIFFile->isChecked())
    {
      const QString file = AIFFileProblem();
      if (!file.isEmpty())
        return file;
    }
    const bool enhancement = m_Controls.radioButton_absoluteEnhancement->isChecked() ||
                             m_Controls.radioButton_relativeEnchancement->isChecked();
    const bool flipAngles = m_Controls.radioButtonUsingT1viaVFA->isChecked();
    if (enhancement && !(m_Controls.factorSpinBox->value() > 0.0))
      return "Start stays disabled: the conversion factor must be above 0.";
    if (flipAngles && !(m_Controls.FlipangleSpinBox->value() > 0.0 && m_Controls.TRSpinBox->value() > 0.0 &&
                        m_Controls.RelaxivitySpinBox->value() > 0.0))
      return "Start stays disabled: the flip angle, TR and relaxivity must be above 0.";
    if (flipAngles && m_Controls.PDWImageNodeSelector->GetSelectedNode().IsNull())
      return "Start stays disabled: choose the PDW image.";
    if ((enhancement || flipAngles) && !CheckBaselineSelectionSettings())
      return "Start stays disabled: the baseline's first time step lies after its last.";
  }
  // Catches what the checks above have no text for; the start values are tested again just to
  // choose between the two messages.
  if (!CheckModelSettings())
    return m_Controls.radioButton_StartParameters->isChecked() &&
               !m_Controls.initialValuesManager->hasValidInitialValues()
             ? "Start stays disabled: " + InvalidStartValuesText
             : QString("Start stays disabled: the settings are incomplete.");
  return {};
}

// Equal steps pass, as with the start values 0 and 0, while 3 and 2 do not.
bool MRPerfusionView::CheckBaselineSelectionSettings() const
{
  return m_Controls.spinBox_baselineStartTimeStep->value() <= m_Controls.spinBox_baselineEndTimeStep->value();
}

// Depends on the model and on the pixel or ROI choice, so UpdateGUIControls asks for it at each
// refresh and shows it as the placeholder of the name field.
std::string MRPerfusionView::GetDefaultFitName() const
{
  return fitview::DefaultFitName(m_SelectedFactory, m_Controls.radioPixelBased->isChecked());
}

std::string MRPerfusionView::GetFitName() const
{
  return fitview::FitName(m_Controls.lineFitName);
}

// Judges the samples in memory, not the file: whether there are any, whether they cover the series
// in time, and whether they carry signal there. Without a series the last two cannot be judged and
// the text is empty; StartProblem has refused for the missing series by then.
QString MRPerfusionView::AIFFileProblem() const
{
  if (m_FileAIFTimes.empty() || m_FileAIFValues.empty())
  {
    if (!m_FileAIFFailure.isEmpty())
      return "Start stays disabled: " + m_FileAIFFailure;
    return "Start stays disabled: no AIF file has been read.";
  }
  if (m_TimeSeriesImage.IsNull())
    return QString();
  const auto grid = vrex::ExtractTimeGrid(m_TimeSeriesImage);
  const std::vector<double> seriesTimes(grid.begin(), grid.end());
  const std::string coverage = vrex::perfusion::CheckAIFCoverage(
    m_FileAIFTimes, seriesTimes, m_FileAIFPath.toStdString(), m_TimeSeriesNode->GetName());
  if (!coverage.empty())
    return QString::fromStdString(coverage);
  // An AIF that is zero where the series is would leave every voxel at its start values.
  double peak = 0.0;
  // The largest magnitude in the file is the scale for the signal check: values of -0.5, 2 and 1
  // give 2. An AIF from a mask is measured in GetAIF against its source image instead.
  for (const double value : m_FileAIFValues)
    peak = std::max(peak, std::abs(value));
  return QString::fromStdString(vrex::perfusion::CheckAIFSignal(
    m_FileAIFTimes, m_FileAIFValues, seriesTimes, peak, "The AIF file \"" + m_FileAIFPath.toStdString() + "\"",
    m_TimeSeriesNode->GetName()));
}

// A cancelled dialog returns an empty path. It goes through ReadAIFFile as well, which drops the
// former samples.
void MRPerfusionView::LoadAIFfromFile()
{
  const QString path = QFileDialog::getOpenFileName();
  // setText does not emit textEdited, so OnAIFFilePathEdited does not run and the path is not
  // marked as typed.
  m_Controls.aifFilePath->setText(path);
  ReadAIFFile(path);
}

void MRPerfusionView::OnAIFFilePathEdited()
{
  // Until the typed path is read, Start has no AIF: never the samples of the file shown before.
  m_FileAIFTimes.clear();
  m_FileAIFValues.clear();
  m_FileAIFPath.clear();
  m_AIFFilePathTyped = true;
  m_FileAIFFailure = "the AIF file typed in the box has not been read yet: press Enter there to read it.";
  UpdateGUIControls();
}

void MRPerfusionView::OnAIFFilePathEditingFinished()
{
  // Leaving the box after typing reads the path as Enter does; leaving it untouched reads nothing again.
  if (m_AIFFilePathTyped)
    ReadAIFFile(m_Controls.aifFilePath->text());
}

// Leaves one of two outcomes: filled lists with an empty m_FileAIFFailure, or empty lists with a
// reason that AIFFileProblem passes on to Start. The file dialog and the typed path both end here.
void MRPerfusionView::ReadAIFFile(const QString& path)
{
  // What the lists hold is always the file shown: a failed load leaves them empty rather than those of an
  // earlier file.
  m_FileAIFTimes.clear();
  m_FileAIFValues.clear();
  // Set even if the reading fails: UpdateGUIControls prints file problems only with a path, and
  // CheckModelSettings compares it with the text in the box.
  m_FileAIFPath = path;
  // Enter makes QLineEdit emit returnPressed and then editingFinished; with the flag still set,
  // the second signal would read the file again.
  m_AIFFilePathTyped = false;
  m_FileAIFFailure.clear();
  try
  {
    // Both lists change only when the whole file was read.
    const auto samples = vrex::perfusion::ReadAIFFile(path.toUtf8().toStdString());
    m_FileAIFTimes = samples.times;
    m_FileAIFValues = samples.values;
    // A file without samples is no error to the reader, so the reason has to be set here.
    if (samples.times.empty())
      m_FileAIFFailure = QString("the AIF file \"%1\" holds no samples. It needs one line \"time,value\" per "
                                 "sample, without a header line.")
                           .arg(path);
  }
  catch (const vrex::perfusion::AIFFileError& e)
  {
    const QString text = QString("Could not read AIF file \"%1\", line %2: %3")
                           .arg(path)
                           .arg(e.Line())
                           .arg(QString::fromStdString(e.Text()));
    fitview::ReportError(m_Controls.infoBox, Log, "LoadAIFfromFile", text);
    m_FileAIFFailure = text + ".";
  }
  catch (const std::exception&)
  {
    // Reached for failures without a line number, such as a file that cannot be opened. An empty
    // path, from a cancelled dialog or an emptied box, gets its own reason.
    m_Controls.infoBox->append("Could not open AIF File!");
    m_FileAIFFailure = path.isEmpty() ? QString("no AIF file was chosen.")
                                      : QString("the AIF file \"%1\" cannot be opened.").arg(path);
  }
  UpdateGUIControls();
  // The refusals of files read before are history now: the box says that this one is taken.
  if (!m_FileAIFTimes.empty() && AIFFileProblem().isEmpty())
    m_Controls.infoBox->append(fitview::Green(QString("The AIF file \"%1\" is read: %2 samples from %3 s to %4 s.")
                                                .arg(path)
                                                .arg(m_FileAIFTimes.size())
                                                .arg(*std::min_element(m_FileAIFTimes.begin(), m_FileAIFTimes.end()))
                                                .arg(*std::max_element(m_FileAIFTimes.begin(), m_FileAIFTimes.end()))));
}

// Runs the set-up of a fit: checks, generator and fit info, start of the job. The generator
// methods hand back both results through references and leave them null when a needed mask is
// missing. After a successful start m_IsFitting stays true and the job's signals take over.
void MRPerfusionView::OnModellingButtonClicked()
{
  // StartProblem below covers what this first check leaves out, such as a running fit, a missing
  // series or a refused mask.
  if (m_SelectedFactory.IsNull() || !CheckModelSettings())
  {
    fitview::ShowStaticParametersWarning();
    return;
  }
  // The masks are checked when chosen; Start may still be pressed where the form was not brought up to date.
  const QString problem = StartProblem();
  if (!problem.isEmpty())
  {
    fitview::ReportError(m_Controls.infoBox, Log, "OnModellingButtonClicked", problem);
    return;
  }
  // Cleared so that DoFit does not hand over concentration nodes of an earlier fit: the Brix
  // methods touch neither flag, and an AIF from a file leaves the second one alone.
  m_FitInputConverted = false;
  m_AIFInputConverted = false;
  // The libraries may refuse the set-up (a hematocrit of 1, an AIF mask
  // without voxels, a PDW image on another grid, a flip angle of 0, ...), and
  // the job may not be made: the view reports it, drops the concentration
  // nodes of this attempt and stays idle.
  try
  {
    vrex::modelFit::ModelFitInfo::Pointer fitInfo;
    vrex::ParameterFitImageGeneratorBase::Pointer generator;
    const bool pixelBased = m_Controls.radioPixelBased->isChecked();
    const vrex::ModelFactoryBase* factory = m_SelectedFactory;
    // The factory's type selects the generator method and, for AIF models, the parameterizer given
    // as template argument. A factory that matches no branch leaves both pointers null and ends in
    // ShowFittingError.
    if (IsBrix(factory))
    {
      if (pixelBased)
        GenerateDescriptiveBrixModel_PixelBased(fitInfo, generator);
      else
        GenerateDescriptiveBrixModel_ROIBased(fitInfo, generator);
    }
    else if (dynamic_cast<const vrex::StandardToftsModelFactory*>(factory) != nullptr)
    {
      if (pixelBased)
        GenerateAIFModel_PixelBased<vrex::StandardToftsModelParameterizer>(fitInfo, generator);
      else
        GenerateAIFModel_ROIBased<vrex::StandardToftsModelParameterizer>(fitInfo, generator);
    }
    else if (dynamic_cast<const vrex::ExtendedToftsModelFactory*>(factory) != nullptr)
    {
      if (pixelBased)
        GenerateAIFModel_PixelBased<vrex::ExtendedToftsModelParameterizer>(fitInfo, generator);
      else
        GenerateAIFModel_ROIBased<vrex::ExtendedToftsModelParameterizer>(fitInfo, generator);
    }
    else if (dynamic_cast<const vrex::TwoCompartmentExchangeModelFactory*>(factory) != nullptr)
    {
      if (pixelBased)
        GenerateAIFModel_PixelBased<vrex::TwoCompartmentExchangeModelParameterizer>(fitInfo, generator);
      else
        GenerateAIFModel_ROIBased<vrex::TwoCompartmentExchangeModelParameterizer>(fitInfo, generator);
    }

    if (generator.IsNotNull() && fitInfo.IsNotNull())
    {
      // Set before the start so that the form is locked when the job's first signals arrive; if
      // DoFit throws, the catch block takes it back.
      m_IsFitting = true;
      UpdateGUIControls();
      DoFit(fitInfo, generator);
    }
    else
    {
      fitview::ShowFittingError();
    }
  }
  catch (const std::exception& e)
  {
    fitview::ReportError(m_Controls.infoBox, Log, "OnModellingButtonClicked", QString::fromLocal8Bit(e.what()));
    // The exception can come from any point of the set-up, so flags, nodes and images are dropped
    // together. m_IsFitting must be false before the refresh, or StartProblem would still name a
    // running fit.
    m_FitInputConverted = false;
    m_AIFInputConverted = false;
    m_FitInputNode = nullptr;
    m_FitInputImage = nullptr;
    m_AIFInputNode = nullptr;
    m_AIFInputImage = nullptr;
    m_IsFitting = false;
    UpdateGUIControls();
  }
}

// Sets up the voxel-wise Brix fit on the unconverted series. The first time step serves as base
// image, so each voxel has its own base value. No mask is demanded, unlike in the ROI variant.
void MRPerfusionView::GenerateDescriptiveBrixModel_PixelBased(vrex::modelFit::ModelFitInfo::Pointer& fitInfo,
                                                              vrex::ParameterFitImageGeneratorBase::Pointer& generator)
{
  auto fitGenerator = vrex::PixelBasedParameterFitImageGenerator::New();
  auto parameterizer = vrex::DescriptivePharmacokineticBrixModelParameterizer::New();
  parameterizer->SetTau(m_Controls.injectiontime->value());
  // The parameterizer takes a single 3D image, so time step 0 is cut out of the series; Update has
  // to run before the output is read for the cast.
  auto selector = vrex::ImageTimeSelector::New();
  selector->SetInput(m_TimeSeriesImage);
  selector->SetTimeNr(0);
  selector->Update();
  vrex::DescriptivePharmacokineticBrixModelParameterizer::BaseImageType::Pointer baseImage;
  vrex::CastToItkImage(selector->GetOutput(), baseImage);
  parameterizer->SetBaseImage(baseImage);
  ConfigureInitialParametersOfParameterizer(parameterizer);
  const auto functor = CreateDefaultFitFunctor(parameterizer);
  const std::string roiUID =
    fitview::SetUpPixelBasedGenerator(fitGenerator, parameterizer, m_MaskImage, m_TimeSeriesImage, functor);
  generator = fitGenerator.GetPointer();
  fitInfo = vrex::modelFit::CreateFitInfoFromModelParameterizer(
    parameterizer, m_TimeSeriesNode->GetData(), vrex::ModelFitConstants::FIT_TYPE_VALUE_PIXELBASED(), GetFitName(),
    roiUID);
}

// Fits one curve, the mean over the mask, rather than each voxel. Without a mask both results stay
// null, which the caller turns into an error message.
void MRPerfusionView::GenerateDescriptiveBrixModel_ROIBased(vrex::modelFit::ModelFitInfo::Pointer& fitInfo,
                                                            vrex::ParameterFitImageGeneratorBase::Pointer& generator)
{
  if (m_MaskImage.IsNull())
    return;
  auto fitGenerator = vrex::ROIBasedParameterFitImageGenerator::New();
  auto parameterizer = vrex::DescriptivePharmacokineticBrixModelValueBasedParameterizer::New();
  const auto signal = fitview::RegionMean(m_TimeSeriesImage, m_MaskImage);
  parameterizer->SetTau(m_Controls.injectiontime->value());
  // The first entry of the mean curve is the counterpart of the base image in the pixel variant: a
  // curve of 100, 140, 180 gives 100.
  parameterizer->SetBaseValue(signal[0]);
  ConfigureInitialParametersOfParameterizer(parameterizer);
  const auto functor = CreateDefaultFitFunctor(parameterizer);
  fitview::SetUpRoiBasedGenerator(fitGenerator, parameterizer, m_MaskImage, functor, signal, m_TimeSeriesImage);
  generator = fitGenerator.GetPointer();
  fitInfo = vrex::modelFit::CreateFitInfoFromModelParameterizer(parameterizer, m_TimeSeriesNode->GetData(),
                                                                vrex::ModelFitConstants::FIT_TYPE_VALUE_ROIBASED(),
                                                                GetFitName(), m_MaskImage->GetUID());
  fitInfo->inputData.SetTableValue("ROI", fitview::ToList(signal));
}

// Makes the parameterizer for any of the AIF models, with P deciding which. The AIF is also
// returned through the parameter, because the callers store it in the fit info.
template <class P>
typename P::Pointer MRPerfusionView::MakeAIFParameterizer(itk::Array<double>& aif)
{
  auto parameterizer = P::New();
  // Has to precede GetAIF, which reads the time grid of m_FitInputImage and, with a conversion but
  // no dedicated AIF image, takes the AIF from that image. In the other order it would meet a null
  // image or the one of an earlier fit.
  PrepareConcentrationImage();
  itk::Array<double> aifTimeGrid;
  GetAIF(aif, aifTimeGrid);
  parameterizer->SetAIF(aif);
  parameterizer->SetAIFTimeGrid(aifTimeGrid);
  ConfigureInitialParametersOfParameterizer(parameterizer);
  return parameterizer;
}

// The generator and the fit info both use m_FitInputImage, which is the series or its
// concentration image. MakeAIFParameterizer fills it, so it must not be read before that call.
template <class P>
void MRPerfusionView::GenerateAIFModel_PixelBased(vrex::modelFit::ModelFitInfo::Pointer& fitInfo,
                                                  vrex::ParameterFitImageGeneratorBase::Pointer& generator)
{
  auto fitGenerator = vrex::PixelBasedParameterFitImageGenerator::New();
  itk::Array<double> aif;
  const auto parameterizer = MakeAIFParameterizer<P>(aif);
  const auto functor = CreateDefaultFitFunctor(parameterizer);
  const std::string roiUID =
    fitview::SetUpPixelBasedGenerator(fitGenerator, parameterizer, m_MaskImage, m_FitInputImage, functor);
  generator = fitGenerator.GetPointer();
  fitInfo = vrex::modelFit::CreateFitInfoFromModelParameterizer(
    parameterizer, m_FitInputImage, vrex::ModelFitConstants::FIT_TYPE_VALUE_PIXELBASED(), GetFitName(), roiUID);
  fitInfo->inputData.SetTableValue("AIF", fitview::ToList(aif));
}

// The mask is tested first, so that without one no conversion is carried out for nothing.
template <class P>
void MRPerfusionView::GenerateAIFModel_ROIBased(vrex::modelFit::ModelFitInfo::Pointer& fitInfo,
                                                vrex::ParameterFitImageGeneratorBase::Pointer& generator)
{
  if (m_MaskImage.IsNull())
    return;
  auto fitGenerator = vrex::ROIBasedParameterFitImageGenerator::New();
  itk::Array<double> aif;
  const auto parameterizer = MakeAIFParameterizer<P>(aif);
  // With a conversion selected this is the mean of the concentrations, not a converted mean
  // signal; it therefore stands after MakeAIFParameterizer.
  const auto signal = fitview::RegionMean(m_FitInputImage, m_MaskImage);
  const auto functor = CreateDefaultFitFunctor(parameterizer);
  fitview::SetUpRoiBasedGenerator(fitGenerator, parameterizer, m_MaskImage, functor, signal, m_FitInputImage);
  generator = fitGenerator.GetPointer();
  fitInfo = vrex::modelFit::CreateFitInfoFromModelParameterizer(
    parameterizer, m_FitInputImage, vrex::ModelFitConstants::FIT_TYPE_VALUE_ROIBASED(), GetFitName(),
    m_MaskImage->GetUID());
  fitInfo->inputData.SetTableValue("ROI", fitview::ToList(signal));
  fitInfo->inputData.SetTableValue("AIF", fitview::ToList(aif));
}

void MRPerfusionView::ConfigureInitialParametersOfParameterizer(vrex::ModelParameterizerBase* parameterizer) const
{
  if (m_Controls.radioButton_StartParameters->isChecked())
    parameterizer->SetInitialParameterizationDelegate(
      m_Controls.initialValuesManager->getInitialParametrizationDelegate());
}

// A null constraint pointer stands for an unconstrained fit; m_Constraints stays loaded while the
// box is unticked.
vrex::ModelFitFunctorBase::Pointer MRPerfusionView::CreateDefaultFitFunctor(
  const vrex::ModelParameterizerBase* parameterizer) const
{
  return fitview::CreateDefaultFitFunctor(
    parameterizer, m_Controls.checkBox_Constraints->isChecked() ? m_Constraints.GetPointer() : nullptr,
    m_Controls.checkDebug->isChecked());
}

// Fills the AIF and its times from the file samples or from a mask over a dynamic image. File
// samples are copied as read: neither the concentration conversion nor the hematocrit of the form
// is applied to them here. The mask branch ends with a check that can throw, which stops the fit
// before a job exists.
void MRPerfusionView::GetAIF(itk::Array<double>& aif, itk::Array<double>& aifTimeGrid)
{
  if (m_Controls.radioAIFFile->isChecked())
  {
    aif.SetSize(static_cast<unsigned int>(m_FileAIFValues.size()));
    aifTimeGrid.SetSize(static_cast<unsigned int>(m_FileAIFTimes.size()));
    std::copy(m_FileAIFValues.begin(), m_FileAIFValues.end(), aif.begin());
    std::copy(m_FileAIFTimes.begin(), m_FileAIFTimes.end(), aifTimeGrid.begin());
    return;
  }
  if (!m_Controls.radioAIFImage->isChecked())
    vrexThrow() << "Cannot generate AIF. View is in a invalid state. No AIF mode selected.";

  aif.SetSize(0);
  aifTimeGrid.SetSize(0);
  auto aifGenerator = vrex::AterialInputFunctionGenerator::New();
  aifGenerator->SetHCL(m_Controls.HCLSpinBox->value());

  m_AIFMaskNode = m_Controls.AIFMaskNodeSelector->GetSelectedNode();
  m_AIFMaskImage =
    m_AIFMaskNode.IsNotNull() ? dynamic_cast<vrex::Image*>(m_AIFMaskNode->GetData()) : nullptr;
  // From a mask with, say, 3 time steps, step 0 is cut out and replaces the image member, while
  // m_AIFMaskNode still names the original for messages.
  if (m_AIFMaskImage.IsNotNull() && m_AIFMaskImage->GetTimeGeometry()->CountTimeSteps() > 1)
  {
    Log(vrex::LogLevel::Info, "GetAIF",
        "Selected AIF mask has multiple timesteps. Only use first timestep to mask model fit. AIF Mask name: " +
          m_AIFMaskNode->GetName());
    auto selector = vrex::ImageTimeSelector::New();
    selector->SetInput(m_AIFMaskImage);
    selector->SetTimeNr(0);
    selector->Update();
    m_AIFMaskImage = selector->GetOutput();
  }
  if (m_AIFMaskImage.IsNotNull())
    aifGenerator->SetMask(m_AIFMaskImage);

  // This choice must agree with UpdateAIFMaskProblem, which checked the mask against the same
  // source. PrepareAIFConcentrationImage reads the members set here.
  if (m_Controls.checkDedicatedAIFImage->isChecked())
  {
    m_AIFImageNode = m_Controls.AIFImageNodeSelector->GetSelectedNode();
    m_AIFImage = m_AIFImageNode.IsNotNull() ? dynamic_cast<vrex::Image*>(m_AIFImageNode->GetData()) : nullptr;
  }
  else
  {
    m_AIFImageNode = m_TimeSeriesNode;
    m_AIFImage = m_TimeSeriesImage;
  }
  PrepareAIFConcentrationImage();
  aifGenerator->SetDynamicImage(m_AIFInputImage);
  aif = aifGenerator->GetAterialInputFunction();
  aifTimeGrid = aifGenerator->GetAterialInputFunctionTimeGrid();

  // An AIF that is zero where the fitted series is would leave every voxel at its start values: refused
  // before the fit starts, measured against the image it comes from.
  double reference = 0.0;
  // The largest magnitude over all time steps is the scale for the check: a minimum of -3 and a
  // maximum of 12 give 12. Both ends are read because values may be negative.
  for (unsigned int t = 0; t < m_AIFInputImage->GetTimeSteps(); ++t)
    reference = std::max({ reference, std::abs(m_AIFInputImage->GetScalarValueMin(static_cast<int>(t))),
                           std::abs(m_AIFInputImage->GetScalarValueMax(static_cast<int>(t))) });
  const auto fitGrid = vrex::ExtractTimeGrid(m_FitInputImage);
  const std::string source = "The AIF of the mask \"" +
                             (m_AIFMaskNode.IsNotNull() ? m_AIFMaskNode->GetName() : std::string()) + "\" in \"" +
                             (m_AIFImageNode.IsNotNull() ? m_AIFImageNode->GetName() : std::string()) + "\"";
  const std::string problem = vrex::perfusion::CheckAIFSignal(
    std::vector<double>(aifTimeGrid.begin(), aifTimeGrid.end()), std::vector<double>(aif.begin(), aif.end()),
    std::vector<double>(fitGrid.begin(), fitGrid.end()), reference, source, m_TimeSeriesNode->GetName());
  if (!problem.empty())
    vrexThrow() << problem;
}

// Chooses the image to be fitted. Without conversion this is the series with its own node, and the
// flag stays false so that DoFit does not pass the input on as an additional node.
void MRPerfusionView::PrepareConcentrationImage()
{
  m_FitInputConverted = false;
  vrex::Image::Pointer image = m_TimeSeriesImage;
  vrex::DataNode::Pointer node = m_TimeSeriesNode;
  if (!m_Controls.radioButtonNoConversion->isChecked())
  {
    image = ConvertConcentrationImage(false);
    node = GenerateConcentrationNode(image, "Concentration");
    m_FitInputConverted = true;
  }
  m_FitInputImage = image;
  m_FitInputNode = node;
}

// Without conversion the AIF comes from the dedicated image or the series as it is. With
// conversion a dedicated image is converted on its own, while the series is not converted a second
// time but shared through m_FitInputImage.
void MRPerfusionView::PrepareAIFConcentrationImage()
{
  m_AIFInputConverted = false;
  vrex::Image::Pointer image = m_TimeSeriesImage;
  vrex::DataNode::Pointer node = m_TimeSeriesNode;
  if (m_Controls.checkDedicatedAIFImage->isChecked())
  {
    image = m_AIFImage;
    node = m_AIFImageNode;
  }
  if (!m_Controls.radioButtonNoConversion->isChecked())
  {
    if (m_Controls.checkDedicatedAIFImage->isChecked())
    {
      image = ConvertConcentrationImage(true);
      node = GenerateConcentrationNode(image, "AIF Concentration");
      m_AIFInputConverted = true;
    }
    else
    {
      if (m_FitInputImage.IsNull())
        vrexThrow() << "Cannot get AIF concentration image. Invalid view state. Input image is not defined yet, but "
                       "should be.";
      // The flag stays false here: this node is handed over as the fit input already and would
      // otherwise be added twice.
      image = m_FitInputImage;
      node = m_FitInputNode;
    }
  }
  m_AIFInputImage = image;
  m_AIFInputNode = node;
}

// AIFMode changes the image alone; factor, angles, relaxivity, PDW image and baseline steps are
// the same for tissue and AIF. A baseline of steps 0 to 4 thus refers to both images by index,
// whatever their time grids.
vrex::Image::Pointer MRPerfusionView::ConvertConcentrationImage(bool AIFMode)
{
  const vrex::Image* image =
    AIFMode && m_Controls.checkDedicatedAIFImage->isChecked() ? m_AIFImage.GetPointer() : m_TimeSeriesImage.GetPointer();
  vrex::ConcentrationConversionSettings settings;
  settings.absoluteSignalEnhancement = m_Controls.radioButton_absoluteEnhancement->isChecked();
  settings.relativeSignalEnhancement = m_Controls.radioButton_relativeEnchancement->isChecked();
  settings.variableFlipAngle = m_Controls.radioButtonUsingT1viaVFA->isChecked();
  settings.factor = m_Controls.factorSpinBox->value();
  settings.repetitionTime = m_Controls.TRSpinBox->value();
  settings.relaxivity = m_Controls.RelaxivitySpinBox->value();
  settings.flipAngleDegrees = m_Controls.FlipangleSpinBox->value();
  settings.flipAnglePDWDegrees = m_Controls.FlipanglePDWSpinBox->value();
  const auto pdwNode = m_Controls.PDWImageNodeSelector->GetSelectedNode();
  settings.pdwImage = pdwNode.IsNotNull() ? dynamic_cast<const vrex::Image*>(pdwNode->GetData()) : nullptr;
  settings.baselineStartTimeStep = m_Controls.spinBox_baselineStartTimeStep->value();
  settings.baselineEndTimeStep = m_Controls.spinBox_baselineEndTimeStep->value();
  return vrex::ConvertToConcentration(image, settings);
}

// Wraps the image in a node without adding it to the data storage; DoFit passes the node to the
// job as an additional one. The null check keeps a node without data from being made.
vrex::DataNode::Pointer MRPerfusionView::GenerateConcentrationNode(vrex::Image* image, const std::string& nodeName) const
{
  if (image == nullptr)
    vrexThrow() << "Cannot generate concentration node. Passed image is null. parameter name: " << nodeName;
  auto node = vrex::DataNode::New();
  node->SetData(image);
  node->SetName(nodeName);
  node->SetVisibility(true, nullptr, "visible");
  return node;
}

void MRPerfusionView::DoFit(const vrex::modelFit::ModelFitInfo* fitInfo, vrex::ParameterFitImageGeneratorBase* generator)
{
  vrex::modelFit::ModelFitResultNodeVectorType additionalNodes;
  if (m_FitInputConverted)
    additionalNodes.push_back(m_FitInputNode);
  if (m_AIFInputConverted)
    additionalNodes.push_back(m_AIFInputNode);
  // The job's signals reach the view through a relay that outlives it, so that closing the view does not
  // lose the fit.
  auto* relay = new vrex::fitview::FitJobRelay(this, GetDataStorage(), fitInfo->fitName, "DCE MR perfusion view");
  try
  {
    fitview::StartFitJob(relay, m_Controls.infoBox, generator, fitInfo, m_TimeSeriesNode, additionalNodes);
  }
  catch (...)
  {
    // The relay still belongs to this method when the start throws, so it is deleted here; the
    // exception goes on to OnModellingButtonClicked, which unlocks the form.
    delete relay;
    throw;
  }
  // Remembered only after a successful start, so the destructor does not address the relay deleted
  // above.
  m_FitRelay = relay;
}

// Ends a started fit for the view. The closing message reads m_FitEnd, so the reset for the next
// fit follows it, and m_IsFitting is cleared before the refresh that evaluates it.
void MRPerfusionView::OnJobFinished()
{
  m_FitRelay = nullptr;
  fitview::AppendFitFinished(m_Controls.infoBox, Log, "Fitting finished.", m_FitEnd);
  m_FitEnd = {};
  m_IsFitting = false;
  UpdateGUIControls();
}

// Records the failure for the closing message but does not unlock the form; that is left to
// OnJobFinished, which must therefore follow an error too.
void MRPerfusionView::OnJobError(QString err)
{
  fitview::ReportError(m_Controls.infoBox, Log, "OnJobError", err);
  m_FitEnd.failed = true;
}

// m_FitEnd goes along with the results and is read by OnJobFinished, so this has to arrive before
// the finish signal.
void MRPerfusionView::OnJobResultsAreAvailable(vrex::modelFit::ModelFitResultNodeVectorType results,
                                               const ParameterFitBackgroundJob* pJob)
{
  fitview::TakeJobResults(GetDataStorage(), results, pJob, m_Controls.infoBox, Log, m_FitEnd);
}

void MRPerfusionView::OnJobProgress(double progress)
{
  fitview::AppendProgress(m_Controls.infoBox, progress);
}

void MRPerfusionView::OnJobStatusChanged(QString info)
{
  m_Controls.infoBox->append(info);
}
