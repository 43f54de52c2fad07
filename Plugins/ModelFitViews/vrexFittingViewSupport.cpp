/*
 * Holds the steps that fitting views share, as free functions working on the widgets, nodes and
 * log function a view passes in. Before a fit they set up the selectors, turn a segmentation into
 * a mask, check it, and load the defaults of the chosen model. For the fit they configure a
 * generator and functor and start a background job on the global thread pool. TakeJobResults then
 * stores the results and fills a FitEnd, which AppendFitFinished later turns into the closing
 * lines of the info box. No state is kept here; it lives in the arguments.
 */
#include "vrexFittingViewSupport.h"

#include <QvrexInitialValuesManagerWidget.h>
#include <QvrexSimpleBarrierManagerWidget.h>
#include <QvrexSingleNodeSelectionWidget.h>

#include <vrexGenericParamModel.h>
#include <vrexGenericParamModelFactory.h>
#include <vrexLabelSetImage.h>
#include <vrexLabelSetImageHelper.h>
#include <vrexLevenbergMarquardtModelFitFunctor.h>
#include <vrexMaskedDynamicImageStatisticsGenerator.h>
#include <vrexModelFitConstants.h>
#include <vrexModelFitResultHelper.h>
#include <vrexNormalizedSumOfSquaredDifferencesFitCostFunction.h>

#include <vrexDynamicImageCurveReader.h>
#include <vrexExtractTimeGrid.h>
#include <vrexMultiLabelPredicateHelper.h>
#include <vrexPixelBasedParameterFitImageGenerator.h>
#include <vrexROIBasedParameterFitImageGenerator.h>

#include <vrexImageTimeSelector.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QThreadPool>
#include <QToolBox>

#include <algorithm>
#include <stdexcept>

namespace vrex::fitview
{
  void SetUpInputSelectors(QvrexSingleNodeSelectionWidget* timeSeries,
                           const vrex::NodePredicateBase* timeSeriesPredicate,
                           QvrexSingleNodeSelectionWidget* mask,
                           const vrex::NodePredicateBase* maskPredicate,
                           vrex::DataStorage* storage)
  {
    // The predicate is set before the storage, so that the selector already knows which nodes
    // qualify when it first sees the storage's content.
    timeSeries->SetNodePredicate(timeSeriesPredicate);
    timeSeries->SetDataStorage(storage);
    timeSeries->SetSelectionIsOptional(false);
    timeSeries->SetInvalidInfo(QCoreApplication::translate("FittingView", "Please select time series."));
    timeSeries->SetAutoSelectNewNodes(true);
    mask->SetNodePredicate(maskPredicate);
    mask->SetDataStorage(storage);
    mask->SetSelectionIsOptional(true);
    mask->SetEmptyInfo(QCoreApplication::translate("FittingView", "Please select (optional) mask."));
  }

  // The connections use signal and slot names, so the view must declare a slot
  // UpdateGUIControls(); a missing one shows up at run time, not when compiling.
  void SetUpFitConfiguration(QObject* view,
                             QAbstractButton* manualStartValues,
                             QvrexInitialValuesManagerWidget* initialValues,
                             QAbstractButton* useConstraints,
                             QvrexSimpleBarrierManagerWidget* constraints,
                             vrex::DataStorage* storage)
  {
    // The signal toggled fires on a change, not for the state a button already has. The disabled
    // start therefore has to be set by hand, to match buttons that begin unchecked.
    useConstraints->setEnabled(false);
    constraints->setEnabled(false);
    initialValues->setEnabled(false);
    initialValues->setDataStorage(storage);
    QObject::connect(manualStartValues, SIGNAL(toggled(bool)), view, SLOT(UpdateGUIControls()));
    QObject::connect(initialValues, SIGNAL(initialValuesChanged()), view, SLOT(UpdateGUIControls()));
    QObject::connect(useConstraints, SIGNAL(toggled(bool)), view, SLOT(UpdateGUIControls()));
    QObject::connect(manualStartValues, SIGNAL(toggled(bool)), initialValues, SLOT(setEnabled(bool)));
    QObject::connect(useConstraints, SIGNAL(toggled(bool)), constraints, SLOT(setEnabled(bool)));
    QObject::connect(useConstraints, SIGNAL(toggled(bool)), constraints, SLOT(setVisible(bool)));
  }

