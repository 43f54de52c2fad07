#include "vrexDummyRegIDPolicy.h"

#include <itkConfigure.h>

#include <sstream>

namespace vrex
{
  crg::algorithm::UID::Pointer DummyRegIDPolicy::UID()
  {
    // The build tag as the algorithm libraries write theirs: the compiler's build date and time,
    // then the framework and the ITK version.
    std::ostringstream buildTag;
    buildTag << __DATE__ << " " << __TIME__ << "; CRG " << CRG_FRAMEWORK_VERSION_STRING << "; ITK "
             << ITK_VERSION_MAJOR << "." << ITK_VERSION_MINOR << "." << ITK_VERSION_PATCH;
    return crg::algorithm::UID::New("org.vrex.qelt", "Identity", "1.0.0", buildTag.str());
  }
} // namespace vrex
