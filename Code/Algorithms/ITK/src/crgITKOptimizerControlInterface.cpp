/*
 * Implements the part of the optimizer control that needs the complete ITK optimizer type: the
 * stop description is fetched from whatever optimizer the subclass returns.
 */
#include "crgITKOptimizerControlInterface.h"

#include <itkOptimizer.h>

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      ITKOptimizerControlInterface::ITKOptimizerControlInterface() = default;

      ITKOptimizerControlInterface::~ITKOptimizerControlInterface() = default;

      const char* ITKOptimizerControlInterface::GetNameOfClass() const
      {
        return "ITKOptimizerControlInterface";
      }

      std::string ITKOptimizerControlInterface::getStopConditionDescription() const
      {
        const OptimizerBaseType* pOptimizer = this->getOptimizer();
        // A control without an optimizer yields an empty description instead of a null
        // dereference.
        if (!pOptimizer)
        {
          return std::string();
        }
        return pOptimizer->GetStopConditionDescription();
      }
    } // namespace itk
  }   // namespace algorithm
} // namespace crg