  // Writes the selection into the view's node and image and adapts the dependent widgets. A node
  // whose data is not an image leaves node set and image null, so callers have to test both.
  void TakeTimeSeries(const QvrexSingleNodeSelectionWidget* timeSeries,
                      QvrexSingleNodeSelectionWidget* mask,
                      QvrexInitialValuesManagerWidget* initialValues,
                      vrex::DataNode::Pointer& node,
                      vrex::Image::Pointer& image)
  {
    node = timeSeries->GetSelectedNode();
    image = node.IsNotNull() ? dynamic_cast<vrex::Image*>(node->GetData()) : nullptr;
    if (image.IsNotNull())
    {
      auto geometry = image->GetTimeGeometry()->GetGeometryForTimeStep(0);
      initialValues->setReferenceImageGeometry(geometry);
      // Offers segmentations that fit the geometry of the first time step, the same geometry the
      // start values refer to.
      mask->SetNodePredicate(vrex::GetMultiLabelSegmentationPredicate(geometry));
      return;
    }
    initialValues->setReferenceImageGeometry(nullptr);
    // A node without an image lifts the geometry condition on masks. With no node at all, the mask
    // selector keeps the predicate it had.
    if (node.IsNotNull())
      mask->SetNodePredicate(vrex::GetMultiLabelSegmentationPredicate());
  }

  namespace
  {
    // Modal: exec() returns when the user has closed the box, so the caller's next step waits for
    // that.
    void ShowWarning(const QString& text, const QString& informative)
    {
      QMessageBox box;
      box.setIcon(QMessageBox::Warning);
      box.setText(text);
      box.setInformativeText(informative);
      box.setStandardButtons(QMessageBox::Ok);
      box.setDefaultButton(QMessageBox::Ok);
      box.exec();
    }
  } // namespace

  void ShowStaticParametersWarning()
  {
    ShowWarning("Static parameters for model are not set!",
                "Some static parameters, that are needed for calculation are not set and equal to zero. Modeling "
                "not possible");
  }

  void ShowFittingError()
  {
    ShowWarning("Fitting error!", "Could not establish fitting job. Error when setting ab generator, model "
                                  "parameterizer or session info.");
  }

  // Returns the UID of the mask for the fit's session info, or an empty string when the fit runs
  // without a mask. The generator must be a PixelBasedParameterFitImageGenerator, since the result
  // of the cast is used directly.
  std::string SetUpPixelBasedGenerator(vrex::ParameterFitImageGeneratorBase* generator,
                                       vrex::ModelParameterizerBase* parameterizer,
                                       const vrex::Image* mask,
                                       const vrex::Image* dynamicImage,
                                       const vrex::ModelFitFunctorBase* functor)
  {
    auto* pixelBased = dynamic_cast<vrex::PixelBasedParameterFitImageGenerator*>(generator);
    pixelBased->SetModelParameterizer(parameterizer);
    std::string roiUID;
    if (mask != nullptr)
    {
      pixelBased->SetMask(mask);
      roiUID = mask->GetUID();
    }
    pixelBased->SetDynamicImage(dynamicImage);
    pixelBased->SetFitFunctor(functor);
    return roiUID;
  }

  // Here the data to fit is one curve, not an image: signal holds its values and dynamicImage
  // supplies the time grid. Both should stem from the same series, so that values and times match,
  // as with RegionMean of that series. The generator must be a ROIBasedParameterFitImageGenerator.
  void SetUpRoiBasedGenerator(vrex::ParameterFitImageGeneratorBase* generator,
                              vrex::ModelParameterizerBase* parameterizer,
                              const vrex::Image* mask,
                              const vrex::ModelFitFunctorBase* functor,
                              const itk::Array<double>& signal,
                              const vrex::Image* dynamicImage)
  {
    auto* roiBased = dynamic_cast<vrex::ROIBasedParameterFitImageGenerator*>(generator);
    roiBased->SetModelParameterizer(parameterizer);
    roiBased->SetMask(mask);
    roiBased->SetFitFunctor(functor);
    roiBased->SetSignal(signal);
    roiBased->SetTimeGrid(vrex::ExtractTimeGrid(dynamicImage));
  }

