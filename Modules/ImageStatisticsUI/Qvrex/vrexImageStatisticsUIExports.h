#ifndef VREX_IMAGE_STATISTICS_UI_EXPORTS_H
#define VREX_IMAGE_STATISTICS_UI_EXPORTS_H

// libVrexImageStatisticsUI is built with hidden visibility; only what carries
// VREXIMAGESTATISTICSUI_EXPORT is part of its binary interface.
#define VREXIMAGESTATISTICSUI_EXPORT __attribute__((visibility("default")))

#endif
