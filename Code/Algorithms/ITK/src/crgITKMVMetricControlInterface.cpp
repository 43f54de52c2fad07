/*
 * Holds the defaulted constructor and destructor of this control interface and the name reported
 * by subclasses that do not override GetNameOfClass.
 */
#include "crgITKMVMetricControlInterface.h"

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      ITKMVMetricControlInterface::ITKMVMetricControlInterface() = default;

      ITKMVMetricControlInterface::~ITKMVMetricControlInterface() = default;

      const char* ITKMVMetricControlInterface::GetNameOfClass() const
      {
        return "ITKMVMetricControlInterface";
      }
    } // namespace itk
  }   // namespace algorithm
} // namespace crg
