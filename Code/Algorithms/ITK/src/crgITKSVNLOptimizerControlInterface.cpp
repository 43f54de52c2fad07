/*
 * Turns the single measure of a concrete control into a guarded number and into a generic value
 * sequence.
 */
#include "crgITKSVNLOptimizerControlInterface.h"

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      ITKSVNLOptimizerControlInterface::ITKSVNLOptimizerControlInterface() = default;

      ITKSVNLOptimizerControlInterface::~ITKSVNLOptimizerControlInterface() = default;

      const char* ITKSVNLOptimizerControlInterface::GetNameOfClass() const
      {
        return "ITKSVNLOptimizerControlInterface";
      }

      // Without a current value the result is 0, which a real measure can also be; hasCurrentValue
      // tells them apart.
      ITKSVNLOptimizerControlInterface::SVNLMeasureType ITKSVNLOptimizerControlInterface::getCurrentMeasure() const
      {
        return this->hasCurrentValue() ? this->doGetCurrentMeasure() : SVNLMeasureType(0);
      }

      // A measure of 2.5 becomes the one-element sequence {2.5}.
      ITKSVNLOptimizerControlInterface::OptimizerMeasureType ITKSVNLOptimizerControlInterface::doGetCurrentValue() const
      {
        return OptimizerMeasureType(1, this->doGetCurrentMeasure());
      }
    } // namespace itk
  }   // namespace algorithm
} // namespace crg
