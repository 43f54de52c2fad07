#ifndef VREXPROPERTIES_H
#define VREXPROPERTIES_H

// All basic property classes.
#include "vrexColorProperty.h"
#include "vrexEnumerationProperty.h"
#include "vrexGenericProperty.h"
#include "vrexStringProperty.h"
#include "vrexTemporoSpatialStringProperty.h"

#endif
