/*
 * Holds the defaulted constructor and destructor of this interface; a subclass without its own
 * GetNameOfClass, such as QuadraticMetricControl, reports this name.
 */
#include "crgITKSVMetricControlInterface.h"

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      ITKSVMetricControlInterface::ITKSVMetricControlInterface() = default;

      ITKSVMetricControlInterface::~ITKSVMetricControlInterface() = default;

      const char* ITKSVMetricControlInterface::GetNameOfClass() const
      {
        return "ITKSVMetricControlInterface";
      }
    } // namespace itk
  }   // namespace algorithm
} // namespace crg
