// The preferences service: the node tree, typed values, change messages,
// the file (written by one process, read by another), damaged files.
#include "vrexCoreServices.h"
#include "vrexException.h"
#include "vrexIPreferencesService.h"
#include "vrexPlatformDiagnostics.h"

#include "vrexTestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using vrex::testing::Absolute;
using vrex::testing::ReadBytes;
using vrex::testing::TimeBoundsOf;

// Asks CoreServices on each use, with a null context. Tests that switch files with
// InitializeStorage keep going through this function.
vrex::IPreferencesService* Service()
{
  return vrex::CoreServices::GetPreferencesService(nullptr);
}

// Every test starts from its own, empty file.
class vrexPreferences : public ::testing::Test
{
protected:
  // The file is named after the running test, which keeps the tests from reading each other's
  // values. The root is fetched after InitializeStorage because that call sets up the tree. A test
  // that calls InitializeStorage again has to fetch the root again and leave m_Root alone.
  void SetUp() override
  {
    m_File = Absolute(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".xml");
    Service()->InitializeStorage(m_File);
    m_Root = Service()->GetSystemPreferences();
  }

  std::string m_File;
  // Not owned by the fixture, and tied to the tree that SetUp loaded.
  vrex::IPreferences* m_Root = nullptr;
};

TEST_F(vrexPreferences, AbsoluteAndRelativePathsNameTheSameNode)
{
  // Only the slash separates levels. The dots belong to the name, so this is a single node
  // directly below the root, as the ChildrenNames check further down confirms.
  vrex::IPreferences* absolute = m_Root->Node("/org.vrex.views.coregis.algorithm.browser");
  EXPECT_EQ(absolute, m_Root->Node("org.vrex.views.coregis.algorithm.browser"));
  vrex::IPreferences* deep = m_Root->Node("a/b/c");
  EXPECT_EQ(deep, m_Root->Node("/a/b/c"));
  EXPECT_EQ(deep, m_Root->Node("a")->Node("b/c"));
  // An empty path names the node itself. A leading slash restarts at the root, whichever node is
  // asked.
  EXPECT_EQ(deep, deep->Node(""));
  EXPECT_EQ(m_Root, deep->Node("/"));
  EXPECT_EQ(absolute, deep->Node("/org.vrex.views.coregis.algorithm.browser"));
  EXPECT_EQ("/a/b/c", deep->AbsolutePath());
  EXPECT_EQ("/", m_Root->AbsolutePath());
  EXPECT_EQ("c", deep->Name());
  EXPECT_EQ("", m_Root->Name());
  EXPECT_EQ(m_Root->Node("a/b"), deep->Parent());
  EXPECT_EQ(nullptr, m_Root->Parent());
  EXPECT_TRUE(m_Root->NodeExists("a/b"));
  EXPECT_TRUE(m_Root->NodeExists("/a/b/c"));
  // Asked twice on purpose: if the first call created the node, the second would return true.
  EXPECT_FALSE(m_Root->NodeExists("a/x"));
  EXPECT_FALSE(m_Root->NodeExists("a/x")) << "NodeExists must not create the node";
  // Names come back sorted: "a" was created after the dotted node but is listed first.
  EXPECT_EQ((std::vector<std::string>{ "a", "org.vrex.views.coregis.algorithm.browser" }), m_Root->ChildrenNames());
  // Paths with an empty segment in the middle or at the end are malformed. Node refuses them with
  // an exception, while NodeExists just answers false.
  for (const char* bad : { "a//b", "a/", "//" })
  {
    EXPECT_THROW(m_Root->Node(bad), vrex::Exception) << bad;
    EXPECT_FALSE(m_Root->NodeExists(bad)) << bad;
  }
}

