#ifndef VREXCONCENTRATIONCURVEGENERATOR_H
#define VREXCONCENTRATIONCURVEGENERATOR_H

#include "vrexPharmacokineticsExports.h"

#include <vrexCommon.h>
#include <vrexImage.h>

#include <itkObject.h>

namespace vrex
{
// Converts an MR signal series into contrast-agent concentration (mM), per
// voxel and time step, with the baseline S_BL = mean of the frames
// BaselineStartTimeStep..BaselineEndTimeStep (frame 0 when both are unset):
//   absolute               C = k·(S - S_BL)
//   relative               C = k·(S - S_BL)/S_BL
//   variable flip angle    spoiled gradient echo S = S0·sin α·(1 - E)/(1 - cos α·E),
//                          E = e^{-TR·R1}: R10 and S0 from the PDW image
//                          (flip angle α_PDW) and S_BL (α), R1(t) from S(t),
//                          C = (R1 - R10)/r1 (TR in ms, r1 in 1/(mM·s))
//   T2-weighted            C = -k/TE·ln(S/S_BL)
// Wherever a formula is undefined the concentration is 0: S_BL = 0
// (relative), S/S_BL <= 0 (T2), signals that give no real R1 (variable flip
// angle), and non-finite results.
//
// GetConvertedImage gives a double image with the input's geometry and time
// steps; it never returns null. Settings that cannot work raise a
// vrex::Exception naming the setting: no input, no mode or several, baseline
// frames outside the series or start > end, variable flip angle without a
// PDW image or with one on another grid, TE <= 0, flip angles outside (0, π),
// TR <= 0 or r1 <= 0.
class VREXPHARMACOKINETICS_EXPORT ConcentrationCurveGenerator : public itk::Object
{
public:
  vrexClassMacro(ConcentrationCurveGenerator, itk::Object);
  vrexNewMacro(Self);

  void SetDynamicImage(const Image* image);
  void SetPDWImage(const Image* image);
  itkSetMacro(AbsoluteSignalEnhancement, bool);
  itkGetConstMacro(AbsoluteSignalEnhancement, bool);
  itkSetMacro(RelativeSignalEnhancement, bool);
  itkGetConstMacro(RelativeSignalEnhancement, bool);
  itkSetMacro(VariableFlipAngle, bool);
  itkGetConstMacro(VariableFlipAngle, bool);
  itkSetMacro(T2Weighted, bool);
  itkGetConstMacro(T2Weighted, bool);
  itkSetMacro(Factor, double);
  itkGetConstMacro(Factor, double);
  // -1: unset.
  itkSetMacro(BaselineStartTimeStep, int);
  itkGetConstMacro(BaselineStartTimeStep, int);
  itkSetMacro(BaselineEndTimeStep, int);
  itkGetConstMacro(BaselineEndTimeStep, int);
  itkSetMacro(RepetitionTime, double);
  itkGetConstMacro(RepetitionTime, double);
  itkSetMacro(Relaxivity, double);
  itkGetConstMacro(Relaxivity, double);
  itkSetMacro(FlipAngle, double);
  itkGetConstMacro(FlipAngle, double);
  itkSetMacro(FlipAnglePDW, double);
  itkGetConstMacro(FlipAnglePDW, double);
  itkSetMacro(EchoTime, double);
  itkGetConstMacro(EchoTime, double);

  Image::Pointer GetConvertedImage();

protected:
  ConcentrationCurveGenerator();
  ~ConcentrationCurveGenerator() override;

private:
  void CheckSettings(unsigned int& firstBaseline, unsigned int& lastBaseline) const;

  Image::ConstPointer m_DynamicImage;
  Image::ConstPointer m_PDWImage;
  bool m_AbsoluteSignalEnhancement = false;
  bool m_RelativeSignalEnhancement = false;
  bool m_VariableFlipAngle = false;
  bool m_T2Weighted = false;
  double m_Factor = 1.0;
  int m_BaselineStartTimeStep = -1;
  int m_BaselineEndTimeStep = -1;
  double m_RepetitionTime = 0.0;
  double m_Relaxivity = 0.0;
  double m_FlipAngle = 0.0;
  double m_FlipAnglePDW = 0.0;
  double m_EchoTime = 0.0;
};
} // namespace vrex

#endif
