#ifndef VREXQTWIDGETSEXTEXPORTS_H
#define VREXQTWIDGETSEXTEXPORTS_H

// libVrexQtWidgetsExt builds with hidden visibility; its API is marked
// VREXQTWIDGETSEXT_EXPORT.
#define VREXQTWIDGETSEXT_EXPORT __attribute__((visibility("default")))

#endif