  void KeepInfoBoxLines(QTextEdit* infoBox)
  {
    constexpr int InfoBoxLines = 6;
    // Frame and document margin occur at the top and at the bottom, hence the factor 2. With a
    // line spacing of 16, a frame of 1 and a margin of 4 the least height is 6 · 16 + 2 · (1 + 4)
    // = 106 pixels.
    const int margins = 2 * (infoBox->frameWidth() + static_cast<int>(infoBox->document()->documentMargin()));
    infoBox->setMinimumHeight(InfoBoxLines * infoBox->fontMetrics().lineSpacing() + margins);
  }

  void KeepToolBoxPagesWhole(QToolBox* toolBox)
  {
    // Qt puts each page in a frameless scroll area of its own: the tool
    // box's least height holds the current one at its least height.
    const QWidget* current = toolBox->currentWidget();
    // The page's parent is the viewport of the scroll area, and the viewport's parent is the
    // scroll area itself. An empty tool box has no current widget and is left as it is.
    const QWidget* area = current != nullptr ? current->parentWidget()->parentWidget() : nullptr;
    if (area == nullptr)
      return;
    int tallest = 0;
    for (int k = 0; k < toolBox->count(); ++k)
      tallest = std::max(tallest, toolBox->widget(k)->minimumSizeHint().height());
    // Takes the scroll area's share out of the tool box's least height and puts the tallest page
    // in its place; what remains is the tabs and margins. With a hint of 200, an area of 75 and a
    // tallest page of 180 the result is 200 - 75 + 180 = 305. Measuring all pages keeps the height
    // the same when the user changes the page.
    toolBox->setMinimumHeight(toolBox->minimumSizeHint().height() - area->minimumSizeHint().height() + tallest);
  }

  // Replaces the latest line with exactly this text and returns false when there is none. The
  // search runs from the end, so an equal line of an earlier run stays untouched.
  bool ReplaceInfoBoxLine(QTextEdit* infoBox, const QString& line, const QString& replacement)
  {
    QTextDocument* document = infoBox->document();
    for (QTextBlock block = document->lastBlock(); block.isValid(); block = block.previous())
    {
      // Compares plain text: the line has to be given without tags, even if it was appended as
      // HTML such as Green(...).
      if (block.text() != line)
        continue;
      QTextCursor cursor(block);
      // The selection ends before the paragraph break, so the block itself survives and the lines
      // around it do not merge.
      cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
      cursor.removeSelectedText();
      // Resets the format, so that the replacement does not take on the colour of the removed
      // text.
      cursor.setCharFormat(QTextCharFormat());
      cursor.insertHtml(replacement);
      return true;
    }
    return false;
  }

  QString RedBold(const QString& text)
  {
    return "<font color='red'><b>" + text + "</b></font>";
  }

  QString Green(const QString& text)
  {
    return "<font color='green'>" + text + "</font>";
  }

  void ReportError(QTextEdit* infoBox, const LogFunction& log, const char* function, const QString& text)
  {
    log(vrex::LogLevel::Error, function, text.toStdString());
    infoBox->append(RedBold(text));
  }

