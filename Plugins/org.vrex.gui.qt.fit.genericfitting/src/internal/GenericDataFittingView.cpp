/*
 * Lets the user fit a model curve to a time series, either for each pixel or once to the mean
 * curve of a mask region, and runs the fit as a job. The selection slots store the series, the
 * mask, the model factory and its constraints in members and then call UpdateGUIControls, which
 * sets the state of the form from them; StartProblem decides whether a fit may start. A click on
 * the start button picks the parameterizer that belongs to the factory, builds an image generator
 * with its fit description and hands both to DoFit. The job reports back through a relay to the
 * OnJob slots, and m_IsFitting keeps the inputs locked until OnJobFinished.
 */
#include "GenericDataFittingView.h"

#include <QvrexResultViewForm.h>
#include <vrexFitJobRelay.h>
#include <vrexFittingViewSupport.h>

#include <vrexPseudoLogStream.h>

#include <vrexExponentialDecayModelFactory.h>
#include <vrexExponentialDecayModelParameterizer.h>
#include <vrexExponentialSaturationModelFactory.h>
#include <vrexExponentialSaturationModelParameterizer.h>
#include <vrexGenericParamModelFactory.h>
#include <vrexGenericParamModelParameterizer.h>
#include <vrexLinearModelFactory.h>
#include <vrexLinearModelParameterizer.h>
#include <vrexModelFitConstants.h>
#include <vrexPixelBasedParameterFitImageGenerator.h>
#include <vrexROIBasedParameterFitImageGenerator.h>
#include <vrexThreeStepLinearModelFactory.h>
#include <vrexThreeStepLinearModelParameterizer.h>
#include <vrexTwoStepLinearModelFactory.h>
#include <vrexTwoStepLinearModelParameterizer.h>

#include <vrexMultiLabelPredicateHelper.h>

#include <vrexNodePredicateAnd.h>
#include <vrexNodePredicateDataType.h>
#include <vrexNodePredicateFunction.h>
#include <vrexNodePredicateNot.h>

#include <exception>

namespace fitview = vrex::fitview;

const std::string GenericDataFittingView::VIEW_ID = "org.vrex.views.fit.genericfitting";

namespace
{
  // Records of the shared fitting-view code, as this view's own.
  void Log(vrex::LogLevel level, const char* function, const std::string& text)
  {
    // Handed as a function to the shared helpers, so their records carry this file's name. The
    // line number is the same for all of them; the function argument tells them apart.
    vrex::PseudoLogStream(level, __FILE__, __LINE__, function) << text;
  }

  // Shared by StartProblem and CheckModelSettings, so the button's explanation and the message in
  // the info box stay the same.
  const QString InvalidStartValuesText =
    "Warning. Invalid start parameters. At least one parameter has an invalid image setting as source.";
} // namespace

// The combo box is filled from this list and OnModellSet maps an index back through it, so the
// order here is the order the user sees. A factory added here also needs a branch in
// OnModellingButtonClicked; without one, no generator is made and the click ends in the fitting
// error.
GenericDataFittingView::GenericDataFittingView()
{
  m_Factories.push_back(vrex::LinearModelFactory::New().GetPointer());
  m_Factories.push_back(vrex::GenericParamModelFactory::New().GetPointer());
  m_Factories.push_back(vrex::ExponentialDecayModelFactory::New().GetPointer());
  m_Factories.push_back(vrex::ExponentialSaturationModelFactory::New().GetPointer());
  m_Factories.push_back(vrex::TwoStepLinearModelFactory::New().GetPointer());
  m_Factories.push_back(vrex::ThreeStepLinearModelFactory::New().GetPointer());

  // The null checks come first because the predicate also meets nodes without data. One time step
  // is not enough for a curve, so at least two are asked for.
  auto isDynamic = vrex::NodePredicateFunction::New(
    [](const vrex::DataNode* node)
    {
      return node != nullptr && node->GetData() != nullptr &&
             node->GetData()->GetTimeGeometry()->CountTimeSteps() >= 2;
    });
  auto isImage = vrex::NodePredicateDataType::New("Image");
  // Segmentations are kept out of the series selector; the mask selector takes them through the
  // same predicate.
  auto isNoSegmentation = vrex::NodePredicateNot::New(vrex::GetMultiLabelSegmentationPredicate());
  m_TimeSeriesPredicate = vrex::NodePredicateAnd::New(isDynamic, isImage, isNoSegmentation).GetPointer();
}

