#ifndef VREXEXTRACTTIMEGRID_H
#define VREXEXTRACTTIMEGRID_H

#include "vrexModelTraitsInterface.h"

#include <vrexBaseData.h>

namespace vrex
{
// The time grid of a dynamic image in seconds: each time step's minimum
// time point (ms) / 1000. Empty for a null image.
VREXMODELFIT_EXPORT ModelTraitsInterface::TimeGridType ExtractTimeGrid(const BaseData* image);
} // namespace vrex

#endif
