#ifndef VREXIPREFERENCESSERVICE_H
#define VREXIPREFERENCESSERVICE_H

#include "vrexCoreExports.h"
#include "vrexIPreferences.h"

#include <pxServiceInterface.h>

#include <string>

namespace vrex
{
// The preferences of the application (px interface
// "org.vrex.IPreferencesService"), kept in one XML file: the file given to
// InitializeStorage, else $VREX_PREFERENCES_FILE, else
// $XDG_CONFIG_HOME/vrex/preferences.xml, else ~/.config/vrex/preferences.xml.
// The file is read on first use and written by Flush (to a staged file that
// replaces the old one in one rename, so a failed flush keeps the old
// file). A file that cannot be read is reported, not used, and kept as
// "<file>.damaged" when the preferences are next flushed.
class VREXCORE_EXPORT IPreferencesService
{
public:
  virtual ~IPreferencesService();

  // The root node.
  virtual IPreferences* GetSystemPreferences() = 0;
  // Switches to file and reads it (an absent file gives empty
  // preferences). Nodes obtained before become removed nodes.
  virtual void InitializeStorage(const std::string& file) = 0;
  virtual std::string GetStorageFile() const = 0;
  // Writes the tree when it changed since it was read or last written.
  // Throws vrex::Exception when the file cannot be written.
  virtual void Flush() = 0;

  // The file used when InitializeStorage was not called (see above).
  static std::string GetDefaultStorageFile();
};
} // namespace vrex

PX_DECLARE_SERVICE_INTERFACE(vrex::IPreferencesService, "org.vrex.IPreferencesService")

#endif
