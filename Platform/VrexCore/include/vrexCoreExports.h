#ifndef VREXCOREEXPORTS_H
#define VREXCOREEXPORTS_H

// libVrexCore builds with hidden visibility; its API is marked VREXCORE_EXPORT.
#define VREXCORE_EXPORT __attribute__((visibility("default")))

#endif
