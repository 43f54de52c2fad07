#ifndef VREXDICOMEXPORTS_H
#define VREXDICOMEXPORTS_H

// libVrexDICOM builds with hidden visibility; its API is marked
// VREXDICOM_EXPORT.
#define VREXDICOM_EXPORT __attribute__((visibility("default")))

#endif
