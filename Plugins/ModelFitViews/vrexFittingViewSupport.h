#ifndef VREXFITTINGVIEWSUPPORT_H
#define VREXFITTINGVIEWSUPPORT_H

// What the fitting views (generic data fitting, MR perfusion) do alike,
// written once with the texts where they differ as arguments. Every function
// runs in the GUI thread. The functions do not log themselves: they hand
// their records to the view's LogFunction, so that the records carry the
// view's module and source.

#include <ParameterFitBackgroundJob.h>

#include <vrexLogMessage.h>

#include <vrexDataNode.h>
#include <vrexDataStorage.h>
#include <vrexImage.h>
#include <vrexModelFactoryBase.h>
#include <vrexModelFitFunctorBase.h>
#include <vrexModelFitInfo.h>
#include <vrexModelParameterizerBase.h>
#include <vrexModelTraitsInterface.h>
#include <vrexNodePredicateBase.h>
#include <vrexParameterFitImageGeneratorBase.h>
#include <vrexSimpleBarrierConstraintChecker.h>

#include <itkArray.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QObject;
class QRadioButton;
class QTextEdit;
class QToolBox;
class QvrexInitialValuesManagerWidget;
class QvrexSimpleBarrierManagerWidget;
class QvrexSingleNodeSelectionWidget;

namespace vrex::fitview
{
  /** Writes one log record of the view: level, the view's function and the text. */
  using LogFunction = std::function<void(vrex::LogLevel level, const char* function, const std::string& text)>;

  /**
   * The two selectors at the top of a fitting view: the time series (not
   * optional, new nodes selected automatically, "Please select time
   * series.") and the optional mask ("Please select (optional) mask."), both
   * on the storage.
   */
  void SetUpInputSelectors(QvrexSingleNodeSelectionWidget* timeSeries,
                           const vrex::NodePredicateBase* timeSeriesPredicate,
                           QvrexSingleNodeSelectionWidget* mask,
                           const vrex::NodePredicateBase* maskPredicate,
                           vrex::DataStorage* storage);

  /**
   * The start-value and constraint editors of a view: disabled until their
   * boxes are checked (the constraint editor shown and enabled exactly while
   * its box is checked, once the box was used), the start-value editor on the
   * storage; the boxes and the editor's changes call the view's
   * UpdateGUIControls() slot.
   */
  void SetUpFitConfiguration(QObject* view,
                             QAbstractButton* manualStartValues,
                             QvrexInitialValuesManagerWidget* initialValues,
                             QAbstractButton* useConstraints,
                             QvrexSimpleBarrierManagerWidget* constraints,
                             vrex::DataStorage* storage);

  /**
   * Takes the time-series selector's node: its image (null for other data),
   * the reference geometry of the start-value editor (time step 0; none
   * without image) and the mask selector's filter, segmentations on that
   * geometry (without image: any segmentation; without node: unchanged).
   */
  void TakeTimeSeries(const QvrexSingleNodeSelectionWidget* timeSeries,
                      QvrexSingleNodeSelectionWidget* mask,
                      QvrexInitialValuesManagerWidget* initialValues,
                      vrex::DataNode::Pointer& node,
                      vrex::Image::Pointer& image);

  /** The warning box of a start while the settings are incomplete. */
  void ShowStaticParametersWarning();
  /** The warning box of a set-up that made no generator or fit information. */
  void ShowFittingError();

  /** Gives a pixel-based generator its parts; answers the ROI UID (the mask's UID, empty without mask). */
  std::string SetUpPixelBasedGenerator(vrex::ParameterFitImageGeneratorBase* generator,
                                       vrex::ModelParameterizerBase* parameterizer,
                                       const vrex::Image* mask,
                                       const vrex::Image* dynamicImage,
                                       const vrex::ModelFitFunctorBase* functor);
  /** Gives a ROI-based generator its parts in the views' order, the time grid from dynamicImage. */
  void SetUpRoiBasedGenerator(vrex::ParameterFitImageGeneratorBase* generator,
                              vrex::ModelParameterizerBase* parameterizer,
                              const vrex::Image* mask,
                              const vrex::ModelFitFunctorBase* functor,
                              const itk::Array<double>& signal,
                              const vrex::Image* dynamicImage);

  /** Gives the info box the height of InfoBoxLines lines of its font at
   *  least: a form lower than its dock scrolls there instead of squeezing
   *  the box to a line or two. */
  void KeepInfoBoxLines(QTextEdit* infoBox);

  /** Gives the tool box the height of its tab buttons and its tallest page
   *  at least, so that the open page shows its content whole; called again
   *  when the pages' content changes. */
  void KeepToolBoxPagesWhole(QToolBox* toolBox);

  /** The text of an info-box line in bold red. */
  QString RedBold(const QString& text);
  /** The text of an info-box line in green. */
  QString Green(const QString& text);