GenericDataFittingView::~GenericDataFittingView()
{
  // A running fit is not lost with the view: its relay stores the results.
  if (auto* relay = qobject_cast<vrex::fitview::FitJobRelay*>(m_FitRelay.data()))
    relay->ViewClosed();
}

void GenericDataFittingView::SetFocus()
{
  m_Controls.btnModelling->setFocus(Qt::OtherFocusReason);
}

void GenericDataFittingView::CreateQtPartControl(QWidget* parent)
{
  // Creates the widgets behind m_Controls, so it has to run before any other method touches them.
  m_Controls.setupUi(QvrexCreateResultViewFormWidget(parent));
  m_Controls.btnModelling->setEnabled(false);
  // Filled before currentIndexChanged is connected below, so filling the box does not call
  // OnModellSet.
  InitModelComboBox();
  m_Controls.labelMaskInfo->hide();

  fitview::SetUpInputSelectors(m_Controls.timeSeriesNodeSelector, m_TimeSeriesPredicate, m_Controls.maskNodeSelector,
                               vrex::GetMultiLabelSegmentationPredicate(), GetDataStorage());

  // Connections made with SIGNAL and SLOT are looked up by name at run time. A renamed slot still
  // compiles, but the connection then fails with no more than a warning from Qt.
  connect(m_Controls.btnModelling, SIGNAL(clicked()), this, SLOT(OnModellingButtonClicked()));
  connect(m_Controls.comboModel, SIGNAL(currentIndexChanged(int)), this, SLOT(OnModellSet(int)));
  connect(m_Controls.radioPixelBased, SIGNAL(toggled(bool)), this, SLOT(UpdateGUIControls()));
  connect(m_Controls.timeSeriesNodeSelector, &QvrexAbstractNodeSelectionWidget::CurrentSelectionChanged, this,
          &GenericDataFittingView::OnImageNodeSelectionChanged);
  connect(m_Controls.maskNodeSelector, &QvrexAbstractNodeSelectionWidget::CurrentSelectionChanged, this,
          &GenericDataFittingView::OnMaskNodeSelectionChanged);

  m_Controls.groupGeneric->hide();
  m_Controls.labelFormulaInfo->hide();
  connect(m_Controls.editFormula, SIGNAL(textChanged(const QString&)), this, SLOT(UpdateGUIControls()));
  connect(m_Controls.checkFormulaInfo, SIGNAL(toggled(bool)), m_Controls.labelFormulaInfo, SLOT(setVisible(bool)));
  connect(m_Controls.nrOfParams, SIGNAL(valueChanged(int)), this, SLOT(OnNrOfParamsChanged()));
  connect(m_Controls.checkMaskInfo, SIGNAL(toggled(bool)), m_Controls.labelMaskInfo, SLOT(setVisible(bool)));

  // Stays hidden until a model is chosen; UpdateGUIControls shows it then.
  m_Controls.groupBox_FitConfiguration->hide();
  fitview::KeepInfoBoxLines(m_Controls.infoBox);
  fitview::SetUpFitConfiguration(this, m_Controls.radioButton_StartParameters, m_Controls.initialValuesManager,
                                 m_Controls.checkBox_Constraints, m_Controls.constraintManager, GetDataStorage());

  // The steps above set single widgets; this call brings the whole form in line with the members,
  // including the reason why Start is disabled.
  UpdateGUIControls();
}

void GenericDataFittingView::InitModelComboBox() const
{
  fitview::FillModelComboBox(m_Controls.comboModel, m_Factories);
}

void GenericDataFittingView::OnImageNodeSelectionChanged(QList<vrex::DataNode::Pointer>)
{
  // Fills m_TimeSeriesNode and m_TimeSeriesImage, so it has to come before the mask is checked
  // against the series.
  fitview::TakeTimeSeries(m_Controls.timeSeriesNodeSelector, m_Controls.maskNodeSelector,
                          m_Controls.initialValuesManager, m_TimeSeriesNode, m_TimeSeriesImage);
  // A mask that suited the former series may not suit the new one, so it is judged again whenever
  // the series changes.
  UpdateMaskProblem(false);
  UpdateGUIControls();
}

