/*
 * Keeps the preferences tree in an XML file, loading it on first use or when a storage file is
 * set, and saving it on Flush if something has changed. Reading goes through an intermediate tree,
 * so a damaged file leaves no partial data in the live nodes. The root object outlives reloads,
 * while the nodes below it are removed and buried. Functions ending in Locked expect the caller to
 * hold the mutex, which is recursive because loading calls node methods that lock it again.
 */
#include "vrexPreferencesService.h"

#include "vrexException.h"
#include "vrexPlatformDiagnostics.h"
#include "vrexTemporaryFile.h"
#include "vrexXmlFileParser.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vrex
{
namespace detail
{
namespace
{
// Tab, line feed and carriage return are written as character references because an XML parser
// turns the raw characters into spaces in attribute values. A line feed between a and b becomes
// a&#10;b and is read back unchanged.
std::string Escape(const std::string& text)
{
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    switch (c)
    {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: out += c;
    }
  return out;
}

void WriteNode(std::ostream& out, const PreferencesNode& node, int depth)
{
  const std::string indent(2 * static_cast<std::size_t>(depth), ' ');
  for (const auto& value : node.ValuesLocked())
    out << indent << "<entry key=\"" << Escape(value.first) << "\" value=\"" << Escape(value.second) << "\"/>\n";
  for (const auto& child : node.ChildrenLocked())
  {
    out << indent << "<node name=\"" << Escape(child.first) << "\">\n";
    WriteNode(out, *child.second, depth + 1);
    out << indent << "</node>\n";
  }
}

// The tree read from a file before it replaces the live one.
struct ParsedNode
{
  std::map<std::string, std::string> values;
  std::map<std::string, ParsedNode> children;
};

// Reads file into root; false (with the reason) when it is damaged.
bool ParseFile(const std::string& file, ParsedNode& root, std::string& reason)
{
  ParsedNode parsed;
  std::vector<ParsedNode*> stack; // null for an <entry>
  bool seenRoot = false;
  // The handlers need the parser to report failures, but they are created before it exists. The
  // pointer is captured by reference and set below, before Parse runs them.
  XmlFileParser* self = nullptr;
  XmlFileParser parser(
    [&](const std::string& element, const char** attributes) {
      if (stack.empty())
      {
        if (seenRoot || element != "preferences")
          return self->Fail("the document element is <" + element + ">, not <preferences>");
        const char* version = XmlFileParser::Attribute(attributes, "version");
        if (!version || std::string(version) != "1")
          return self->Fail("unsupported or missing version");
        seenRoot = true;
        stack.push_back(&parsed);
        return;
      }
      ParsedNode* current = stack.back();
      if (!current)
        return self->Fail("an <entry> holds elements");
      if (element == "entry")
      {
        const char* key = XmlFileParser::Attribute(attributes, "key");
        const char* value = XmlFileParser::Attribute(attributes, "value");
        if (!key || !value || !*key)
          return self->Fail("an <entry> lacks its key or value");
        if (current->values.count(key))
          return self->Fail(std::string("the key \"") + key + "\" appears twice");
        current->values[key] = value;
        stack.push_back(nullptr);
      }
      else if (element == "node")
      {
        const char* name = XmlFileParser::Attribute(attributes, "name");
        // A slash separates path components, so a node with one in its name could not be reached
        // through Node().
        if (!name || !*name || std::string(name).find('/') != std::string::npos)
          return self->Fail("a <node> lacks a valid name");
        if (current->children.count(name))
          return self->Fail(std::string("the node \"") + name + "\" appears twice");
        // Pointers to map elements stay valid when more elements are inserted, so the stack can
        // point straight into the tree while siblings are added.
        stack.push_back(&current->children[name]);
      }
      else
        self->Fail("unexpected element <" + element + ">");
    },
    [&] { stack.pop_back(); });
  self = &parser;
  reason = parser.Parse(file);
  if (reason.empty() && !seenRoot)
    reason = "the document holds no preferences";
  if (!reason.empty())
    return false;
  // Only a complete parse gets here, so root is untouched on failure.
  root = std::move(parsed);
  return true;
}

void Materialize(PreferencesNode& node, const ParsedNode& parsed)
{
  node.ValuesLocked() = parsed.values;
  for (const auto& child : parsed.children)
    Materialize(*node.ChildLocked(child.first, true), child.second);
}

} // namespace

PreferencesService::PreferencesService()
  : m_Root(new PreferencesNode(this, nullptr, ""))
{
}

PreferencesService::~PreferencesService() = default;

void PreferencesService::BuryLocked(std::unique_ptr<PreferencesNode> node)
{
  m_Graveyard.push_back(std::move(node));
}

void PreferencesService::EnsureLoadedLocked()
{
  if (m_Loaded)
    return;
  if (m_File.empty())
    m_File = GetDefaultStorageFile();
  LoadLocked();
}

// Resets the tree before reading. ChildrenNames returns a copy, so the children can be removed
// while looping over it. RemoveNode marks the service as changed, which is why the flag is cleared
// after the loop. A missing file is no error and leaves the preferences empty.
void PreferencesService::LoadLocked()
{
  m_Loaded = true;
  m_KeepDamagedFile = false;
  for (const std::string& name : m_Root->ChildrenNames())
    m_Root->ChildLocked(name, false)->RemoveNode();
  m_Root->ValuesLocked().clear();
  m_Changed = false;

  std::error_code error;
  if (!std::filesystem::exists(m_File, error))
    return;
  ParsedNode parsed;
  std::string reason;
  if (!ParseFile(m_File, parsed, reason))
  {
    // Nothing is renamed yet. The damaged file stays in place until a Flush has changes to write.
    m_KeepDamagedFile = true;
    vrex::platform::Diagnostics::Warning("The preferences file \"" + m_File + "\" cannot be read (" + reason +
                                         "); the preferences start empty, and the file is kept as \"" + m_File +
                                         ".damaged\" when they are saved.");
    return;
  }
  Materialize(*m_Root, parsed);
  m_Changed = false;
}

IPreferences* PreferencesService::GetSystemPreferences()
{
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  EnsureLoadedLocked();
  return m_Root.get();
}

// Loads at once, even if another file is already in use. Unsaved changes are dropped with the old
// tree, so a caller that wants them must call Flush first.
void PreferencesService::InitializeStorage(const std::string& file)
{
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  m_File = file.empty() ? GetDefaultStorageFile() : file;
  LoadLocked();
}

std::string PreferencesService::GetStorageFile() const
{
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  return m_File.empty() ? GetDefaultStorageFile() : m_File;
}

void PreferencesService::Flush()
{
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  EnsureLoadedLocked();
  if (!m_Changed)
    return;
  std::ostringstream document;
  document << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<preferences version=\"1\">\n";
  WriteNode(document, *m_Root, 1);
  document << "</preferences>\n";

  std::error_code error;
  const std::filesystem::path directory = std::filesystem::path(m_File).parent_path();
  if (!directory.empty())
    std::filesystem::create_directories(directory, error);
  FileWriteTransaction transaction(m_File);
  {
    std::ofstream out(transaction.GetStagedPath(), std::ios::binary | std::ios::trunc);
    out << document.str();
    // Closing writes out the buffered data, so the stream is tested only afterwards; a full disk
    // may show up no earlier. A directory that could not be created also ends here, as the open
    // fails.
    out.close();
    if (!out)
      vrexThrow() << "Cannot write the preferences file \"" << m_File << "\".";
  }
  if (m_KeepDamagedFile)
  {
    // The old file is moved aside only once the staged one is fully written, and before Commit
    // puts the new one under its name. A failed rename is tolerated if the file has meanwhile
    // gone, as there is nothing left to keep. If this throws, m_Changed stays set and the next
    // Flush tries again.
    std::filesystem::rename(m_File, m_File + ".damaged", error);
    if (error && std::filesystem::exists(m_File))
      vrexThrow() << "Cannot keep the damaged preferences file \"" << m_File << "\": " << error.message() << ".";
    m_KeepDamagedFile = false;
  }
  transaction.Commit();
  m_Changed = false;
}

PreferencesService* GetBuiltInPreferencesService()
{
  // Initialization of a local static runs once, even if several threads make the first call
  // together.
  static PreferencesService* service = new PreferencesService();
  return service;
}
} // namespace detail

} // namespace vrex
