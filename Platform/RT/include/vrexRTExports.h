#ifndef VREXRTEXPORTS_H
#define VREXRTEXPORTS_H

// libVrexRT is built with hidden visibility; only what carries VREXRT_EXPORT
// is part of its binary interface.
#define VREXRT_EXPORT __attribute__((visibility("default")))

#endif