  /** Replaces the last info-box line that reads line (a refusal whose cause
   *  is gone or changed) by replacement (rich text, as appended); returns
   *  false, changing nothing, when no line reads so. */
  bool ReplaceInfoBoxLine(QTextEdit* infoBox, const QString& line, const QString& replacement);

  /** Logs the text at error level and appends it in bold red. */
  void ReportError(QTextEdit* infoBox, const LogFunction& log, const char* function, const QString& text);

  /**
   * The binary mask of a chosen segmentation node: the mask of its first label
   * value, of its first time step (both logged at info level when there are
   * more). Null without node; null with an info-box line and an info record
   * naming the segmentation when it has no label value (such a mask selects no
   * voxel: CheckMaskSelectsVoxels refuses it at Start); null for data that is
   * no segmentation, with a line and a record when reportNoSegmentation.
   */
  vrex::Image::Pointer MaskFromSegmentation(const vrex::DataNode* node,
                                            QTextEdit* infoBox,
                                            const LogFunction& log,
                                            bool reportNoSegmentation);

  /**
   * Why a fit cannot start with the chosen mask (empty when it can), naming
   * the mask as role ("mask", "AIF mask"): "The <role> "<name>" does not lie
   * on the grid of "<reference>": ..." when referenceNode holds an image on
   * another grid, else "The <role> "<name>" selects no voxel: the fit cannot
   * start with it. " and the advice, for a mask without a voxel above zero
   * and for a segmentation without label (mask null), or the reason when the
   * mask cannot be read. Empty without mask node, and for a node without
   * mask that is no segmentation (it masks nothing, as said when it was
   * chosen).
   */
  QString MaskProblem(const vrex::DataNode* maskNode,
                      const vrex::Image* mask,
                      const vrex::DataNode* referenceNode,
                      const QString& role,
                      const QString& advice);

  /** The advice of MaskProblem for a tissue mask without voxels. */
  extern const char* const TissueMaskAdvice;

  /**
   * The tissue mask's MaskProblem against the series (with TissueMaskAdvice)
   * into problem; a new one is told, when report, as a red line in infoBox
   * and a warning, unless the mask is a segmentation without label (told as
   * such when it was chosen).
   */
  void TakeTissueMaskProblem(QString& problem,
                             const vrex::DataNode* maskNode,
                             const vrex::Image* mask,
                             const vrex::DataNode* timeSeriesNode,
                             bool report,
                             QTextEdit* infoBox,
                             const LogFunction& log);

  /**
   * Start as the form allows it: enabled with no tip when problem is empty,
   * else disabled with the problem (why the fit cannot start) as its tip.
   */
  void ApplyStartState(QAbstractButton* start, const QString& problem);

  /** Without a mask the fit is pixel based (checked) and ROI based cannot be chosen. */
  void ApplyStrategyRule(QRadioButton* pixelBased, QRadioButton* roiBased, const vrex::Image* mask);

  /** "No model selected" (translated), then each factory's model name; index 0 selected. */
  void FillModelComboBox(QComboBox* combo, const std::vector<vrex::ModelFactoryBase::Pointer>& factories);

  /** The factory of combo index (index 0 and beyond the list: null, the latter logged as a warning). */
  vrex::ModelFactoryBase::Pointer FactoryOfIndex(int index,
                                                 const std::vector<vrex::ModelFactoryBase::Pointer>& factories,
                                                 const LogFunction& log);

  /** Whether the factory makes the formula model. */
  bool IsGenericParamFactory(const vrex::ModelFactoryBase* factory);

  /**
   * Loads the model's defaults into both editors and answers the constraints
   * they now edit (the factory's default constraints when they are barriers,
   * else a new empty checker). For the formula model the names and start
   * values are those of a parameterizer made for formulaParameters
   * parameters, so that the editors always have the fitted model's length.
   */
  vrex::SimpleBarrierConstraintChecker::Pointer LoadModelDefaults(const vrex::ModelFactoryBase* factory,
                                                                  unsigned int formulaParameters,
                                                                  QvrexInitialValuesManagerWidget* initialValues,
                                                                  QvrexSimpleBarrierManagerWidget* constraints);

  /** The model name ("undefined model" without factory) with "_pixel" or "_roi". */
  std::string DefaultFitName(const vrex::ModelFactoryBase* factory, bool pixelBased);
  /** The user's fit name, else the placeholder (the default name). */
  std::string FitName(const QLineEdit* fitName);

  /**
   * False (with an error record and the text in bold red, on every call)
   * when manual start values are on and the editor holds invalid ones.
   */
  bool CheckStartValues(bool manual,
                        const QvrexInitialValuesManagerWidget* initialValues,
                        QTextEdit* infoBox,
                        const LogFunction& log,
                        const QString& invalidText);

