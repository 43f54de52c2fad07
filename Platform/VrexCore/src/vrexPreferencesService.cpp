#include "vrexPreferencesService.h"

#include "vrexException.h"
#include "vrexPlatformDiagnostics.h"
#include "vrexTemporaryFile.h"

#include <expat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <unistd.h>

namespace vrex
{
namespace detail
{
namespace
{
// True for valid UTF-8 without the control characters that XML 1.0 cannot
// hold (tab, line feed and carriage return are fine).
bool IsStorableText(const std::string& text)
{
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size;)
  {
    const unsigned char c = bytes[i];
    if (c < 0x80)
    {
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
        return false;
      ++i;
      continue;
    }
    std::size_t length;
    unsigned long code;
    if ((c & 0xE0) == 0xC0)
      length = 2, code = c & 0x1F;
    else if ((c & 0xF0) == 0xE0)
      length = 3, code = c & 0x0F;
    else if ((c & 0xF8) == 0xF0)
      length = 4, code = c & 0x07;
    else
      return false;
    if (i + length > size)
      return false;
    for (std::size_t k = 1; k < length; ++k)
    {
      if ((bytes[i + k] & 0xC0) != 0x80)
        return false;
      code = (code << 6) | (bytes[i + k] & 0x3F);
    }
    const unsigned long minimum[] = { 0, 0, 0x80, 0x800, 0x10000 };
    if (code < minimum[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE ||
        code == 0xFFFF)
      return false;
    i += length;
  }
  return true;
}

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

struct ParseState
{
  XML_Parser parser = nullptr;
  ParsedNode root;
  std::vector<ParsedNode*> stack;
  bool seenRoot = false;
  std::string error;

  void Fail(const std::string& reason)
  {
    if (error.empty())
      error = "line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ": " + reason;
    XML_StopParser(parser, XML_FALSE);
  }
};

const char* AttributeOf(const char** attributes, const char* name)
{
  for (int i = 0; attributes[i]; i += 2)
    if (std::strcmp(attributes[i], name) == 0)
      return attributes[i + 1];
  return nullptr;
}

void XMLCALL OnStart(void* userData, const XML_Char* name, const XML_Char** attributes)
{
  auto* state = static_cast<ParseState*>(userData);
  if (!state->error.empty())
    return;
  const std::string element(name);
  if (state->stack.empty())
  {
    if (state->seenRoot || element != "preferences")
      return state->Fail("the document element is <" + element + ">, not <preferences>");
    const char* version = AttributeOf(attributes, "version");
    if (!version || std::strcmp(version, "1") != 0)
      return state->Fail("unsupported or missing version");
    state->seenRoot = true;
    state->stack.push_back(&state->root);
    return;
  }
  ParsedNode* current = state->stack.back();
  if (!current)
    return state->Fail("an <entry> holds elements");
  if (element == "entry")
  {
    const char* key = AttributeOf(attributes, "key");
    const char* value = AttributeOf(attributes, "value");
    if (!key || !value || !*key)
      return state->Fail("an <entry> lacks its key or value");
    if (current->values.count(key))
      return state->Fail(std::string("the key \"") + key + "\" appears twice");
    current->values[key] = value;
    state->stack.push_back(nullptr);
  }
  else if (element == "node")
  {
    const char* nodeName = AttributeOf(attributes, "name");
    if (!nodeName || !*nodeName || std::strchr(nodeName, '/'))
      return state->Fail("a <node> lacks a valid name");
    if (current->children.count(nodeName))
      return state->Fail(std::string("the node \"") + nodeName + "\" appears twice");
    state->stack.push_back(&current->children[nodeName]);
  }
  else
    state->Fail("unexpected element <" + element + ">");
}

void XMLCALL OnEnd(void* userData, const XML_Char*)
{
  auto* state = static_cast<ParseState*>(userData);
  if (state->error.empty() && !state->stack.empty())
    state->stack.pop_back();
}

// Reads file into root; false (with the reason) when it is damaged.
bool ParseFile(const std::string& file, ParsedNode& root, std::string& reason)
{
  std::ifstream in(file, std::ios::binary);
  if (!in)
  {
    reason = "the file cannot be opened";
    return false;
  }
  ParseState state;
  state.parser = XML_ParserCreate("UTF-8");
  XML_SetUserData(state.parser, &state);
  XML_SetElementHandler(state.parser, OnStart, OnEnd);
  char buffer[65536];
  bool done = false;
  while (!done && state.error.empty())
  {
    in.read(buffer, sizeof(buffer));
    const std::streamsize count = in.gcount();
    done = count < static_cast<std::streamsize>(sizeof(buffer));
    if (XML_Parse(state.parser, buffer, static_cast<int>(count), done) == XML_STATUS_ERROR && state.error.empty())
      state.error = "line " + std::to_string(XML_GetCurrentLineNumber(state.parser)) + ": " +
                    XML_ErrorString(XML_GetErrorCode(state.parser));
  }
  XML_ParserFree(state.parser);
  if (state.error.empty() && !state.seenRoot)
    state.error = "the document holds no preferences";
  if (!state.error.empty())
  {
    reason = state.error;
    return false;
  }
  root = std::move(state.root);
  return true;
}

void Materialize(PreferencesNode& node, const ParsedNode& parsed)
{
  node.ValuesLocked() = parsed.values;
  for (const auto& child : parsed.children)
    Materialize(*node.ChildLocked(child.first, true), child.second);
}

std::vector<std::string> SplitPath(const std::string& path)
{
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size())
  {
    const std::size_t slash = path.find('/', start);
    const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty())
      vrexThrow() << "Invalid preferences path \"" << path << "\": it has an empty component.";
    parts.push_back(part);
    if (slash == std::string::npos)
      break;
    start = slash + 1;
  }
  return parts;
}
} // namespace

