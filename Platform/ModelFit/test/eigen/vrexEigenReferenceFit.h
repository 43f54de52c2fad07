#ifndef VREXEIGENREFERENCEFIT_H
#define VREXEIGENREFERENCEFIT_H

#include <functional>
#include <vector>

namespace vrex::testing
{
using ReferenceCurve = std::function<double(double, const std::vector<double>&)>;

// Least squares of y - curve(x; p) from start with Eigen's Levenberg-Marquardt
// (numerical Jacobian). Compiled on its own, so that Debian's Eigen 3.4 never
// meets the Eigen copy that ITK headers carry.
std::vector<double> FitWithEigen(const std::vector<double>& x,
                                 const std::vector<double>& y,
                                 const ReferenceCurve& curve,
                                 const std::vector<double>& start);
} // namespace vrex::testing

#endif
