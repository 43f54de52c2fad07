/*
 * Defines the preferences node's name and its keys; values stored under one spelling are not found
 * under another, so changing a string drops the users' saved setting.
 */
#include "CoregisBrowserConstants.h"

// Initialised at program start, so static initialisers in other source files must not rely on it.
const std::string CoregisBrowserConstants::VIEW_ID = "org.vrex.views.coregis.algorithm.browser";
const std::string CoregisBrowserConstants::DEBUG_OUTPUT_NODE_NAME = "debug output";
const std::string CoregisBrowserConstants::LOAD_FROM_APPLICATION_DIR = "load from application dir";
const std::string CoregisBrowserConstants::LOAD_FROM_HOME_DIR = "load from home dir";
const std::string CoregisBrowserConstants::LOAD_FROM_CURRENT_DIR = "load from current dir";
const std::string CoregisBrowserConstants::LOAD_FROM_AUTO_LOAD_DIR = "load from auto-load dir";
const std::string CoregisBrowserConstants::CRXG_DIRECTORIES_NODE_NAME = "Deployed algorithm directories";
const std::string CoregisBrowserConstants::CRXG_FILES_NODE_NAME = "Deployed algorithms";
