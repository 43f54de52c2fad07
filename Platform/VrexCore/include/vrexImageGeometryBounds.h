#ifndef VREXIMAGEGEOMETRYBOUNDS_H
#define VREXIMAGEGEOMETRYBOUNDS_H

#include "vrexCoreExports.h"

#include <string>

namespace vrex
{
// What keeps an image's grid from being one that ITK's index-to-physical
// matrix and its inverse can be made of without overflow or loss (vnl's SVD
// aborts the program on an overflow): empty for a sound grid, else the
// cause, beginning with "its". The grid is dimension axes (2 to 4) of
// origin, spacing and direction (row by row) as
// Image::InitializeByItkMetaData takes them. Sound: finite numbers,
// spacings of 1e-30 to 1e30 (millimetres; milliseconds on a fourth axis),
// direction axes of lengths 1e-6 to 1e6 that span a volume (the determinant
// of the axes made unit vectors at least 1e-6 in size), and an origin
// within 1e300.
VREXCORE_EXPORT std::string ImageGeometryProblem(unsigned int dimension, const double* origin, const double* spacing,
                                                 const double* direction);
} // namespace vrex

#endif
