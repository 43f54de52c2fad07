#include "QvrexWorkbenchApplication.h"

#include "crgTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// The main of the host's widget tests: as the project's Qt test main, but
// with the workbench's own application object, so that its event handling
// (exceptions caught in notify) is the program's.
int main(int argc, char** argv)
{
  ::testing::InitGoogleTest(&argc, argv);
  return crg::testing::runInTemporaryDirectory(
    [&argc, argv](const std::string& directory)
    {
      ::setenv("VREX_PREFERENCES_FILE", (directory + "/preferences.xml").c_str(), 0);
      QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
      QvrexWorkbenchApplication application(argc, argv);
      return RUN_ALL_TESTS();
    });
}
