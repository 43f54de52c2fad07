#ifndef VREXATERIALINPUTFUNCTIONGENERATOR_H
#define VREXATERIALINPUTFUNCTIONGENERATOR_H

#include "vrexPharmacokineticsExports.h"

#include <vrexCommon.h>
#include <vrexImage.h>

#include <itkArray.h>
#include <itkObject.h>

namespace vrex
{
// The arterial input function of a concentration series: per time step
// the mean over the AIF mask (value > 0, step 0) divided by (1 - HCL), the
// plasma concentration for a hematocrit level HCL (DEFAULT_HEMATOCRIT_LEVEL
// = 0.45 after New). The time grid is in seconds (ExtractTimeGrid).
// The getters compute on demand; they refuse a missing image or mask, a
// mask on another grid or without any voxel inside, and a hematocrit
// outside [0, 1), with a vrex::Exception.
class VREXPHARMACOKINETICS_EXPORT AterialInputFunctionGenerator : public itk::Object
{
public:
  vrexClassMacro(AterialInputFunctionGenerator, itk::Object);
  vrexNewMacro(Self);

  static const double DEFAULT_HEMATOCRIT_LEVEL;

  void SetHCL(double level);
  double GetHCL() const { return m_HCL; }
  void SetMask(const Image* mask);
  void SetDynamicImage(const Image* image);

  itk::Array<double> GetAterialInputFunction();
  itk::Array<double> GetAterialInputFunctionTimeGrid();

protected:
  AterialInputFunctionGenerator();
  ~AterialInputFunctionGenerator() override;

private:
  double m_HCL = DEFAULT_HEMATOCRIT_LEVEL;
  Image::ConstPointer m_Mask;
  Image::ConstPointer m_DynamicImage;
};
} // namespace vrex

#endif
