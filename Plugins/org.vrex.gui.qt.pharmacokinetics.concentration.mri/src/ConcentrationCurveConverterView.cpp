/*
 * Offers the conversion form, keeps its button in step with what is entered and turns a click into
 * a stored concentration node. The constructor builds the node predicates, which
 * CreateQtPartControl hands to the selectors before it connects the signals. Mode and image
 * changes pass through OnNodeSelectionChanged, which refills the m_selected members; mode and
 * other setting changes pass through OnSettingChanged, which sets what is visible. Both end in
 * UpdateConvertButton, which asks ConvertProblem. A click reads the m_selected members and the
 * controls, calls the conversion functions and adds the result below m_selectedNode.
 */
#include "ConcentrationCurveConverterView.h"

#include "vrexConcentrationConversion.h"

#include <QvrexResultViewForm.h>

#include <vrexModelFitResultRelationRule.h>

#include <vrexPseudoLogStream.h>

#include <vrexGenericProperty.h>
#include <vrexNodePredicateAnd.h>
#include <vrexNodePredicateDataType.h>
#include <vrexNodePredicateDimension.h>
#include <vrexNodePredicateFunction.h>
#include <vrexNodePredicateNot.h>
#include <vrexNodePredicateOr.h>
#include <vrexNodePredicateProperty.h>

#include <itkMacro.h>

#include <QMessageBox>

#include <exception>

// The view's test opens it by this same string, written out there again, so the two have to change
// together.
const std::string ConcentrationCurveConverterView::VIEW_ID = "org.vrex.views.pharmacokinetics.concentration.mri";

namespace
{
// Null for a null node, for a node without data and for data that is no image, so callers need to
// test just the result.
vrex::Image* ImageOf(const vrex::DataNode* node)
{
  return node != nullptr ? dynamic_cast<vrex::Image*>(node->GetData()) : nullptr;
}

// The highest time frame of the image (0 for a 3D image).
int LastTimeStep(const vrex::Image* image)
{
  // The count is tested before 1 is subtracted, so an image without frames gives 0 and not a
  // wrapped number. Ten frames give 9.
  const auto steps = image->GetTimeSteps();
  return steps > 0 ? static_cast<int>(steps) - 1 : 0;
}
} // namespace

ConcentrationCurveConverterView::ConcentrationCurveConverterView()
{
  auto isImage = vrex::NodePredicateDataType::New("Image");
  // Masks come in two kinds: images whose "binary" property is true, and label sets, told by their
  // data type. Neither holds a signal to convert.
  auto isBinary = vrex::NodePredicateAnd::New(
    isImage, vrex::NodePredicateProperty::New("binary", vrex::BoolProperty::New(true)));
  auto isLabelSet = vrex::NodePredicateDataType::New("LabelSetImage");
  auto isMask = vrex::NodePredicateOr::New(isBinary, isLabelSet);
  m_IsNoMaskImagePredicate = vrex::NodePredicateAnd::New(isImage, vrex::NodePredicateNot::New(isMask));

  // More than one time step makes a node dynamic. Node, data and geometry are each tested for
  // null, and a null answers false.
  auto isDynamic = vrex::NodePredicateFunction::New([](const vrex::DataNode* node) {
    const vrex::BaseData* data = node != nullptr ? node->GetData() : nullptr;
    return data != nullptr && data->GetTimeGeometry() != nullptr && data->GetTimeGeometry()->CountTimeSteps() > 1;
  });
  m_isValidTimeSeriesImagePredicate = vrex::NodePredicateAnd::New(isDynamic, isImage, m_IsNoMaskImagePredicate);

  // The parameter maps of a model fit are 3D images too and would pass the dimension test below;
  // this detector recognises them by their relation to the fit so that they can be left out.
  auto isFitResult = vrex::ModelFitResultRelationRule::New()->GetConnectedSourcesDetector();
  m_isValidPDWImagePredicate =
    vrex::NodePredicateAnd::New(vrex::NodePredicateAnd::New(isImage, vrex::NodePredicateDimension::New(3)),
                                m_IsNoMaskImagePredicate, vrex::NodePredicateNot::New(isFitResult));
}

