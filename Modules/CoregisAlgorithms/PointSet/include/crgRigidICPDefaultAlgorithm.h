#ifndef CRG_RIGID_ICP_DEFAULT_ALGORITHM_H
#define CRG_RIGID_ICP_DEFAULT_ALGORITHM_H

#include "crgFrameworkPointSetType.h"
#include "crgITKRigid3DICPRegistrationAlgorithm.h"
#include "crgVrexRigidICPDefaultRegistrationAlgorithmUIDPolicy.h"

#include <itkImage.h>

namespace crg
{
  namespace algorithm
  {
    /** The algorithm of the rigid ICP library. */
    using RigidICPDefaultAlgorithmType =
      boxed::ITKRigid3DICPRegistrationAlgorithm<FrameworkPointSetType, FrameworkPointSetType,
                                                vrexRigidICPDefaultRegistrationAlgorithmUIDPolicy,
                                                ::itk::Image<float, 3>>;
  } // namespace algorithm
} // namespace crg

#endif