PreferencesNode::PreferencesNode(PreferencesService* service, PreferencesNode* parent, const std::string& name)
  : m_Service(service)
  , m_Parent(parent)
  , m_Name(name)
{
}

PreferencesNode::~PreferencesNode() = default;

void PreferencesNode::CheckNotRemovedLocked(const char* operation) const
{
  if (m_Removed)
    vrexThrow() << "Cannot " << operation << " the preferences node \"" << m_Name << "\": it has been removed.";
}

void PreferencesNode::SendChanges(const std::vector<ChangeEvent>& changes)
{
  if (changes.empty())
    return;
  for (const auto& change : changes)
    OnChanged.Send(change);
  OnPropertyChanged.Send(this);
}

std::string PreferencesNode::Get(const std::string& key, const std::string& defaultValue) const
{
  std::lock_guard<std::recursive_mutex> lock(m_Service->Mutex());
  const auto it = m_Values.find(key);
  return it == m_Values.end() ? defaultValue : it->second;
}

void PreferencesNode::Put(const std::string& key, const std::string& value)
{
  if (key.empty() || !IsStorableText(key))
    vrexThrow() << "Cannot store the preference key \"" << key << "\": a key must be non-empty UTF-8 text.";
  if (!IsStorableText(value))
    vrexThrow() << "Cannot store the value of the preference \"" << key
                << "\": it is not UTF-8 text or holds control characters.";
  std::vector<ChangeEvent> changes;
  {
    std::lock_guard<std::recursive_mutex> lock(m_Service->Mutex());
    CheckNotRemovedLocked("change");
    auto it = m_Values.find(key);
    if (it != m_Values.end() && it->second == value)
      return;
    const std::string old = it == m_Values.end() ? "" : it->second;
    m_Values[key] = value;
    m_Service->MarkChangedLocked();
    changes.emplace_back(this, key, old, value);
  }
  SendChanges(changes);
}

std::vector<std::string> PreferencesNode::Keys() const
{
  std::lock_guard<std::recursive_mutex> lock(m_Service->Mutex());
  std::vector<std::string> keys;
  for (const auto& value : m_Values)
    keys.push_back(value.first);
  return keys;
}

bool PreferencesNode::HasKey(const std::string& key) const
{
  std::lock_guard<std::recursive_mutex> lock(m_Service->Mutex());
  return m_Values.count(key) != 0;
}

void PreferencesNode::Remove(const std::string& key)
{
  std::vector<ChangeEvent> changes;
  {
    std::lock_guard<std::recursive_mutex> lock(m_Service->Mutex());
    CheckNotRemovedLocked("change");
    const auto it = m_Values.find(key);
    if (it == m_Values.end())
      return;
    changes.emplace_back(this, key, it->second, "");
    m_Values.erase(it);
    m_Service->MarkChangedLocked();
  }
  SendChanges(changes);
}

void PreferencesNode::Clear()
{
  std::vector<ChangeEvent> changes;
  {
    std::lock_guard<std::recursive_mutex> lock(m_Service->Mutex());
    CheckNotRemovedLocked("change");
    for (const auto& value : m_Values)
      changes.emplace_back(this, value.first, value.second, "");
    if (!m_Values.empty())
      m_Service->MarkChangedLocked();
    m_Values.clear();
  }
  SendChanges(changes);
}

void PreferencesNode::Flush()
{
  m_Service->Flush();
}

PreferencesNode* PreferencesNode::ChildLocked(const std::string& name, bool create)
{
  const auto it = m_Children.find(name);
  if (it != m_Children.end())
    return it->second.get();
  if (!create)
    return nullptr;
  auto child = std::make_unique<PreferencesNode>(m_Service, this, name);
  PreferencesNode* result = child.get();
  m_Children[name] = std::move(child);
  return result;
}

