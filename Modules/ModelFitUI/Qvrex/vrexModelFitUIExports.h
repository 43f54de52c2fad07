#ifndef VREX_MODEL_FIT_UI_EXPORTS_H
#define VREX_MODEL_FIT_UI_EXPORTS_H

// libVrexModelFitUI is built with hidden visibility; only what carries
// VREXMODELFITUI_EXPORT is part of its binary interface.
#define VREXMODELFITUI_EXPORT __attribute__((visibility("default")))

#endif
