/*
 * Judges whether an image grid can be used, and puts the first problem found into words. Each axis
 * is checked for its origin, spacing and direction length, and then the spatial axes together for
 * the volume they span. An empty string means the grid passed; otherwise the text is a phrase for
 * the caller to build into a message.
 */
#include "vrexImageGeometryBounds.h"

#include "vrexNumberText.h"

#include <algorithm>
#include <cmath>

namespace vrex
{
namespace
{
constexpr double SmallestSpacing = 1e-30;
constexpr double LargestSpacing = 1e30;
constexpr double ShortestAxis = 1e-6;
constexpr double LongestAxis = 1e6;
constexpr double SmallestVolume = 1e-6;
constexpr double LargestOrigin = 1e300;

std::string Shown(double value)
{
  return detail::NumberToText(value, 6);
}
} // namespace

std::string ImageGeometryProblem(unsigned int dimension, const double* origin, const double* spacing,
                                 const double* direction)
{
  // This must come first: the loops below index the caller's arrays by dimension.
  if (dimension < 2 || dimension > 4)
    return "its " + std::to_string(dimension) + " axes";
  for (unsigned int c = 0; c < dimension; ++c)
  {
    const std::string axis = " along axis " + std::to_string(c);
    // The comparisons are written as negated acceptances because NaN fails every comparison and is
    // thus refused too.
    if (!(std::abs(origin[c]) <= LargestOrigin))
      return "its origin " + Shown(origin[c]) + axis + " is not a finite number within 1e300";
    if (!(spacing[c] >= SmallestSpacing && spacing[c] <= LargestSpacing))
      return "its spacing " + Shown(spacing[c]) + axis +
             (c == 3 ? " is not within the 1e-30 to 1e30 ms of an image's time steps"
                     : " is not within the 1e-30 to 1e30 mm of an image's grid");
    double length = 0;
    for (unsigned int r = 0; r < dimension; ++r)
    {
      // The matrix is stored row by row and an axis is a column: with dimension 3, axis 1 uses
      // elements 1, 4 and 7.
      const double value = direction[r * dimension + c];
      if (!std::isfinite(value))
        return "its direction" + axis + " is not finite";
      length += value * value;
    }
    length = std::sqrt(length);
    if (!(length >= ShortestAxis && length <= LongestAxis))
      return "its direction" + axis + " is of length " + Shown(length) + ", not a direction";
  }
  // The spatial axes as unit vectors, and the volume they span.
  const unsigned int spatial = std::min(dimension, 3u);
  // Starting from the identity lets a 2D image keep a unit third axis, so its volume is the area
  // its two axes span.
  double unit[3][3] = { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } };
  for (unsigned int c = 0; c < spatial; ++c)
  {
    // The length is taken anew over the spatial rows only. In a 4D grid, an axis pointing purely
    // along time passed the test above but has length 0 here, becomes a zero column and is refused
    // by the volume test.
    double length = 0;
    for (unsigned int r = 0; r < spatial; ++r)
      length += direction[r * dimension + c] * direction[r * dimension + c];
    length = std::sqrt(length);
    for (unsigned int r = 0; r < spatial; ++r)
      unit[r][c] = length > 0 ? direction[r * dimension + c] / length : 0.0;
  }
  // The determinant of unit axes does not depend on their lengths: perpendicular axes give 1 or
  // -1, while (1,0) and (2,0) both become (1,0) and give 0. The sign only tells handedness, so the
  // test takes the absolute value.
  const double volume = unit[0][0] * (unit[1][1] * unit[2][2] - unit[1][2] * unit[2][1]) -
                        unit[0][1] * (unit[1][0] * unit[2][2] - unit[1][2] * unit[2][0]) +
                        unit[0][2] * (unit[1][0] * unit[2][1] - unit[1][1] * unit[2][0]);
  if (!(std::abs(volume) >= SmallestVolume))
    return "its direction axes span no volume (they are parallel or of no length in space)";
  return {};
}
} // namespace vrex
