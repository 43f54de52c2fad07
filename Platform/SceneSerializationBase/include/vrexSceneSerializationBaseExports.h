#ifndef VREXSCENESERIALIZATIONBASEEXPORTS_H
#define VREXSCENESERIALIZATIONBASEEXPORTS_H

// libVrexSceneSerializationBase builds with hidden visibility; its API is
// marked VREXSCENESERIALIZATIONBASE_EXPORT.
#define VREXSCENESERIALIZATIONBASE_EXPORT __attribute__((visibility("default")))

#endif
