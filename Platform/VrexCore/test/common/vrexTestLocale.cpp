#include "vrexTestLocale.h"

#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vrex
{
namespace testing
{
namespace
{
bool Loads(const std::string& name)
{
  locale_t probe = ::newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(nullptr));
  if (!probe)
    return false;
  ::freelocale(probe);
  return true;
}
} // namespace

std::string MakeDecimalCommaLocale()
{
  const std::string name = "de_DE.UTF-8";
  // Built once per build tree; concurrent tests build into their own folder
  // and the first rename wins.
  const std::string folder = std::string(CRG_TEST_BINARY_DIR) + "/test-locales";
  ::mkdir(folder.c_str(), 0755);
  ::setenv("LOCPATH", folder.c_str(), 1);
  const std::string target = folder + "/" + name;
  // glibc remembers a failed look-up, so probe the files, not the locale.
  struct stat info;
  if (::stat((target + "/LC_NUMERIC").c_str(), &info) == 0)
    return Loads(name) ? name : "";
  const std::string staging = target + ".tmp" + std::to_string(::getpid());
  const std::string command = "localedef -i de_DE -f UTF-8 '" + staging + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0)
    return "";
  if (std::rename(staging.c_str(), target.c_str()) != 0)
    std::system(("rm -rf '" + staging + "'").c_str());
  return Loads(name) ? name : "";
}
} // namespace testing
} // namespace vrex
