#ifndef VREXQTWIDGETSEXPORTS_H
#define VREXQTWIDGETSEXPORTS_H

// libVrexQtWidgets builds with hidden visibility; its API is marked
// VREXQTWIDGETS_EXPORT.
#define VREXQTWIDGETS_EXPORT __attribute__((visibility("default")))

#endif
