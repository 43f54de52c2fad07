/*
 * Checks that the command line library shows up in the module registry under its own name, is
 * loaded, and comes from the expected library file.
 */
#include "vrexCommandLineParser.h"

#include <pxModule.h>
#include <pxModuleRegistry.h>

#include <gtest/gtest.h>

#include <string>

TEST(CommandLineModule, LibraryRegistersItselfAsPlexelModule)
{
  // Using the parser makes sure the library is loaded by this program.
  vrexCommandLineParser parser;
  parser.addArgument("x", "", vrexCommandLineParser::String, "X", "x");
  ASSERT_TRUE(parser.argumentAdded("x"));

  const px::Module* module = px::ModuleRegistry::GetModule("VrexCommandLine");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->GetName(), "VrexCommandLine");
  EXPECT_TRUE(module->IsLoaded());
  const std::string location = module->GetLocation();
  const std::string library = std::string("libVrexCommandLine") + CRG_SHARED_LIBRARY_SUFFIX;
  // Must stop the test when the path is too short, or the unsigned subtraction below would wrap
  // around.
  ASSERT_GE(location.size(), library.size());
  EXPECT_EQ(location.substr(location.size() - library.size()), library) << location;
}
