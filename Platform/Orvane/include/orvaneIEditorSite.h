#ifndef ORVANEIEDITORSITE_H
#define ORVANEIEDITORSITE_H

// Declared with the other sites.
#include "orvaneIWorkbenchPartSite.h"

#endif
