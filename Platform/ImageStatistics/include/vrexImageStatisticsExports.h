#ifndef VREXIMAGESTATISTICSEXPORTS_H
#define VREXIMAGESTATISTICSEXPORTS_H

// libVrexImageStatistics builds with hidden visibility; its API is marked
// VREXIMAGESTATISTICS_EXPORT.
#define VREXIMAGESTATISTICS_EXPORT __attribute__((visibility("default")))

#endif
