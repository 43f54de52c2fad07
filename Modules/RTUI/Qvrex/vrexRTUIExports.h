#ifndef VREXRTUIEXPORTS_H
#define VREXRTUIEXPORTS_H

// libVrexRTUI is built with hidden visibility; only what carries
// VREXRTUI_EXPORT is part of its binary interface.
#define VREXRTUI_EXPORT __attribute__((visibility("default")))

#endif
