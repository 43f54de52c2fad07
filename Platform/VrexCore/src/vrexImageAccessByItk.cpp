/*
 * Spells out, as one string, a parenthesised sequence of eight scalar pixel types.
 */
#include "vrexImageAccessByItk.h"

namespace vrex
{
const char* const AccessByItkPixelTypeListText =
  "(int)( unsigned int)( short)( unsigned short)( char)( unsigned char)(double)( float)";
} // namespace vrex