  // Gives the mask of a segmentation's first label, cut down to one time step. Null has three
  // meanings: no node, data that is not a segmentation, or a segmentation without labels.
  // MaskProblem tells them apart again by looking at the node, because the last one must block
  // Start and the others must not.
  vrex::Image::Pointer MaskFromSegmentation(const vrex::DataNode* node,
                                            QTextEdit* infoBox,
                                            const LogFunction& log,
                                            bool reportNoSegmentation)
  {
    if (node == nullptr)
      return nullptr;
    const auto* segmentation = dynamic_cast<const vrex::LabelSetImage*>(node->GetData());
    if (segmentation == nullptr)
    {
      // The caller decides whether this is worth a message; the return value is the same either
      // way.
      if (reportNoSegmentation)
      {
        const std::string text =
          "Selected mask \"" + node->GetName() + "\" is not a segmentation. It is not used to mask the model fit.";
        log(vrex::LogLevel::Info, "OnMaskNodeSelectionChanged", text);
        infoBox->append(QString::fromStdString(text));
      }
      return nullptr;
    }
    const auto labels = segmentation->GetAllLabelValues();
    if (labels.empty())
    {
      // No first label to take: the mask selects no voxel, and Start refuses it.
      const std::string text = "Selected segmentation \"" + node->GetName() +
                               "\" has no label. It selects no voxel: the fit cannot start with it.";
      log(vrex::LogLevel::Warn, "OnMaskNodeSelectionChanged", text);
      infoBox->append(RedBold(QString::fromStdString(text)));
      return nullptr;
    }
    if (labels.size() > 1)
      log(vrex::LogLevel::Info, "OnMaskNodeSelectionChanged",
          "Selected mask has multiple labels. Only use first used to mask the model fit.");
    // One label makes the mask: with the labels 3 and 5, in that order, the voxels of 5 are left
    // out.
    vrex::Image::Pointer mask = vrex::CreateLabelMask(segmentation, labels.front(), true);
    if (mask.IsNotNull() && mask->GetTimeGeometry()->CountTimeSteps() > 1)
    {
      log(vrex::LogLevel::Info, "OnMaskNodeSelectionChanged",
          "Selected mask has multiple timesteps. Only use first timestep to mask model fit. Mask name: " +
            node->GetName());
      // Replaces the mask by its first time step, so that one spatial mask applies to the whole
      // series.
      mask = vrex::SelectImageByTimeStep(mask, 0);
    }
    return mask;
  }

  const char* const TissueMaskAdvice = "Choose a mask with voxels, or no mask to fit every voxel.";

  // Returns the reason why this mask forbids a fit, or an empty string when it does not. No mask
  // node is no problem, because the mask is optional. The text serves as message, as tool tip and
  // as the condition for Start, so an empty result must keep meaning "may start".
  QString MaskProblem(const vrex::DataNode* maskNode,
                      const vrex::Image* mask,
                      const vrex::DataNode* referenceNode,
                      const QString& role,
                      const QString& advice)
  {
    if (maskNode == nullptr)
      return {};
    const QString name = QString::fromStdString(maskNode->GetName());
    const QString selectsNothing =
      QString("The %1 \"%2\" selects no voxel: the fit cannot start with it. %3").arg(role, name, advice);
    // A null mask with a segmentation behind it selects nothing and is a problem. With any other
    // data the node is not used as a mask, and the fit may run without one.
    if (mask == nullptr)
      return dynamic_cast<const vrex::LabelSetImage*>(maskNode->GetData()) != nullptr ? selectsNothing : QString();
    const auto* reference =
      referenceNode != nullptr ? dynamic_cast<const vrex::Image*>(referenceNode->GetData()) : nullptr;
    try
    {
      // The grid is checked before the voxels, so a mask that is both misplaced and empty is
      // reported as misplaced. Without a reference image this check is skipped.
      if (reference != nullptr && !vrex::HaveSameGrid(mask, reference))
        return QString("The %1 \"%2\" does not lie on the grid of \"%3\": it must have the same size, spacing, "
                       "origin and direction. The fit cannot start with it.")
          .arg(role, name, QString::fromStdString(referenceNode->GetName()));
      // The mask serves as its own reference here: the question is whether it holds voxels at all,
      // apart from the series.
      if (vrex::CollectMaskVoxels(mask, mask).empty())
        return selectsNothing;
    }
    catch (const std::exception& e)
    {
      // A mask that cannot be evaluated counts as a problem too, so the exception becomes a text
      // and Start stays blocked.
      return QString("The %1 \"%2\" cannot be read as a mask: %3").arg(role, name, QString::fromLocal8Bit(e.what()));
    }
    return {};
  }

