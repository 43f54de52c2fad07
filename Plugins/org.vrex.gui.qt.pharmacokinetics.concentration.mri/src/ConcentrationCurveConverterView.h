#ifndef CONCENTRATIONCURVECONVERTERVIEW_H
#define CONCENTRATIONCURVECONVERTERVIEW_H

#include "ui_ConcentrationCurveConverterViewControls.h"

#include <vrexConcentrationSettings.h>

#include <QvrexAbstractView.h>

#include <vrexDataNode.h>
#include <vrexImage.h>
#include <vrexNodePredicateBase.h>

#include <QList>

#include <string>

// Workbench view that converts MR signal images to contrast-agent
// concentration: a dynamic T1-weighted series (absolute or relative signal
// enhancement, variable flip angle), a 3D image against a 3D baseline image
// (absolute or relative enhancement) or a dynamic T2-weighted series. The
// result becomes the visible child "<name>_Concentration" of the converted
// node. Everything runs in the GUI thread; a conversion the libraries refuse
// is logged and shown in a message box, and adds nothing.
class ConcentrationCurveConverterView : public QvrexAbstractView
{
  Q_OBJECT

public:
  static const std::string VIEW_ID;

  ConcentrationCurveConverterView();
  ~ConcentrationCurveConverterView() override;

  void SetFocus() override;

protected slots:
  void OnConvertToConcentrationButtonClicked();
  // Shows the groups of the chosen modality, dimension and method and
  // enables the convert button.
  void OnSettingChanged();
  // Why Convert cannot run with the form as it is (no image selected, a
  // number of the chosen method not above 0, baseline start after its end,
  // a 3D image with variable flip angle; the PDW flip angle is not
  // checked); empty when it can.
  QString ConvertProblem() const;
  // Convert enabled when it can run, else disabled with the problem as its
  // tooltip.
  void UpdateConvertButton();

protected:
  void CreateQtPartControl(QWidget* parent) override;

  // Takes the image to convert (and the baseline image) from the selectors
  // of the chosen modality and dimension.
  void OnNodeSelectionChanged(QList<vrex::DataNode::Pointer> nodes);

  vrex::Image::Pointer Convert4DConcentrationImage(vrex::Image::Pointer inputImage) const;
  vrex::Image::Pointer ConvertT2ConcentrationImgage(vrex::Image::Pointer inputImage) const;
  vrex::Image::Pointer Convert3DConcentrationImage(vrex::Image::Pointer inputImage,
                                                   vrex::Image::Pointer baselineImage) const;
  vrex::DataNode::Pointer AddConcentrationImage(vrex::Image* image, const std::string& nodeName) const;

  // The T1 settings (with t2Weighted false) or the T2 settings of the controls.
  vrex::ConcentrationConversionSettings T1Settings() const;
  vrex::ConcentrationConversionSettings T2Settings() const;

private:
  // A modality or dimension button toggled: the selection of the selectors
  // now shown replaces the one taken under the previous mode.
  void OnModeChanged();

  Ui::ConcentrationCurveConverterViewControls m_Controls;
  QWidget* m_Parent = nullptr;

  vrex::DataNode::Pointer m_selectedNode;
  vrex::Image::Pointer m_selectedImage;
  vrex::DataNode::Pointer m_selectedBaselineNode;
  vrex::Image::Pointer m_selectedBaselineImage;

  vrex::NodePredicateBase::Pointer m_IsNoMaskImagePredicate;
  vrex::NodePredicateBase::Pointer m_isValidTimeSeriesImagePredicate;
  vrex::NodePredicateBase::Pointer m_isValidPDWImagePredicate;
};

#endif
