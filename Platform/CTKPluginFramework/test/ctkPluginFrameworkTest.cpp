/*
 * Runs the framework against small test plug-in libraries and checks start and stop order, states,
 * problems, resources and services. The plug-ins write their events to the diagnostics sink, where
 * DiagnosticsRecorder collects them together with the framework's own problems, so a recorder has
 * to be in place before plug-ins start. Each test creates its own framework, so installed plug-ins
 * and problems do not carry over from one test to the next.
 */
#include "ctkPluginFramework.h"

#include "vrexPlatformDiagnostics.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <mutex>
#include <string>
#include <vector>

namespace
{
  const QString PluginDir = CTK_TEST_PLUGIN_DIR;

  QString libraryOf(const QString& name)
  {
    return PluginDir + "/liborg_vrex_test_" + name + CTK_TEST_LIBRARY_SUFFIX;
  }

  // Collects what the diagnostics sink receives: the framework's problems and
  // the test plug-ins' "test-plugin <event> <name>" lines.
  class DiagnosticsRecorder
  {
  public:
    // The sink captures this, so the recorder must outlive the reporting. The tests declare it
    // before the framework, whose destructor still stops plug-ins and may report.
    DiagnosticsRecorder()
    {
      vrex::platform::Diagnostics::SetSink(
        [this](vrex::platform::Diagnostics::Level, const std::string& text)
        {
          std::lock_guard<std::mutex> lock(m_Mutex);
          m_Lines.push_back(text);
        });
    }
    // Clears the sink so that later reports do not reach a destroyed recorder.
    ~DiagnosticsRecorder() { vrex::platform::Diagnostics::SetSink({}); }

    // The test plug-ins' events, with the prefix removed.
    std::vector<std::string> PluginEvents() const
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      std::vector<std::string> events;
      // rfind at position 0 tests for a prefix. The prefix has 12 characters, so "test-plugin stop
      // x" becomes "stop x".
      for (const auto& line : m_Lines)
        if (line.rfind("test-plugin ", 0) == 0)
          events.push_back(line.substr(12));
      return events;
    }
    std::vector<std::string> Lines() const
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      return m_Lines;
    }

  private:
    mutable std::mutex m_Mutex;
    std::vector<std::string> m_Lines;
  };

  // Both texts must occur in the same problem, so a path in one message and a reason in another do
  // not match; with b left out, a alone decides.
  bool anyContains(const QStringList& problems, const QString& a, const QString& b = QString())
  {
    for (const QString& problem : problems)
      if (problem.contains(a) && problem.contains(b))
        return true;
    return false;
  }

  // A name that is not installed gives 0 instead of dereferencing a null plug-in.
  ctkPlugin::State stateOf(const ctkPluginFramework& framework, const QString& name)
  {
    const auto plugin = framework.getPlugin("org.vrex.test." + name);
    return plugin ? plugin->getState() : static_cast<ctkPlugin::State>(0);
  }
}

