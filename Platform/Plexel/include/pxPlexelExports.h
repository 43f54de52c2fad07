#ifndef PXPLEXELEXPORTS_H
#define PXPLEXELEXPORTS_H

// libPlexel builds with hidden visibility; everything callers may use is
// marked with PLEXEL_EXPORT.
#define PLEXEL_EXPORT __attribute__((visibility("default")))
#define PLEXEL_HIDDEN __attribute__((visibility("hidden")))

#endif