// Leaves its result in m_MaskProblem, where an empty text means that the mask does not stand in
// the way; StartProblem returns any other text as the reason. Both selection slots call it,
// because the result depends on the series as well as on the mask.
void GenericDataFittingView::UpdateMaskProblem(bool report)
{
  fitview::TakeTissueMaskProblem(m_MaskProblem, m_MaskNode, m_MaskImage, m_TimeSeriesNode, report, m_Controls.infoBox,
                                 Log);
}

void GenericDataFittingView::OnMaskNodeSelectionChanged(QList<vrex::DataNode::Pointer>)
{
  // The order counts: the mask image is made from the node, the problem is found from both, and
  // the strategy rule then looks at the image. Without a mask, region-based fitting must not stay
  // chosen, because SetUpRoiBasedFit reads m_MaskImage without a check.
  m_MaskNode = m_Controls.maskNodeSelector->GetSelectedNode();
  m_MaskImage = fitview::MaskFromSegmentation(m_MaskNode, m_Controls.infoBox, Log, false);
  UpdateMaskProblem(true);
  fitview::ApplyStrategyRule(m_Controls.radioPixelBased, m_Controls.radioROIbased, m_MaskImage);
  UpdateGUIControls();
}

void GenericDataFittingView::OnModellSet(int index)
{
  // Null when the index stands for no model; the editors are then left as they are, and
  // StartProblem asks for a model.
  m_SelectedFactory = fitview::FactoryOfIndex(index, m_Factories, Log);
  if (m_SelectedFactory.IsNotNull())
  {
    // For the formula model the editors follow the parameter count already set.
    m_Constraints = fitview::LoadModelDefaults(m_SelectedFactory, m_Controls.nrOfParams->value(),
                                               m_Controls.initialValuesManager, m_Controls.constraintManager);
  }
  UpdateGUIControls();
}

void GenericDataFittingView::OnNrOfParamsChanged()
{
  // The start value and constraint editors depend on the number of parameters, so the defaults are
  // loaded anew for the new count.
  PrepareFitConfiguration();
  UpdateGUIControls();
}

void GenericDataFittingView::PrepareFitConfiguration()
{
  // The count can change before a model has been chosen, and then there are no defaults to load.
  if (m_SelectedFactory.IsNull())
    return;
  m_Constraints = fitview::LoadModelDefaults(m_SelectedFactory, m_Controls.nrOfParams->value(),
                                             m_Controls.initialValuesManager, m_Controls.constraintManager);
}

// Derives the form's state from the members and can be called at any time, so a slot changes its
// member first and calls this last.
void GenericDataFittingView::UpdateGUIControls()
{
  m_Controls.lineFitName->setPlaceholderText(QString::fromStdString(GetDefaultFitName()));
  m_Controls.lineFitName->setEnabled(!m_IsFitting);
  // Constraints can be switched on just for a model that has brought some.
  m_Controls.checkBox_Constraints->setEnabled(m_Constraints.IsNotNull());

  const bool isGeneric = IsGenericParamFactorySelected();
  m_Controls.groupGeneric->setVisible(isGeneric);
  m_Controls.groupBox_FitConfiguration->setVisible(m_SelectedFactory.IsNotNull());

  // The inputs are locked during a fit, so that they go on showing the settings the running job
  // was started with.
  m_Controls.groupBox->setEnabled(!m_IsFitting);
  m_Controls.comboModel->setEnabled(!m_IsFitting);
  m_Controls.groupGeneric->setEnabled(!m_IsFitting);
  m_Controls.groupBox_FitConfiguration->setEnabled(!m_IsFitting);

  // If the rule changes the pixel-based button, its toggled signal calls this slot once more. Qt
  // sends toggled on a real change alone, so the nested call ends by itself.
  fitview::ApplyStrategyRule(m_Controls.radioPixelBased, m_Controls.radioROIbased, m_MaskImage);

  // An empty text enables the button; any other text disables it and gives the reason.
  fitview::ApplyStartState(m_Controls.btnModelling, StartProblem());
  fitview::KeepToolBoxPagesWhole(m_Controls.toolboxConfiguration);
}

