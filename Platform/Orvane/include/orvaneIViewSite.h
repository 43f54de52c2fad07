#ifndef ORVANEIVIEWSITE_H
#define ORVANEIVIEWSITE_H

// Declared with the other sites.
#include "orvaneIWorkbenchPartSite.h"

#endif