TEST(ctkPluginFramework, DiscoversStartsInDependencyOrderAndStopsInReverse)
{
  DiagnosticsRecorder recorder;
  {
    ctkPluginFramework framework;
    framework.addSearchPath(PluginDir);
    framework.discover();
    EXPECT_FALSE(framework.startAll()) << "C, D, E, the cycle and the refused libraries are problems";

    EXPECT_EQ(framework.startOrder(), QStringList({"org.vrex.test.a", "org.vrex.test.b", "org.vrex.test.f"}));
    // Compared as a sequence: the greeting has to come after a has reported its start and before b
    // reports its own.
    const std::vector<std::string> started = recorder.PluginEvents();
    EXPECT_EQ(started, (std::vector<std::string>{"start org.vrex.test.a", "greeting hello B",
                                                  "start org.vrex.test.b", "start org.vrex.test.f"}));

    struct Expected
    {
      const char* name;
      ctkPlugin::State state;
    };
    // INSTALLED marks the plug-ins that failed to resolve: c lacks a requirement, and cycle1 and
    // cycle2 are caught in a cycle. d resolved but threw from start(); e also resolved but was
    // held back because it requires d.
    const Expected states[] = {{"a", ctkPlugin::ACTIVE},         {"b", ctkPlugin::ACTIVE},
                               {"c", ctkPlugin::INSTALLED},      {"d", ctkPlugin::RESOLVED},
                               {"e", ctkPlugin::RESOLVED},       {"f", ctkPlugin::ACTIVE},
                               {"cycle1", ctkPlugin::INSTALLED}, {"cycle2", ctkPlugin::INSTALLED}};
    for (const auto& expected : states)
      EXPECT_EQ(stateOf(framework, expected.name), expected.state) << expected.name;
    // These two were refused at installation, so unlike c they have no plug-in object at all.
    EXPECT_FALSE(framework.getPlugin("org.vrex.test.nomanifest"));
    EXPECT_FALSE(framework.getPlugin("org.vrex.test.notactivator"));

    const QStringList problems = framework.problems();
    // Messages carry canonical library paths, so these text matches need CTK_TEST_PLUGIN_DIR to be
    // a canonical path as well.
    EXPECT_TRUE(anyContains(problems, libraryOf("c"), "org.vrex.test.missing"));
    EXPECT_TRUE(anyContains(problems, libraryOf("d"), "D refuses to start"));
    EXPECT_TRUE(anyContains(problems, libraryOf("e"), "org.vrex.test.d"));
    EXPECT_TRUE(anyContains(problems, libraryOf("cycle1"), "cycle"));
    EXPECT_TRUE(anyContains(problems, libraryOf("cycle2"), "cycle"));
    EXPECT_TRUE(anyContains(problems, libraryOf("nomanifest"), "no manifest"));
    EXPECT_TRUE(anyContains(problems, libraryOf("notactivator"), "not a ctkPluginActivator"));
    // Every problem also reached the diagnostics sink.
    for (const QString& problem : problems)
    {
      bool seen = false;
      for (const auto& line : recorder.Lines())
        seen = seen || line.find(problem.toStdString()) != std::string::npos;
      EXPECT_TRUE(seen) << problem.toStdString();
    }

    // A second start neither restarts nor reports again.
    EXPECT_TRUE(framework.startAll());
    EXPECT_EQ(framework.problems().size(), problems.size());
    EXPECT_EQ(recorder.PluginEvents().size(), started.size());

    framework.stopAll();
    std::vector<std::string> events = recorder.PluginEvents();
    // Drops the events recorded up to the start, which leaves those of stopAll().
    events.erase(events.begin(), events.begin() + started.size());
    EXPECT_EQ(events, (std::vector<std::string>{"stop org.vrex.test.f", "stop org.vrex.test.b", "stop org.vrex.test.a"}));
    EXPECT_EQ(stateOf(framework, "a"), ctkPlugin::RESOLVED);
    EXPECT_FALSE(framework.getPluginContext()->getServiceReference("org.vrex.test.IGreeter"))
      << "a stopped plug-in's services are gone";
  }
}

TEST(ctkPluginFramework, EagerPluginsStartFirstAndManifestsFollowTheLibraryName)
{
  DiagnosticsRecorder recorder;
  ctkPluginFramework framework;
  // B links A: loading B first brings A's resources along; the manifest
  // taken for B must still be B's, and A's must be A's.
  const auto f = framework.installPlugin(libraryOf("f"));
  const auto b = framework.installPlugin(libraryOf("b"));
  const auto a = framework.installPlugin(libraryOf("a"));
  ASSERT_TRUE(f && b && a);
  EXPECT_EQ(b->getSymbolicName(), "org.vrex.test.b");
  EXPECT_EQ(b->getVersion(), "1.0.b");
  EXPECT_EQ(b->getRequiredPlugins(), QStringList({"org.vrex.test.a"}));
  EXPECT_EQ(a->getSymbolicName(), "org.vrex.test.a");
  EXPECT_EQ(a->getHeaders().value("Plugin-ActivationPolicy"), "eager");
  EXPECT_EQ(a->getHeaders().value("Plugin-Name"), "Test plug-in a");
  EXPECT_EQ(a->getLocation(), QFileInfo(libraryOf("a")).canonicalFilePath());
  EXPECT_EQ(a->getState(), ctkPlugin::INSTALLED);
  EXPECT_EQ(framework.installPlugin(libraryOf("a")), a) << "a second install of a file is the same plug-in";

  EXPECT_TRUE(framework.startAll()) << framework.problems().join("\n").toStdString();
  // a was installed last but is eager; f and b follow in install order.
  EXPECT_EQ(framework.startOrder(), QStringList({"org.vrex.test.a", "org.vrex.test.f", "org.vrex.test.b"}));
}

