#ifndef VREXMODELFITEXPORTS_H
#define VREXMODELFITEXPORTS_H

// libVrexModelFit builds with hidden visibility; its API is marked VREXMODELFIT_EXPORT.
#define VREXMODELFIT_EXPORT __attribute__((visibility("default")))

#endif
