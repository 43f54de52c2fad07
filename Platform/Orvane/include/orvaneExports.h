#ifndef ORVANEEXPORTS_H
#define ORVANEEXPORTS_H

// libOrvane builds with hidden visibility; everything callers may use is
// marked with ORVANE_EXPORT.
#define ORVANE_EXPORT __attribute__((visibility("default")))

#endif