  // Updates the view's stored problem and reports it if asked to. The stored text is also the
  // memory that prevents repeats: calling this again with the same mask and series adds no second
  // line.
  void TakeTissueMaskProblem(QString& problem,
                             const vrex::DataNode* maskNode,
                             const vrex::Image* mask,
                             const vrex::DataNode* timeSeriesNode,
                             bool report,
                             QTextEdit* infoBox,
                             const LogFunction& log)
  {
    const QString now = MaskProblem(maskNode, mask, timeSeriesNode, "mask", TissueMaskAdvice);
    // A null mask is not reported here, because MaskFromSegmentation has already written its own
    // line about a segmentation without labels.
    if (report && !now.isEmpty() && now != problem && mask)
    {
      log(vrex::LogLevel::Warn, "OnMaskNodeSelectionChanged", now.toStdString());
      infoBox->append(RedBold(now));
    }
    // Stored even when nothing was reported, since the state of Start depends on it; an empty text
    // clears an earlier problem.
    problem = now;
  }

  // The tool tip explains a disabled button; with an empty problem the button is enabled and the
  // old tool tip goes away.
  void ApplyStartState(QAbstractButton* start, const QString& problem)
  {
    start->setEnabled(problem.isEmpty());
    start->setToolTip(problem);
  }

  void ApplyStrategyRule(QRadioButton* pixelBased, QRadioButton* roiBased, const vrex::Image* mask)
  {
    // A region fit needs a mask. The choice moves to pixel-based before the region button is
    // disabled, otherwise a disabled button could remain the chosen one. When a mask is there, the
    // user's choice is not touched.
    if (mask == nullptr && !pixelBased->isChecked())
      pixelBased->setChecked(true);
    roiBased->setEnabled(mask != nullptr);
  }

  void FillModelComboBox(QComboBox* combo, const std::vector<vrex::ModelFactoryBase::Pointer>& factories)
  {
    combo->clear();
    // This entry takes index 0, so the factory at position k appears at index k + 1.
    // FactoryOfIndex relies on that shift, and both need the same list in the same order.
    combo->addItem(QCoreApplication::translate("FittingView", "No model selected"));
    for (const auto& factory : factories)
      combo->addItem(QString::fromUtf8(factory->GetModelDisplayName().c_str()));
    combo->setCurrentIndex(0);
  }

  // Reverses the order of FillModelComboBox: with five factories, index 1 gives factories[0] and
  // index 5 gives factories[4], while index 6 is logged and gives null. Index 0 (no model) and -1
  // (an empty combo box) give null without a log entry.
  vrex::ModelFactoryBase::Pointer FactoryOfIndex(int index,
                                                 const std::vector<vrex::ModelFactoryBase::Pointer>& factories,
                                                 const LogFunction& log)
  {
    if (index <= 0)
      return nullptr;
    // The cast to an unsigned type is sound because negative indices have already returned above.
    if (static_cast<std::size_t>(index) <= factories.size())
      return factories[index - 1];
    log(vrex::LogLevel::Warn, "OnModellSet",
        "Invalid model index. Index outside of the factory stack. Factory stack size: " +
          std::to_string(factories.size()) + "; invalid index: " + std::to_string(index));
    return nullptr;
  }

  bool IsGenericParamFactory(const vrex::ModelFactoryBase* factory)
  {
    return dynamic_cast<const vrex::GenericParamModelFactory*>(factory) != nullptr;
  }

