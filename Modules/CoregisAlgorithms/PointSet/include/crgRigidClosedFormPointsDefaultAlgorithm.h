#ifndef CRG_RIGID_CLOSED_FORM_POINTS_DEFAULT_ALGORITHM_H
#define CRG_RIGID_CLOSED_FORM_POINTS_DEFAULT_ALGORITHM_H

#include "crgFrameworkPointSetType.h"
#include "crgITKClosedFormRegistrationAlgorithm.h"
#include "crgVrexRigidClosedFormPointsDefaultRegistrationAlgorithmUIDPolicy.h"

#include <itkVersorRigid3DTransform.h>

namespace crg
{
  namespace algorithm
  {
    /** The algorithm of the closed-form point-based rigid library. */
    using RigidClosedFormPointsDefaultAlgorithmType =
      itk::ITKClosedFormRegistrationAlgorithm<FrameworkPointSetType, FrameworkPointSetType,
                                              ::itk::VersorRigid3DTransform<double>,
                                              vrexRigidClosedFormPointsDefaultRegistrationAlgorithmUIDPolicy>;
  } // namespace algorithm
} // namespace crg

#endif
