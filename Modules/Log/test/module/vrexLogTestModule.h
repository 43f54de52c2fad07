#ifndef VREX_LOG_TEST_MODULE_H
#define VREX_LOG_TEST_MODULE_H

#include <string>

namespace vrex::testing
{
  /** Logs the text as a warning from inside the test module's own copy of the
   *  front end; returns the source line of the statement. */
  __attribute__((visibility("default"))) int LogWarningFromTestModule(const std::string& text);
}

#endif