  // Fills both widgets with the defaults of a model and returns the constraint checker that was
  // handed to the constraints widget. The factory must not be null. formulaParameters matters for
  // the generic model alone.
  vrex::SimpleBarrierConstraintChecker::Pointer LoadModelDefaults(const vrex::ModelFactoryBase* factory,
                                                                  unsigned int formulaParameters,
                                                                  QvrexInitialValuesManagerWidget* initialValues,
                                                                  QvrexSimpleBarrierManagerWidget* constraints)
  {
    auto names = factory->GetParameterNames();
    auto values = factory->GetDefaultInitialParameterization();
    if (IsGenericParamFactory(factory))
    {
      // The number of parameters of the generic model depends on the formula. A temporary fit info
      // carries that number to a parameterizer, whose names and values replace those of the
      // factory.
      auto fitInfo = vrex::modelFit::ModelFitInfo::New();
      fitInfo->staticParamMap.Add(vrex::GenericParamModel::NAME_STATIC_PARAMETER_number,
                                  { static_cast<double>(formulaParameters) });
      const auto parameterizer = factory->CreateParameterizer(fitInfo);
      names = parameterizer->GetParameterNames();
      values = parameterizer->GetDefaultInitialParameterization();
    }
    vrex::SimpleBarrierConstraintChecker::Pointer checker =
      dynamic_cast<vrex::SimpleBarrierConstraintChecker*>(factory->GetDefaultConstraints().GetPointer());
    // Reached when the model has no default constraints or has them in another checker type; the
    // widget then starts with an empty checker.
    if (checker.IsNull())
      checker = vrex::SimpleBarrierConstraintChecker::New();
    initialValues->setInitialValues(names, values);
    constraints->setChecker(checker, names);
    return checker;
  }

  // A model displayed as "Linear" gives "Linear_pixel" or "Linear_roi"; without a factory the name
  // begins with "undefined model".
  std::string DefaultFitName(const vrex::ModelFactoryBase* factory, bool pixelBased)
  {
    const std::string model = factory != nullptr ? factory->GetModelDisplayName() : "undefined model";
    return model + (pixelBased ? "_pixel" : "_roi");
  }

  std::string FitName(const QLineEdit* fitName)
  {
    // An empty field means that the user accepts the suggestion shown as placeholder.
    const QString text = fitName->text().isEmpty() ? fitName->placeholderText() : fitName->text();
    return text.toStdString();
  }

  bool CheckStartValues(bool manual,
                        const QvrexInitialValuesManagerWidget* initialValues,
                        QTextEdit* infoBox,
                        const LogFunction& log,
                        const QString& invalidText)
  {
    // Values that are not entered by hand are not checked, so an invalid table does not block a
    // fit that does not use it.
    if (manual && !initialValues->hasValidInitialValues())
    {
      ReportError(infoBox, log, "CheckModelSettings", invalidText);
      return false;
    }
    return true;
  }

  // Builds a Levenberg-Marquardt functor with the given constraints and registers "Chi^2" as an
  // evaluation value next to the fitted parameters.
  vrex::ModelFitFunctorBase::Pointer CreateDefaultFitFunctor(const vrex::ModelParameterizerBase* parameterizer,
                                                             const vrex::ConstraintCheckerBase* constraints,
                                                             bool debugParameterMaps)
  {
    auto functor = vrex::LevenbergMarquardtModelFitFunctor::New();
    auto chi2 = vrex::NormalizedSumOfSquaredDifferencesFitCostFunction::New();
    functor->RegisterEvaluationParameter("Chi^2", chi2);
    functor->SetConstraintChecker(constraints);
    // The model is generated just to learn how many parameters it has: the scales need one entry
    // per parameter. The value 1.0 gives them all equal weight.
    const auto model = parameterizer->GenerateParameterizedModel();
    vrex::ModelTraitsInterface::ParametersType scales(model->GetNumberOfParameters());
    scales.Fill(1.0);
    functor->SetParameterScales(scales);
    functor->SetDebugParameterMaps(debugParameterMaps);
    return functor.GetPointer();
  }

  // Averages the series over the mask for each time step. The result is the curve that
  // SetUpRoiBasedGenerator takes as its signal.
  itk::Array<double> RegionMean(const vrex::Image* series, const vrex::Image* mask)
  {
    auto statistics = vrex::MaskedDynamicImageStatisticsGenerator::New();
    statistics->SetMask(mask);
    statistics->SetDynamicImage(series);
    statistics->Generate();
    return statistics->GetMean();
  }

