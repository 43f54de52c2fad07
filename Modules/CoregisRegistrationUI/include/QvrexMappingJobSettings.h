#ifndef QVREX_MAPPING_JOB_SETTINGS_H
#define QVREX_MAPPING_JOB_SETTINGS_H

#include "vrexCoregisRegistrationUIExports.h"

#include <vrexImageMappingHelper.h>

#include <string>

/** The parameters of one mapping: result name, geometry refinement instead of resampling,
 * the handling of pixels outside the input or outside the registration's reach, and the
 * interpolator. A plain record, filled by the views or by the mapper settings widget and
 * read by the mapping and frame registration jobs; copy it freely. */
class VREXCOREGISREGISTRATIONUI_EXPORT QvrexMappingJobSettings
{
public:
  QvrexMappingJobSettings() = default;

  /** Name of the result, read by the receiver (the frame registration job's run name). */
  std::string m_MappedName;
  /** Place the image by the registration's affine part instead of resampling it. */
  bool m_DoGeometryRefinement = false;
  /** Result pixels outside the input get m_PaddingValue; when false, such pixels fail the
   * mapping. */
  bool m_AllowUndefPixels = true;
  double m_PaddingValue = 0;
  /** Result pixels the registration cannot map get m_ErrorValue; when false, such pixels
   * fail the mapping. */
  bool m_AllowUnregPixels = true;
  double m_ErrorValue = 0;
  vrex::ImageMappingInterpolator::Type m_InterpolatorType = vrex::ImageMappingInterpolator::Linear;
  /** Display name of the interpolator, read by the receiver for the result's provenance. */
  std::string m_InterpolatorLabel;
};

#endif
