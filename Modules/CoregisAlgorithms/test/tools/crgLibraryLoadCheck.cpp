// Opens every library of a folder whose name starts with a prefix and ends
// with a suffix, as a program that links none of them would: dlopen with all
// symbols bound at once, so that a dependency the library's run path cannot
// find fails here. Prints one line per library; the exit code is 0 when all
// opened and their number is the expected one.
//
//   crgLibraryLoadCheck <folder> <prefix> <suffix> <expected count>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
  if (argc != 5)
  {
    std::cerr << "usage: crgLibraryLoadCheck <folder> <prefix> <suffix> <expected count>\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const std::string prefix = argv[2];
  const std::string suffix = argv[3];
  const long expected = std::strtol(argv[4], nullptr, 10);

  std::vector<std::filesystem::path> libraries;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
  {
    const std::string name = entry.path().filename().string();
    if (name.size() >= prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      libraries.push_back(entry.path());
  }
  if (error)
  {
    std::cerr << folder << ": " << error.message() << "\n";
    return 1;
  }
  std::sort(libraries.begin(), libraries.end());

  int failures = 0;
  for (const auto& library : libraries)
  {
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
      ++failures;
      std::cout << "FAILED " << library.string() << ": " << ::dlerror() << "\n";
      continue;
    }
    std::cout << "opened " << library.string() << "\n";
    ::dlclose(handle);
  }
  if (static_cast<long>(libraries.size()) != expected)
  {
    std::cout << "found " << libraries.size() << " libraries in " << folder.string() << ", expected " << expected
              << "\n";
    return 1;
  }
  return failures == 0 ? 0 : 1;
}
