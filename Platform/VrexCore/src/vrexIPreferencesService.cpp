/*
 * Picks the path of the preferences file from the environment, where an explicit file outranks the
 * configuration directory and that outranks the home directory.
 */
#include "vrexIPreferencesService.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace vrex
{
IPreferencesService::~IPreferencesService() = default;

std::string IPreferencesService::GetDefaultStorageFile()
{
  if (const char* file = std::getenv("VREX_PREFERENCES_FILE"))
    if (*file)
      return file;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"))
    if (*config)
      return std::string(config) + "/vrex/preferences.xml";
  std::string home;
  if (const char* variable = std::getenv("HOME"))
    home = variable;
  // Without HOME the user database supplies the directory; failing that, the path is relative to
  // the working directory.
  if (home.empty())
    if (const passwd* entry = ::getpwuid(::getuid()))
      home = entry->pw_dir ? entry->pw_dir : "";
  return (home.empty() ? std::string(".") : home) + "/.config/vrex/preferences.xml";
}
} // namespace vrex
