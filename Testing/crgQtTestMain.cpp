#include "crgTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <string>

#include <unistd.h>

namespace
{
  void setDefaultEnvironment(const char* name, const std::string& value)
  {
    // An overwrite flag of 0 keeps what the caller's environment already says.
    ::setenv(name, value.c_str(), 0);
  }
}

// Test main of widget and view tests: the temporary working directory of the
// plain test main, a preferences file inside it (unless the environment names
// one), and one QApplication for the whole process.
int main(int argc, char** argv)
{
  ::testing::InitGoogleTest(&argc, argv);
  return crg::testing::runInTemporaryDirectory(
    [&argc, argv](const std::string& directory)
    {
      setDefaultEnvironment("VREX_PREFERENCES_FILE", directory + "/preferences.xml");
      if (::geteuid() == 0)
      {
        // Qt WebEngine refuses to start as root with its sandbox on.
        setDefaultEnvironment("QTWEBENGINE_DISABLE_SANDBOX", "1");
        setDefaultEnvironment("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu --disable-dev-shm-usage");
      }
      // Must precede the QApplication, or the first web view fails to start.
      QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
      QApplication application(argc, argv);
      return RUN_ALL_TESTS();
    });
}
