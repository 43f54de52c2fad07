#ifndef CRG_NUMERIC_SERIES_PATTERN_H
#define CRG_NUMERIC_SERIES_PATTERN_H

#include <string>

namespace crg
{
  namespace io
  {
    /** True when the pattern is safe to hand to a printf-style formatter with
     * one integer argument: exactly one integer conversion (d, i, u, o, x or X,
     * with optional flags, a decimal width and precision and a length
     * modifier) and no other directive than "%%". Widths or precisions taken
     * from arguments ("*"), positional arguments ("$") and every other
     * conversion (%s, %n, %f, ...) are refused. */
    bool isValidNumericSeriesPattern(const std::string& pattern);

    /** The message with which the readers refuse an invalid pattern. */
    std::string invalidNumericSeriesPatternMessage(const std::string& pattern);
  } // namespace io
} // namespace crg

#endif