TEST_F(vrexPreferences, TypedValuesWithDefaults)
{
  vrex::IPreferences* node = m_Root->Node("typed");
  node->PutBool("flag", true);
  node->PutInt("count", -42);
  // Neither 0.1f nor 1/3 has an exact short decimal form. The comparisons below are for exact
  // equality, so the stored text needs enough digits to restore the same binary value.
  node->PutFloat("ratio", 0.1f);
  node->PutDouble("third", 1.0 / 3.0);
  // The literal is split after \x9f because a hexadecimal escape takes in as many hex digits as
  // follow, and the "e" of the next word is one.
  node->Put("text", "Gr\xc3\xbc\xc3\x9f" "e & <tags> \"quoted\"\nsecond line\ttab");
  EXPECT_TRUE(node->GetBool("flag", false));
  EXPECT_EQ(-42, node->GetInt("count", 0));
  EXPECT_EQ(0.1f, node->GetFloat("ratio", 0));
  EXPECT_EQ(1.0 / 3.0, node->GetDouble("third", 0));
  // Typed values are kept as text, so a plain Get sees "true" and "-42".
  EXPECT_EQ("true", node->Get("flag", ""));
  EXPECT_EQ("-42", node->Get("count", ""));

  struct Default
  {
    // Texts that no typed getter may accept: a word that is not a boolean, a number with trailing
    // letters, nothing at all, and a number beyond the range of double. A lenient parser would
    // read "12abc" as 12 and miss the default.
    const char* stored;
  } unparsable[] = { { "yes" }, { "12abc" }, { "" }, { "1e999" } };
  for (const auto& c : unparsable)
  {
    node->Put("odd", c.stored);
    // The default is true here because false could not be told apart from a getter that reads
    // unknown text as false.
    EXPECT_TRUE(node->GetBool("odd", true)) << c.stored;
    EXPECT_EQ(7, node->GetInt("odd", 7)) << c.stored;
    EXPECT_EQ(2.5, node->GetDouble("odd", 2.5)) << c.stored;
  }
  EXPECT_EQ("fallback", node->Get("missing", "fallback"));
  EXPECT_FALSE(node->GetBool("missing", false));
  // Keys are sorted. "odd" is there once despite four writes, and asking for "missing" with a
  // default has not added it.
  EXPECT_EQ((std::vector<std::string>{ "count", "flag", "odd", "ratio", "text", "third" }), node->Keys());

  node->Remove("odd");
  EXPECT_FALSE(node->HasKey("odd"));
  node->Clear();
  EXPECT_TRUE(node->Keys().empty());
  EXPECT_EQ(3, node->GetInt("count", 3));
}

TEST_F(vrexPreferences, RefusesTextTheFileCannotHold)
{
  vrex::IPreferences* node = m_Root->Node("refusing");
  EXPECT_THROW(node->Put("", "value"), vrex::Exception);
  // XML 1.0 has no way to hold the control character 0x01, not even as a character reference, so
  // Put must refuse it before it reaches the file.
  EXPECT_THROW(node->Put("key", std::string("a\x01z")), vrex::Exception);
  // The bytes 0xff and 0xfe do not occur in valid UTF-8.
  EXPECT_THROW(node->Put("key", "\xff\xfe"), vrex::Exception);
  EXPECT_THROW(node->Put("key", "\xc3"), vrex::Exception) << "cut UTF-8 sequence";
  EXPECT_THROW(node->Put("key", "\xed\xa0\x80"), vrex::Exception) << "surrogate";
  // A refused Put must leave nothing behind, not even the key with an empty value.
  EXPECT_TRUE(node->Keys().empty());
}

TEST_F(vrexPreferences, ChangesAreAnnounced)
{
  vrex::IPreferences* node = m_Root->Node("announcing");
  std::vector<std::string> changes;
  int propertyChanged = 0;
  // Records each change as "key:old->new", which lets one list comparison check order, old values
  // and new values together.
  vrex::MessageFunctionDelegateN<const vrex::IPreferences::ChangeEvent&> onChanged(
    [&](const vrex::IPreferences::ChangeEvent& e) {
      EXPECT_EQ(node, e.GetSource());
      changes.push_back(e.GetProperty() + ":" + e.GetOldValue() + "->" + e.GetNewValue());
    });
  vrex::MessageFunctionDelegateN<const vrex::IPreferences*> onProperty([&](const vrex::IPreferences* source) {
    EXPECT_EQ(node, source);
    ++propertyChanged;
  });
  node->OnChanged.AddListener(onChanged);
  node->OnPropertyChanged.AddListener(onProperty);

  node->Put("a", "1");
  node->Put("a", "1"); // no change, no message
  node->PutInt("a", 2);
  node->Put("b", "x");
  node->Remove("missing");
  node->Remove("b");
  node->Put("b", "y");
  node->Put("c", "z");
  node->Clear();
  node->Clear();
  // An empty old value marks a new key and an empty new value a removed one. The repeated Put, the
  // removal of a missing key and the second Clear add nothing. Clear reports its three keys one by
  // one, in key order.
  const std::vector<std::string> expected = { "a:->1", "a:1->2", "b:->x", "b:x->", "b:->y",
                                              "c:->z", "a:2->",  "b:y->", "c:z->" };
  EXPECT_EQ(expected, changes);
  // Fewer than the nine entries above, because Clear sends this message once for the whole node:
  // six single changes plus one Clear make 7.
  EXPECT_EQ(7, propertyChanged);
  // Other nodes' changes do not reach these listeners.
  m_Root->Node("elsewhere")->Put("a", "1");
  EXPECT_EQ(7, propertyChanged);
}

