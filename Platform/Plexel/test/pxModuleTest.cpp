/*
 * Drives the module registry with real shared libraries opened by dlopen, and with a separate
 * program for the behaviour at process end. A module is registered when its library is opened, but
 * its activator runs later, from ProcessAutoLoads or a service look-up. Activator calls are
 * observed through the services they register and through the log file named by
 * PX_TEST_MODULE_LOG. The registry is shared by the whole process, so a check that needs a library
 * not yet opened is made conditional.
 */
#include "pxTestService.h"

#include "crgTestSupport.h"
#include "pxGetModuleContext.h"
#include "pxModule.h"
#include "pxModuleRegistry.h"
#include "vrexPlatformDiagnostics.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace
{
const std::string LibDir = CRG_LIBRARY_DIR;
const std::string Suffix = CRG_SHARED_LIBRARY_SUFFIX;

// An empty folder means the library directory itself. Folder "pxTestHost" and name "pxTestIO" give
// LibDir/pxTestHost/libpxTestIO plus the suffix.
std::string LibraryPath(const std::string& folder, const std::string& name)
{
  return (folder.empty() ? LibDir : LibDir + "/" + folder) + "/lib" + name + Suffix;
}

// Resolves symbolic links so that paths can be compared as text; a path that cannot be resolved is
// returned unchanged.
std::string RealPath(const std::string& path)
{
  char buffer[4096];
  return ::realpath(path.c_str(), buffer) ? buffer : path;
}

// Walks the list instead of calling GetModule by name, which would start the module it finds and
// write a warning for an unknown name.
px::Module* FindRegistered(const std::string& name)
{
  for (auto* module : px::ModuleRegistry::GetModules())
    if (module->GetName() == name)
      return module;
  return nullptr;
}

// A file that cannot be opened gives an empty list.
std::vector<std::string> ReadLines(const std::string& path)
{
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// Collects warnings while it lives. The sink holds this object's address, so the object must stay
// in place until its destructor removes the sink.
struct CapturedDiagnostics
{
  CapturedDiagnostics()
  {
    vrex::platform::Diagnostics::SetSink([this](vrex::platform::Diagnostics::Level level, const std::string& text) {
      if (level == vrex::platform::Diagnostics::Level::Warning)
        warnings.push_back(text);
    });
  }
  ~CapturedDiagnostics() { vrex::platform::Diagnostics::SetSink(nullptr); }
  std::vector<std::string> warnings;
};

TEST(pxModule, ProgramIsModuleMain)
{
  px::ModuleContext* context = px::GetModuleContext();
  ASSERT_NE(nullptr, context);
  px::Module* module = context->GetModule();
  EXPECT_EQ("main", module->GetName());
  EXPECT_EQ(RealPath("/proc/self/exe"), module->GetLocation());
  EXPECT_GT(module->GetModuleId(), 0);
  EXPECT_EQ(module, px::ModuleRegistry::GetModule("main"));
  EXPECT_EQ(module, px::ModuleRegistry::GetModule(module->GetModuleId()));
  EXPECT_TRUE(module->IsLoaded()); // started by the look-up above
}

TEST(pxModule, UnknownModuleGivesNullAndOneWarning)
{
  CapturedDiagnostics diagnostics;
  EXPECT_EQ(nullptr, px::ModuleRegistry::GetModule("NoSuchModule"));
  ASSERT_EQ(1u, diagnostics.warnings.size());
  EXPECT_NE(std::string::npos, diagnostics.warnings[0].find("NoSuchModule"));
}

TEST(pxModule, AutoLoadIsDeferredAndStartsTheActivator)
{
  const std::string hostPath = LibraryPath("", "pxTestHost");
  // RTLD_NOLOAD opens nothing: it gives a handle only if the library is already in the process. In
  // that case its auto-loads may have been processed too, and the deferral cannot be checked.
  const bool hostWasLoaded = dlopen(hostPath.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr;
  void* host = dlopen(hostPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, host) << dlerror();
  if (!hostWasLoaded)
  {
    // Registration only queues the folder: nothing was opened yet.
    EXPECT_NE(nullptr, FindRegistered("pxTestHost"));
    EXPECT_EQ(nullptr, FindRegistered("pxTestIO"));
  }
  auto hostModuleId = reinterpret_cast<long (*)()>(dlsym(host, "pxTestHostModuleId"));
  ASSERT_NE(nullptr, hostModuleId);

  px::ModuleRegistry::ProcessAutoLoads();
  px::Module* io = FindRegistered("pxTestIO");
  ASSERT_NE(nullptr, io);
  EXPECT_TRUE(io->IsLoaded());
  EXPECT_EQ(RealPath(LibraryPath("pxTestHost", "pxTestIO")), io->GetLocation());
  // The host works out its id from its own module context, so equal ids show that GetModuleContext
  // called inside a library gives that library's module, not the program's.
  EXPECT_EQ(hostModuleId(), FindRegistered("pxTestHost")->GetModuleId());

  // A third party (this program) finds the service the activator registered.
  auto* context = px::GetModuleContext();
  auto references = context->GetServiceReferences<pxTestService>("name", std::string("pxTestIO"));
  ASSERT_EQ(1u, references.size());
  EXPECT_EQ(io, references[0].GetModule());
  EXPECT_EQ(5, references[0].GetRanking());
  EXPECT_TRUE(px::any_cast<bool>(references[0].GetProperty("selfLookup")));
  pxTestService* service = context->GetService(references[0]);
  ASSERT_NE(nullptr, service);
  EXPECT_EQ("pxTestIO greets test", service->Greet("test"));
  // The first call releases the one use taken by GetService above; the second finds nothing left
  // to release and returns false.
  EXPECT_TRUE(context->UngetService(references[0]));
  EXPECT_FALSE(context->UngetService(references[0]));

  // Idempotent: a second run loads and starts nothing more.
  const auto before = px::ModuleRegistry::GetModules().size();
  px::ModuleRegistry::ProcessAutoLoads();
  EXPECT_EQ(before, px::ModuleRegistry::GetModules().size());
  EXPECT_EQ(1u, context->GetServiceReferences<pxTestService>("name", std::string("pxTestIO")).size());
}

TEST(pxModule, DlcloseUnloadsOnceAndWithdrawsServices)
{
  const std::string log = "plain.log";
  ::setenv("PX_TEST_MODULE_LOG", log.c_str(), 1);
  const std::string path = LibraryPath("", "pxTestPlain");
  auto* context = px::GetModuleContext();

  int unregistering = 0;
  // UNREGISTERING is sent while the reference is still valid, so the name can be read here. The
  // type is tested first, which keeps the cast away from other events.
  const long token = context->AddServiceListener([&unregistering](const px::ServiceEvent& event) {
    if (event.GetType() == px::ServiceEvent::UNREGISTERING &&
        px::any_cast<std::string>(event.GetServiceReference().GetProperty("name")) == "pxTestPlain")
      ++unregistering;
  });

  // The second round shows that a library can be registered, started and withdrawn again after a
  // full unload.
  for (int round = 0; round < 2; ++round)
  {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, handle) << dlerror();
    px::Module* plain = FindRegistered("pxTestPlain");
    ASSERT_NE(nullptr, plain);
    EXPECT_FALSE(plain->IsLoaded());

    // ProcessAutoLoads is not called here: the look-up itself starts the module, whose activator
    // then registers the service being looked for.
    auto references = context->GetServiceReferences<pxTestService>("name", std::string("pxTestPlain"));
    ASSERT_EQ(1u, references.size());
    EXPECT_TRUE(plain->IsLoaded());
    EXPECT_EQ("pxTestPlain greets x", context->GetService(references[0])->Greet("x"));

    // Closes the only handle, so the library really leaves the process; the next line confirms it.
    ASSERT_EQ(0, dlclose(handle));
    EXPECT_EQ(nullptr, dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) << "library was not unloaded";
    EXPECT_EQ(nullptr, FindRegistered("pxTestPlain"));
    // The old module object stays valid, but unloaded.
    EXPECT_EQ("pxTestPlain", plain->GetName());
    EXPECT_FALSE(plain->IsLoaded());
    EXPECT_FALSE(references[0]);
    EXPECT_EQ(nullptr, context->GetService(references[0]));
    EXPECT_TRUE(context->GetServiceReferences<pxTestService>("name", std::string("pxTestPlain")).empty());
    // The module leaves its service registered on Unload, so this event comes from the registry's
    // own clean-up: one after the first round, two after the second.
    EXPECT_EQ(round + 1, unregistering);
  }
  context->RemoveServiceListener(token);
  ::unsetenv("PX_TEST_MODULE_LOG");
  // Both rounds append to the same file: one Load and one Unload for each.
  const std::vector<std::string> expected = {
    "pxTestPlain Load", "pxTestPlain Unload", "pxTestPlain Load", "pxTestPlain Unload"
  };
  EXPECT_EQ(expected, ReadLines(log));
}

TEST(pxModule, ProcessEndUnloadsAutoLoadedModuleOnce)
{
  const std::string log = "program.log";
  // The variable is set inside the command, so only the child process logs to this file.
  const std::string command = "PX_TEST_MODULE_LOG=" + log + " " + std::string(CRG_TEST_BINARY_DIR) +
                              "/bin/pxModuleTestProgram " + LibraryPath("", "pxTestHost");
  ASSERT_EQ(0, std::system(command.c_str()));
  // The child writes "deferred" before it processes auto-loads. It calls ProcessAutoLoads twice,
  // yet Load appears once, and Unload follows after main has returned.
  const std::vector<std::string> expected = {
    "deferred", "pxTestIO Load", "pxTestIO greets main", "pxTestIO Unload"
  };
  EXPECT_EQ(expected, ReadLines(log));
}
} // namespace