// Returns the first obstacle found, or an empty text when a fit may start. The tests go from the
// general to the particular, so with neither a series nor a model the user is asked for the series
// first. The click handler calls it again as a last check.
QString GenericDataFittingView::StartProblem() const
{
  if (m_IsFitting)
    return "Start stays disabled: a fit is running.";
  if (m_TimeSeriesImage.IsNull())
    return "Start stays disabled: select a time series.";
  if (m_SelectedFactory.IsNull())
    return "Start stays disabled: select a model.";
  if (!m_MaskProblem.isEmpty())
    return m_MaskProblem;
  // CheckModelSettings would also refuse an empty formula, but with the general text; testing it
  // here gives the user the exact reason.
  if (IsGenericParamFactorySelected() && m_Controls.editFormula->text().isEmpty())
    return "Start stays disabled: enter the formula of the model.";
  // Names the start values when they are switched on and invalid, and otherwise falls back to the
  // general text.
  if (!CheckModelSettings())
    return m_Controls.radioButton_StartParameters->isChecked() &&
               !m_Controls.initialValuesManager->hasValidInitialValues()
             ? "Start stays disabled: " + InvalidStartValuesText
             : QString("Start stays disabled: the settings are incomplete.");
  return {};
}

bool GenericDataFittingView::CheckModelSettings() const
{
  if (m_SelectedFactory.IsNull())
    return false;
  bool ok = !IsGenericParamFactorySelected() || !m_Controls.editFormula->text().isEmpty();
  // The call stands to the left of "&& ok" so that it runs even when the formula is missing. The
  // other way round, the short circuit would skip the check and whatever it reports to the info
  // box.
  ok = fitview::CheckStartValues(m_Controls.radioButton_StartParameters->isChecked(),
                                 m_Controls.initialValuesManager, m_Controls.infoBox, Log, InvalidStartValuesText) &&
       ok;
  return ok;
}

bool GenericDataFittingView::IsGenericParamFactorySelected() const
{
  return fitview::IsGenericParamFactory(m_SelectedFactory);
}

std::string GenericDataFittingView::GetDefaultFitName() const
{
  return fitview::DefaultFitName(m_SelectedFactory, m_Controls.radioPixelBased->isChecked());
}

std::string GenericDataFittingView::GetFitName() const
{
  // Receives the line edit alone; its placeholder holds the default name, which UpdateGUIControls
  // keeps up to date.
  return fitview::FitName(m_Controls.lineFitName);
}

