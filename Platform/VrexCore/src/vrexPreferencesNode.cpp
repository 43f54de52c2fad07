/*
 * Implements a tree of named preference nodes that hold string values and own their children, with
 * the service's one recursive mutex guarding them. A change is made and marked in the service
 * under that lock, and listeners are told after the lock scope ends. Paths are walked from a node
 * or from the root, creating missing nodes on request. Removal empties a subtree and hands its
 * nodes to the service, which keeps the objects alive so that held pointers can still be queried.
 */
#include "vrexPreferencesNode.h"

#include "vrexException.h"
#include "vrexPreferencesService.h"

#include <mutex>

namespace vrex
{
namespace detail
{
// Decodes one sequence per round and then judges the code point, as a well-formed bit pattern
// alone is not enough. C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9, which passes; C0 80
// decodes to 0 and fails as overlong. Empty text passes, so Put tests for an empty key itself.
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
    // Indexed by length: the smallest code point that needs that many bytes. The first two entries
    // only pad the table, as length is 2 to 4 here. The surrogates and the two noncharacters
    // tested below are not XML 1.0 characters.
    const unsigned long minimum[] = { 0, 0, 0x80, 0x800, 0x10000 };
    if (code < minimum[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE ||
        code == 0xFFFF)
      return false;
    i += length;
  }
  return true;
}

namespace
{
// "a/b" gives "a" and "b". The loop runs while start <= size so that a trailing slash gets its own
// round: in "a/" start becomes 2, the part is empty and the path is rejected.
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

// Callers run this after their own lock scope. Clearing three keys sends OnChanged three times and
// OnPropertyChanged once; an empty batch sends nothing.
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
    // Writing the value already held sends no event and leaves the service unmarked. A new key
    // with an empty value still goes on, since only an existing entry can match.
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
    // The event needs the old value, so it is built before the entry is erased.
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

// Creating a child does not mark the service as changed. ResolveLocked does that itself, while
// loading a file also builds nodes through here and must not count as a change.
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

// An empty path means this node and "/" the root. SplitPath finishes before the walk starts, so a
// path with an empty component is rejected before any node is created.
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
    // With create false the walk adds no node, so the const promise holds despite the cast. An
    // invalid path throws inside and is answered with false.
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
  // Builds the path from its end: for "b" below "a" it is "/b" and then "/a/b". Removal keeps the
  // parent links, so a removed node still reports its former path.
  for (const PreferencesNode* node = this; node->m_Parent; node = node->m_Parent)
    path = "/" + node->m_Name + path;
  return path;
}

// Works depth first: a child empties its own subtree into the graveyard before it is moved there.
// The node this is called on is not added, because RemoveNode holds it separately.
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
  // Ownership leaves the map before the erase; erasing the entry with the pointer still in it
  // would destroy this object while its method is running.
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

} // namespace detail
} // namespace vrex
