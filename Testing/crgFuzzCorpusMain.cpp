// Runs a libFuzzer entry point over the files of its seed corpus and of the
// damaged-input fixtures, once each, in a fresh temporary working directory:
// the ordinary build keeps every input that once crashed a reader fixed.
// Usage: <program> <file or folder>...

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace
{
  void runOne(const std::filesystem::path& path, std::size_t& count)
  {
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::cout << "input " << path.string() << " (" << bytes.size() << " bytes)" << std::endl;
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ++count;
  }
} // namespace

int main(int argc, char** argv)
{
  std::vector<std::filesystem::path> inputs;
  for (int i = 1; i < argc; ++i)
  {
    // Made absolute before the working directory changes.
    inputs.push_back(std::filesystem::absolute(argv[i]));
  }

  std::string pattern = (std::filesystem::temp_directory_path() / "crgfuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0)
  {
    std::cerr << "cannot create a temporary working directory" << std::endl;
    return 2;
  }

  std::size_t count = 0;
  for (const auto& input : inputs)
  {
    if (std::filesystem::is_directory(input))
    {
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(input))
      {
        if (entry.is_regular_file())
        {
          files.push_back(entry.path());
        }
      }
      std::sort(files.begin(), files.end());
      for (const auto& file : files)
      {
        runOne(file, count);
      }
    }
    else if (std::filesystem::is_regular_file(input))
    {
      runOne(input, count);
    }
    else
    {
      std::cerr << "no such corpus: " << input.string() << std::endl;
      return 2;
    }
  }

  std::error_code ec;
  std::filesystem::remove_all(pattern, ec);
  std::cout << count << " inputs run" << std::endl;
  return count > 0 ? 0 : 2;
}