TEST_F(vrexPreferences, RemovedNodesStayUsableButRefuseChanges)
{
  vrex::IPreferences* node = m_Root->Node("gone/child");
  node->Put("k", "v");
  vrex::IPreferences* parent = m_Root->Node("gone");
  // Removing a node takes its children along, so both pointers now refer to removed nodes. They
  // can still be asked for their state and for values.
  parent->RemoveNode();
  EXPECT_TRUE(parent->IsRemoved());
  EXPECT_TRUE(node->IsRemoved());
  EXPECT_FALSE(m_Root->NodeExists("gone"));
  // The value "v" is gone with the removal, and the read falls back to its default instead of
  // throwing as Put does.
  EXPECT_EQ("default", node->Get("k", "default"));
  EXPECT_THROW(node->Put("k", "v"), vrex::Exception);
  EXPECT_THROW(parent->Node("x"), vrex::Exception);
  // The root is the one node here that refuses removal.
  EXPECT_THROW(m_Root->RemoveNode(), vrex::Exception);
  vrex::IPreferences* fresh = m_Root->Node("gone/child");
  // Asking for the same path builds a new node without the old values. The removed object is not
  // revived, so a caller holding the old pointer has to fetch the node again.
  EXPECT_NE(node, fresh);
  EXPECT_EQ("default", fresh->Get("k", "default"));
}

TEST_F(vrexPreferences, FlushWritesTheTreeThatInitializeStorageReadsBack)
{
  m_Root->Put("top", "level");
  m_Root->Node("x/y")->PutDouble("pi", 3.141592653589793);
  // Markup characters, a newline, a tab and a multi-byte character. An XML parser turns a raw
  // newline or tab inside an attribute value into a space, so in an attribute these two survive
  // only as character references.
  m_Root->Node("x")->Put("special", "<&\"'>\n\t\xe2\x82\xac");
  // A node with neither keys nor children must be written too; NodeExists checks it after reading.
  m_Root->Node("empty");
  m_Root->Flush();
  ASSERT_TRUE(fs::exists(m_File));

  // Moving to another file first drops the tree from memory, so the values checked below can only
  // come from the disk.
  Service()->InitializeStorage(Absolute("other.xml"));
  EXPECT_TRUE(Service()->GetSystemPreferences()->Keys().empty());
  Service()->InitializeStorage(m_File);
  vrex::IPreferences* root = Service()->GetSystemPreferences();
  EXPECT_EQ("level", root->Get("top", ""));
  EXPECT_EQ(3.141592653589793, root->Node("/x/y")->GetDouble("pi", 0));
  EXPECT_EQ("<&\"'>\n\t\xe2\x82\xac", root->Node("x")->Get("special", ""));
  EXPECT_TRUE(root->NodeExists("empty"));

  // Nothing changed: Flush does not rewrite.
  const auto written = fs::last_write_time(m_File);
  const std::string before = ReadBytes(m_File);
  Service()->Flush();
  // Equal bytes alone would prove little, as rewriting the same tree gives the same content. The
  // unchanged time shows that the file was left alone.
  EXPECT_EQ(written, fs::last_write_time(m_File));
  EXPECT_EQ(before, ReadBytes(m_File));
}

TEST_F(vrexPreferences, ClearedNodeIsWrittenWithoutKeys)
{
  vrex::IPreferences* node = m_Root->Node("org.vrex.editors.mxnmultiwidget");
  node->PutInt("crosshair gap size", 12);
  node->PutBool("PACS like mouse interaction", true);
  // The first Flush brings the keys into the file, so the second one really has to take them out
  // again.
  Service()->Flush();
  node->Clear();
  Service()->Flush();
  Service()->InitializeStorage(m_File);
  vrex::IPreferences* reread = Service()->GetSystemPreferences()->Node("org.vrex.editors.mxnmultiwidget");
  EXPECT_TRUE(reread->Keys().empty());
  // The default differs from the stored 12, which would reveal a leftover key.
  EXPECT_EQ(32, reread->GetInt("crosshair gap size", 32));
}

