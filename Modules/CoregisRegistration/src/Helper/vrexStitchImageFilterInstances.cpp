// The eight stitch filter instances of the module, compiled once here.
#include "itkStitchImageFilter.h"

VREX_STITCH_FILTER_INSTANCES(template)
