#include "crgTestSupport.h"

#include <fstream>
#include <iostream>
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

  CoutCapture::CoutCapture() : m_Previous(std::cout.rdbuf(m_Buffer.rdbuf())) {}

  CoutCapture::~CoutCapture()
  {
    std::cout.rdbuf(m_Previous);
  }

  std::string CoutCapture::Text() const
  {
    return m_Buffer.str();
  }

  std::vector<std::string> CoutCapture::Lines() const
  {
    std::vector<std::string> lines;
    std::istringstream in(m_Buffer.str());
    std::string line;
    while (std::getline(in, line))
    {
      lines.push_back(line);
    }
    return lines;
  }
}