// A damaged file is reported, not used, and kept aside when the
// preferences are saved again.
TEST_F(vrexPreferences, DamagedFileIsReportedAndKept)
{
  // The entry for "a" is complete before the text breaks off, so a reader that keeps what it has
  // parsed so far would show that key.
  const std::string damaged = "<preferences version=\"1\"><entry key=\"a\" value=\"1\"><broken";
  // Nested far beyond the parser's limit: refused before a deep tree exists.
  const auto deep = [](std::size_t depth, bool closed) {
    // For depth 2 and closed this gives two opening node tags, two closing ones and the closing
    // root tag. Unclosed text ends right after the deepest opening tag.
    std::string text = "<preferences version=\"1\">";
    for (std::size_t i = 0; i < depth; ++i)
      text += "<node name=\"n\">";
    for (std::size_t i = 0; closed && i < depth; ++i)
      text += "</node>";
    return text + (closed ? "</preferences>" : "");
  };
  // The cases mix text that is not well-formed XML with well-formed XML that is no valid
  // preferences file: another root element, an entry without a value, a key given twice.
  struct Case
  {
    const char* name;
    std::string content;
  } cases[] = { { "truncated.xml", damaged },
                { "wrongroot.xml", "<settings/>" },
                { "badentry.xml", "<preferences version=\"1\"><entry key=\"a\"/></preferences>" },
                { "twice.xml",
                  "<preferences version=\"1\"><entry key=\"a\" value=\"1\"/><entry key=\"a\" value=\"2\"/>"
                  "</preferences>" },
                { "deep.xml", deep(40000, true) },
                { "deepunclosed.xml", deep(100000, false) } };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string file = Absolute(c.name);
    std::ofstream(file, std::ios::binary) << c.content;
    std::vector<std::string> warnings;
    vrex::platform::Diagnostics::SetSink(
      [&](vrex::platform::Diagnostics::Level, const std::string& text) { warnings.push_back(text); });
    Service()->InitializeStorage(file);
    // The sink refers to the local warnings vector, so it is taken out before the vector ends its
    // life. It also has to go before the ASSERT below, which leaves the function when it fails.
    vrex::platform::Diagnostics::SetSink(nullptr);
    // An ASSERT, because the next line indexes the first warning.
    ASSERT_EQ(1u, warnings.size());
    EXPECT_NE(std::string::npos, warnings[0].find(file)) << warnings[0];
    vrex::IPreferences* root = Service()->GetSystemPreferences();
    // Loading is all or nothing: neither the complete entry of truncated.xml nor the first one of
    // twice.xml may show up.
    EXPECT_TRUE(root->Keys().empty());
    EXPECT_EQ(c.content, ReadBytes(file)) << "reading must not touch the file";
    // Flush skips an unchanged tree, so a change is needed to make it write and set the damaged
    // file aside.
    root->Put("new", "value");
    Service()->Flush();
    EXPECT_EQ(c.content, ReadBytes(file + ".damaged"));
    // The original name now holds a valid file, while the damaged bytes stay under the added
    // suffix.
    Service()->InitializeStorage(file);
    EXPECT_EQ("value", Service()->GetSystemPreferences()->Get("new", ""));
  }
}

TEST_F(vrexPreferences, FailedFlushKeepsTheOldFile)
{
  m_Root->Put("a", "1");
  Service()->Flush();
  const std::string before = ReadBytes(m_File);
  // The directory of the file becomes read-only: the staged file cannot be
  // created.
  const std::string directory = Absolute("locked");
  fs::create_directory(directory);
  const std::string file = directory + "/preferences.xml";
  std::ofstream(file) << before;
  // Loading happens while the directory is still writable. The Put that follows leaves a pending
  // change for Flush to write.
  Service()->InitializeStorage(file);
  Service()->GetSystemPreferences()->Put("a", "2");
  // Read and execute rights keep the file reachable, while no new entry can be created in the
  // directory.
  fs::permissions(directory, fs::perms::owner_read | fs::perms::owner_exec);
  // A user such as root can write regardless of the mode, and then Flush would succeed. The rights
  // are restored before the skip, because GTEST_SKIP returns from the test.
  if (::access(directory.c_str(), W_OK) == 0)
  {
    fs::permissions(directory, fs::perms::owner_all);
    GTEST_SKIP() << "running with rights that ignore directory permissions";
  }
  EXPECT_THROW(Service()->Flush(), vrex::Exception);
  // Restored before anything else, so that the directory can be cleaned up even if the comparison
  // fails.
  fs::permissions(directory, fs::perms::owner_all);
  EXPECT_EQ(before, ReadBytes(file));
}

