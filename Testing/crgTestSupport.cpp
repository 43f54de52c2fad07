#include "crgTestSupport.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace crg::testing
{
  std::string& workingDirectoryStorage()
  {
    static std::string dir;
    return dir;
  }

  const std::string& testWorkingDirectory()
  {
    return workingDirectoryStorage();
  }

  std::string readFile(const std::string& path)
  {
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
      throw std::runtime_error("cannot open " + path);
    }
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
}
