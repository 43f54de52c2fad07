/*
 * Checks what the Qt test main prepares before the tests run: a widget application, shared OpenGL
 * contexts, the temporary working directory and the environment defaults. The defaults depend on
 * the environment a process starts with, so one test starts this same program again with prepared
 * variables. That child runs ChildPrintsEnvironment, whose key=value lines the parent parses and
 * compares.
 */
#include "crgTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace
{
  // The marker keeps a missing variable apart from one that is set but empty.
  std::string environmentValue(const char* name)
  {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string("<unset>") : std::string(value);
  }

  // Runs this test program again with one test selected and extra environment.
  QString runChild(const QString& filter, const QProcessEnvironment& environment)
  {
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + filter});
    // Waits up to 60 seconds for the end of the child; the exit code and the output are read after
    // that.
    EXPECT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    return QString::fromLocal8Bit(child.readAllStandardOutput());
  }
}

TEST(QtTestMain, RunsTestsInsideOneWidgetApplication)
{
  // The cast gives null for a QCoreApplication or QGuiApplication too, and the widget below needs
  // a full QApplication.
  ASSERT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);
  EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
  QWidget widget;
  widget.show();
  EXPECT_TRUE(widget.isVisible());
}

TEST(QtTestMain, KeepsTheTemporaryWorkingDirectory)
{
  const std::string directory = crg::testing::testWorkingDirectory();
  ASSERT_FALSE(directory.empty());
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(directory));
  EXPECT_NE(directory.find("crgtest-"), std::string::npos);
}

// Prints the environment the main prepared; run as a child by the tests below.
TEST(QtTestMain, ChildPrintsEnvironment)
{
  std::cout << "dir=" << crg::testing::testWorkingDirectory() << "\n"
            << "preferences=" << environmentValue("VREX_PREFERENCES_FILE") << "\n"
            << "sandbox=" << environmentValue("QTWEBENGINE_DISABLE_SANDBOX") << "\n"
            << "flags=" << environmentValue("QTWEBENGINE_CHROMIUM_FLAGS") << "\n";
}

TEST(QtTestMain, PreparesPreferencesAndWebEngineEnvironmentUnlessGiven)
{
  struct Case
  {
    const char* preferences; // null: not given
    const char* sandbox;
  };
  // The first case gives nothing and expects the defaults; the second gives both values and
  // expects them to survive. The sandbox value "0" differs from the default "1", so an overwrite
  // would show.
  const Case cases[] = {{nullptr, nullptr}, {"/elsewhere/preferences.xml", "0"}};
  for (const Case& c : cases)
  {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // This process's own main has already set such defaults. Without the removal the child would
    // inherit them as if a caller had given them, and would report the parent's preferences file.
    environment.remove("VREX_PREFERENCES_FILE");
    environment.remove("QTWEBENGINE_DISABLE_SANDBOX");
    environment.remove("QTWEBENGINE_CHROMIUM_FLAGS");
    if (c.preferences != nullptr)
    {
      environment.insert("VREX_PREFERENCES_FILE", c.preferences);
    }
    if (c.sandbox != nullptr)
    {
      environment.insert("QTWEBENGINE_DISABLE_SANDBOX", c.sandbox);
    }
    const QStringList lines = runChild("QtTestMain.ChildPrintsEnvironment", environment).split('\n');
    QString dir, preferences, sandbox, flags;
    // GoogleTest prints its progress to the same output, so lines are picked by their prefix and
    // the rest is skipped.
    for (const QString& line : lines)
    {
      if (line.startsWith("dir="))
        dir = line.mid(4);
      else if (line.startsWith("preferences="))
        preferences = line.mid(12);
      else if (line.startsWith("sandbox="))
        sandbox = line.mid(8);
      else if (line.startsWith("flags="))
        flags = line.mid(6);
    }
    ASSERT_FALSE(dir.isEmpty());
    EXPECT_NE(dir.toStdString(), crg::testing::testWorkingDirectory()) << "each process gets its own directory";
    // Holds while CRG_KEEP_TEST_DIRS is unset, since the child inherits that variable and would
    // then keep its directory.
    EXPECT_FALSE(QDir(dir).exists()) << "the child's directory is removed at its end";
    if (c.preferences == nullptr)
    {
      EXPECT_EQ(preferences, dir + "/preferences.xml");
    }
    else
    {
      EXPECT_EQ(preferences, QString(c.preferences));
    }
    // The child runs as the same user, so the parent's user id tells which branch the child's main
    // took. The flags are given in neither case, so root sees the default in both.
    if (::geteuid() == 0)
    {
      EXPECT_EQ(sandbox, c.sandbox == nullptr ? QString("1") : QString(c.sandbox));
      EXPECT_EQ(flags, QString("--no-sandbox --disable-gpu --disable-dev-shm-usage"));
    }
    else
    {
      EXPECT_EQ(sandbox, c.sandbox == nullptr ? QString("<unset>") : QString(c.sandbox));
    }
  }
}
