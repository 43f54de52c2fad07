#ifndef VREX_COREGIS_REGISTRATION_EXPORTS_H
#define VREX_COREGIS_REGISTRATION_EXPORTS_H

// libVrexCoregisRegistration is built with hidden visibility; only what carries
// VREXCOREGISREGISTRATION_EXPORT is part of its binary interface.
#define VREXCOREGISREGISTRATION_EXPORT __attribute__((visibility("default")))

#endif