ConcentrationCurveConverterView::~ConcentrationCurveConverterView() = default;

void ConcentrationCurveConverterView::SetFocus()
{
  m_Controls.btnConvertToConcentration->setFocus();
}

void ConcentrationCurveConverterView::CreateQtPartControl(QWidget* parent)
{
  // Kept as the parent of the message box a failed conversion shows.
  m_Parent = parent;
  m_Controls.setupUi(QvrexCreateResultViewFormWidget(parent));

  connect(m_Controls.btnConvertToConcentration, &QPushButton::clicked, this,
          &ConcentrationCurveConverterView::OnConvertToConcentrationButtonClicked);

  const vrex::DataStorage::Pointer storage = GetDataStorage();
  struct Selector
  {
    QvrexSingleNodeSelectionWidget* widget;
    const vrex::NodePredicateBase* predicate;
    const char* hint;
  };
  // One row per selector. The 3D image, the baseline and the PDW image share a predicate, as do
  // the T1 and T2 series.
  const Selector selectors[] = {
    { m_Controls.timeSeriesNodeSelector, m_isValidTimeSeriesImagePredicate, "Please select time series." },
    { m_Controls.t2TimeSeriesNodeSelector, m_isValidTimeSeriesImagePredicate, "Please select time series." },
    { m_Controls.image3DNodeSelector, m_isValidPDWImagePredicate, "Please select 3D image." },
    { m_Controls.baselineImageNodeSelector, m_isValidPDWImagePredicate, "Please select baseline image." },
    { m_Controls.PDWImageNodeSelector, m_isValidPDWImagePredicate, "Please select PDW Image." },
  };
  for (const Selector& selector : selectors)
  {
    selector.widget->SetDataStorage(storage);
    selector.widget->SetNodePredicate(selector.predicate);
    // Just the PDW selector may stay empty, since a single method, variable flip angle, needs it.
    selector.widget->SetSelectionIsOptional(selector.widget == m_Controls.PDWImageNodeSelector);
    selector.widget->SetInvalidInfo(selector.hint);
    selector.widget->SetEmptyInfo(selector.hint);
  }
  m_Controls.PDWImageNodeSelector->setEnabled(false);

  // Nothing below calls OnSettingChanged directly, so this hidden state lasts until the first
  // button is toggled.
  for (QWidget* hidden : std::initializer_list<QWidget*>{ m_Controls.groupBox_T1, m_Controls.groupBox_T2,
         m_Controls.groupBox3D, m_Controls.groupBox4D, m_Controls.groupConcentration,
         m_Controls.groupBox_baselineRangeSelection, m_Controls.groupBox_BaselineRangeSelectionT2,
         m_Controls.groupBoxEnhancement, m_Controls.groupBox_T1MapviaVFA })
    hidden->hide();

  // Set before the valueChanged connections further down, so no slot runs for these starting
  // values.
  for (QSpinBox* baseline : { m_Controls.spinBox_baselineStartTimeStep, m_Controls.spinBox_baselineEndTimeStep,
                              m_Controls.spinBox_baselineStartTimeStepT2, m_Controls.spinBox_baselineEndTimeStepT2 })
  {
    baseline->setValue(0);
    baseline->setMinimum(0);
  }

  // A switch toggles two buttons, the one left and the one entered, so OnModeChanged runs for
  // both. It rebuilds its result from the buttons' present state, which makes the repetition
  // harmless.
  for (QRadioButton* mode :
       { m_Controls.radioButton_T1, m_Controls.radioButton_T2, m_Controls.radioButton3D, m_Controls.radioButton4D })
    connect(mode, &QRadioButton::toggled, this, &ConcentrationCurveConverterView::OnModeChanged);
  // These four selectors feed the m_selected members, so a change has to fetch the images again.
  for (QvrexSingleNodeSelectionWidget* selector : { m_Controls.timeSeriesNodeSelector, m_Controls.image3DNodeSelector,
                                                    m_Controls.baselineImageNodeSelector,
                                                    m_Controls.t2TimeSeriesNodeSelector })
    connect(selector, &QvrexAbstractNodeSelectionWidget::CurrentSelectionChanged, this,
            &ConcentrationCurveConverterView::OnNodeSelectionChanged);
  // The PDW node is not kept in a member: ConvertProblem and T1Settings ask the selector for it,
  // so refreshing the form is enough.
  connect(m_Controls.PDWImageNodeSelector, &QvrexAbstractNodeSelectionWidget::CurrentSelectionChanged, this,
          &ConcentrationCurveConverterView::OnSettingChanged);

  // On a change from absolute to relative the old button hides the boxes and the new one shows
  // them again. OnSettingChanged must come after setVisible, because for a 3D image it hides the
  // baseline range once more.
  for (QRadioButton* enhancement :
       { m_Controls.radioButton_absoluteEnhancement, m_Controls.radioButton_relativeEnchancement })
    connect(enhancement, &QRadioButton::toggled, this, [this](bool checked) {
      m_Controls.groupBoxEnhancement->setVisible(checked);
      m_Controls.groupBox_baselineRangeSelection->setVisible(checked);
      OnSettingChanged();
    });
  // The PDW selector is usable just while this method is chosen. ConvertProblem looks at its
  // selected node, not at its enabled state, so enabling it last does no harm.
  connect(m_Controls.radioButtonUsingT1viaVFA, &QRadioButton::toggled, this, [this](bool checked) {
    m_Controls.groupBox_T1MapviaVFA->setVisible(checked);
    m_Controls.groupBox_baselineRangeSelection->setVisible(checked);
    OnSettingChanged();
    m_Controls.PDWImageNodeSelector->setEnabled(checked);
  });

  // FlipanglePDWSpinBox is not in this list: no rule of ConvertProblem reads it, and T1Settings
  // takes its value at the click.
  for (QDoubleSpinBox* value : { m_Controls.factorSpinBox, m_Controls.FlipangleSpinBox, m_Controls.RelaxivitySpinBox,
                                 m_Controls.TRSpinBox, m_Controls.T2EchoTimeSpinBox, m_Controls.T2FactorSpinBox })
    connect(value, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &ConcentrationCurveConverterView::OnSettingChanged);
  for (QSpinBox* frame : { m_Controls.spinBox_baselineStartTimeStep, m_Controls.spinBox_baselineEndTimeStep,
                           m_Controls.spinBox_baselineStartTimeStepT2, m_Controls.spinBox_baselineEndTimeStepT2 })
    connect(frame, qOverload<int>(&QSpinBox::valueChanged), this, &ConcentrationCurveConverterView::OnSettingChanged);
  // No button is checked yet, so this gives the disabled button its first tooltip, the request to
  // choose T1 or T2.
  UpdateConvertButton();
}