  /**
   * The Levenberg-Marquardt functor of the views with "Chi^2" (normalized sum
   * of squared differences) as evaluation parameter, the constraint checker
   * (none when null), a scale of 1.0 per model parameter and the debug maps.
   */
  vrex::ModelFitFunctorBase::Pointer CreateDefaultFitFunctor(const vrex::ModelParameterizerBase* parameterizer,
                                                             const vrex::ConstraintCheckerBase* constraints,
                                                             bool debugParameterMaps);

  /** The mean of the series inside the mask, one value per time step. */
  itk::Array<double> RegionMean(const vrex::Image* series, const vrex::Image* mask);
  std::vector<double> ToList(const itk::Array<double>& values);

  /**
   * Appends the green "Fitting Data Set . . ." line, makes the fit job (parent
   * and additional nodes as given) and connects it to the receiver's slots
   * OnJobError(QString), OnJobFinished(), OnJobResultsAreAvailable(...)
   * (blocking queued), OnJobProgress(double) and OnJobStatusChanged(QString);
   * starts it on the global pool. Throws when the job cannot be made; then
   * nothing runs.
   */
  void StartFitJob(QObject* receiver,
                   QTextEdit* infoBox,
                   vrex::ParameterFitImageGeneratorBase* generator,
                   const vrex::modelFit::ModelFitInfo* fitInfo,
                   vrex::DataNode* parentNode,
                   const vrex::modelFit::ModelFitResultNodeVectorType& additionalNodes = {});

  /** "Progress. " and the value. */
  void AppendProgress(QTextEdit* infoBox, double progress);

  /**
   * What the user must know about a finished fit whose fits ended at their
   * start values (ParameterFitBackgroundJob::GetNumberOfUnmovedFits): "N
   * voxels did not move from their start values", or for a region fit that
   * its mean curve did not, with what that means; empty when every fit
   * moved. Read in the result slot, while the job is still there.
   */
  QString UnmovedFitsText(const ParameterFitBackgroundJob* job);

  /**
   * The notes of a finished fit, in this order: UnmovedFitsText (when there
   * is one), then the parameters that stayed at their start values where
   * others moved ("b did not move from its start value in 48 of 48 voxels")
   * the parameters with values outside their physical range ("ve lies
   * outside 0..1 in 2,993 of 94,464 voxels; the model's constraints keep it
   * there") and the curves that were not fitted for their NaN or infinite
   * values ("8 voxels hold NaN values and were not fitted"), as
   * vrex::DescribeFitSummary words them. Read in the result slot.
   */
  QStringList FitNotes(const ParameterFitBackgroundJob* job);

  /** How the running fit of a view ends: the notes of its results, and
   * whether its job reported an error. */
  struct FitEnd
  {
    QStringList notes;
    bool failed = false;
    // Why nothing was stored although the job ran to its end (NothingFittedText).
    QString nothingFitted;
  };

  /**
   * The warning of a finished fit that gave no finite parameter value,
   * whatever the cause (every curve, or the region's mean curve, holds NaN
   * or infinite values; the fit of every curve failed): its maps would be
   * NaN everywhere, so nothing of it is stored
   * (vrex::DescribeNothingFitted). Empty when a value was fitted. Read in
   * the result slot.
   */
  QString NothingFittedText(const ParameterFitBackgroundJob* job);

  /**
   * The end of a fit in the info box. A fit whose job reported an error
   * ends with "Fitting failed: no result was stored." (never with the
   * finished line, which would read as success); a fit that fitted nothing
   * with its warning in bold red, also logged as a warning. Otherwise the
   * view's finished line, then each note in bold red, each also logged as a
   * warning.
   */
  void AppendFitFinished(QTextEdit* infoBox, const LogFunction& log, const QString& finishedLine, const FitEnd& end);

  /**
   * Stores the results, then the job's additional nodes, below the job's
   * parent node; when that node has left the storage, at the top level with
   * an info-box line that says so. A refusal of the storage is reported
   * (error record, bold red line); nothing leaves the result slot.
   */
  void StoreJobResults(vrex::DataStorage* storage,
                       const vrex::modelFit::ModelFitResultNodeVectorType& results,
                       const ParameterFitBackgroundJob* job,
                       QTextEdit* infoBox,
                       const LogFunction& log);

  /**
   * The result slot of a view: the notes and the NothingFittedText of the
   * job into end, then StoreJobResults unless nothing was fitted (then
   * neither the maps nor the job's additional nodes are stored).
   */
  void TakeJobResults(vrex::DataStorage* storage,
                      const vrex::modelFit::ModelFitResultNodeVectorType& results,
                      const ParameterFitBackgroundJob* job,
                      QTextEdit* infoBox,
                      const LogFunction& log,
                      FitEnd& end);
} // namespace vrex::fitview

#endif
