#ifndef VREX_PHARMACOKINETICS_UI_EXPORTS_H
#define VREX_PHARMACOKINETICS_UI_EXPORTS_H

// libVrexPharmacokineticsUI is built with hidden visibility; only what
// carries VREXPHARMACOKINETICSUI_EXPORT is part of its binary interface.
#define VREXPHARMACOKINETICSUI_EXPORT __attribute__((visibility("default")))

#endif