// The images are fetched first, so the button state that OnSettingChanged computes last rests on
// the new mode's selection. The empty list will do because the slot ignores its argument.
void ConcentrationCurveConverterView::OnModeChanged()
{
  OnNodeSelectionChanged({});
  OnSettingChanged();
}

void ConcentrationCurveConverterView::OnSettingChanged()
{
  const bool t1 = m_Controls.radioButton_T1->isChecked();
  const bool t2 = m_Controls.radioButton_T2->isChecked();
  m_Controls.groupBox_T1->setVisible(t1);
  m_Controls.groupBox_T2->setVisible(t2);
  m_Controls.groupBox_BaselineRangeSelectionT2->setVisible(t2);

  if (t1)
  {
    const bool is3D = m_Controls.radioButton3D->isChecked();
    const bool is4D = m_Controls.radioButton4D->isChecked();
    m_Controls.groupBox3D->setVisible(is3D);
    m_Controls.groupBox4D->setVisible(is4D);
    if (is4D)
    {
      m_Controls.groupConcentration->show();
      // For a series the baseline is a range of its own frames, asked for once a method is chosen.
      if (m_Controls.radioButton_absoluteEnhancement->isChecked() ||
          m_Controls.radioButton_relativeEnchancement->isChecked() || m_Controls.radioButtonUsingT1viaVFA->isChecked())
        m_Controls.groupBox_baselineRangeSelection->show();
    }
    else if (is3D)
    {
      // In 3D the baseline is a separate image, so there is no frame range to enter.
      m_Controls.groupConcentration->show();
      m_Controls.groupBox_baselineRangeSelection->hide();
    }
  }
  else if (t2)
    m_Controls.groupConcentration->hide();
  UpdateConvertButton();
}

