// The queued signals of the fit job carry these types. Qt drops a queued call whose argument types
// are unknown to its meta-type system (with only a warning), so the library registers them, under
// the spelling of the signal declarations, as soon as it is loaded. The pharmacokinetics UI library
// registers the result vector under the same name; whichever comes second leaves it.
#include "ParameterFitBackgroundJob.h"

#include "shared/vrexBackgroundJobProtocol.h"

namespace
{
  struct FitJobMetaTypeRegistration
  {
    FitJobMetaTypeRegistration()
    {
      using vrex::backgroundJob::RegisterMetaTypeOnce;
      RegisterMetaTypeOnce<vrex::modelFit::ModelFitResultNodeVectorType>("vrex::modelFit::ModelFitResultNodeVectorType");
      RegisterMetaTypeOnce<const ParameterFitBackgroundJob*>("const ParameterFitBackgroundJob*");
    }
  };

  const FitJobMetaTypeRegistration registrationAtLoad;
} // namespace
