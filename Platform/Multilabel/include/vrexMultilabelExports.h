#ifndef VREXMULTILABELEXPORTS_H
#define VREXMULTILABELEXPORTS_H

// libVrexMultilabel builds with hidden visibility; its API is marked
// VREXMULTILABEL_EXPORT.
#define VREXMULTILABEL_EXPORT __attribute__((visibility("default")))

#endif