void GenericDataFittingView::OnModellingButtonClicked()
{
  // A missing model or incomplete settings bring the static parameter warning; the other obstacles
  // are reported in the info box further down.
  if (m_SelectedFactory.IsNull() || !CheckModelSettings())
  {
    fitview::ShowStaticParametersWarning();
    return;
  }
  // The mask is checked when chosen; Start may still be pressed where the form was not brought up to date.
  const QString problem = StartProblem();
  if (!problem.isEmpty())
  {
    fitview::ReportError(m_Controls.infoBox, Log, "OnModellingButtonClicked", problem);
    return;
  }

  // The library may refuse the set-up (a parameterizer, a start value, a
  // mask or a grid), and the job may not be made: the view reports it and
  // stays idle.
  try
  {
    // Both stay null unless one of the branches below fills them, which is what the check after
    // the branches relies on.
    vrex::modelFit::ModelFitInfo::Pointer fitInfo;
    vrex::ParameterFitImageGeneratorBase::Pointer generator;
    const bool pixelBased = m_Controls.radioPixelBased->isChecked();
    const vrex::ModelFactoryBase* factory = m_SelectedFactory;
    // The parameterizer is a template argument and must be known at compile time, so the type of
    // the factory is turned into a type here, one branch per model and two calls per branch for
    // the two strategies.
    if (dynamic_cast<const vrex::LinearModelFactory*>(factory) != nullptr)
    {
      if (pixelBased)
        SetUpPixelBasedFit<vrex::LinearModelParameterizer>(fitInfo, generator);
      else
        SetUpRoiBasedFit<vrex::LinearModelParameterizer>(fitInfo, generator);
    }
    else if (dynamic_cast<const vrex::GenericParamModelFactory*>(factory) != nullptr)
    {
      if (pixelBased)
        SetUpPixelBasedFit<vrex::GenericParamModelParameterizer>(fitInfo, generator);
      else
        SetUpRoiBasedFit<vrex::GenericParamModelParameterizer>(fitInfo, generator);
    }
    else if (dynamic_cast<const vrex::ExponentialDecayModelFactory*>(factory) != nullptr)
    {
      if (pixelBased)
        SetUpPixelBasedFit<vrex::ExponentialDecayModelParameterizer>(fitInfo, generator);
      else
        SetUpRoiBasedFit<vrex::ExponentialDecayModelParameterizer>(fitInfo, generator);
    }
    else if (dynamic_cast<const vrex::TwoStepLinearModelFactory*>(factory) != nullptr)
    {
      if (pixelBased)
        SetUpPixelBasedFit<vrex::TwoStepLinearModelParameterizer>(fitInfo, generator);
      else
        SetUpRoiBasedFit<vrex::TwoStepLinearModelParameterizer>(fitInfo, generator);
    }
    else if (dynamic_cast<const vrex::ThreeStepLinearModelFactory*>(factory) != nullptr)
    {
      if (pixelBased)
        SetUpPixelBasedFit<vrex::ThreeStepLinearModelParameterizer>(fitInfo, generator);
      else
        SetUpRoiBasedFit<vrex::ThreeStepLinearModelParameterizer>(fitInfo, generator);
    }
    else if (dynamic_cast<const vrex::ExponentialSaturationModelFactory*>(factory) != nullptr)
    {
      if (pixelBased)
        SetUpPixelBasedFit<vrex::ExponentialSaturationModelParameterizer>(fitInfo, generator);
      else
        SetUpRoiBasedFit<vrex::ExponentialSaturationModelParameterizer>(fitInfo, generator);
    }

    if (generator.IsNotNull() && fitInfo.IsNotNull())
    {
      // Set before the job starts, so the form is already locked when the first signals of the job
      // arrive.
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
    // Reached from a failed set-up as well as from a job that could not be started, since DoFit
    // passes its exception on.
    fitview::ReportError(m_Controls.infoBox, Log, "OnModellingButtonClicked",
                         QString::fromLocal8Bit(e.what()));
    // No job is running in this case, so OnJobFinished will not come to clear the flag; left set,
    // it would keep Start disabled for good.
    m_IsFitting = false;
    UpdateGUIControls();
  }
}

// Fits the curve of each pixel, within the mask if there is one. The parameterizer is set up
// completely before the functor, the generator and the fit description are made from it.
template <class P>
void GenericDataFittingView::SetUpPixelBasedFit(vrex::modelFit::ModelFitInfo::Pointer& fitInfo,
                                                vrex::ParameterFitImageGeneratorBase::Pointer& generator)
{
  auto fitGenerator = vrex::PixelBasedParameterFitImageGenerator::New();
  auto parameterizer = P::New();
  // P is one of six types and the cast succeeds for the formula model alone. Its number of
  // parameters comes first, before start values and formula are set.
  if (auto* generic = dynamic_cast<vrex::GenericParamModelParameterizer*>(parameterizer.GetPointer()))
    generic->SetNumberOfParameters(m_Controls.nrOfParams->value());
  ConfigureInitialParametersOfParameterizer(parameterizer);
  const auto functor = CreateDefaultFitFunctor(parameterizer);
  // The returned text identifies the region used and goes into the fit description, which ties the
  // result to its mask.
  const std::string roiUID =
    fitview::SetUpPixelBasedGenerator(fitGenerator, parameterizer, m_MaskImage, m_TimeSeriesImage, functor);
  // Takes a reference that lasts beyond this function; the local smart pointer gives up its own at
  // the end.
  generator = fitGenerator.GetPointer();
  fitInfo = vrex::modelFit::CreateFitInfoFromModelParameterizer(
    parameterizer, m_TimeSeriesNode->GetData(), vrex::ModelFitConstants::FIT_TYPE_VALUE_PIXELBASED(), GetFitName(),
    roiUID);
}

// Fits one curve, the mean over the mask at each time step. It needs a mask: m_MaskImage is read
// below without a null check, so the strategy rule has to rule out this path when there is none.
template <class P>
void GenericDataFittingView::SetUpRoiBasedFit(vrex::modelFit::ModelFitInfo::Pointer& fitInfo,
                                              vrex::ParameterFitImageGeneratorBase::Pointer& generator)
{
  auto fitGenerator = vrex::ROIBasedParameterFitImageGenerator::New();
  auto parameterizer = P::New();
  if (auto* generic = dynamic_cast<vrex::GenericParamModelParameterizer*>(parameterizer.GetPointer()))
    generic->SetNumberOfParameters(m_Controls.nrOfParams->value());
  ConfigureInitialParametersOfParameterizer(parameterizer);
  const auto signal = fitview::RegionMean(m_TimeSeriesImage, m_MaskImage);
  const auto functor = CreateDefaultFitFunctor(parameterizer);
  fitview::SetUpRoiBasedGenerator(fitGenerator, parameterizer, m_MaskImage, functor, signal, m_TimeSeriesImage);
  generator = fitGenerator.GetPointer();
  fitInfo = vrex::modelFit::CreateFitInfoFromModelParameterizer(parameterizer, m_TimeSeriesNode->GetData(),
                                                                vrex::ModelFitConstants::FIT_TYPE_VALUE_ROIBASED(),
                                                                GetFitName(), m_MaskImage->GetUID());
  // Keeps the averaged curve with the fit description, since this curve and not a single pixel's
  // is what was fitted.
  fitInfo->inputData.SetTableValue("ROI", fitview::ToList(signal));
}

void GenericDataFittingView::ConfigureInitialParametersOfParameterizer(
  vrex::ModelParameterizerBase* parameterizer) const
{
  // Without this choice no delegate is set, and the parameterizer keeps its own initial values.
  if (m_Controls.radioButton_StartParameters->isChecked())
    parameterizer->SetInitialParameterizationDelegate(
      m_Controls.initialValuesManager->getInitialParametrizationDelegate());
  // The formula exists for the generic model alone; for the other parameterizers the cast gives
  // null and the text is ignored.
  if (auto* generic = dynamic_cast<vrex::GenericParamModelParameterizer*>(parameterizer))
    generic->SetFunctionString(m_Controls.editFormula->text().toUtf8().toStdString());
}

vrex::ModelFitFunctorBase::Pointer GenericDataFittingView::CreateDefaultFitFunctor(
  const vrex::ModelParameterizerBase* parameterizer) const
{
  // The constraints are passed on just while their box is checked. Unchecking it gives a null
  // pointer, yet m_Constraints keeps the values for the next fit.
  return fitview::CreateDefaultFitFunctor(
    parameterizer, m_Controls.checkBox_Constraints->isChecked() ? m_Constraints.GetPointer() : nullptr,
    m_Controls.checkDebug->isChecked());
}

void GenericDataFittingView::DoFit(const vrex::modelFit::ModelFitInfo* fitInfo,
                                   vrex::ParameterFitImageGeneratorBase* generator)
{
  // The job's signals reach the view through a relay that outlives it, so that closing the view does not
  // lose the fit.
  auto* relay =
    new vrex::fitview::FitJobRelay(this, GetDataStorage(), fitInfo->fitName, "generic data fitting view");
  // When the job cannot be started, nobody else will release the relay, so it is deleted here and
  // the exception goes on to OnModellingButtonClicked, which unlocks the form.
  try
  {
    fitview::StartFitJob(relay, m_Controls.infoBox, generator, fitInfo, m_TimeSeriesNode);
  }
  catch (...)
  {
    delete relay;
    throw;
  }
  // Stored after a successful start, so the destructor finds a relay exactly when there is a job
  // to look after.
  m_FitRelay = relay;
}

void GenericDataFittingView::OnJobFinished()
{
  // From here on the destructor has no fit to hand over.
  m_FitRelay = nullptr;
  // m_FitEnd has gathered what the error and result slots noted during the job. It is used for the
  // closing message first and emptied afterwards, so that the next fit does not inherit a failure.
  fitview::AppendFitFinished(m_Controls.infoBox, Log, fitview::Green("Fitting finished"), m_FitEnd);
  m_FitEnd = {};
  m_IsFitting = false;
  UpdateGUIControls();
}

void GenericDataFittingView::OnJobError(QString err)
{
  fitview::ReportError(m_Controls.infoBox, Log, "OnJobError", err);
  // Just notes the failure. The form stays locked until OnJobFinished, which reads the flag for
  // its closing message.
  m_FitEnd.failed = true;
}

void GenericDataFittingView::OnJobResultsAreAvailable(vrex::modelFit::ModelFitResultNodeVectorType results,
                                                      const ParameterFitBackgroundJob* pJob)
{
  // Puts the result nodes in the data storage and notes the outcome in m_FitEnd for the message of
  // OnJobFinished.
  fitview::TakeJobResults(GetDataStorage(), results, pJob, m_Controls.infoBox, Log, m_FitEnd);
}

void GenericDataFittingView::OnJobProgress(double progress)
{
  fitview::AppendProgress(m_Controls.infoBox, progress);
}

void GenericDataFittingView::OnJobStatusChanged(QString info)
{
  m_Controls.infoBox->append(info);
}