PreferencesNode* PreferencesNode::ResolveLocked(const std::string& path, bool create)
{
  if (path.empty())
    return this;
  PreferencesNode* node = this;
  std::string relative = path;
  if (path[0] == '/')
  {
    while (node->m_Parent)
      node = node->m_Parent;
    relative = path.substr(1);
    if (relative.empty())
      return node;
  }
  for (const std::string& part : SplitPath(relative))
  {
    if (!IsStorableText(part))
      vrexThrow() << "Invalid preferences path \"" << path << "\": a node name must be UTF-8 text.";
    PreferencesNode* child = node->ChildLocked(part, false);
    if (!child && !create)
      return nullptr;
    if (!child)
    {
      child = node->ChildLocked(part, true);
      m_Service->MarkChangedLocked();
    }
    node = child;
  }
  return node;
}

IPreferences* PreferencesNode::Node(const std::string& path)
{
  std::lock_guard<std::recursive_mutex> lock(m_Service->Mutex());
  CheckNotRemovedLocked("look below");
  return ResolveLocked(path, true);
}

bool PreferencesNode::NodeExists(const std::string& path) const
{
  std::lock_guard<std::recursive_mutex> lock(m_Service->Mutex());
  if (m_Removed)
    return false;
  try
  {
    return const_cast<PreferencesNode*>(this)->ResolveLocked(path, false) != nullptr;
  }
  catch (const vrex::Exception&)
  {
    return false;
  }
}

std::vector<std::string> PreferencesNode::ChildrenNames() const
{
  std::lock_guard<std::recursive_mutex> lock(m_Service->Mutex());
  std::vector<std::string> names;
  for (const auto& child : m_Children)
    names.push_back(child.first);
  return names;
}

IPreferences* PreferencesNode::Parent() const
{
  std::lock_guard<std::recursive_mutex> lock(m_Service->Mutex());
  return m_Parent;
}

std::string PreferencesNode::Name() const
{
  return m_Name;
}

std::string PreferencesNode::AbsolutePath() const
{
  std::lock_guard<std::recursive_mutex> lock(m_Service->Mutex());
  if (!m_Parent)
    return "/";
  std::string path;
  for (const PreferencesNode* node = this; node->m_Parent; node = node->m_Parent)
    path = "/" + node->m_Name + path;
  return path;
}

void PreferencesNode::DetachSubtreeLocked(std::vector<std::unique_ptr<PreferencesNode>>& graveyard)
{
  m_Removed = true;
  m_Values.clear();
  for (auto& child : m_Children)
  {
    child.second->DetachSubtreeLocked(graveyard);
    graveyard.push_back(std::move(child.second));
  }
  m_Children.clear();
}

void PreferencesNode::RemoveNode()
{
  std::lock_guard<std::recursive_mutex> lock(m_Service->Mutex());
  CheckNotRemovedLocked("remove");
  if (!m_Parent)
    vrexThrow() << "The root of the preferences cannot be removed.";
  auto it = m_Parent->m_Children.find(m_Name);
  std::unique_ptr<PreferencesNode> self = std::move(it->second);
  m_Parent->m_Children.erase(it);
  std::vector<std::unique_ptr<PreferencesNode>> graveyard;
  DetachSubtreeLocked(graveyard);
  for (auto& node : graveyard)
    m_Service->BuryLocked(std::move(node));
  m_Service->BuryLocked(std::move(self));
  m_Service->MarkChangedLocked();
}

bool PreferencesNode::IsRemoved() const
{
  std::lock_guard<std::recursive_mutex> lock(m_Service->Mutex());
  return m_Removed;
}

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
    out.close();
    if (!out)
      vrexThrow() << "Cannot write the preferences file \"" << m_File << "\".";
  }
  if (m_KeepDamagedFile)
  {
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
  static PreferencesService* service = new PreferencesService();
  return service;
}
} // namespace detail

IPreferencesService::~IPreferencesService() = default;

std::string IPreferencesService::GetDefaultStorageFile()
{
  if (const char* file = std::getenv("VREX_PREFERENCES_FILE"))
    if (*file)
      return file;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"))
    if (*config)
      return std::string(config) + "/vrex/preferences.xml";
  std::string home;
  if (const char* variable = std::getenv("HOME"))
    home = variable;
  if (home.empty())
    if (const passwd* entry = ::getpwuid(::getuid()))
      home = entry->pw_dir ? entry->pw_dir : "";
  return (home.empty() ? std::string(".") : home) + "/.config/vrex/preferences.xml";
}
} // namespace vrex
