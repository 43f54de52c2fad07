#ifndef MRPERFUSIONVIEW_H
#define MRPERFUSIONVIEW_H

#include "ui_MRPerfusionViewControls.h"

#include <ParameterFitBackgroundJob.h>
#include <vrexFittingViewSupport.h>
#include <QvrexAbstractView.h>

#include <vrexDataNode.h>
#include <vrexImage.h>
#include <vrexModelFactoryBase.h>
#include <vrexModelFitFunctorBase.h>
#include <vrexModelFitInfo.h>
#include <vrexModelParameterizerBase.h>
#include <vrexNodePredicateBase.h>
#include <vrexParameterFitImageGeneratorBase.h>
#include <vrexSimpleBarrierConstraintChecker.h>

#include <itkArray.h>

#include <QList>
#include <QPointer>
#include <QString>

#include <string>
#include <vector>

// Workbench view that fits pharmacokinetic models to a DCE MR series: the
// descriptive Brix model on the signal, or the standard Tofts, extended
// Tofts and two-compartment exchange models on the concentration, with an
// arterial input function from an AIF mask (in the series or a dedicated
// image) or from a CSV file. Voxel by voxel (optionally inside a
// segmentation's first label) or on the mean curve of the mask; the fit
// runs as a ParameterFitBackgroundJob on the global thread pool, and its
// result maps and concentration nodes go below the series selected when it
// started, also when the view is closed before the fit ends (the job's
// signals go through a vrex::fitview::FitJobRelay, which outlives the view).
// GUI thread only.
class MRPerfusionView : public QvrexAbstractView
{
  Q_OBJECT

public:
  static const std::string VIEW_ID;

  MRPerfusionView();
  ~MRPerfusionView() override;

  void CreateQtPartControl(QWidget* parent) override;
  void SetFocus() override;

protected slots:
  void OnModellingButtonClicked();
  void OnJobFinished();
  void OnJobError(QString err);
  void OnJobResultsAreAvailable(vrex::modelFit::ModelFitResultNodeVectorType results,
                                const ParameterFitBackgroundJob* pJob);
  void OnJobProgress(double progress);
  void OnJobStatusChanged(QString info);
  void OnModellSet(int);
  void LoadAIFfromFile();
  void UpdateGUIControls();

protected:
  void InitModelComboBox() const;
  void OnImageNodeSelectionChanged(QList<vrex::DataNode::Pointer>);
  void OnMaskNodeSelectionChanged(QList<vrex::DataNode::Pointer>);
  /** The user typed in the AIF file box: the samples read before no longer count. */
  void OnAIFFilePathEdited();
  /** Leaving the AIF file box after typing reads the file it names (Enter reads it in any case). */
  void OnAIFFilePathEditingFinished();
  /** Reads the AIF file: the samples on success, else the reason (reported) and no samples. */
  void ReadAIFFile(const QString& path);
  bool CheckModelSettings() const;
  /** Why the AIF of the file cannot be used now (empty when it can): nothing read, an unreadable or empty
   * file, or times that do not cover the series' time range. */
  QString AIFFileProblem() const;
  /** Why Start cannot fit now (empty when it can), as Start's tip says it. */
  QString StartProblem() const;
  /** Takes why the chosen tissue mask cannot be fitted with; a new reason is written to the info box when report. */
  void UpdateMaskProblem(bool report);
  /** Takes why the chosen AIF mask cannot give the AIF (no voxel, not on the grid of the image the AIF is
   * taken from); a new reason is written to the info box while the AIF comes from a mask. */
  void UpdateAIFMaskProblem();
  bool CheckBaselineSelectionSettings() const;
  std::string GetDefaultFitName() const;
  std::string GetFitName() const;

