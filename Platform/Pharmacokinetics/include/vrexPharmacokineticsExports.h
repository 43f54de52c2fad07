#ifndef VREXPHARMACOKINETICSEXPORTS_H
#define VREXPHARMACOKINETICSEXPORTS_H

// libVrexPharmacokinetics builds with hidden visibility; its API is marked VREXPHARMACOKINETICS_EXPORT.
#define VREXPHARMACOKINETICS_EXPORT __attribute__((visibility("default")))

#endif