TEST(vrexPreferencesService, DefaultFileFollowsTheEnvironment)
{
  const char* savedFile = std::getenv("VREX_PREFERENCES_FILE");
  const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
  // Copied into strings because later setenv and unsetenv calls may invalidate what getenv
  // returned. The saved pointers serve below only to tell whether a variable was set.
  const std::string keepFile = savedFile ? savedFile : "";
  const std::string keepConfig = savedConfig ? savedConfig : "";
  ::setenv("VREX_PREFERENCES_FILE", "/tmp/explicit.xml", 1);
  ::setenv("XDG_CONFIG_HOME", "/tmp/config", 1);
  // With both variables set, the explicit file wins over the configuration directory.
  EXPECT_EQ("/tmp/explicit.xml", vrex::IPreferencesService::GetDefaultStorageFile());
  ::unsetenv("VREX_PREFERENCES_FILE");
  EXPECT_EQ("/tmp/config/vrex/preferences.xml", vrex::IPreferencesService::GetDefaultStorageFile());
  ::unsetenv("XDG_CONFIG_HOME");
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  if (!home.empty())
    EXPECT_EQ(home + "/.config/vrex/preferences.xml", vrex::IPreferencesService::GetDefaultStorageFile());
  // Both variables are unset at this point, so one that was not set before needs no restoring.
  if (savedFile)
    ::setenv("VREX_PREFERENCES_FILE", keepFile.c_str(), 1);
  if (savedConfig)
    ::setenv("XDG_CONFIG_HOME", keepConfig.c_str(), 1);
}

// Two further processes of this test program: the first writes and flushes
// the file named by $VREX_PREFERENCES_FILE, the second reads it.
int RunRole(const std::string& role, const std::string& file)
{
  // The child is started through the parent's process id, because /proc/self would name the shell
  // that runs the command. Output goes to a log beside the file, such as shared.xml.write.log,
  // which the caller prints on failure.
  const std::string command = "VREX_PREFERENCES_TEST_ROLE=" + role + " VREX_PREFERENCES_FILE='" + file +
                              "' /proc/" + std::to_string(::getpid()) +
                              "/exe --gtest_filter=vrexPreferencesProcess.Role > " + file + "." + role + ".log 2>&1";
  const int status = std::system(command.c_str());
  // A child that was killed, or could not be started by system, yields -1 and so fails the
  // comparison with 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(vrexPreferencesProcess, WrittenByOneProcessReadByAnother)
{
  // Keeps a child from starting children of its own.
  if (std::getenv("VREX_PREFERENCES_TEST_ROLE"))
    GTEST_SKIP() << "runs only as the parent";
  const std::string file = Absolute("shared.xml");
  // An ASSERT, since the reading process has nothing to check if writing failed.
  ASSERT_EQ(0, RunRole("write", file)) << ReadBytes(file + ".write.log");
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(0, RunRole("read", file)) << ReadBytes(file + ".read.log");
}

TEST(vrexPreferencesProcess, Role)
{
  const char* role = std::getenv("VREX_PREFERENCES_TEST_ROLE");
  if (!role)
    GTEST_SKIP() << "runs only as a child of WrittenByOneProcessReadByAnother";
  // InitializeStorage is not called here: the service has to find its file through
  // VREX_PREFERENCES_FILE by itself, as the writing role checks.
  vrex::IPreferences* node =
    Service()->GetSystemPreferences()->Node("/org.vrex.views.coregis.algorithm.browser");
  if (std::string(role) == "write")
  {
    EXPECT_EQ(std::getenv("VREX_PREFERENCES_FILE"), Service()->GetStorageFile());
    node->PutBool("load from home dir", true);
    node->Put("Deployed algorithm directories", "/opt/a;/opt/b\xc3\xa4");
    Service()->GetSystemPreferences()->Node("org.vrex.qt.extapplicationintro")->PutBool("show tips", false);
    // The changes must be in the file before this process ends, as the reader starts only
    // afterwards.
    Service()->Flush();
  }
  else
  {
    // The defaults are the opposite of what was written, so a reader that found no file would
    // fail.
    EXPECT_TRUE(node->GetBool("load from home dir", false));
    EXPECT_EQ("/opt/a;/opt/b\xc3\xa4", node->Get("Deployed algorithm directories", ""));
    EXPECT_FALSE(Service()->GetSystemPreferences()->Node("org.vrex.qt.extapplicationintro")->GetBool("show tips", true));
  }
}
} // namespace
