// Registration of the RT types by the spelling of the signal declarations
// (vrex::DoseValueRel is a double, under its own name) as soon as the library
// is loaded: Qt drops a queued call whose argument types are unknown to it,
// with only a warning.
#include "QvrexRTUIMetaTypes.h"

namespace
{
  struct RTUIMetaTypeRegistration
  {
    RTUIMetaTypeRegistration()
    {
      qRegisterMetaType<vrex::IsoDoseLevel*>("vrex::IsoDoseLevel*");
      qRegisterMetaType<vrex::IsoDoseLevelSet*>("vrex::IsoDoseLevelSet*");
      qRegisterMetaType<vrex::DoseValueRel>("vrex::DoseValueRel");
    }
  };

  const RTUIMetaTypeRegistration registrationAtLoad;
} // namespace