// Answers the first obstacle found, going from modality to dimension, image, method and numbers,
// so the tip names the next thing to do. The T2 branch returns before any T1 control is looked at.
QString ConcentrationCurveConverterView::ConvertProblem() const
{
  const bool t1 = m_Controls.radioButton_T1->isChecked();
  const bool t2 = m_Controls.radioButton_T2->isChecked();
  if (!t1 && !t2)
    return "Convert stays disabled: choose T1 or T2 weighted MRI.";
  if (t2)
  {
    if (m_selectedImage.IsNull())
      return "Convert stays disabled: select a time series.";
    if (!(m_Controls.T2EchoTimeSpinBox->value() > 0.0 && m_Controls.T2FactorSpinBox->value() > 0.0))
      return "Convert stays disabled: the conversion factor and the echo time must be above 0.";
    // Equal ends pass: 4 to 4 is a baseline of one frame, while 5 to 4 is refused.
    if (m_Controls.spinBox_baselineStartTimeStepT2->value() > m_Controls.spinBox_baselineEndTimeStepT2->value())
      return "Convert stays disabled: the baseline's first time step lies after its last.";
    return {};
  }
  const bool is3D = m_Controls.radioButton3D->isChecked();
  if (!is3D && !m_Controls.radioButton4D->isChecked())
    return "Convert stays disabled: choose a 3D or a 4D image.";
  // In 3D OnNodeSelectionChanged sets m_selectedImage when both selectors hold a node, so this one
  // test also catches a missing baseline.
  if (m_selectedImage.IsNull())
    return is3D ? "Convert stays disabled: select a 3D image and a baseline image."
                : "Convert stays disabled: select a time series.";
  const bool enhancement = m_Controls.radioButton_absoluteEnhancement->isChecked() ||
                           m_Controls.radioButton_relativeEnchancement->isChecked();
  const bool flipAngles = m_Controls.radioButtonUsingT1viaVFA->isChecked();
  if (!enhancement && !flipAngles)
    return "Convert stays disabled: choose absolute or relative signal enhancement, or variable flip angle.";
  // A 3D image converts against its baseline image by enhancement only.
  if (is3D && flipAngles)
    return "Convert stays disabled: a 3D image converts by absolute or relative signal enhancement, not by "
           "variable flip angle.";
  if (enhancement && !(m_Controls.factorSpinBox->value() > 0.0))
    return "Convert stays disabled: the conversion factor must be above 0.";
  if (flipAngles && !(m_Controls.FlipangleSpinBox->value() > 0.0 && m_Controls.TRSpinBox->value() > 0.0 &&
                      m_Controls.RelaxivitySpinBox->value() > 0.0))
    return "Convert stays disabled: the flip angle, TR and relaxivity must be above 0.";
  if (flipAngles && m_Controls.PDWImageNodeSelector->GetSelectedNode().IsNull())
    return "Convert stays disabled: choose the PDW image.";
  // Cannot stop a 3D conversion: both boxes then have minimum and maximum 0, so start equals end.
  if (m_Controls.spinBox_baselineStartTimeStep->value() > m_Controls.spinBox_baselineEndTimeStep->value())
    return "Convert stays disabled: the baseline's first time step lies after its last.";
  return {};
}