  std::vector<double> ToList(const itk::Array<double>& values)
  {
    return std::vector<double>(values.begin(), values.end());
  }

  // Starts the fit on a pool thread and returns without waiting. The receiver, for example a
  // FitJobRelay, must have the five slots named below with these exact signatures, as they are
  // connected by name.
  void StartFitJob(QObject* receiver,
                   QTextEdit* infoBox,
                   vrex::ParameterFitImageGeneratorBase* generator,
                   const vrex::modelFit::ModelFitInfo* fitInfo,
                   vrex::DataNode* parentNode,
                   const vrex::modelFit::ModelFitResultNodeVectorType& additionalNodes)
  {
    infoBox->append(Green("Fitting Data Set . . ."));
    auto* job = new ParameterFitBackgroundJob(generator, fitInfo, parentNode, additionalNodes);
    // The pool deletes the job after its run. Nothing here may touch the pointer once start() has
    // been called, and receivers may use it just while they handle the results.
    job->setAutoDelete(true);
    QObject::connect(job, SIGNAL(Error(QString)), receiver, SLOT(OnJobError(QString)));
    QObject::connect(job, SIGNAL(Finished()), receiver, SLOT(OnJobFinished()));
    // Blocking holds the worker until the receiver has taken the results, so job and nodes stay
    // alive meanwhile. The receiver must live in another thread with a running event loop; in the
    // worker's own thread this connection would deadlock.
    QObject::connect(
      job, SIGNAL(ResultsAreAvailable(vrex::modelFit::ModelFitResultNodeVectorType, const ParameterFitBackgroundJob*)),
      receiver, SLOT(OnJobResultsAreAvailable(vrex::modelFit::ModelFitResultNodeVectorType, const ParameterFitBackgroundJob*)),
      Qt::BlockingQueuedConnection);
    QObject::connect(job, SIGNAL(JobProgress(double)), receiver, SLOT(OnJobProgress(double)));
    QObject::connect(job, SIGNAL(JobStatusChanged(QString)), receiver, SLOT(OnJobStatusChanged(QString)));
    // Comes after the connections: the job may emit at once from the other thread, and a signal
    // without a connection would be lost.
    QThreadPool::globalInstance()->start(job, 0);
  }

  void AppendProgress(QTextEdit* infoBox, double progress)
  {
    infoBox->append("Progress. " + QString::number(progress));
  }

  // Returns an empty string when there is no job or when all fits moved. Otherwise the text warns
  // that start values may look like fitted ones in the maps.
  QString UnmovedFitsText(const ParameterFitBackgroundJob* job)
  {
    const std::size_t count = job != nullptr ? job->GetNumberOfUnmovedFits() : 0;
    if (count == 0)
      return {};
    const QString meaning =
      "their values are the start values, not a fit of the data (the model did not change with its parameters, "
      "as with an AIF or a signal without change, or the start values already were the best fit).";
    const vrex::modelFit::ModelFitInfo* info = job->GetFitInfo();
    // Tested before the count, because a region-based fit concerns one mean curve and "1 voxel"
    // would be wrong for it.
    if (info != nullptr && info->fitType == vrex::ModelFitConstants::FIT_TYPE_VALUE_ROIBASED())
      return "The fit of the region's mean curve did not move from its start values: " + meaning;
    if (count == 1)
      return "1 voxel did not move from its start values: " + meaning;
    // The cast picks one definite overload of arg(); std::size_t is a different type on different
    // platforms.
    return QString("%1 voxels did not move from their start values: ").arg(static_cast<qulonglong>(count)) + meaning;
  }

