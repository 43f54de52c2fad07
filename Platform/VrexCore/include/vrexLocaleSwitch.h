#ifndef VREXLOCALESWITCH_H
#define VREXLOCALESWITCH_H

#include "vrexCoreExports.h"

namespace vrex
{
// Switches the calling thread's C locale (uselocale) for its lifetime and
// restores the previous one on destruction; other threads are not affected.
// An unknown locale name leaves the locale unchanged and reports a warning
// on the platform diagnostics sink. C++ streams follow std::locale, which
// the layer never changes; streams that must be locale-independent imbue
// std::locale::classic() themselves.
class VREXCORE_EXPORT LocaleSwitch
{
public:
  explicit LocaleSwitch(const char* locale = "C");
  ~LocaleSwitch();
  LocaleSwitch(const LocaleSwitch&) = delete;
  LocaleSwitch& operator=(const LocaleSwitch&) = delete;

private:
  void* m_NewLocale = nullptr;
  void* m_PreviousLocale = nullptr;
};
} // namespace vrex

#endif
