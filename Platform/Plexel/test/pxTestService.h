#ifndef PXTESTSERVICE_H
#define PXTESTSERVICE_H

#include "pxServiceInterface.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// Service interface shared by the test modules and the tests.
struct pxTestService
{
  virtual ~pxTestService() = default;
  virtual std::string Greet(const std::string& name) const = 0;
};

PX_DECLARE_SERVICE_INTERFACE(pxTestService, "org.vrex.test.pxTestService")

// Appends a line to the file named by PX_TEST_MODULE_LOG (if set); used by
// the test modules to report their activators' calls, also from static
// destructors at process end.
inline void pxTestLog(const std::string& line)
{
  if (const char* path = std::getenv("PX_TEST_MODULE_LOG"))
    if (std::FILE* file = std::fopen(path, "a"))
    {
      std::fprintf(file, "%s\n", line.c_str());
      std::fclose(file);
    }
}

#endif
