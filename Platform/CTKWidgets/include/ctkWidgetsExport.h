#ifndef CTKWIDGETSEXPORT_H
#define CTKWIDGETSEXPORT_H

// libCTKWidgets builds with hidden visibility; its API is marked
// CTK_WIDGETS_EXPORT.
#define CTK_WIDGETS_EXPORT __attribute__((visibility("default")))

#endif
