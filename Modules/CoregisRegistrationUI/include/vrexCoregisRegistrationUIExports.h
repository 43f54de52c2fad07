#ifndef VREX_COREGIS_REGISTRATION_UI_EXPORTS_H
#define VREX_COREGIS_REGISTRATION_UI_EXPORTS_H

// libVrexCoregisRegistrationUI is built with hidden visibility; only what
// carries VREXCOREGISREGISTRATIONUI_EXPORT is part of its binary interface.
#define VREXCOREGISREGISTRATIONUI_EXPORT __attribute__((visibility("default")))

#endif
