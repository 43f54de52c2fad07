// The queued signals of the jobs carry these types. Qt drops a queued call whose argument types
// are unknown to its meta-type system (with only a warning), so the library registers them, under
// the spelling of the signal declarations, as soon as it is loaded. Registering a name again
// (the toolkit's widget library registers some toolkit pointers too) does no harm.
#include "QvrexFramesRegistrationJob.h"
#include "QvrexMappingJob.h"
#include "QvrexRegistrationJob.h"

#include <QMetaType>

namespace
{
  struct JobMetaTypeRegistration
  {
    JobMetaTypeRegistration()
    {
      qRegisterMetaType<vrex::CRGRegistrationWrapper::Pointer>("vrex::CRGRegistrationWrapper::Pointer");
      qRegisterMetaType<const QvrexRegistrationJob*>("const QvrexRegistrationJob*");
      qRegisterMetaType<vrex::BaseData::Pointer>("vrex::BaseData::Pointer");
      qRegisterMetaType<const QvrexMappingJob*>("const QvrexMappingJob*");
      qRegisterMetaType<vrex::Image::Pointer>("vrex::Image::Pointer");
      qRegisterMetaType<const QvrexFramesRegistrationJob*>("const QvrexFramesRegistrationJob*");
    }
  };

  const JobMetaTypeRegistration registrationAtLoad;
} // namespace