TEST(ctkPluginFramework, BuiltInPluginsSatisfyRequirements)
{
  DiagnosticsRecorder recorder;
  ctkPluginFramework framework;
  // C requires A and a plug-in nobody ships; the host provides both.
  framework.addBuiltInPlugin("org.vrex.test.missing", {{"Plugin-Name", "Host part"}});
  const auto builtIn = framework.getPlugin("org.vrex.test.missing");
  ASSERT_TRUE(builtIn);
  EXPECT_TRUE(builtIn->isBuiltIn());
  EXPECT_EQ(builtIn->getState(), ctkPlugin::ACTIVE);
  EXPECT_EQ(builtIn->getHeaders().value("Plugin-SymbolicName"), "org.vrex.test.missing");
  ASSERT_TRUE(framework.installPlugin(libraryOf("c")));
  ASSERT_TRUE(framework.installPlugin(libraryOf("a")));
  EXPECT_TRUE(framework.startAll()) << framework.problems().join("\n").toStdString();
  // c was installed before a but requires it, so the requirement outweighs install order. The
  // built-in plug-in is ACTIVE without being started and is not listed.
  EXPECT_EQ(framework.startOrder(), QStringList({"org.vrex.test.a", "org.vrex.test.c"}));
}

TEST(ctkPluginFramework, RefusedLibrariesAreReportedWithFileAndReason)
{
  DiagnosticsRecorder recorder;
  ctkPluginFramework framework;
  // The name has the prefix and suffix of a plug-in library, but the content makes loading fail,
  // which exercises the loader's error path.
  QFile broken("liborg_vrex_test_broken" CTK_TEST_LIBRARY_SUFFIX);
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a library");
  broken.close();

  struct Case
  {
    QString file;
    QString reason;
  };
  // Existing files are given by canonical path, the form used in the messages. A file that does
  // not exist has no canonical path, so its message repeats the path as given.
  const Case cases[] = {{QFileInfo(broken).canonicalFilePath(), "cannot be loaded"},
                        {"/nonexistent/liborg_x" CTK_TEST_LIBRARY_SUFFIX, "does not exist"},
                        {QFileInfo(libraryOf("nomanifest")).canonicalFilePath(), "no manifest"}};
  for (const Case& c : cases)
  {
    EXPECT_FALSE(framework.installPlugin(c.file));
    EXPECT_TRUE(anyContains(framework.problems(), c.file, c.reason)) << c.file.toStdString();
  }
  // The framework goes on: a good plug-in still installs and starts.
  ASSERT_TRUE(framework.installPlugin(libraryOf("f")));
  // startAll() counts the problems added during its own run, so the earlier refusals do not make
  // it return false.
  EXPECT_TRUE(framework.startAll());
  EXPECT_EQ(framework.startOrder(), QStringList({"org.vrex.test.f"}));
}

TEST(ctkPluginFramework, ResourcesAndFrameworkPropertiesReachPlugins)
{
  DiagnosticsRecorder recorder;
  ctkPluginFramework framework;
  framework.setProperty("org.vrex.test.property", 42);
  const auto a = framework.installPlugin(libraryOf("a"));
  ASSERT_TRUE(a);
  // The newline in the expected text pins the whole first line, so a longer name starting the same
  // way would not pass.
  EXPECT_TRUE(a->getResource("META-INF/MANIFEST.MF").startsWith("Plugin-SymbolicName: org.vrex.test.a\n"));
  EXPECT_TRUE(a->getResource("no/such/file").isEmpty());
  EXPECT_EQ(framework.getPluginContext()->getProperty("org.vrex.test.property").toInt(), 42);
  // Holds before startAll(), because the constructor makes the framework's own plug-in ACTIVE.
  EXPECT_EQ(framework.getPluginContext()->getPlugin()->getState(), ctkPlugin::ACTIVE);
  ASSERT_TRUE(framework.startAll());
  // A's service, looked up through the framework's own context.
  const ctkServiceReference reference = framework.getPluginContext()->getServiceReference("org.vrex.test.IGreeter");
  ASSERT_TRUE(reference);
  QObject* greeter = framework.getPluginContext()->getService(reference);
  ASSERT_NE(greeter, nullptr);
  // The class is checked through its meta-object name, which needs no declaration of
  // ctkTestGreeter here.
  EXPECT_STREQ(greeter->metaObject()->className(), "ctkTestGreeter");
}