void ConcentrationCurveConverterView::UpdateConvertButton()
{
  // As the fitting views' Start: enabled, or disabled with the reason as its tip.
  const QString problem = ConvertProblem();
  m_Controls.btnConvertToConcentration->setEnabled(problem.isEmpty());
  m_Controls.btnConvertToConcentration->setToolTip(problem);
}

// Everything is cleared first and refilled from the selectors of the checked mode, so an image
// taken under another mode cannot be converted by mistake.
void ConcentrationCurveConverterView::OnNodeSelectionChanged(QList<vrex::DataNode::Pointer> /*nodes*/)
{
  m_selectedNode = nullptr;
  m_selectedImage = nullptr;
  m_selectedBaselineNode = nullptr;
  m_selectedBaselineImage = nullptr;

  const bool t1 = m_Controls.radioButton_T1->isChecked();
  if (t1 && m_Controls.radioButton4D->isChecked())
  {
    m_selectedNode = m_Controls.timeSeriesNodeSelector->GetSelectedNode();
    m_selectedImage = ImageOf(m_selectedNode);
  }
  else if (t1 && m_Controls.radioButton3D->isChecked())
  {
    vrex::DataNode::Pointer image = m_Controls.image3DNodeSelector->GetSelectedNode();
    vrex::DataNode::Pointer baseline = m_Controls.baselineImageNodeSelector->GetSelectedNode();
    // With one of the two missing all four members stay null, which keeps Convert disabled.
    if (image.IsNotNull() && baseline.IsNotNull())
    {
      m_selectedNode = image;
      m_selectedImage = ImageOf(image);
      m_selectedBaselineNode = baseline;
      m_selectedBaselineImage = ImageOf(baseline);
    }
  }
  if (t1 && m_selectedImage.IsNotNull())
  {
    // Lowering the maximum also clamps the value: after a switch from a ten-frame series to a 3D
    // image a start of 4 becomes 0. Going back restores the maximum 9, not the 4.
    m_Controls.spinBox_baselineStartTimeStep->setMaximum(LastTimeStep(m_selectedImage));
    m_Controls.spinBox_baselineEndTimeStep->setMaximum(LastTimeStep(m_selectedImage));
  }

  if (m_Controls.radioButton_T2->isChecked())
  {
    // T2 has its own selector and its own pair of range boxes, so the T1 entries survive a visit
    // here.
    m_selectedNode = m_Controls.t2TimeSeriesNodeSelector->GetSelectedNode();
    m_selectedImage = ImageOf(m_selectedNode);
    if (m_selectedImage.IsNotNull())
    {
      m_Controls.spinBox_baselineStartTimeStepT2->setMaximum(LastTimeStep(m_selectedImage));
      m_Controls.spinBox_baselineEndTimeStepT2->setMaximum(LastTimeStep(m_selectedImage));
    }
  }
  UpdateConvertButton();
}

// Copies the numbers of all T1 methods, used or not; the three method flags tell the library which
// ones count. The PDW image is null when none is selected.
vrex::ConcentrationConversionSettings ConcentrationCurveConverterView::T1Settings() const
{
  vrex::ConcentrationConversionSettings settings;
  settings.absoluteSignalEnhancement = m_Controls.radioButton_absoluteEnhancement->isChecked();
  settings.relativeSignalEnhancement = m_Controls.radioButton_relativeEnchancement->isChecked();
  settings.variableFlipAngle = m_Controls.radioButtonUsingT1viaVFA->isChecked();
  settings.factor = m_Controls.factorSpinBox->value();
  settings.repetitionTime = m_Controls.TRSpinBox->value();
  settings.relaxivity = m_Controls.RelaxivitySpinBox->value();
  settings.flipAngleDegrees = m_Controls.FlipangleSpinBox->value();
  settings.flipAnglePDWDegrees = m_Controls.FlipanglePDWSpinBox->value();
  settings.pdwImage = ImageOf(m_Controls.PDWImageNodeSelector->GetSelectedNode());
  settings.baselineStartTimeStep = m_Controls.spinBox_baselineStartTimeStep->value();
  settings.baselineEndTimeStep = m_Controls.spinBox_baselineEndTimeStep->value();
  return settings;
}

