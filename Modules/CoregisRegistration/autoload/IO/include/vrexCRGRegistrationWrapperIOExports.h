#ifndef VREXCRGREGISTRATIONWRAPPERIOEXPORTS_H
#define VREXCRGREGISTRATIONWRAPPERIOEXPORTS_H

// libVrexCoregisRegistrationIO builds with hidden visibility; what programs
// and tests that link it may use is marked VREXCOREGISREGISTRATIONIO_EXPORT.
#define VREXCOREGISREGISTRATIONIO_EXPORT __attribute__((visibility("default")))

#endif
