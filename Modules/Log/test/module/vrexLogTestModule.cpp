/*
 * Logs one warning and returns its source line for comparison with the record.
 */
#include "vrexLogTestModule.h"

#include "vrexPseudoLogStream.h"

namespace vrex::testing
{
  int LogWarningFromTestModule(const std::string& text)
  {
    // The logging statement must stay directly below, because + 1 counts on it.
    const int line = __LINE__ + 1;
    VREX_WARN << text;
    return line;
  }
}