// The T1 method flags and the PDW image keep their defaults here.
vrex::ConcentrationConversionSettings ConcentrationCurveConverterView::T2Settings() const
{
  vrex::ConcentrationConversionSettings settings;
  settings.t2Weighted = true;
  settings.factor = m_Controls.T2FactorSpinBox->value();
  settings.echoTime = m_Controls.T2EchoTimeSpinBox->value();
  settings.baselineStartTimeStep = m_Controls.spinBox_baselineStartTimeStepT2->value();
  settings.baselineEndTimeStep = m_Controls.spinBox_baselineEndTimeStepT2->value();
  return settings;
}

vrex::Image::Pointer ConcentrationCurveConverterView::Convert4DConcentrationImage(vrex::Image::Pointer inputImage) const
{
  return vrex::ConvertToConcentration(inputImage, T1Settings());
}

vrex::Image::Pointer ConcentrationCurveConverterView::ConvertT2ConcentrationImgage(vrex::Image::Pointer inputImage) const
{
  return vrex::ConvertToConcentration(inputImage, T2Settings());
}

// Passes the two flags and the factor directly, not a settings object. With neither flag set the
// answer is null, which AddConcentrationImage then refuses.
vrex::Image::Pointer ConcentrationCurveConverterView::Convert3DConcentrationImage(
  vrex::Image::Pointer inputImage, vrex::Image::Pointer baselineImage) const
{
  return vrex::ConvertConcentration3D(inputImage, baselineImage,
                                      m_Controls.radioButton_absoluteEnhancement->isChecked(),
                                      m_Controls.radioButton_relativeEnchancement->isChecked(),
                                      m_Controls.factorSpinBox->value());
}

vrex::DataNode::Pointer ConcentrationCurveConverterView::AddConcentrationImage(vrex::Image* image,
                                                                               const std::string& nodeName) const
{
  return vrex::AddConcentrationNode(GetDataStorage(), image, nodeName, m_selectedNode);
}

void ConcentrationCurveConverterView::OnConvertToConcentrationButtonClicked()
{
  // The libraries refuse settings the controls do not check (a PDW flip
  // angle of 0, images on different grids, ...): such a click is reported
  // here and changes nothing.
  QString failure;
  try
  {
    // Stays null if no mode matches; AddConcentrationImage then throws, and the click ends in the
    // catch blocks like any other failure.
    vrex::Image::Pointer concentration;
    const bool t1 = m_Controls.radioButton_T1->isChecked();
    if (t1 && m_Controls.radioButton4D->isChecked())
      concentration = Convert4DConcentrationImage(m_selectedImage);
    else if (t1 && m_Controls.radioButton3D->isChecked())
      concentration = Convert3DConcentrationImage(m_selectedImage, m_selectedBaselineImage);
    else if (m_Controls.radioButton_T2->isChecked())
      concentration = ConvertT2ConcentrationImgage(m_selectedImage);

    // A node "Perf" yields "Perf_Concentration".
    const std::string name = (m_selectedNode.IsNotNull() ? m_selectedNode->GetName() : std::string()) +
                             "_Concentration";
    AddConcentrationImage(concentration, name);
    // Success leaves here, so the code after the catch blocks runs for failures alone.
    return;
  }
  catch (const itk::ExceptionObject& e)
  {
    // itk::ExceptionObject derives from std::exception, so its handler must stand first.
    // GetDescription gives the reason without the file and line that what() adds.
    failure = QString::fromStdString(e.GetDescription());
  }
  catch (const std::exception& e)
  {
    failure = QString::fromLocal8Bit(e.what());
  }
  catch (...)
  {
    failure = "Unknown error.";
  }
  // Logged before the box opens, because the modal warning holds this function until the user
  // closes it.
  VREX_ERROR << "Concentration conversion failed: " << failure.toStdString();
  QMessageBox::warning(m_Parent, "Concentration conversion failed",
                       "The image could not be converted to concentration.\n" + failure);
}
