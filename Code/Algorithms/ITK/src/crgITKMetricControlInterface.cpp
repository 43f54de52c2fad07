/*
 * Holds the defaulted constructor and destructor of the metric control interface and the name
 * reported unless a subclass overrides GetNameOfClass.
 */
#include "crgITKMetricControlInterface.h"

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      ITKMetricControlInterface::ITKMetricControlInterface() = default;

      ITKMetricControlInterface::~ITKMetricControlInterface() = default;

      const char* ITKMetricControlInterface::GetNameOfClass() const
      {
        return "ITKMetricControlInterface";
      }
    } // namespace itk
  }   // namespace algorithm
} // namespace crg