  // Collects the warnings for a fit that did produce results: first the unmoved fits, then the
  // lines of the fit summary. An empty list means there is nothing to add.
  QStringList FitNotes(const ParameterFitBackgroundJob* job)
  {
    QStringList notes;
    if (job == nullptr)
      return notes;
    const QString unmoved = UnmovedFitsText(job);
    if (!unmoved.isEmpty())
      notes << unmoved;
    for (const std::string& note : vrex::DescribeFitSummary(job->GetFitSummary()))
      notes << QString::fromStdString(note);
    return notes;
  }

  // An empty result means that results may be stored; TakeJobResults and FitJobRelay both use it
  // as that condition. A null job gives an empty result too.
  QString NothingFittedText(const ParameterFitBackgroundJob* job)
  {
    if (job == nullptr)
      return {};
    const std::string nothing = vrex::DescribeNothingFitted(job->GetFitSummary());
    if (nothing.empty())
      return {};
    return "Nothing was fitted: " + QString::fromStdString(nothing) + ", so every map would be NaN. No result was stored.";
  }

  // Writes one of three endings, tested in this order: failed, nothing fitted, finished with its
  // notes. The first two return early, so the finished line cannot follow a failure.
  void AppendFitFinished(QTextEdit* infoBox, const LogFunction& log, const QString& finishedLine, const FitEnd& end)
  {
    if (end.failed)
    {
      infoBox->append("Fitting failed: no result was stored.");
      return;
    }
    if (!end.nothingFitted.isEmpty())
    {
      log(vrex::LogLevel::Warn, "OnJobFinished", end.nothingFitted.toStdString());
      infoBox->append(RedBold(end.nothingFitted));
      return;
    }
    infoBox->append(finishedLine);
    for (const QString& note : end.notes)
    {
      log(vrex::LogLevel::Warn, "OnJobFinished", note.toStdString());
      infoBox->append(RedBold(note));
    }
  }

  // Stores the results and the job's additional nodes below the fitted node. Exceptions become an
  // error in log and info box, so none leaves the slot that calls this.
  void StoreJobResults(vrex::DataStorage* storage,
                       const vrex::modelFit::ModelFitResultNodeVectorType& results,
                       const ParameterFitBackgroundJob* job,
                       QTextEdit* infoBox,
                       const LogFunction& log)
  {
    try
    {
      // Thrown into the handler below, so that a missing storage is reported the same way as a
      // failure while storing.
      if (storage == nullptr)
        throw std::runtime_error("The results cannot be stored: there is no data storage.");
      vrex::DataNode::Pointer parent = job->GetParentNode();
      if (parent.IsNotNull() && !storage->Exists(parent))
      {
        // The storage refuses a parent it does not hold; the results must not get lost.
        infoBox->append(QString::fromStdString("The fitted node \"" + parent->GetName() +
                                               "\" is no longer in the data storage. The results are stored at "
                                               "the top level."));
        // A null parent puts the nodes at the top level; it applies to the additional nodes below
        // as well, so they stay together with the results.
        parent = nullptr;
      }
      vrex::modelFit::StoreResultsInDataStorage(storage, results, parent);
      const auto additional = job->GetAdditionalRelevantNodes();
      if (!additional.empty())
        vrex::modelFit::StoreResultsInDataStorage(storage, additional, parent);
    }
    catch (const std::exception& e)
    {
      ReportError(infoBox, log, "OnJobResultsAreAvailable", QString::fromLocal8Bit(e.what()));
    }
  }

  void TakeJobResults(vrex::DataStorage* storage,
                      const vrex::modelFit::ModelFitResultNodeVectorType& results,
                      const ParameterFitBackgroundJob* job,
                      QTextEdit* infoBox,
                      const LogFunction& log,
                      FitEnd& end)
  {
    // The texts are taken now, while the job is waiting and its pointer is valid.
    // AppendFitFinished works from FitEnd alone and needs no job.
    end.notes = FitNotes(job);
    end.nothingFitted = NothingFittedText(job);
    // Results of a fit that fitted nothing are not stored; the reason stays in end for the closing
    // message.
    if (end.nothingFitted.isEmpty())
      StoreJobResults(storage, results, job, infoBox, log);
  }
} // namespace vrex::fitview
