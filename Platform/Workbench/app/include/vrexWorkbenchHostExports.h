/*
 * Marks host library classes as visible to programs linking it.
 */
#ifndef VREXWORKBENCHHOSTEXPORTS_H
#define VREXWORKBENCHHOSTEXPORTS_H

#define VREXWORKBENCHHOST_EXPORT __attribute__((visibility("default")))

#endif
