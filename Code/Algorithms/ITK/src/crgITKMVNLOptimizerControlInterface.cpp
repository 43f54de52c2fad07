/*
 * Turns the measure supplied by a concrete control into the two forms callers read: the measure
 * itself, guarded by hasCurrentValue, and a generic value sequence.
 */
#include "crgITKMVNLOptimizerControlInterface.h"

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      ITKMVNLOptimizerControlInterface::ITKMVNLOptimizerControlInterface() = default;

      ITKMVNLOptimizerControlInterface::~ITKMVNLOptimizerControlInterface() = default;

      const char* ITKMVNLOptimizerControlInterface::GetNameOfClass() const
      {
        return "ITKMVNLOptimizerControlInterface";
      }

      ITKMVNLOptimizerControlInterface::MVNLMeasureType ITKMVNLOptimizerControlInterface::getCurrentMeasure() const
      {
        return this->hasCurrentValue() ? this->doGetCurrentMeasure() : MVNLMeasureType();
      }

      // One element per component: a measure (1.5, 2) becomes {1.5, 2}. The local copy makes begin
      // and end refer to the same object.
      ITKMVNLOptimizerControlInterface::OptimizerMeasureType ITKMVNLOptimizerControlInterface::doGetCurrentValue() const
      {
        const MVNLMeasureType measure = this->doGetCurrentMeasure();
        return OptimizerMeasureType(measure.begin(), measure.end());
      }
    } // namespace itk
  }   // namespace algorithm
} // namespace crg
