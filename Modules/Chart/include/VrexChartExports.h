#ifndef VREX_CHART_EXPORTS_H
#define VREX_CHART_EXPORTS_H

// libVrexChart is built with hidden visibility; only what carries
// VREXCHART_EXPORT is part of its binary interface.
#define VREXCHART_EXPORT __attribute__((visibility("default")))

#endif
