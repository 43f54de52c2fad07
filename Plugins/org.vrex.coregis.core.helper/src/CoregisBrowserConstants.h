#ifndef COREGISBROWSERCONSTANTS_H
#define COREGISBROWSERCONSTANTS_H

#include "org_vrex_coregis_core_helper_Export.h"

#include <string>

// Names of the algorithm-search preferences, shared by the algorithm browser
// and the preference page that edits them. VIEW_ID names the preferences
// node (a child of the system preferences root, equal to the browser's view
// id); the other members are its keys. The two list keys hold their entries
// joined by ";" (readers split at ";" and drop empty parts). Nothing writes
// defaults: readers pass them (debug output false, application dir true,
// auto-load dir LOAD_FROM_AUTO_LOAD_DIR_DEFAULT, the other flags false, the
// lists empty).
class ORG_VREX_COREGIS_CORE_HELPER_EXPORT CoregisBrowserConstants
{
public:
  static const std::string VIEW_ID;
  static const std::string DEBUG_OUTPUT_NODE_NAME;
  static const std::string LOAD_FROM_APPLICATION_DIR;
  static const std::string LOAD_FROM_HOME_DIR;
  static const std::string LOAD_FROM_CURRENT_DIR;
  static const std::string LOAD_FROM_AUTO_LOAD_DIR;
  // CRG_CRGX_LOAD_PATH is scanned unless the user unticks it: setting the
  // variable is already the user's request for those folders.
  static constexpr bool LOAD_FROM_AUTO_LOAD_DIR_DEFAULT = true;
  static const std::string CRXG_DIRECTORIES_NODE_NAME;
  static const std::string CRXG_FILES_NODE_NAME;

  CoregisBrowserConstants() = delete;
};

#endif