  void GenerateDescriptiveBrixModel_PixelBased(vrex::modelFit::ModelFitInfo::Pointer& fitInfo,
                                               vrex::ParameterFitImageGeneratorBase::Pointer& generator);
  void GenerateDescriptiveBrixModel_ROIBased(vrex::modelFit::ModelFitInfo::Pointer& fitInfo,
                                             vrex::ParameterFitImageGeneratorBase::Pointer& generator);
  template <class P>
  void GenerateAIFModel_PixelBased(vrex::modelFit::ModelFitInfo::Pointer& fitInfo,
                                   vrex::ParameterFitImageGeneratorBase::Pointer& generator);
  template <class P>
  void GenerateAIFModel_ROIBased(vrex::modelFit::ModelFitInfo::Pointer& fitInfo,
                                 vrex::ParameterFitImageGeneratorBase::Pointer& generator);
  /** The parameterizer of an AIF model: the fit input prepared, the AIF (returned in aif) and its grid
   * set, the start values configured. */
  template <class P>
  typename P::Pointer MakeAIFParameterizer(itk::Array<double>& aif);

  void ConfigureInitialParametersOfParameterizer(vrex::ModelParameterizerBase* parameterizer) const;
  vrex::ModelFitFunctorBase::Pointer CreateDefaultFitFunctor(const vrex::ModelParameterizerBase* parameterizer) const;
  void DoFit(const vrex::modelFit::ModelFitInfo* fitInfo, vrex::ParameterFitImageGeneratorBase* generator);

  void GetAIF(itk::Array<double>& aif, itk::Array<double>& aifTimeGrid);
  void PrepareConcentrationImage();
  void PrepareAIFConcentrationImage();
  vrex::Image::Pointer ConvertConcentrationImage(bool AIFMode);
  vrex::DataNode::Pointer GenerateConcentrationNode(vrex::Image* image, const std::string& nodeName) const;

private:
  Ui::MRPerfusionViewControls m_Controls;
  vrex::DataNode::Pointer m_TimeSeriesNode;
  vrex::DataNode::Pointer m_MaskNode;
  vrex::DataNode::Pointer m_AIFMaskNode;
  vrex::DataNode::Pointer m_AIFImageNode;
  vrex::Image::Pointer m_TimeSeriesImage;
  vrex::Image::Pointer m_MaskImage;
  vrex::Image::Pointer m_AIFMaskImage;
  vrex::Image::Pointer m_AIFImage;
  vrex::ModelFactoryBase::Pointer m_SelectedFactory;
  vrex::SimpleBarrierConstraintChecker::Pointer m_Constraints;
  bool m_IsFitting = false;
  std::vector<vrex::ModelFactoryBase::Pointer> m_Factories;
  std::vector<double> m_FileAIFTimes;
  std::vector<double> m_FileAIFValues;
  // The file the lists come from, and why a load left them empty.
  QString m_FileAIFPath;
  QString m_FileAIFFailure;
  // The box holds typed text that was not read yet.
  bool m_AIFFilePathTyped = false;
  // The AIF file problem last written to the info box.
  QString m_ReportedAIFFileProblem;
  // Why the chosen masks cannot be fitted with (MaskProblem), taken when they or their images change.
  QString m_MaskProblem;
  QString m_AIFMaskProblem;
  // The AIF mask problem last written to the info box.
  QString m_ReportedAIFMaskProblem;
  // The relay of the running fit (null when none runs).
  QPointer<QObject> m_FitRelay;
  // What the result of the running fit says beyond its maps (fits that did not move), shown when it ends.
  /** How the running fit ends: its notes and whether it failed. */
  vrex::fitview::FitEnd m_FitEnd;
  vrex::NodePredicateBase::Pointer m_MaskPredicate;
  vrex::NodePredicateBase::Pointer m_PDWImagePredicate;
  vrex::NodePredicateBase::Pointer m_TimeSeriesPredicate;
  vrex::DataNode::Pointer m_FitInputNode;
  vrex::Image::Pointer m_FitInputImage;
  vrex::DataNode::Pointer m_AIFInputNode;
  vrex::Image::Pointer m_AIFInputImage;
  bool m_FitInputConverted = false;
  bool m_AIFInputConverted = false;
};

#endif
