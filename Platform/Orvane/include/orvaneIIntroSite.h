#ifndef ORVANEIINTROSITE_H
#define ORVANEIINTROSITE_H

// Declared with the other sites.
#include "orvaneIWorkbenchPartSite.h"

#endif
