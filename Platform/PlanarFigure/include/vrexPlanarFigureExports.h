#ifndef VREXPLANARFIGUREEXPORTS_H
#define VREXPLANARFIGUREEXPORTS_H

// libVrexPlanarFigure builds with hidden visibility; its API is marked
// VREXPLANARFIGURE_EXPORT.
#define VREXPLANARFIGURE_EXPORT __attribute__((visibility("default")))

#endif
